// The main frame and its chart windows over the fake service: the toolbar combos, a window's
// data request and the series it draws, what each page switch loads, a failed load, the
// workspace file saved, reopened and saved again, the connection error, minimising with
// and without a tray, the standard toolbar's buttons and the window arrangements.
#include <malloc.h>
#include <QAbstractSeries>
#include <QChart>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include "desktop/common/service_messages.h"
#include "platform/chart_time.h"
#include "viewer/alarm_bar.h"
#include "viewer/alarm_export_run.h"
#include "viewer/chart_view.h"
#include "viewer/chart_window.h"
#include "viewer/core/alarm_bar_controller.h"
#include "viewer/core/chart_periods.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/connection_state.h"
#include "viewer/core/workspace_codec.h"
#include "viewer/data_export_run.h"
#include "viewer/frame_fixture.h"
#include "viewer/viewer_tray_icon.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

constexpr double N = kNoValue;

int seriesNamed(ChartView& view, const char* name) {
    int n = 0;
    for (QAbstractSeries* s : view.chart()->series())
        n += s->objectName() == QLatin1String(name) ? 1 : 0;
    return n;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Six rows a minute apart (five points, the last row only closing the period): Температура
// with one missing reading (two runs, the second crossing the check's 25), Температура of
// Шлюз with one reading.
Bytes twoColumnTable() {
    const double t0 = 63850000000.0;
    return tableOf({{t0, t0 + 60, t0 + 120, t0 + 180, t0 + 240, t0 + 300},
                    {20, 22, N, 24, 30, 26},
                    {N, N, N, N, 9, N}});
}

// Connects the frame and opens a window over Сервер's Температура on `page` (its load on
// its way).
ChartWindow* connectedWindow(FrameFixture& f, ChartPage page) {
    f.script->setTable(twoColumnTable());
    f.frame->Reconnect();
    ChartWindow* w = f.frame->newWindow();
    w->document().AddMeasureColumn(100, 101);
    w->activatePage(page);
    return w;
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
  private slots:
    void combosHoldTheModelsRowsAndFollowTheActiveWindow();
    void aWindowWithTwoColumnsRequestsBothAndDrawsOneSeriesPerRun();
    void pageSwitchesRequestTheirKindsOfData_data();
    void pageSwitchesRequestTheirKindsOfData();
    void aFailedLoadKeepsThePagesMarkedStale_data();
    void aFailedLoadKeepsThePagesMarkedStale();
    void aServiceThatStopsAnsweringMarksEveryWindowAndEndsTheExport();
    void aConnectToAServiceThatStopsAnsweringLeavesTheWindowRunning();
    void aReconnectDoesNotWaitForTheOldConnectionsLoads();
    void anIntervalLongerThanThePeriodSaysWhyTheChartHasNoLine();
    void newWindowsOpenInsideTheWindowArea_data();
    void newWindowsOpenInsideTheWindowArea();
    void theNextStartShowsTheFrameAsItWasLeft();
    void theWindowMenuListsTheOpenWindowsAndBringsOneForward();
    void aReconnectLeavesNothingBehind();
    void aStartWithoutTheServiceKeepsTheWorkspaceUntilAConnect();
    void aStartRestoresTheWindowsAndTheDockLayout();
    void aTrapsAlarmListThatCannotBeHadLeavesTheWindowsData();
    void theDataExportLoadsThePeriodEndingNow();
    void refreshAndTheTimersReloadEveryOpenWindow();
    void aReconnectKeepsTheWindowsItCloses();
    void theToolbarCommandHidesThePeriodBar();
    void theContextMenuFollowsTheShownPage_data();
    void theContextMenuFollowsTheShownPage();
    void aReopenedWorkspaceGivesTheSameWindowsAndBytes();
    void leavingWritesTheWindowsWheneverSaveIsOn();
    void aFailedConnectionSaysWhyAndOpensNoWindow();
    void minimisingGoesToTheTrayOnlyWhereThereIsOne_data();
    void minimisingGoesToTheTrayOnlyWhereThereIsOne();
    void theStandardToolbarSharesTheMenusCommandsInItsOrder();
    void tilingLaysTheWindowsOutInRowsOrColumns();
};

void MainFrameTest::combosHoldTheModelsRowsAndFollowTheActiveWindow() {
    FrameFixture f(makeFrameConfig());
    MainFrame& frame = *f.frame;
    auto items = [](QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    QCOMPARE(items(frame.periodCombo()), periodLabels());
    QCOMPARE(items(frame.intervalCombo()), intervalLabels());
    QCOMPARE(items(frame.refreshCombo()), intervalLabels());
    QCOMPARE(frame.periodCombo()->count(), 23);
    QCOMPARE(frame.intervalCombo()->count(), 20);
    // They start where a new window starts.
    QCOMPARE(frame.periodCombo()->currentIndex(), 2);
    QCOMPARE(frame.intervalCombo()->currentIndex(), 3);
    QCOMPARE(frame.refreshCombo()->currentIndex(), 2);

    frame.Reconnect();
    ChartWindow* first = frame.newWindow();
    QVERIFY(first);
    QCOMPARE(first->document().periodIndex(), 2);
    QCOMPARE(first->chartTimerMs(), timerIntervalMs(3));
    QCOMPARE(first->valueTimerMs(), timerIntervalMs(2));

    // A combo change goes to the active window and its timer.
    frame.intervalCombo()->setCurrentIndex(18);
    emit frame.intervalCombo()->activated(18);
    QCOMPARE(first->document().intervalIndex(), 18);
    QCOMPARE(first->chartTimerMs(), kMaxTimerMs);  // a month is longer than a timer holds
    frame.periodCombo()->setCurrentIndex(7);
    emit frame.periodCombo()->activated(7);
    QCOMPARE(first->document().periodIndex(), 7);

    // Another window shows its own rows; going back shows the first's again.
    ChartWindow* second = frame.newWindow();
    QCOMPARE(frame.activeView(), second);
    QCOMPARE(frame.intervalCombo()->currentIndex(), 3);
    frame.mdiArea()->setActiveSubWindow(frame.subWindowOf(first));
    QCOMPARE(frame.activeView(), first);
    QCOMPARE(frame.intervalCombo()->currentIndex(), 18);
    QCOMPARE(frame.periodCombo()->currentIndex(), 7);
}

void MainFrameTest::aWindowWithTwoColumnsRequestsBothAndDrawsOneSeriesPerRun() {
    FrameFixture f(makeFrameConfig());
    f.script->setTable(twoColumnTable());
    f.frame->Reconnect();
    ChartWindow* w = f.frame->newWindow();
    w->document().AddMeasureColumn(100, 101);
    w->document().AddMeasureColumn(200, 201);
    f.script->clearCalls();
    w->activatePage(ChartPage::Chart);

    QTRY_COMPARE_WITH_TIMEOUT(f.script->count("getDataTable"), 1, 10000);
    QCOMPARE(f.script->dataTableRequests().front(),
             (Bytes{100, 0, 0, 0, 101, 0, 0, 0, 200, 0, 0, 0, 201, 0, 0, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    QVERIFY(w->tabs()->isVisibleTo(w));
    ChartView& chart = *w->chartView();
    // The series are built on a pool thread.
    QTRY_VERIFY_WITH_TIMEOUT(!chart.isBuilding(), 10000);
    // Two runs of the first column, one of the second.
    QCOMPARE(seriesNamed(chart, ChartView::kSegmentName), 3);
    // The check of the first column: its mark, and a fill above it under each run.
    QCOMPARE(seriesNamed(chart, ChartView::kMarkName), 1);
    QCOMPARE(seriesNamed(chart, ChartView::kFillName), 2);

    // Without control values the marks and fills go.
    w->toggleControlValues();
    QTRY_VERIFY_WITH_TIMEOUT(!chart.isBuilding(), 10000);
    QCOMPARE(seriesNamed(chart, ChartView::kMarkName), 0);
    QCOMPARE(seriesNamed(chart, ChartView::kFillName), 0);
    QCOMPARE(seriesNamed(chart, ChartView::kSegmentName), 3);
}

void MainFrameTest::pageSwitchesRequestTheirKindsOfData_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("call");
    QTest::newRow("chart") << 0 << QStringLiteral("getDataTable");
    QTest::newRow("current values") << 1 << QStringLiteral("getCurrentMeasureValues");
    QTest::newRow("data table") << 2 << QStringLiteral("getDataTable");
    QTest::newRow("scheme") << 3 << QStringLiteral("getDataTable");
}

void MainFrameTest::pageSwitchesRequestTheirKindsOfData() {
    QFETCH(int, page);
    QFETCH(QString, call);
    FrameFixture f(makeFrameConfig());
    f.script->setTable(twoColumnTable());
    f.script->setValues(tableOf({{21.5}}));
    f.frame->Reconnect();
    ChartWindow* w = f.frame->newWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    // Without columns nothing is asked for.
    QCOMPARE(f.script->count("getDataTable") + f.script->count("getCurrentMeasureValues"), 0);
    w->document().AddMeasureColumn(100, 101);
    // Start from another page so every row's switch is a real one.
    w->activatePage(page == 1 ? ChartPage::Chart : ChartPage::CurrentValues);
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    f.script->clearCalls();

    // The window's loads only: the alarm bar's own loads share the fake service.
    auto windowLoads = [&] {
        return f.script->count("getDataTable") + f.script->count("getCurrentMeasureValues");
    };
    w->activatePage(static_cast<ChartPage>(page));
    QTRY_COMPARE_WITH_TIMEOUT(f.script->count(call.toStdString()), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    QCOMPARE(windowLoads(), 1);
    QCOMPARE(f.frame->action(FrameCommand::ShowChart)->isChecked(), page == 0);
    QCOMPARE(f.frame->action(FrameCommand::ShowData)->isChecked(), page == 2);

    // Refreshing the page loads again, except the data table, which reloads only when
    // it is activated.
    w->refreshShownPage();
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    QCOMPARE(windowLoads(), page == 2 ? 1 : 2);
}

void MainFrameTest::aFailedLoadKeepsThePagesMarkedStale_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("away");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("detail");
    using K = ov::gui::ServiceFailure;
    const int chart = static_cast<int>(ChartPage::Chart);
    const int values = static_cast<int>(ChartPage::CurrentValues);
    QTest::newRow("the service refuses") << chart << false << int(K::serviceRefused) << QString();
    QTest::newRow("the service is away") << values << true << int(K::connectionLost) << QString();
    QTest::newRow("no answer") << values << false << int(K::noAnswer)
                               << QStringLiteral("RPC call: no answer within 30000 ms");
    QTest::newRow("not running") << chart << false << int(K::notRunning)
                                 << QStringLiteral("connect failed: Нет такого файла или каталога");
    QTest::newRow("certificate") << chart << false << int(K::certificateNotTrusted)
                                 << QStringLiteral("TLS handshake: certificate verify failed");
}

// A load that fails keeps what the window showed under a banner, and every place that says
// so (the banner, the status bar, the alarm bar, the exports) names the failure by its kind,
// the client's own text only as detail.
void MainFrameTest::aFailedLoadKeepsThePagesMarkedStale() {
    QFETCH(int, page);
    QFETCH(bool, away);
    QFETCH(int, kind);
    QFETCH(QString, detail);
    const auto failure = static_cast<ov::gui::ServiceFailure>(kind);
    const bool unreachable = failure != ov::gui::ServiceFailure::serviceRefused;
    const QString cause = ov::gui::shortServiceFailure(failure);
    const QString explained = ov::gui::explainServiceFailure(failure) + QLatin1Char('.');

    FrameFixture f(makeFrameConfig());
    f.script->setTable(twoColumnTable());
    f.script->setValues(tableOf({{21.5}, {9.0}}));
    f.frame->Reconnect();
    const QString connected = QStringLiteral("Подключено к службе: 127.0.0.1");
    QCOMPARE(f.frame->connectionLabel()->text(), connected);
    ChartWindow* w = f.frame->newWindow();
    w->document().AddMeasureColumn(100, 101);
    w->document().AddMeasureColumn(200, 201);
    w->activatePage(static_cast<ChartPage>(page));
    QTRY_VERIFY_WITH_TIMEOUT(w->tabs()->isVisibleTo(w) && !w->document().isLoading(), 10000);
    if (page == static_cast<int>(ChartPage::Chart))
        QTRY_COMPARE_WITH_TIMEOUT(seriesNamed(*w->chartView(), ChartView::kSegmentName), 3, 10000);

    if (away)
        f.script->setServiceAway(true);
    else
        f.script->setLoadFailure(ov::gui::ServiceError{failure, detail});
    w->refreshShownPage();
    QTRY_VERIFY_WITH_TIMEOUT(w->staleBanner()->isVisibleTo(w), 10000);
    // What was shown stays, under a banner that says since when and why.
    QVERIFY(w->tabs()->isVisibleTo(w));
    if (page == static_cast<int>(ChartPage::Chart))
        QCOMPARE(seriesNamed(*w->chartView(), ChartView::kSegmentName), 3);
    QCOMPARE(w->staleSince(), kNow);
    QCOMPARE(w->staleBanner()->text(),
             QStringLiteral("Данные не обновляются с %1: %2. Показаны последние полученные, "
                            "окно обновится само, когда служба ответит.")
                 .arg(localTimeOfDay(kNow), cause));
    const QString bannerTip = w->staleBanner()->toolTip();
    QVERIFY2(bannerTip.startsWith(QStringLiteral("Данные окна не обновлены: ") + explained),
             qPrintable(bannerTip));
    QVERIFY2(bannerTip.contains(detail), qPrintable(bannerTip));
    QVERIFY(!w->document().isLoading());
    // The status bar tells a service that is away from one that answered with a refusal.
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->connectionLabel()->text(),
                              unreachable ? QStringLiteral("Нет связи со службой с ") +
                                                localTimeOfDay(kNow) + QStringLiteral(": ") + cause
                                          : connected,
                              10000);
    if (unreachable)
        QVERIFY2(f.frame->connectionLabel()->toolTip().startsWith(
                     QStringLiteral("Нет связи со службой: ") + explained),
                 qPrintable(f.frame->connectionLabel()->toolTip()));

    // The alarm bar's caption names the cause; its list's tab explains it.
    CAlarmViewBar* bar = f.frame->alarmBar();
    emit f.frame->alarmCheckDue();
    QTRY_COMPARE_WITH_TIMEOUT(bar->windowTitle(),
                              QStringLiteral("Оповещения - список не обновлён: ") + cause, 10000);
    auto* tabs = bar->findChild<QTabWidget*>();
    QVERIFY(tabs);
    QVERIFY2(tabs->tabToolTip(0).startsWith(QStringLiteral("Список оповещений не обновлён: ") +
                                            explained),
             qPrintable(tabs->tabToolTip(0)));

    // The exports say what failed and that no file was written.
    f.prompter.csvPathToGive = f.path(QStringLiteral("data.csv"));
    DataExportRun* data = f.frame->exportData(w);
    QVERIFY(data);
    QSignalSpy dataOver(data, &DataExportRun::finished);
    QVERIFY(dataOver.wait(10000));
    f.prompter.csvPathToGive = f.path(QStringLiteral("alarms.csv"));
    AlarmExportRun* alarms = f.frame->exportAlarmList(false);
    QVERIFY(alarms);
    QSignalSpy alarmsOver(alarms, &AlarmExportRun::finished);
    QVERIFY(alarmsOver.wait(10000));
    QCOMPARE(f.prompter.errors.size(), size_t{2});
    QVERIFY2(f.prompter.errors[0].startsWith(
                 QStringLiteral("Невозможно загрузить данные для экспорта; файл не записан: ") +
                 explained),
             qPrintable(f.prompter.errors[0]));
    QVERIFY2(f.prompter.errors[1].startsWith(
                 QStringLiteral("Не удалось загрузить список оповещений для экспорта; файл не "
                                "записан: ") +
                 explained),
             qPrintable(f.prompter.errors[1]));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("data.csv"))));
    QVERIFY(!QFile::exists(f.path(QStringLiteral("alarms.csv"))));

    // The next refresh tries again; an answer takes the banner away.
    f.script->setServiceAway(false);
    f.script->setLoadFailure(std::nullopt);
    w->refreshShownPage();
    QTRY_VERIFY_WITH_TIMEOUT(!w->staleBanner()->isVisibleTo(w), 10000);
    QCOMPARE(w->staleSince(), int64_t{0});
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->connectionLabel()->text(), connected, 10000);
    QCOMPARE(f.frame->connectionLabel()->toolTip(), QString());
}

