// The viewer's pictures for a reviewer: the main window with two measure windows, a chart
// window whose lines have gaps, a threshold mark and the fill above it, the same frame once
// the service went away (stale windows, the status bar's state), a connect to a service that
// does not answer (the frame while it waits, the message it ends with), and an empty new
// window's hint, drawn over the fake service with a fixed clock and the viewer tests'
// configuration. Writes one PNG each into the folder given on the command line.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "desktop/common/error_dlg.h"
#include "desktop/common/russian_locale.h"
#include "desktop/common/service_messages.h"
#include "desktop/common/widget_shot.h"
#include "fakes/service_client/certificate_failures.h"
#include "platform/chart_time.h"
#include "viewer/alarm_shots.h"
#include "viewer/chart_shots.h"
#include "viewer/chart_window.h"
#include "viewer/control_bar_shots.h"
#include "viewer/data_page_shots.h"
#include "viewer/frame_fixture.h"
#include "viewer/scheme_shots.h"
#include "viewer/shot_folder.h"
#include "viewer/value_list_shots.h"
#include "viewer/viewer_strings.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

// Two hours of five-minute rows ending at the fixed clock: Температура of Сервер swings
// across its check at 25 and misses three readings; Влажность misses one. With one column
// (Шлюз's window) only the slower swing of Температура of Шлюз.
Bytes sampleTable(bool oneColumn) {
    const int rows = 25;
    const double start = ov::platform::to_chart_time(kNow - 7200);
    std::vector<double> times, temperature, humidity;
    for (int i = 0; i < rows; ++i) {
        times.push_back(start + i * 300.0);
        temperature.push_back(i >= 9 && i <= 11 ? kNoValue : 22.0 + 5.0 * std::sin(i / 3.0));
        humidity.push_back(i == 17 ? kNoValue : 40.0 + 8.0 * std::cos(i / 5.0));
    }
    if (oneColumn) {
        for (int i = 0; i < rows; ++i)
            temperature[static_cast<size_t>(i)] = 18.0 + 3.0 * std::sin(i / 7.0);
        return tableOf({times, temperature});
    }
    return tableOf({times, temperature, humidity});
}

// The sample tables (two columns, or one) and current values.
void answerWithSamples(ServiceScript& script) {
    script.setTable(sampleTable(false));
    script.setTableFor(1, sampleTable(true));
    script.setValues(tableOf({{23.4, 41.0}}));
}

// The active window shows the rows the sample tables hold, "2 часа" of "5 минут": a new
// window's "3 минуты" of "2 минуты" would say it has a single point per line.
void showTwoHours(MainFrame& frame) {
    for (auto [combo, row] :
         {std::pair{frame.periodCombo(), 8}, std::pair{frame.intervalCombo(), 5}}) {
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    }
}

// The service goes away under two windows: they keep their pages under the stale banner and
// the status bar says since when nothing answers. Then a new window's hint.
void shootServiceAway(const ShotFolder& save, int& failures) {
    FrameFixture f(makeFrameConfig());
    answerWithSamples(*f.script);
    MainFrame& frame = *f.frame;
    frame.resize(1200, 800);
    frame.show();
    frame.Reconnect();
    ChartWindow* chart = frame.newWindow();
    showTwoHours(frame);
    chart->document().AddMeasureColumn(100, 101);
    chart->document().AddMeasureColumn(100, 103);
    chart->activatePage(ChartPage::Chart);
    ChartWindow* values = frame.newWindow();
    values->document().AddMeasureColumn(200, 201);
    values->activatePage(ChartPage::CurrentValues);
    if (!waitLoaded(*chart) || !waitLoaded(*values)) {
        std::fprintf(stderr, "the fake service's answers did not arrive\n");
        ++failures;
        return;
    }
    frame.subWindowOf(chart)->setGeometry(0, 0, 700, 440);
    frame.subWindowOf(values)->setGeometry(420, 220, 520, 300);
    f.script->setServiceAway(true);
    chart->refreshShownPage();
    values->refreshShownPage();
    QElapsedTimer timer;
    timer.start();
    while (chart->staleSince() == 0 || values->staleSince() == 0 ||
           !frame.connectionState().isLost()) {
        if (timer.elapsed() > 20000) {
            std::fprintf(stderr, "the windows did not turn stale\n");
            ++failures;
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    frame.mdiArea()->setActiveSubWindow(frame.subWindowOf(chart));
    QCoreApplication::processEvents();
    save(frame, "main_window_service_away", QSize(1200, 800));

    f.script->setServiceAway(false);
    ChartWindow* empty = frame.newWindow();
    frame.subWindowOf(empty)->setGeometry(200, 120, 640, 400);
    QCoreApplication::processEvents();
    save(frame, "new_window_empty", QSize(1200, 800));
}

// A connect to a service that takes the connection and answers nothing: the frame while it
// waits (the status bar says whom it connects to), then the message it ends with at the
// client's time-out.
void shootHungConnect(const ShotFolder& save, int& failures) {
    FrameFixture f(makeFrameConfig(), true, FrameFixture::Reach::Transport);
    MainFrame& frame = *f.frame;
    frame.resize(1200, 800);
    frame.show();
    f.service->stopAnswering();
    bool shot = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (shot || !frame.isConnecting())
            return;
        shot = true;
        save(frame, "main_window_connecting", QSize(1200, 800));
    });
    timer.start(100);
    frame.Reconnect();
    timer.stop();
    if (!shot || f.prompter.errors.size() != 1) {
        std::fprintf(stderr, "the connect to the silent service was not seen waiting\n");
        ++failures;
        return;
    }
    ov::gui::CErrorDlg dialog(f.prompter.errors.front(), &frame);
    dialog.show();
    QCoreApplication::processEvents();
    save(dialog, "connect_no_answer_message", dialog.size());
}

