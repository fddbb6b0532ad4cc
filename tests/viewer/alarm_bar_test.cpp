// The alarm bar in the main frame over the fake service: docked with its two tabs and its
// show/hide entry, the lists loaded on a connect, a timer tick and a tab change, the pop-up
// only when alarms open their window (and the settings form's test regardless), the sound,
// the context menu and both CSV exports (of the list as the service has it at the export),
// a failed load keeping the rows, a reconnect clearing the failure, and a full list the
// service cut to its newest records.
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "viewer/alarm_bar.h"
#include "viewer/alarm_export_run.h"
#include "viewer/alarm_popup.h"
#include "viewer/frame_fixture.h"
#include "viewercore/alarm_fixtures.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

constexpr int kWaitMs = 10000;

std::shared_ptr<qlm_snmp_config> alarmConfig() {
    auto config = makeFrameConfig();
    config->add_alarm(std::make_unique<qlm_snmp_alarm>(10, "Дежурный", 0));
    return config;
}

std::vector<uint8_t> bytesOf(const std::vector<AlarmSpec>& specs) {
    std::vector<qlm_snmp_alarm_list_record> records;
    for (const AlarmSpec& s : specs)
        records.push_back(alarmRecord(s));
    return alarmBytes(records);
}

QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

}  // namespace

class AlarmBarTest : public QObject {
    Q_OBJECT
  private slots:
    void dockedWithTabsMenuEntryAndExports();
    void loadsOnConnectTickAndTabChange();
    void popupFollowsTheSettingAndTheTestAsks();
    void exportsWhatTheServiceHoldsNowOrSaysWhyNot();
    void failedLoadKeepsTheRowsAndSaysSoInTheCaption();
    void aCutListSaysHowManyItShows();
};

void AlarmBarTest::dockedWithTabsMenuEntryAndExports() {
    FrameFixture f(alarmConfig());
    MainFrame& frame = *f.frame;
    CAlarmViewBar* bar = frame.alarmBar();
    QVERIFY(bar);
    QCOMPARE(frame.dockWidgetArea(bar), Qt::BottomDockWidgetArea);
    QCOMPARE(bar->windowTitle(), QStringLiteral("Оповещения"));
    QCOMPARE(bar->tabs()->count(), 2);
    QCOMPARE(bar->tabs()->tabText(0), QStringLiteral("Активные оповещения"));
    QCOMPARE(bar->tabs()->tabText(1), QStringLiteral("Оповещения"));
    QCOMPARE(bar->grid(AlarmList::Active)->model()->columnCount(), 6);
    QCOMPARE(bar->grid(AlarmList::All)->model()->columnCount(), 10);

    auto* view = frame.findChild<QMenu*>(QStringLiteral("viewMenu"));
    QVERIFY(view);
    QAction* toggle = nullptr;
    for (QAction* a : view->actions())
        if (a->text() == QStringLiteral("Оповещения"))
            toggle = a;
    QVERIFY(toggle);
    frame.show();
    QVERIFY(bar->isVisible());
    toggle->trigger();
    QVERIFY(!bar->isVisible());
    toggle->trigger();
    QVERIFY(bar->isVisible());

    // Each tab's menu offers the refresh and the export of its own grid only.
    QAction* refresh = frame.action(FrameCommand::RefreshAlarms);
    QAction* exportAll = frame.action(FrameCommand::ExportAlarms);
    QAction* exportActive = frame.action(FrameCommand::ExportActiveAlarms);
    QVERIFY(exportAll->isEnabled() && exportActive->isEnabled());
    QCOMPARE(refresh->text(), QStringLiteral("Обновить окно оповещений"));
    QCOMPARE(bar->contextActions(AlarmList::Active), (QList<QAction*>{refresh, exportActive}));
    QCOMPARE(bar->contextActions(AlarmList::All), (QList<QAction*>{refresh, exportAll}));
}