// The service stops answering in the middle of the loads, behind the real transport: the
// chart window (whose refresh comes faster than a call's time-out) gets its banner like the
// meters' window, both and the status bar date the outage from the service's last answer,
// and an export ends with a message that the service did not answer.
void MainFrameTest::aServiceThatStopsAnsweringMarksEveryWindowAndEndsTheExport() {
    FrameFixture f(makeFrameConfig(), true, FrameFixture::Reach::Transport);
    f.script->setTable(twoColumnTable());
    f.script->setValues(tableOf({{21.5}}));
    f.frame->Reconnect();
    QVERIFY(f.frame->isConnected());
    ChartWindow* chart = f.frame->newWindow();
    chart->document().AddMeasureColumn(100, 101);
    chart->activatePage(ChartPage::Chart);
    ChartWindow* meters = f.frame->newWindow();
    meters->document().AddMeasureColumn(100, 101);
    meters->activatePage(ChartPage::CurrentValues);
    AlarmBarController& alarms = f.frame->alarmBar()->controller();
    auto idle = [&] {
        return !chart->document().isLoading() && !meters->document().isLoading() &&
               !alarms.isLoading(AlarmList::Active) && !alarms.isLoading(AlarmList::All);
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        idle() && chart->tabs()->isVisibleTo(chart) && meters->tabs()->isVisibleTo(meters), 10000);
    const QString lastAnswer = localTimeOfDay(kNow);

    // Stopped; the time-out shows it a while later.
    f.service->stopAnswering();
    f.setNow(kNow + 100);
    // The chart refreshes (every 10 s at its interval) more often than a call times out
    // (30 s): here ten times a time-out.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        chart->refreshShownPage();
        meters->refreshShownPage();
    });
    ticks.start(FrameFixture::kTransportTimeOut / 10);
    QTRY_VERIFY_WITH_TIMEOUT(
        chart->staleBanner()->isVisibleTo(chart) && meters->staleBanner()->isVisibleTo(meters),
        20000);
    for (ChartWindow* w : {chart, meters})
        QVERIFY2(w->staleBanner()->text().startsWith(QStringLiteral("Данные не обновляются с ") +
                                                     lastAnswer),
                 qPrintable(w->staleBanner()->text()));
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->connectionLabel()->text(),
                              QStringLiteral("Нет связи со службой с ") + lastAnswer +
                                  QStringLiteral(": ") +
                                  ov::gui::shortServiceFailure(ov::gui::ServiceFailure::noAnswer),
                              10000);

    f.prompter.csvPathToGive = f.path(QStringLiteral("stopped.csv"));
    DataExportRun* run = f.frame->exportData(chart);
    QVERIFY(run);
    QSignalSpy over(run, &DataExportRun::finished);
    QVERIFY2(over.wait(20000), "the export never ended");
    QCOMPARE(over.at(0).at(0).toBool(), false);
    QCOMPARE(f.prompter.errors.size(), size_t{1});
    QVERIFY2(f.prompter.errors.back().contains(QStringLiteral("служба не ответила вовремя")),
             qPrintable(f.prompter.errors.back()));
    QVERIFY(!QFile::exists(f.prompter.csvPathToGive));

    // It answers again: the windows and the status bar come back by themselves.
    ticks.stop();
    f.service->resume();
    f.setNow(kNow + 200);
    chart->refreshShownPage();
    meters->refreshShownPage();
    QTRY_VERIFY_WITH_TIMEOUT(
        !chart->staleBanner()->isVisibleTo(chart) && !meters->staleBanner()->isVisibleTo(meters),
        20000);
    QTRY_COMPARE_WITH_TIMEOUT(f.frame->connectionLabel()->text(),
                              QStringLiteral("Подключено к службе: 127.0.0.1"), 10000);
}

