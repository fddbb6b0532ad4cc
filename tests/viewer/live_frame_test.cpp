// The main frame over the program's own connections (viewer_connector.cpp) to the real
// service: the connection state in the status bar, a start while the service is stopped
// that keeps the saved workspace and restores it at the next connect, a window that keeps
// its pages under a banner while the service is away, and a long alarm history that the
// service cuts to its newest records (with a small AlarmListMaxRecords) and the alarm bar
// says so.
#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <fstream>

#include "logstore/format/log_format.h"
#include "platform/settings.h"
#include "service/client_interface.h"
#include "service/service_test_support.h"
#include "viewer/alarm_bar.h"
#include "viewer/chart_window.h"
#include "viewer/core/connection_state.h"
#include "viewer/core/workspace_codec.h"
#include "viewer/frame_fixture.h"
#include "viewer/live_viewer_service.h"
#include "viewer/main_frame.h"
#include "viewer/viewer_connector.h"

namespace ov::viewer {
namespace {

namespace starter = ov::service::starter;

constexpr int kWaitMs = 30000;

QApplication& guiApp() {
    static int argc = 1;
    static char name[] = "viewer_live_frame_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a QApplication torn down among the static destructors, after its
    // platform plug-in, crashes the exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Polls the condition while the event loop runs, up to the bound.
template <class Condition>
bool waitFor(Condition condition, int ms = kWaitMs) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int32_t measureNamed(const qlm_snmp_config& config, const std::string& name) {
    const qlm_snmp_device* device = config.device_at(0);
    for (int i = 0; i < device->measure_count(); ++i)
        if (device->is_measure_at(i) && device->measure_at(i)->name() == name)
            return device->measure_at(i)->id();
    ADD_FAILURE() << "no measure " << name;
    return -1;
}

class LiveFrame : public testing::LiveViewerService {
  protected:
    void SetUp() override {
        guiApp();
        LiveServiceTest::SetUp();
    }
    void TearDown() override {
        m_frames.clear();
        LiveViewerService::TearDown();
    }

    // A frame as the program makes it: its connections from the settings file.
    MainFrame& newFrame() {
        FrameEnvironment env;
        env.settings = m_profile.get();
        env.prompter = &m_prompter;
        useServiceConnections(env, *m_profile, nullptr);
        env.computerName = "desk";
        env.alarmSound = std::make_shared<testing::RecordingSound>();
        m_frames.push_back(std::make_unique<MainFrame>(std::move(env)));
        MainFrame& frame = *m_frames.back();
        ViewerSettings settings = frame.settings();
        settings.workspaceFile = workspace();
        frame.setSettings(settings);
        frame.resize(1000, 700);
        frame.show();
        return frame;
    }
    QString workspace() const {
        return QString::fromStdString(m_folder.path() + "profile/OrvaneViewer.dat");
    }

    testing::RecordingPrompter m_prompter;
    std::vector<std::unique_ptr<MainFrame>> m_frames;
};

TEST_F(LiveFrame, AStartWithoutTheServiceKeepsTheWorkspaceAndAConnectRestoresIt) {
    startPolledStarter();
    const int32_t temperature = measureNamed(m_config, "Температура");
    const QString connected = QStringLiteral("Подключено к службе: 127.0.0.1");

    // A run with two windows leaves its workspace.
    {
        MainFrame& frame = newFrame();
        frame.startUp();
        ASSERT_TRUE(frame.isConnected())
            << (m_prompter.errors.empty() ? std::string() : m_prompter.errors.back().toStdString());
        EXPECT_EQ(frame.connectionLabel()->text(), connected);
        frame.newWindow()->document().AddMeasureColumn(starter::device_id, temperature);
        frame.newWindow()->document().setTitle(QStringLiteral("Зал"));
        frame.close();
    }
    const QByteArray saved = fileBytes(workspace());
    ASSERT_EQ(readWorkspaceFile(workspace()).windows.size(), 2u);
    const QString backup = workspaceBackupPath(workspace());
    QFile::remove(backup);

    // The service stops; a start now cannot restore the windows, and leaving keeps the file.
    stop_service();
    m_prompter.errors.clear();
    {
        MainFrame& frame = newFrame();
        frame.startUp();
        EXPECT_FALSE(frame.isConnected());
        EXPECT_EQ(m_prompter.errors.size(), 1u);
        EXPECT_TRUE(
            frame.connectionLabel()->text().startsWith(QStringLiteral("Нет связи со службой с ")));
        EXPECT_TRUE(frame.workspaceUnread());
        frame.close();
    }
    EXPECT_EQ(fileBytes(workspace()), saved);
    EXPECT_FALSE(QFile::exists(backup));

    // Started again while it is away, then connected once it is back: the windows come.
    MainFrame& frame = newFrame();
    frame.startUp();
    EXPECT_TRUE(frame.windows().empty());
    start_service();
    frame.action(FrameCommand::Reconnect)->trigger();
    ASSERT_TRUE(frame.isConnected());
    ASSERT_EQ(frame.windows().size(), 2u);
    EXPECT_EQ(frame.connectionLabel()->text(), connected);
    ChartWindow* w = frame.windows()[0];
    EXPECT_EQ(w->document().dataReader()->FindColumn(starter::device_id, temperature), 0);
    EXPECT_EQ(frame.windows()[1]->document().title(), QStringLiteral("Зал"));

    // Its current value comes from the service over the worker's own connection.
    w->activatePage(ChartPage::CurrentValues);
    ASSERT_TRUE(waitFor([&] { return w->tabs()->isVisibleTo(w); }));
    EXPECT_FALSE(w->staleBanner()->isVisibleTo(w));

    // The service goes away with the window open: the page stays, marked as stale, and the
    // status bar says since when nothing answers.
    stop_service();
    w->refreshShownPage();
    ASSERT_TRUE(waitFor([&] { return w->staleBanner()->isVisibleTo(w); }));
    EXPECT_TRUE(w->tabs()->isVisibleTo(w));
    EXPECT_TRUE(waitFor([&] {
        return frame.connectionLabel()->text().startsWith(
            QStringLiteral("Нет связи со службой с "));
    }));
    // Back again: the next refresh answers and the marks go.
    start_service();
    EXPECT_TRUE(waitFor([&] {
        if (!w->document().isLoading())
            w->refreshShownPage();
        return !w->staleBanner()->isVisibleTo(w);
    }));
    EXPECT_TRUE(waitFor([&] { return frame.connectionLabel()->text() == connected; }));

    // Leaving now writes the windows, and the file it replaces is kept.
    frame.close();
    EXPECT_EQ(fileBytes(backup), saved);
    EXPECT_EQ(readWorkspaceFile(workspace()).windows.size(), 2u);
}

TEST_F(LiveFrame, ALongAlarmHistoryIsCutToItsNewestRecordsAndTheBarSaysSo) {
    // Five stored alarms an hour apart; the service sends at most three.
    {
        platform::Settings settings(m_folder.settings());
        settings.set_number("AlarmListMaxRecords", 3);
    }
    const std::string folder = logstore::log_folder();
    ASSERT_EQ(logstore::ensure_folder(folder), 0);
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    const int64_t first = now - 6 * 3600;
    std::string lines(logstore::alarm_file_header);
    for (int i = 0; i < 5; ++i) {
        logstore::alarm_line line;
        line.raise_time = first + i * 3600;
        line.release_time = line.raise_time + 60;
        line.device_id = starter::device_id;
        line.measure_id = 1;
        line.control_value_id = 1;
        line.comparer = 2;
        line.border_value = 40;
        line.alarm_id = 1;
        line.value = 41 + i;
        line.device_caption = "Устройство " + std::to_string(i);
        line.measure_caption = "Температура";
        line.alarm_name = "Дежурный";
        line.alarm_type = 2;
        lines += logstore::alarm_line_text(line);
    }
    {
        std::ofstream out(folder + logstore::alarm_file_name(first), std::ios::binary);
        out << lines;
    }
    service::test::CapturedEvents events;
    startPolledStarter();

    MainFrame& frame = newFrame();
    frame.alarmBar()->showList(AlarmList::All);
    frame.startUp();
    ASSERT_TRUE(frame.isConnected())
        << (m_prompter.errors.empty() ? std::string() : m_prompter.errors.back().toStdString());
    CAlarmViewBar& bar = *frame.alarmBar();
    QAbstractItemModel* grid = bar.grid(AlarmList::All)->model();
    ASSERT_TRUE(waitFor([&] { return grid->rowCount() == 3; })) << grid->rowCount();
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("Оповещения (показаны последние 3 оповещений)"));
    // The newest three, the newest on top.
    EXPECT_EQ(grid->index(0, 1).data().toString(), QStringLiteral("Устройство 4"));
    EXPECT_EQ(grid->index(2, 1).data().toString(), QStringLiteral("Устройство 2"));

    // Two more loads, each cut the same way: the event log was told once.
    AlarmBarController& alarms = bar.controller();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitFor([&] { return !alarms.isLoading(AlarmList::All); }));
        QSignalSpy loaded(&alarms, &AlarmBarController::loaded);
        frame.action(FrameCommand::RefreshAlarms)->trigger();
        ASSERT_TRUE(waitFor([&] { return loaded.count() > 0; }));
    }
    EXPECT_EQ(grid->rowCount(), 3);
    const auto ids = events.ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), service::event_alarm_list_cut), 1);
}