// The message of a connect the server's certificate refused, one for each refusal.
void shootCertificateRefusals(const ShotFolder& save) {
    const QString server = QStringLiteral("server.example");
    for (const auto& sample : ov::test::certificateFailureSamples(
             server, QStringLiteral("/home/operator/.config/Orvane/OVViewer.conf"))) {
        ov::gui::CErrorDlg dialog(
            text::cannotConnect(server, ov::gui::explainServiceError(sample.error)));
        dialog.show();
        QCoreApplication::processEvents();
        save(dialog, (std::string("connect_") + sample.name).c_str(), dialog.size());
    }
}

// Windows as the frame places them (cascaded inside the window area of an 800 x 600 frame),
// the "Окно" menu that lists them, and a chart whose interval is longer than its period.
void shootWindowPlaces(const ShotFolder& save, int& failures) {
    FrameFixture f(makeFrameConfig());
    answerWithSamples(*f.script);
    MainFrame& frame = *f.frame;
    frame.resize(800, 600);
    frame.show();
    frame.Reconnect();
    const char* titles[] = {"Серверная", "Щитовая", "Крыша и чердак"};
    ChartWindow* last = nullptr;
    for (const char* title : titles) {
        last = frame.newWindow();
        last->document().AddMeasureColumn(100, 101);
        last->document().setTitle(QString::fromUtf8(title));
        last->activatePage(ChartPage::Chart);
        if (!waitLoaded(*last)) {
            std::fprintf(stderr, "the fake service's answers did not arrive\n");
            ++failures;
            return;
        }
    }
    QCoreApplication::processEvents();
    save(frame, "main_window_new_windows", QSize(800, 600));

    if (auto* menu = frame.findChild<QMenu*>(QStringLiteral("windowMenu"))) {
        menu->popup(frame.mapToGlobal(QPoint(240, 20)));
        QCoreApplication::processEvents();
        save(*menu, "window_menu", menu->size());
        menu->hide();
    }

    // "1 минута" at "2 минуты": the chart page says why there is no line (the service
    // sends a single row for such a period).
    f.script->setTableFor(1, tableOf({{ov::platform::to_chart_time(kNow) - 60.0}, {kNoValue}}));
    frame.subWindowOf(last)->showMaximized();
    frame.mdiArea()->setActiveSubWindow(frame.subWindowOf(last));
    for (auto [combo, row] :
         {std::pair{frame.periodCombo(), 0}, std::pair{frame.intervalCombo(), 3}}) {
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    }
    if (!waitLoaded(*last)) {
        ++failures;
        return;
    }
    QCoreApplication::processEvents();
    save(*last, "chart_interval_longer_than_period", QSize(640, 360));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the program starts: the Russian locale and Qt's Russian texts whatever the system's.
    ov::gui::installRussianLocale(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    int failures = 0;
    const ShotFolder save(folder, failures);

    FrameFixture f(makeFrameConfig());
    answerWithSamples(*f.script);
    MainFrame& frame = *f.frame;
    frame.resize(1200, 800);
    frame.show();
    frame.Reconnect();

    ChartWindow* chart = frame.newWindow();
    showTwoHours(frame);
    chart->document().AddMeasureColumn(100, 101);
    chart->document().AddMeasureColumn(100, 103);
    chart->document().setTitle(QStringLiteral("Серверная: температура и влажность"));
    chart->toggleLegend();
    chart->activatePage(ChartPage::Chart);
    ChartWindow* values = frame.newWindow();
    showTwoHours(frame);
    values->document().AddMeasureColumn(200, 201);
    values->activatePage(ChartPage::Chart);
    if (!waitLoaded(*chart) || !waitLoaded(*values)) {
        std::fprintf(stderr, "the fake service's answers did not arrive\n");
        return 1;
    }
    frame.subWindowOf(chart)->setGeometry(0, 0, 760, 460);
    frame.subWindowOf(values)->setGeometry(380, 240, 560, 340);
    frame.mdiArea()->setActiveSubWindow(frame.subWindowOf(chart));
    QCoreApplication::processEvents();
    save(frame, "main_window", QSize(1200, 800));

    // The chart window alone, larger.
    QMdiSubWindow* sub = frame.subWindowOf(chart);
    sub->showMaximized();
    QCoreApplication::processEvents();
    save(*chart, "chart_window", QSize(900, 560));

    shootServiceAway(save, failures);
    shootHungConnect(save, failures);
    shootCertificateRefusals(save);
    shootWindowPlaces(save, failures);
    failures += shootValueLists(folder);
    // A window's data page, full and empty, and its printed chart.
    failures += shootDataPages(folder);
    // The scheme page, in a frame of its own.
    if (!saveSchemeShots(save))
        ++failures;
    failures += saveAlarmShots(folder);
    failures += saveControlBarShots(folder);
    failures += shootChartsAndMeters(folder);
    return failures == 0 ? 0 : 1;
}