void AlarmBarTest::loadsOnConnectTickAndTabChange() {
    FrameFixture f(alarmConfig());
    f.script->setAlarms(
        true, bytesOf({{.raised = kNow - 60}, {.raised = kNow - 5, .deviceCaption = "Шлюз"}}));
    f.script->setAlarms(false, bytesOf({{.raised = kNow - 600, .released = kNow - 300}}));
    MainFrame& frame = *f.frame;
    CAlarmViewBar* bar = frame.alarmBar();
    // Nothing loads without a connection.
    emit frame.alarmCheckDue();
    QCOMPARE(f.script->count("getActiveAlarmList"), 0);

    frame.Reconnect();  // the connect's own check loads the shown tab
    QAbstractItemModel* active = bar->grid(AlarmList::Active)->model();
    QTRY_COMPARE_WITH_TIMEOUT(active->rowCount(), 2, kWaitMs);
    QCOMPARE(active->index(0, 1).data().toString(), QStringLiteral("Шлюз"));
    QCOMPARE(f.script->count("getAlarmList"), 0);

    // The refresh command checks the shown list again.
    frame.action(FrameCommand::RefreshAlarms)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.script->count("getActiveAlarmList"), 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->controller().isLoading(AlarmList::Active), kWaitMs);

    // Showing the other tab loads its list.
    bar->showList(AlarmList::All);
    QAbstractItemModel* all = bar->grid(AlarmList::All)->model();
    QTRY_COMPARE_WITH_TIMEOUT(all->rowCount(), 1, kWaitMs);
    QVERIFY(!all->index(0, 9).data().toString().isEmpty());
    emit frame.alarmCheckDue();
    QTRY_COMPARE_WITH_TIMEOUT(f.script->count("getAlarmList"), 2, kWaitMs);
    QCOMPARE(f.script->count("getActiveAlarmList"), 2);
}

void AlarmBarTest::popupFollowsTheSettingAndTheTestAsks() {
    FrameFixture f(alarmConfig());
    MainFrame& frame = *f.frame;
    CAlarmViewBar* bar = frame.alarmBar();
    ViewerSettings s = frame.settings();
    s.playAlarmSound = false;
    s.soundFileName = QStringLiteral("/home/ops/звуки/alarm $(x).wav");
    frame.setSettings(s);
    frame.show();
    f.script->setAlarms(true, bytesOf({{.raised = kNow - 60}}));
    frame.Reconnect();
    QTRY_COMPARE_WITH_TIMEOUT(bar->grid(AlarmList::Active)->model()->rowCount(), 1, kWaitMs);
    // Alarms do not open their window: the rows show, the pop-up does not.
    QVERIFY(frame.alarmPopup() == nullptr);
    QVERIFY(f.sound->played.empty());

    s.playAlarmSound = true;
    frame.setSettings(s);
    f.script->setAlarms(true, bytesOf({{.raised = kNow - 60},
                                       {.raised = kNow - 30, .measure = 103},
                                       {.raised = kNow - 10, .device = 200, .measure = 201}}));
    emit frame.alarmCheckDue();
    QTRY_VERIFY_WITH_TIMEOUT(frame.alarmPopup() && frame.alarmPopup()->isVisible(), kWaitMs);
    CAlarmFoundDialog* popup = frame.alarmPopup();
    QCOMPARE(popup->windowTitle(), QStringLiteral("Оповещение"));
    // Two alarms newer than the one already seen: two calls, the last one stays on screen,
    // and the sound restarts with the file name as it stands.
    QCOMPARE(popup->deviceLine(), QStringLiteral("Устройство: Шлюз"));
    QCOMPARE(popup->measureLine(), QStringLiteral("Показатель: Температура"));
    QCOMPARE(popup->alarmLine(), QStringLiteral("Оповещение: Дежурный"));
    QCOMPARE(f.sound->played.size(), size_t{2});
    QCOMPARE(f.sound->played.back(), s.soundFileName);

    // The same list again: nothing new.
    emit frame.alarmCheckDue();
    QTRY_COMPARE_WITH_TIMEOUT(f.script->count("getActiveAlarmList"), 3, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->controller().isLoading(AlarmList::Active), kWaitMs);
    QCOMPARE(f.sound->played.size(), size_t{2});

    // An empty list puts the pop-up away.
    f.script->setAlarms(true, {});
    emit frame.alarmCheckDue();
    QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), kWaitMs);

    // The settings form's test shows the pop-up without objects, whatever the setting.
    s.playAlarmSound = false;
    frame.setSettings(s);
    emit frame.alarmTestRequested(QStringLiteral("/tmp/test.wav"));
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->deviceLine(), QStringLiteral("Устройство: Тест"));
    QCOMPARE(popup->measureLine(), QStringLiteral("Показатель: Тест"));
    QCOMPARE(popup->alarmLine(), QStringLiteral("Оповещение: Тест"));
    QCOMPARE(f.sound->played.back(), QStringLiteral("/tmp/test.wav"));
    // Turning away from the pop-up ends the sound.
    const int stops = f.sound->stops;
    QApplication::setActiveWindow(popup);
    QTRY_VERIFY_WITH_TIMEOUT(popup->isActiveWindow(), kWaitMs);
    QApplication::setActiveWindow(&frame);
    QTRY_COMPARE_WITH_TIMEOUT(f.sound->stops, stops + 1, kWaitMs);
    QCOMPARE(popup->closeButton()->text(), QStringLiteral("Закрыть"));
    QCOMPARE(popup->closeButton()->toolTip(), QStringLiteral("Закрыть окно"));
    popup->closeButton()->click();
    QVERIFY(!popup->isVisible());
}