// The viewer's loads run over connections of their own, so a long data load never holds the
// current values, yet the active user list names the viewer once: the loads call under the
// main connection's session. After a restart, the first load that finds the session gone
// opens the next one and the others join it.
TEST_F(LiveFrame, EachViewerIsListedOnceWhateverItLoads) {
    startPolledStarter();
    const int32_t temperature = measureNamed(m_config, "Температура");
    MainFrame& frame = newFrame();
    frame.startUp();
    ASSERT_TRUE(frame.isConnected())
        << (m_prompter.errors.empty() ? std::string() : m_prompter.errors.back().toStdString());
    ChartWindow* chart = frame.newWindow();
    chart->document().AddMeasureColumn(starter::device_id, temperature);
    ChartWindow* values = frame.newWindow();
    values->document().AddMeasureColumn(starter::device_id, temperature);
    values->activatePage(ChartPage::CurrentValues);

    // Every connection the viewer holds: the main one and one per load queue that ran.
    const auto connections = [this] {
        size_t n = 0;
        for (const auto& session : m_interface->clients().sessions())
            n += session.connections.size();
        return n;
    };
    const auto loadAll = [&] {
        for (ChartWindow* w : {chart, values})
            if (!w->document().isLoading())
                w->refreshShownPage();
        frame.action(FrameCommand::RefreshAlarms)->trigger();
    };
    ASSERT_TRUE(waitFor([&] {
        loadAll();
        return connections() >= 3;
    })) << connections();
    auto sessions = m_interface->clients().sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].application_type, 1);
    EXPECT_EQ(sessions[0].computer_name, "desk");
    const uint32_t first = sessions[0].user_id;

    // A restart: every connection goes, the main one stays closed until a command needs it.
    stop_service();
    start_service();
    ASSERT_TRUE(waitFor([&] {
        loadAll();
        return connections() >= 2 && !chart->staleBanner()->isVisibleTo(chart) &&
               !values->staleBanner()->isVisibleTo(values);
    })) << connections();
    sessions = m_interface->clients().sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_NE(sessions[0].user_id, first);
    EXPECT_EQ(sessions[0].application_type, 1);
}

}  // namespace
}  // namespace ov::viewer