// The service takes the connection and then answers nothing: the connect at start and
// "Подключить" wait for it off the GUI thread, whose timers keep running and whose status bar
// says whom it connects to, and end at the client's time-out with the reason. A close asked
// for meanwhile comes once the connect is over.
void MainFrameTest::aConnectToAServiceThatStopsAnsweringLeavesTheWindowRunning() {
    FrameFixture f(makeFrameConfig(), true, FrameFixture::Reach::Transport);
    f.frame->show();
    f.service->stopAnswering();
    int ticks = 0;
    QStringList whileConnecting;
    bool closeAsked = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (!f.frame->isConnecting())
            return;
        whileConnecting << f.frame->connectionLabel()->text();
        if (closeAsked)
            f.frame->close();
    });
    timer.start(10);
    QElapsedTimer took;
    took.start();
    f.frame->startUp();
    const qint64 elapsed = took.elapsed();
    QVERIFY2(ticks >= 2, qPrintable(QStringLiteral("%1 timer ticks").arg(ticks)));
    QVERIFY(!f.frame->isConnecting());
    QVERIFY(!whileConnecting.isEmpty());
    QCOMPARE(whileConnecting.front(), QStringLiteral("Подключение к службе: 127.0.0.1…"));
    // Not sooner than the client's time-out: the call was waited for, not given up on.
    QVERIFY2(elapsed >= FrameFixture::kTransportTimeOut.count() * 9 / 10,
             qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QVERIFY(!f.frame->isConnected());
    QCOMPARE(f.prompter.errors.size(), size_t{1});
    QVERIFY2(f.prompter.errors[0].startsWith(
                 QStringLiteral("Невозможно подключиться к серверу 127.0.0.1: ") +
                 ov::gui::explainServiceFailure(ov::gui::ServiceFailure::noAnswer) +
                 QStringLiteral(".\n\nПодробности: ")),
             qPrintable(f.prompter.errors[0]));
    QCOMPARE(f.frame->connectionLabel()->text(),
             QStringLiteral("Нет связи со службой с ") + localTimeOfDay(kNow) +
                 QStringLiteral(": ") +
                 ov::gui::shortServiceFailure(ov::gui::ServiceFailure::noAnswer));

    // It answers again: "Подключить" connects.
    f.service->resume();
    f.frame->action(FrameCommand::Reconnect)->trigger();
    QVERIFY(f.frame->isConnected());
    QCOMPARE(f.frame->connectionLabel()->text(), QStringLiteral("Подключено к службе: 127.0.0.1"));

    // Hung again, and the window closed while it connects: the close waits for the connect.
    f.service->stopAnswering();
    closeAsked = true;
    const int before = ticks;
    f.frame->action(FrameCommand::Reconnect)->trigger();
    QVERIFY(ticks > before);
    QVERIFY(f.frame->isVisible());
    QCOMPARE(f.prompter.errors.size(), size_t{2});
    QTRY_VERIFY_WITH_TIMEOUT(!f.frame->isVisible(), 10000);
    timer.stop();
}