void AlarmBarTest::exportsWhatTheServiceHoldsNowOrSaysWhyNot() {
    FrameFixture f(alarmConfig());
    f.script->setAlarms(true, bytesOf({{.raised = kNow - 60, .deviceCaption = "Шлюз \"А\""}}));
    f.script->setAlarms(false, bytesOf({{.raised = kNow - 600, .released = kNow - 300}}));
    MainFrame& frame = *f.frame;
    CAlarmViewBar* bar = frame.alarmBar();
    frame.Reconnect();
    QTRY_COMPARE_WITH_TIMEOUT(bar->grid(AlarmList::Active)->model()->rowCount(), 1, kWaitMs);
    bar->showList(AlarmList::All);
    QTRY_COMPARE_WITH_TIMEOUT(bar->grid(AlarmList::All)->model()->rowCount(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->controller().isLoading(AlarmList::All), kWaitMs);

    auto exportList = [&](bool active) {
        AlarmExportRun* run = frame.exportAlarmList(active);
        if (!run)
            return false;
        QSignalSpy over(run, &AlarmExportRun::finished);
        if (!over.wait(kWaitMs))
            return false;
        return over.at(0).at(0).toBool();
    };

    const QString separator = csvFormatFor(QLocale::system()).separator;
    // Cancelled: nothing is written.
    f.prompter.csvPathToGive.clear();
    QVERIFY(!frame.exportAlarmList(true));
    QVERIFY(f.prompter.errors.empty());

    f.prompter.csvPathToGive = f.path(QStringLiteral("active.csv"));
    QVERIFY(exportList(true));
    QStringList lines = fileLines(f.prompter.csvPathToGive);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].count(separator), 5);
    QVERIFY2(lines[1].contains(QStringLiteral("\"Шлюз \"\"А\"\"\"")), qPrintable(lines[1]));

    // An alarm raised since the grid's last refresh is in the file: the export loads the list.
    f.script->setAlarms(false, bytesOf({{.raised = kNow - 600, .released = kNow - 300},
                                        {.raised = kNow - 5, .deviceCaption = "Новое"}}));
    f.prompter.csvPathToGive = f.path(QStringLiteral("all.csv"));
    QVERIFY(exportList(false));
    lines = fileLines(f.prompter.csvPathToGive);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].endsWith(QStringLiteral("\"Оповещение прекращения\"")));
    QVERIFY2(lines[1].contains(QStringLiteral("Новое")), qPrintable(lines[1]));
    // The grid itself waits for its own refresh.
    QCOMPARE(bar->grid(AlarmList::All)->model()->rowCount(), 1);

    // A file that cannot be written is reported.
    f.prompter.csvPathToGive = f.path(QStringLiteral("missing/all.csv"));
    QVERIFY(!exportList(false));
    QCOMPARE(f.prompter.errors.size(), size_t{1});
    QVERIFY(f.prompter.errors[0].contains(QStringLiteral("missing")));

    // A list that cannot be loaded writes no file (the grid's older rows would look whole).
    f.script->setFailAlarms(true);
    f.prompter.csvPathToGive = f.path(QStringLiteral("failed.csv"));
    QVERIFY(!exportList(false));
    QVERIFY(!QFile::exists(f.prompter.csvPathToGive));
    QCOMPARE(f.prompter.errors.size(), size_t{2});
    QVERIFY2(f.prompter.errors[1].startsWith(QStringLiteral("Не удалось загрузить список")),
             qPrintable(f.prompter.errors[1]));
}

