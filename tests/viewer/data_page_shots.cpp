#include "viewer/data_page_shots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>

#include "desktop/common/widget_shot.h"
#include "platform/chart_time.h"
#include "viewer/chart_print.h"
#include "viewer/chart_window.h"
#include "viewer/frame_fixture.h"
#include "viewer/shot_folder.h"

namespace ov::viewer::testing {

namespace {

// The viewer tests' configuration with names as long as real installations give them.
std::shared_ptr<qlm_snmp_config> longNamesConfig() {
    auto config = makeFrameConfig();
    config->find_measure(103)->set_name("Относительная влажность воздуха у стойки №3");
    config->find_measure(201)->set_name("Температура в шкафу распределительного устройства");
    return config;
}

// An hour of five-minute rows ending at the fixed clock: Температура crosses its check at
// 25 and misses two readings, the humidity misses one, the gateway's temperature none.
Bytes sampleTable() {
    const int rows = 13;
    const double start = ov::platform::to_chart_time(kNow - 3600);
    std::vector<double> times, temperature, humidity, gateway;
    for (int i = 0; i < rows; ++i) {
        times.push_back(start + i * 300.0);
        temperature.push_back(i == 4 || i == 5 ? kNoValue : 23.0 + 4.0 * std::sin(i / 2.0));
        humidity.push_back(i == 8 ? kNoValue : 41.0 + 6.5 * std::cos(i / 3.0));
        gateway.push_back(17.25 + 0.5 * i);
    }
    return tableOf({times, temperature, humidity, gateway});
}

// Prints the window's chart into <folder>/<name>.pdf and draws its page into <name>.png.
bool printToPdfAndPicture(ChartWindow& window, const QString& folder, const QString& name) {
    const QString pdf = folder + QLatin1Char('/') + name + QStringLiteral(".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QString error;
    if (!printChartPage(printer, window.document(), kNow, error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) {
        std::fprintf(stderr, "%s: pdftoppm (package poppler-utils) is needed\n", qPrintable(name));
        return false;
    }
    QProcess process;
    process.start(tool, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
                         QStringLiteral("-singlefile"), pdf, folder + QLatin1Char('/') + name});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s: pdftoppm could not draw the page\n", qPrintable(name));
        return false;
    }
    return true;
}

}  // namespace

int shootDataPages(const QString& folder) {
    int failures = 0;
    const ShotFolder save(folder, failures);

    FrameFixture f(longNamesConfig());
    f.script->setTable(sampleTable());
    f.script->setTableFor(1, Bytes{});
    MainFrame& frame = *f.frame;
    frame.resize(1100, 700);
    frame.show();
    frame.Reconnect();

    ChartWindow* grid = frame.newWindow();
    grid->document().setTitle(QStringLiteral("Серверная: климат"));
    grid->document().AddMeasureColumn(100, 101);
    grid->document().AddMeasureColumn(100, 103);
    grid->document().AddMeasureColumn(200, 201);
    grid->activatePage(ChartPage::DataTable);
    ChartWindow* empty = frame.newWindow();
    empty->document().AddMeasureColumn(100, 101);
    empty->activatePage(ChartPage::DataTable);
    if (!waitLoaded(*grid) || !waitLoaded(*empty)) {
        std::fprintf(stderr, "the fake service's answers did not arrive\n");
        return failures + 1;
    }
    save(*grid, "data_grid", QSize(820, 460));
    save(*empty, "data_grid_empty", QSize(620, 300));

    // The printed chart page, drawn at screen resolution onto an A4 sheet.
    grid->toggleLegend();
    grid->activatePage(ChartPage::Chart);
    if (!waitLoaded(*grid))
        return failures + 1;
    QImage sheet(794, 1123, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        paintChartPage(painter, QRect(38, 38, 794 - 76, 1123 - 76), 96, grid->document(), kNow);
    }
    if (!sheet.save(folder + QStringLiteral("/chart_print.png"))) {
        std::fprintf(stderr, "chart_print: cannot be written\n");
        ++failures;
    }
    // The same page through the printer into a PDF, as "Печать в файл (PDF)" writes it, and
    // that PDF as poppler draws it.
    if (!printToPdfAndPicture(*grid, folder, QStringLiteral("chart_print_pdf")))
        ++failures;
    return failures;
}

}  // namespace ov::viewer::testing