// A reconnect while a load of the old connection still waits for the service: the GUI thread
// does not wait for it (it ends by itself on its worker), and the windows load over the new
// connection.
void MainFrameTest::aReconnectDoesNotWaitForTheOldConnectionsLoads() {
    FrameFixture f(makeFrameConfig());
    ChartWindow* w = connectedWindow(f, ChartPage::Chart);
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading() && w->tabs()->isVisibleTo(w), 10000);

    f.script->holdDataCalls(true);
    w->refreshShownPage();
    QTRY_COMPARE_WITH_TIMEOUT(f.script->heldDataCalls(), 1, 10000);
    f.frame->Reconnect();
    QVERIFY(f.frame->isConnected());
    // Back while the old call still waits.
    QCOMPARE(f.script->endedHeldDataCalls(), 0);
    QCOMPARE(f.frame->windows().size(), size_t{1});

    f.script->holdDataCalls(false);
    ChartWindow* again = f.frame->windows().front();
    QTRY_VERIFY_WITH_TIMEOUT(!again->document().isLoading() && again->tabs()->isVisibleTo(again) &&
                                 seriesNamed(*again->chartView(), ChartView::kSegmentName) > 0,
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.script->endedHeldDataCalls() >= 1, 10000);
}

// "1 минута" with "2 минуты" has no second row in its period, and "3 минуты" with "2 минуты"
// (a new window's rows) a single one: the chart page says why instead of showing an empty
// chart or lone points.
void MainFrameTest::anIntervalLongerThanThePeriodSaysWhyTheChartHasNoLine() {
    FrameFixture f(makeFrameConfig());
    ChartWindow* w = connectedWindow(f, ChartPage::Chart);
    // A new window's rows: "3 минуты" with "2 минуты" (see below).
    QVERIFY(w->periodNote()->isVisibleTo(w));
    auto choose = [&](QComboBox* combo, int row) {
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    };
    choose(f.frame->periodCombo(), 0);    // 1 минута
    choose(f.frame->intervalCombo(), 3);  // 2 минуты
    QVERIFY(w->periodNote()->isVisibleTo(w));
    QVERIFY2(w->periodNote()->text().contains(
                 QStringLiteral("«2 минуты» длиннее её периода «1 минута»")),
             qPrintable(w->periodNote()->text()));
    // Only the chart page has no line; the other pages show their data.
    w->activatePage(ChartPage::DataTable);
    QVERIFY(!w->periodNote()->isVisibleTo(w));
    w->activatePage(ChartPage::Chart);
    QVERIFY(w->periodNote()->isVisibleTo(w));
    // An interval that goes into the period once gives one point per line, and says so:
    // as long as the period, and a new window's "3 минуты" with "2 минуты".
    const QString onePoint = QStringLiteral("только один раз: на каждой линии одна точка");
    choose(f.frame->intervalCombo(), 2);  // 1 минута
    QVERIFY(w->periodNote()->isVisibleTo(w));
    QVERIFY2(w->periodNote()->text().contains(
                 QStringLiteral("«1 минута» укладывается в её период «1 минута» ") + onePoint),
             qPrintable(w->periodNote()->text()));
    choose(f.frame->intervalCombo(), 3);
    choose(f.frame->periodCombo(), 2);  // 3 минуты
    QVERIFY(w->periodNote()->isVisibleTo(w));
    QVERIFY2(w->periodNote()->text().contains(
                 QStringLiteral("«2 минуты» укладывается в её период «3 минуты» ") + onePoint),
             qPrintable(w->periodNote()->text()));
    // Twice the interval and more draws a line.
    choose(f.frame->periodCombo(), 3);  // 5 минут
    QVERIFY(!w->periodNote()->isVisibleTo(w));
    choose(f.frame->intervalCombo(), 2);  // 1 минута
    choose(f.frame->periodCombo(), 1);    // 2 минуты
    QVERIFY(!w->periodNote()->isVisibleTo(w));
}

void MainFrameTest::newWindowsOpenInsideTheWindowArea_data() {
    QTest::addColumn<QSize>("frameSize");
    QTest::newRow("1024 x 720") << QSize(1024, 720);
    QTest::newRow("800 x 600") << QSize(800, 600);
    QTest::newRow("1600 x 1000") << QSize(1600, 1000);
}