void AlarmBarTest::failedLoadKeepsTheRowsAndSaysSoInTheCaption() {
    FrameFixture f(alarmConfig());
    f.script->setAlarms(true, bytesOf({{.raised = kNow - 60}}));
    MainFrame& frame = *f.frame;
    CAlarmViewBar* bar = frame.alarmBar();
    frame.show();
    frame.Reconnect();
    QTRY_COMPARE_WITH_TIMEOUT(bar->grid(AlarmList::Active)->model()->rowCount(), 1, kWaitMs);

    f.script->setFailAlarms(true);
    emit frame.alarmCheckDue();
    QTRY_VERIFY_WITH_TIMEOUT(bar->windowTitle() != QStringLiteral("Оповещения"), kWaitMs);
    QVERIFY(bar->windowTitle().startsWith(QStringLiteral("Оповещения - ")));
    QCOMPARE(bar->grid(AlarmList::Active)->model()->rowCount(), 1);
    QVERIFY(bar->grid(AlarmList::Active)->isVisible());

    f.script->setFailAlarms(false);
    emit frame.alarmCheckDue();
    QTRY_COMPARE_WITH_TIMEOUT(bar->windowTitle(), QStringLiteral("Оповещения"), kWaitMs);

    // A reconnect starts without the old connection's failure, before any load answers.
    f.script->setFailAlarms(true);
    emit frame.alarmCheckDue();
    QTRY_VERIFY_WITH_TIMEOUT(bar->windowTitle() != QStringLiteral("Оповещения"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->controller().isLoading(AlarmList::Active), kWaitMs);
    frame.Reconnect();
    QCOMPARE(bar->windowTitle(), QStringLiteral("Оповещения"));
}

void AlarmBarTest::aCutListSaysHowManyItShows() {
    FrameFixture f(alarmConfig());
    f.script->setAlarms(false, bytesOf({{.raised = kNow - 600}, {.raised = kNow - 60}}));
    f.script->setStoredAlarmCount(120000);
    MainFrame& frame = *f.frame;
    CAlarmViewBar* bar = frame.alarmBar();
    bar->showList(AlarmList::All);
    frame.Reconnect();
    QTRY_COMPARE_WITH_TIMEOUT(bar->grid(AlarmList::All)->model()->rowCount(), 2, kWaitMs);
    QCOMPARE(bar->windowTitle(), QStringLiteral("Оповещения (показаны последние 2 оповещений)"));
    QCOMPARE(bar->controller().cutShown(), 2);

    // The active list answering whole does not take the full list's note away.
    bar->showList(AlarmList::Active);
    QTRY_VERIFY_WITH_TIMEOUT(f.script->count("getActiveAlarmList") > 0, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->controller().isLoading(AlarmList::Active), kWaitMs);
    QCOMPARE(bar->windowTitle(), QStringLiteral("Оповещения (показаны последние 2 оповещений)"));

    // Once the history fits again, the caption is plain.
    f.script->setStoredAlarmCount(0);
    bar->showList(AlarmList::All);
    QTRY_COMPARE_WITH_TIMEOUT(bar->windowTitle(), QStringLiteral("Оповещения"), kWaitMs);
}

QTEST_MAIN(AlarmBarTest)
#include "alarm_bar_test.moc"
