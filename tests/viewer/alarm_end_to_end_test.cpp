// The alarm bar of the real main frame against the real service with its real plug-ins,
// polling a real snmpd on loopback whose temperature meets the starter check: once the
// service holds the open alarm, the first load of the active list that starts after it
// shows the alarm in the grid (so the grid has it within one timer period), the pop-up
// opens once for it, and the sound goes to the notification library's sound export, whose
// output here is SDL's disk audio driver.
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "desktop/common/server_connection.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "platform/settings.h"
#include "service/live_service.h"
#include "service/starter_agent.h"
#include "service/tools/starter_config.h"
#include "viewer/alarm_bar.h"
#include "viewer/alarm_popup.h"
#include "viewer/core/alarm_sound.h"
#include "viewer/core/service_calls.h"
#include "viewer/frame_fixture.h"
#include "viewer/live_viewer_service.h"
#include "viewer/main_frame.h"

namespace ov::viewer {
namespace {

using namespace std::chrono_literals;
namespace starter = ov::service::starter;
using service::test::LiveServiceTest;

constexpr auto kPollBound = 120s;

QApplication& guiApp() {
    static int argc = 1;
    static char name[] = "viewer_alarm_end_to_end_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: a QApplication torn down among the static destructors, after its
    // platform plug-in, crashes the exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A second of a 440 Hz tone, 16-bit mono at 22050 Hz.
void writeWav(const std::string& path) {
    const uint32_t rate = 22050, samples = rate;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>(
            static_cast<int16_t>(12000 * std::sin(i * 2 * M_PI * 440 / rate))));
}

// The library's sound, with what each call returned.
class CountingSound final : public AlarmSound {
  public:
    std::vector<int32_t> results;
    int32_t play(const QString& file) override {
        results.push_back(m_real.play(file));
        return results.back();
    }
    void stop() override { m_real.stop(); }

  private:
    AlarmerSound m_real;
};

class AlarmBarEndToEnd : public testing::LiveViewerService {
  protected:
    void SetUp() override {
        guiApp();
        LiveServiceTest::SetUp();
        m_audioOut = m_folder.path() + "audio.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_audioOut.c_str(), 1);
        m_wav = m_folder.path() + "alarm.wav";
        writeWav(m_wav);
        startPolledStarter();
    }
    void TearDown() override {
        // The library keeps its audio output open after playing; it is closed before exit.
        m_sound->stop();
        m_frame.reset();
        LiveViewerService::TearDown();
    }

    std::string m_audioOut;
    std::string m_wav;
    testing::RecordingPrompter m_prompter;
    std::shared_ptr<CountingSound> m_sound = std::make_shared<CountingSound>();
    std::unique_ptr<MainFrame> m_frame;
};

TEST_F(AlarmBarEndToEnd, AFiringCheckReachesTheGridThePopupAndTheSound) {
    std::string why;
    ASSERT_TRUE(AlarmerSound::available(&why)) << why;

    FrameEnvironment env;
    env.settings = m_profile.get();
    env.prompter = &m_prompter;
    env.connect = [this](const ViewerSettings&, ov::gui::ServiceError& error) {
        return connectOwnAccount(error);
    };
    env.connectWorker = [this](const ViewerSettings&, ov::gui::ServiceError& error) {
        return connectOwnAccount(error);
    };
    env.computerName = "desk";
    env.alarmSound = m_sound;
    m_frame = std::make_unique<MainFrame>(std::move(env));
    ViewerSettings settings = m_frame->settings();
    settings.playAlarmSound = true;
    settings.soundFileName = QString::fromStdString(m_wav);
    m_frame->setSettings(settings);
    m_frame->show();
    m_frame->Reconnect();
    ASSERT_TRUE(m_frame->isConnected())
        << (m_prompter.errors.empty() ? std::string() : m_prompter.errors.back().toStdString());

    // The test's own session, to see when the service holds the alarm.
    ov::gui::ServiceError error;
    auto watcher = connectOwnAccount(error);
    ASSERT_TRUE(watcher) << error.detail.toStdString();
    const ConfigAnswer answer = LoadConfiguration(*watcher, "watcher", -1);
    ASSERT_TRUE(answer.ok) << answer.error.toStdString();
    ASSERT_EQ(watcher->Start(), ov::gui::S_OK);

    AlarmBarController& alarms = m_frame->alarmBar()->controller();
    QSignalSpy loaded(&alarms, &AlarmBarController::loaded);
    QSignalSpy found(&alarms, &AlarmBarController::alarmFound);
    const auto deadline = std::chrono::steady_clock::now() + kPollBound;
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < deadline) {
        AlarmAnswer list;
        ov::gui::ServiceError listError;
        ASSERT_TRUE(fetchAlarms(*watcher, AlarmList::Active, answer.userId, list, &listError))
            << listError.detail.toStdString();
        held = list.count > 0;
        if (!held)
            QTest::qWait(200);
    }
    ASSERT_TRUE(held) << "the service raised no alarm within the bound";

    // At most one load was already on its way; the next one brings the alarm.
    const qsizetype loadsBefore = loaded.count();
    QAbstractItemModel* grid = m_frame->alarmBar()->grid(AlarmList::Active)->model();
    while (grid->rowCount() == 0 && std::chrono::steady_clock::now() < deadline)
        loaded.wait(1000);
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_LE(loaded.count() - loadsBefore, 2);
    EXPECT_EQ(grid->index(0, 2).data().toString(), QStringLiteral("Температура"));
    EXPECT_EQ(grid->index(0, 4).data().toString(), QStringLiteral("больше 40"));
    EXPECT_EQ(grid->index(0, 5).data().toString(), QStringLiteral("Дежурный"));

    // Two more checks, through the refresh command rather than a wait for the timer: the
    // alarm stays, the pop-up does not open again.
    for (int i = 0; i < 2; ++i) {
        const qsizetype before = loaded.count();
        while (m_frame->alarmBar()->controller().isLoading(AlarmList::Active) &&
               std::chrono::steady_clock::now() < deadline)
            loaded.wait(1000);
        m_frame->action(FrameCommand::RefreshAlarms)->trigger();
        while (loaded.count() == before && std::chrono::steady_clock::now() < deadline)
            loaded.wait(1000);
    }
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(found.count(), 1);
    CAlarmFoundDialog* popup = m_frame->alarmPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->alarmLine(), QStringLiteral("Оповещение: Дежурный"));
    EXPECT_EQ(popup->measureLine(), QStringLiteral("Показатель: Температура"));
    // The sound export played the file (0: OK) once.
    ASSERT_EQ(m_sound->results.size(), 1u);
    EXPECT_EQ(m_sound->results[0], 0);
    // The tone reaches SDL's output file.
    const QString audio = QString::fromStdString(m_audioOut);
    while (QFile(audio).size() == 0 && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(100);
    EXPECT_GT(QFile(audio).size(), 0);
}

}  // namespace
}  // namespace ov::viewer