// Each new window lies wholly in the window area, a step down and right of the one before
// (or back at the top), at its usual size where the area has room for it.
void MainFrameTest::newWindowsOpenInsideTheWindowArea() {
    QFETCH(QSize, frameSize);
    FrameFixture f(makeFrameConfig());
    f.frame->resize(frameSize);
    f.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
    f.frame->Reconnect();
    const QRect area = f.frame->mdiArea()->viewport()->rect();
    QPoint previous(-1, -1);
    for (int i = 0; i < 8; ++i) {
        ChartWindow* w = f.frame->newWindow();
        QMdiSubWindow* sub = f.frame->subWindowOf(w);
        const QRect r = sub->geometry();
        QVERIFY2(area.contains(r), qPrintable(QStringLiteral("window %1 at %2,%3 %4x%5 in %6x%7")
                                                  .arg(i)
                                                  .arg(r.x())
                                                  .arg(r.y())
                                                  .arg(r.width())
                                                  .arg(r.height())
                                                  .arg(area.width())
                                                  .arg(area.height())));
        QVERIFY(r.topLeft() != previous);
        previous = r.topLeft();
        QVERIFY(r.width() >= std::min(640, area.width() / 2));
        QVERIFY(r.height() >= std::min(400, area.height() / 2));
    }
}

// Maximised when it was left maximised; otherwise where and as large as it was; at a first
// start as large as the screen allows.
void MainFrameTest::theNextStartShowsTheFrameAsItWasLeft() {
    FrameFixture first(makeFrameConfig());
    first.frame->showAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(first.frame.get()));
    const QRect screen = first.frame->screen()->availableGeometry();
    QVERIFY(!first.frame->isMaximized());
    QVERIFY(first.frame->width() <= screen.width() && first.frame->height() <= screen.height());
    first.frame->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(first.frame->isMaximized(), 10000);
    first.frame->close();

    FrameFixture maximised(makeFrameConfig());
    maximised.startAgainFrom(first);
    maximised.frame->showAtStart();
    QTRY_VERIFY_WITH_TIMEOUT(maximised.frame->isMaximized(), 10000);
    maximised.frame->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!maximised.frame->isMaximized(), 10000);
    maximised.frame->setGeometry(40, 50, 700, 500);
    const QRect placed = maximised.frame->geometry();
    maximised.frame->close();

    FrameFixture normal(makeFrameConfig());
    normal.startAgainFrom(maximised);
    normal.frame->showAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(normal.frame.get()));
    QVERIFY(!normal.frame->isMaximized());
    QCOMPARE(normal.frame->size(), placed.size());
}

void MainFrameTest::theWindowMenuListsTheOpenWindowsAndBringsOneForward() {
    FrameFixture f(makeFrameConfig());
    f.frame->resize(1000, 700);
    f.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
    f.frame->Reconnect();
    auto* menu = f.frame->findChild<QMenu*>(QStringLiteral("windowMenu"));
    QVERIFY(menu);
    auto windowEntries = [&] {
        emit menu->aboutToShow();
        QList<QAction*> entries;
        bool past = false;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                past = true;
            else if (past)
                entries << a;
        }
        return entries;
    };
    QVERIFY(windowEntries().isEmpty());

    ChartWindow* hall = f.frame->newWindow();
    hall->document().setTitle(QStringLiteral("Зал"));
    ChartWindow* roof = f.frame->newWindow();
    roof->document().setTitle(QStringLiteral("Крыша & чердак"));
    f.frame->subWindowOf(hall)->showMinimized();
    f.frame->mdiArea()->setActiveSubWindow(f.frame->subWindowOf(roof));
    QList<QAction*> entries = windowEntries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0]->text(), QStringLiteral("&1 Зал"));
    QCOMPARE(entries[1]->text(), QStringLiteral("&2 Крыша && чердак"));
    QVERIFY(!entries[0]->isChecked());
    QVERIFY(entries[1]->isChecked());

    entries[0]->trigger();
    QCOMPARE(f.frame->activeView(), hall);
    QVERIFY(!f.frame->subWindowOf(hall)->isMinimized());
    entries = windowEntries();
    QVERIFY(entries[0]->isChecked());

    // A closed window leaves the list.
    delete f.frame->subWindowOf(hall);
    entries = windowEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0]->text(), QStringLiteral("&1 Крыша && чердак"));
}

// "Подключить" again and again with a window open: what the old windows, queues and device
// list held goes with them, so the heap in use stays where it was.
void MainFrameTest::aReconnectLeavesNothingBehind() {
    FrameFixture f(makeFrameConfig());
    f.script->setTable(twoColumnTable());
    f.frame->resize(1000, 700);
    f.frame->show();
    f.frame->Reconnect();
    ChartWindow* first = f.frame->newWindow();
    first->document().AddMeasureColumn(100, 101);
    first->activatePage(ChartPage::Chart);
    auto press = [&] {
        f.frame->Reconnect();
        return QTest::qWaitFor(
            [&] {
                const auto& windows = f.frame->windows();
                return windows.size() == 1 && !windows[0]->document().isLoading() &&
                       windows[0]->isInitialised() && !windows[0]->chartView()->isBuilding();
            },
            10000);
    };
    auto heapInUse = [] {
        malloc_trim(0);
        const struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks + info.hblkhd);
    };
    for (int i = 0; i < 5; ++i)
        QVERIFY(press());
    const double before = heapInUse();
    constexpr int kPresses = 30;
    for (int i = 0; i < kPresses; ++i)
        QVERIFY(press());
    const double perPress = (heapInUse() - before) / kPresses;
    QVERIFY2(perPress < 10 * 1024.0,
             qPrintable(QStringLiteral("%1 bytes kept per reconnect").arg(perPress)));
}

void MainFrameTest::theContextMenuFollowsTheShownPage_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("items");
    const QString legend = QStringLiteral("Легенда");
    const QString control = QStringLiteral("Контрольные значения");
    const QString exportData = QStringLiteral("Экспортировать данные");
    const QString refresh = QStringLiteral("Обновить окно");
    QTest::newRow("chart") << 0 << QStringList{legend, control, exportData, refresh};
    QTest::newRow("current values") << 1 << QStringList{refresh};
    QTest::newRow("data table") << 2 << QStringList{exportData, refresh};
    QTest::newRow("scheme") << 3 << QStringList{legend, control, exportData, refresh};
}

void MainFrameTest::theContextMenuFollowsTheShownPage() {
    QFETCH(int, page);
    QFETCH(QStringList, items);
    FrameFixture f(makeFrameConfig());
    f.frame->Reconnect();
    ChartWindow* w = f.frame->newWindow();
    w->activatePage(static_cast<ChartPage>(page));
    std::unique_ptr<QMenu> menu(w->makeContextMenu(nullptr));
    QStringList shown;
    for (QAction* a : menu->actions())
        shown << a->text();
    QCOMPARE(shown, items);
    if (page == 0) {
        // The toggles carry the window's flags, and switching one redraws and checks it.
        QVERIFY(!menu->actions().at(0)->isChecked());
        QVERIFY(menu->actions().at(1)->isChecked());
        menu->actions().at(0)->trigger();
        QVERIFY(w->document().legendShown());
        QVERIFY(f.frame->action(FrameCommand::Legend)->isChecked());
    }
}

void MainFrameTest::aReopenedWorkspaceGivesTheSameWindowsAndBytes() {
    FrameFixture f(makeFrameConfig());
    f.frame->resize(1000, 700);
    f.frame->show();
    f.frame->Reconnect();
    ChartWindow* a = f.frame->newWindow();
    a->document().AddMeasureColumn(100, 101);
    a->document().AddMeasureColumn(200, 201);
    a->document().trapReader()->AddTrap(100, 110);
    a->toggleLegend();
    f.frame->subWindowOf(a)->setGeometry(10, 20, 500, 300);
    ChartWindow* b = f.frame->newWindow();
    b->document().AddMeasureColumn(100, 103);
    b->document().setTitle(QStringLiteral("Зал"));
    b->activatePage(ChartPage::DataTable);
    f.frame->subWindowOf(b)->setGeometry(200, 150, 420, 260);
    SchemeRecord scheme;
    scheme.picturePath = QStringLiteral("/srv/план.jpg");
    scheme.items.push_back({});
    b->setSchemeRecord(scheme);

    const QString first = f.path(QStringLiteral("first.dat"));
    const QString second = f.path(QStringLiteral("second.dat"));
    QVERIFY(f.frame->SaveWorkspaceFile(first, true));

    f.prompter.pathToGive = first;
    f.frame->action(FrameCommand::OpenWorkspace)->trigger();
    const auto& windows = f.frame->windows();
    QCOMPARE(windows.size(), size_t{2});
    QVERIFY(windows[0] != a || windows[1] != b);
    QCOMPARE(windows[0]->document().dataReader()->GetMeasureCount(), 2);
    QCOMPARE(windows[0]->document().trapReader()->GetTrapCount(), 1);
    QVERIFY(windows[0]->document().legendShown());
    QCOMPARE(windows[1]->document().title(), QStringLiteral("Зал"));
    QCOMPARE(windows[1]->shownPage(), ChartPage::DataTable);
    QCOMPARE(f.frame->subWindowOf(windows[1])->geometry(), QRect(200, 150, 420, 260));
    QCOMPARE(windows[1]->schemeRecord(), scheme);

    f.prompter.pathToGive = second;
    f.frame->action(FrameCommand::SaveWorkspace)->trigger();
    QVERIFY(!fileBytes(first).isEmpty());
    QCOMPARE(fileBytes(second), fileBytes(first));
    QVERIFY(f.prompter.errors.empty());
}

void MainFrameTest::leavingWritesTheWindowsWheneverSaveIsOn() {
    FrameFixture f(makeFrameConfig());
    f.frame->Reconnect();
    ViewerSettings s = f.frame->settings();
    s.loadWorkspace = false;
    s.setUserName(QStringLiteral("operator  "));
    s.setPassword(QStringLiteral("секрет"));
    f.frame->setSettings(s);
    f.frame->newWindow()->document().AddMeasureColumn(100, 101);
    f.frame->close();

    // The windows part is there although loading it is off.
    const WorkspaceContent content = readWorkspaceFile(s.workspaceFile);
    QVERIFY(content.error.isEmpty());
    QCOMPARE(content.windows.size(), size_t{1});
    QCOMPARE(content.windows[0].document.columns.size(), size_t{1});
    // The settings went to their file, readable by its owner only.
    QFile file(f.settings->fileName());
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QSettings reread(f.settings->fileName(), QSettings::IniFormat);
    const ViewerSettings back = loadViewerSettings(reread);
    QCOMPARE(back.userName, QStringLiteral("operator"));
    QCOMPARE(back.password, QStringLiteral("секрет"));
    QVERIFY(!back.loadWorkspace);

    // Save off: leaving writes no windows.
    QFile::remove(s.workspaceFile);
    FrameFixture g(makeFrameConfig());
    g.frame->Reconnect();
    s.saveWorkspace = false;
    s.workspaceFile = g.path(QStringLiteral("OrvaneViewer.dat"));
    g.frame->setSettings(s);
    g.frame->newWindow();
    g.frame->close();
    QVERIFY(!QFile::exists(s.workspaceFile));
}

void MainFrameTest::aStartWithoutTheServiceKeepsTheWorkspaceUntilAConnect() {
    // A workspace of two windows, left by an earlier run.
    FrameFixture earlier(makeFrameConfig());
    earlier.frame->Reconnect();
    earlier.frame->newWindow()->document().AddMeasureColumn(100, 101);
    earlier.frame->newWindow()->document().AddMeasureColumn(200, 201);
    earlier.frame->close();
    const QString file = earlier.frame->settings().workspaceFile;
    const QByteArray saved = fileBytes(file);
    QCOMPARE(readWorkspaceFile(file).windows.size(), size_t{2});
    const QString backup = workspaceBackupPath(file);
    QFile::remove(backup);

    // Started while the service is away and left again: the file is as it was.
    {
        FrameFixture f(makeFrameConfig());
        f.script->setServiceAway(true);
        ViewerSettings s = f.frame->settings();
        s.workspaceFile = file;
        f.frame->setSettings(s);
        f.frame->startUp();
        QVERIFY(!f.frame->isConnected());
        QVERIFY(f.frame->workspaceUnread());
        QCOMPARE(f.frame->connectionLabel()->text(),
                 QStringLiteral("Нет связи со службой с ") + localTimeOfDay(kNow) +
                     QStringLiteral(": ") +
                     ov::gui::shortServiceFailure(ov::gui::ServiceFailure::connectionRefused));
        f.frame->close();
        QCOMPARE(fileBytes(file), saved);
        QVERIFY(!QFile::exists(backup));
    }

    // Started while it is away, then connected: the saved windows open, and the next save
    // keeps the file it replaces.
    FrameFixture f(makeFrameConfig());
    f.script->setServiceAway(true);
    ViewerSettings s = f.frame->settings();
    s.workspaceFile = file;
    f.frame->setSettings(s);
    f.frame->startUp();
    QVERIFY(f.frame->windows().empty());
    f.script->setServiceAway(false);
    f.frame->action(FrameCommand::Reconnect)->trigger();
    QCOMPARE(f.frame->windows().size(), size_t{2});
    QVERIFY(!f.frame->workspaceUnread());
    QCOMPARE(f.frame->connectionLabel()->text(), QStringLiteral("Подключено к службе: 127.0.0.1"));
    f.frame->windows()[1]->document().setTitle(QStringLiteral("Зал"));
    f.frame->close();
    QCOMPARE(fileBytes(backup), saved);
    const WorkspaceContent now = readWorkspaceFile(file);
    QCOMPARE(now.windows.size(), size_t{2});
    QCOMPARE(now.windows[1].document.title, QStringLiteral("Зал"));
}

void MainFrameTest::aStartRestoresTheWindowsAndTheDockLayout() {
    FrameFixture earlier(makeFrameConfig());
    earlier.frame->show();
    earlier.frame->Reconnect();
    ChartWindow* w = earlier.frame->newWindow();
    w->document().AddMeasureColumn(100, 101);
    w->document().setTitle(QStringLiteral("Зал"));
    earlier.frame->alarmBar()->hide();
    earlier.frame->close();
    earlier.settings->sync();

    // The next start reads the same settings file and workspace.
    FrameFixture f(makeFrameConfig());
    f.startAgainFrom(earlier);
    f.frame->show();
    QVERIFY(f.frame->alarmBar()->isVisible());
    f.frame->startUp();
    QVERIFY(f.frame->isConnected());
    QCOMPARE(f.frame->windows().size(), size_t{1});
    QCOMPARE(f.frame->windows()[0]->document().title(), QStringLiteral("Зал"));
    QCOMPARE(f.frame->windows()[0]->document().dataReader()->FindColumn(100, 101), 0);
    QVERIFY(!f.frame->alarmBar()->isVisible());
    QVERIFY(f.prompter.errors.empty());
}

void MainFrameTest::aTrapsAlarmListThatCannotBeHadLeavesTheWindowsData() {
    FrameFixture f(makeFrameConfig());
    f.script->setTable(twoColumnTable());
    f.frame->Reconnect();
    ChartWindow* w = f.frame->newWindow();
    w->document().AddMeasureColumn(100, 101);
    w->document().AddMeasureColumn(200, 201);
    w->document().trapReader()->AddTrap(100, 110);
    w->activatePage(ChartPage::Chart);
    QTRY_VERIFY_WITH_TIMEOUT(w->tabs()->isVisibleTo(w) && !w->document().isLoading(), 10000);

    // The trap's alarm list fails and takes its connection with it (a history past the
    // frame bound): the window keeps its chart, fresh, and its traps as they were.
    f.script->setFailAlarms(true);
    f.script->setAlarmsBreakConnection(true);
    f.script->clearCalls();
    w->refreshShownPage();
    QTRY_VERIFY_WITH_TIMEOUT(f.script->count("getAlarmList") == 1 && !w->document().isLoading(),
                             10000);
    QCOMPARE(f.script->count("getDataTable"), 1);
    QVERIFY(w->tabs()->isVisibleTo(w));
    QVERIFY(!w->staleBanner()->isVisibleTo(w));
    // The series are built on a pool thread.
    QTRY_VERIFY_WITH_TIMEOUT(!w->chartView()->isBuilding(), 10000);
    QCOMPARE(seriesNamed(*w->chartView(), ChartView::kSegmentName), 3);
    QCOMPARE(w->document().trapReader()->GetTrapCount(), 1);
}

void MainFrameTest::theDataExportLoadsThePeriodEndingNow() {
    FrameFixture f(makeFrameConfig());
    ChartWindow* w = connectedWindow(f, ChartPage::DataTable);
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    // The rows on screen are of a period that ended an hour ago.
    w->document().SetPeriod(kNow - 7200, kNow - 3600, 1, 2);
    f.script->clearCalls();
    f.prompter.csvPathToGive = f.path(QStringLiteral("export.csv"));
    DataExportRun* run = f.frame->exportData(w);
    QVERIFY(run);
    QSignalSpy over(run, &DataExportRun::finished);
    QVERIFY(over.wait(10000));
    QVERIFY(over.at(0).at(0).toBool());
    QCOMPARE(f.script->dataTableStops().size(), size_t{1});
    QCOMPARE(f.script->dataTableStops().front(), ov::platform::to_chart_time(kNow));
}

void MainFrameTest::refreshAndTheTimersReloadEveryOpenWindow() {
    FrameFixture f(makeFrameConfig());
    f.script->setTable(twoColumnTable());
    f.frame->Reconnect();
    ChartWindow* a = f.frame->newWindow();
    a->document().AddMeasureColumn(100, 101);
    a->activatePage(ChartPage::Chart);
    ChartWindow* b = f.frame->newWindow();
    b->document().AddMeasureColumn(200, 201);
    b->activatePage(ChartPage::CurrentValues);
    QTRY_VERIFY_WITH_TIMEOUT(!a->document().isLoading() && !b->document().isLoading(), 10000);
    f.script->clearCalls();
    auto columnsAsked = [&](int32_t measure) {
        int n = 0;
        for (const Bytes& pairs : f.script->dataTableRequests())
            n += pairs.size() == 8 && pairs[4] == static_cast<uint8_t>(measure) ? 1 : 0;
        return n;
    };

    // "Обновить" reloads the shown page of every window, not only the active one.
    f.frame->action(FrameCommand::Refresh)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        columnsAsked(101) == 1 && f.script->count("getCurrentMeasureValues") == 1, 10000);
    QCOMPARE(columnsAsked(201), 0);

    // The chart's timer reloads by itself, at the shortest interval.
    f.frame->mdiArea()->setActiveSubWindow(f.frame->subWindowOf(a));
    f.frame->intervalCombo()->setCurrentIndex(0);
    emit f.frame->intervalCombo()->activated(0);
    QCOMPARE(a->chartTimerMs(), timerIntervalMs(0));
    const int before = columnsAsked(101);
    QTRY_VERIFY_WITH_TIMEOUT(columnsAsked(101) > before, 2 * timerIntervalMs(0) + 5000);
    QCOMPARE(columnsAsked(201), 0);
}

void MainFrameTest::aReconnectKeepsTheWindowsItCloses() {
    FrameFixture f(makeFrameConfig());
    f.script->setTable(twoColumnTable());
    f.frame->Reconnect();
    ChartWindow* a = f.frame->newWindow();
    a->document().AddMeasureColumn(100, 101);
    a->document().setTitle(QStringLiteral("Зал"));
    a->activatePage(ChartPage::Chart);
    f.frame->newWindow()->document().AddMeasureColumn(200, 201);
    QPointer<ChartWindow> old = a;

    // Over a new connection the windows open again (new ones, with their columns), and
    // their loads go to the new queues.
    f.frame->Reconnect();
    QVERIFY(old.isNull());
    QCOMPARE(f.frame->windows().size(), size_t{2});
    ChartWindow* again = f.frame->windows()[0];
    QCOMPARE(again->document().title(), QStringLiteral("Зал"));
    QCOMPARE(again->document().dataReader()->FindColumn(100, 101), 0);
    QCOMPARE(again->shownPage(), ChartPage::Chart);
    QTRY_VERIFY_WITH_TIMEOUT(again->tabs()->isVisibleTo(again) && !again->document().isLoading(),
                             10000);

    // A reconnect that finds no service closes them; they wait, and leaving keeps them.
    f.script->setServiceAway(true);
    f.frame->Reconnect();
    QVERIFY(f.frame->windows().empty());
    f.frame->close();
    const WorkspaceContent saved = readWorkspaceFile(f.frame->settings().workspaceFile);
    QCOMPARE(saved.windows.size(), size_t{2});
    QCOMPARE(saved.windows[0].document.title, QStringLiteral("Зал"));

    // And the next connect brings them back.
    f.script->setServiceAway(false);
    f.frame->Reconnect();
    QCOMPARE(f.frame->windows().size(), size_t{2});
}

void MainFrameTest::theToolbarCommandHidesThePeriodBar() {
    FrameFixture f(makeFrameConfig());
    f.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
    auto* view = f.frame->findChild<QMenu*>(QStringLiteral("viewMenu"));
    auto* combos = f.frame->findChild<QToolBar*>(QStringLiteral("comboToolbar"));
    auto* standard = f.frame->findChild<QToolBar*>(QStringLiteral("standardToolbar"));
    QAction* toggle = nullptr;
    for (QAction* a : view->actions())
        if (a->text() == QStringLiteral("Панель инструментов"))
            toggle = a;
    QVERIFY(toggle && combos && standard);
    toggle->trigger();
    QVERIFY(!combos->isVisible());
    QVERIFY(standard->isVisible());
    toggle->trigger();
    QVERIFY(combos->isVisible());
}

void MainFrameTest::aFailedConnectionSaysWhyAndOpensNoWindow() {
    FrameFixture f(makeFrameConfig());
    f.script->setConnectable(false);
    QSignalSpy ticks(f.frame.get(), &MainFrame::alarmCheckDue);
    f.frame->startUp();
    QCOMPARE(f.prompter.errors.size(), size_t{1});
    QCOMPARE(f.prompter.errors[0],
             QStringLiteral("Невозможно подключиться к серверу 127.0.0.1: ") +
                 ov::gui::explainServiceFailure(ov::gui::ServiceFailure::connectionRefused) +
                 QStringLiteral(".\n\nПодробности: connection refused"));
    QVERIFY(!f.frame->isConnected());
    QVERIFY(!f.frame->newWindow());
    f.frame->action(FrameCommand::Refresh)->trigger();
    QCOMPARE(ticks.count(), 0);

    // Reconnecting once the service is there says so, and the alarm lists are due.
    f.script->setConnectable(true);
    f.frame->action(FrameCommand::Reconnect)->trigger();
    QVERIFY(f.frame->isConnected());
    QCOMPARE(f.prompter.infos.size(), size_t{1});
    QCOMPARE(f.prompter.infos[0], QStringLiteral("Сервер 127.0.0.1 подключен!"));
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(f.frame->alarmTimerInterval(), alarmTimerMs(0));
    ViewerSettings s = f.frame->settings();
    s.checkPeriod = 5;  // five minutes
    f.frame->setSettings(s);
    QCOMPARE(f.frame->alarmTimerInterval(), 300000);
}

void MainFrameTest::minimisingGoesToTheTrayOnlyWhereThereIsOne_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray") << false;
}

void MainFrameTest::minimisingGoesToTheTrayOnlyWhereThereIsOne() {
    QFETCH(bool, tray);
    FrameFixture f(makeFrameConfig(), tray);
    MainFrame& frame = *f.frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.showMinimized();
    if (tray) {
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isVisible(), 5000);
        QVERIFY(frame.trayIcon()->isShown());
        // The tray menu's "Восстановить" brings it back and takes the icon away.
        frame.trayIcon()->menu()->actions().at(0)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame.isVisible(), 5000);
        QVERIFY(!frame.isMinimized());
        QVERIFY(!frame.trayIcon()->isShown());
    } else {
        QVERIFY(frame.isMinimized());
        QVERIFY(!frame.trayIcon()->isShown());
        QCoreApplication::processEvents();
        QVERIFY(frame.isVisible());
    }
}

void MainFrameTest::theStandardToolbarSharesTheMenusCommandsInItsOrder() {
    FrameFixture f(makeFrameConfig());
    MainFrame& frame = *f.frame;
    auto* bar = frame.findChild<QToolBar*>(QStringLiteral("standardToolbar"));
    QVERIFY(bar);
    QStringList names;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) {
            names << QStringLiteral("|");
            continue;
        }
        names << a->objectName();
        QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        // The button is the menu's own action, so it is enabled and checked as the menu is.
        bool inMenu = false;
        for (QMenu* menu : frame.menuBar()->findChildren<QMenu*>())
            inMenu = inMenu || menu->actions().contains(a);
        QVERIFY2(inMenu, qPrintable(a->objectName()));
    }
    const QStringList expected =
        QStringLiteral(
            "newWindow openWorkspace saveWorkspace print refresh | cut copy paste | "
            "exportData exportAlarms exportActiveAlarms | "
            "showChart showValues showData showScheme | legend controlValues | "
            "cascade tileHorizontally tileVertically | closeWindow")
            .split(QLatin1Char(' '));
    QCOMPARE(names, expected);

    // Commands not built yet stay off; the page commands follow the active window.
    for (FrameCommand c : {FrameCommand::Print, FrameCommand::ExportData})
        QVERIFY(!frame.action(c)->isEnabled());
    for (FrameCommand c : {FrameCommand::ExportAlarms, FrameCommand::ExportActiveAlarms})
        QVERIFY(frame.action(c)->isEnabled());
    QVERIFY(!frame.action(FrameCommand::ShowChart)->isEnabled());
    frame.Reconnect();
    QVERIFY(frame.newWindow());
    QVERIFY(frame.action(FrameCommand::ShowChart)->isEnabled());

    // The edit buttons act on the focused text field.
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto* field = new QLineEdit(QStringLiteral("Сервер"), &frame);
    field->show();
    field->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 5000);
    field->selectAll();
    frame.action(FrameCommand::Cut)->trigger();
    QCOMPARE(field->text(), QString());
    frame.action(FrameCommand::Paste)->trigger();
    frame.action(FrameCommand::Paste)->trigger();
    QCOMPARE(field->text(), QStringLiteral("СерверСервер"));
}

void MainFrameTest::tilingLaysTheWindowsOutInRowsOrColumns() {
    FrameFixture f(makeFrameConfig());
    MainFrame& frame = *f.frame;
    frame.resize(900, 700);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.Reconnect();
    QVERIFY(frame.newWindow());
    QVERIFY(frame.newWindow());
    const QList<QMdiSubWindow*> subs = frame.mdiArea()->subWindowList();
    QCOMPARE(subs.size(), 2);
    const QRect area = frame.mdiArea()->viewport()->rect();

    frame.action(FrameCommand::TileVertically)->trigger();
    QCOMPARE(subs[0]->geometry().top(), subs[1]->geometry().top());
    QCOMPARE(subs[0]->geometry().right() + 1, subs[1]->geometry().left());
    QCOMPARE(subs[0]->height(), area.height());

    frame.action(FrameCommand::TileHorizontally)->trigger();
    QCOMPARE(subs[0]->geometry().left(), subs[1]->geometry().left());
    QCOMPARE(subs[0]->geometry().bottom() + 1, subs[1]->geometry().top());
    QCOMPARE(subs[0]->width(), area.width());
}

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
