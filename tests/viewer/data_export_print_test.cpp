// A window's data page, its data export and its chart print over the fake service: the grid
// filled from the window's table with its heading row and time column sized; the export
// written from a load of its own (cancelled, failed and unwritable runs included); the chart
// printed to a PDF with nothing left in the current directory, and read back from it: the
// title, the axis labels and the legend's names are there, whole, and none over another.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>

#include "viewer/chart_window.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/csv_writer.h"
#include "viewer/core/data_grid_model.h"
#include "viewer/data_export_run.h"
#include "viewer/data_grid_page.h"
#include "viewer/frame_fixture.h"
#include "viewer/pdf_words.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

// Marks a missing reading in a table; the grid paints such a cell in
// DataGridModel::missingColor().
constexpr double N = kNoValue;

// Three rows a minute apart (the last only closing the period): Температура of Сервер, whose
// check fires above 25, with a missing reading.
Bytes oneColumnTable() {
    // A fixed start in the table's seconds; the rows follow it at +60 and +120.
    const double t0 = 63850000000.0;
    // The first column holds the times and the second the readings. The third time only closes the
    // period, so the grid shows two rows. 26.5 is above the check's 25, so row 0 is an alarm cell
    // and row 1 is a missing one.
    return tableOf({{t0, t0 + 60, t0 + 120}, {26.5, N, 20}});
}

// A file that cannot be opened reads as an empty array, so a check on its content fails instead of
// the test stopping on an error.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts the one-column table into the script before Reconnect, so the connection's loads answer
// with it. It then opens one window charting device 100's measure 101, which carries the over-25
// check from makeFrameConfig.
struct Window {
    explicit Window(FrameFixture& f) {
        f.script->setTable(oneColumnTable());
        f.frame->Reconnect();
        w = f.frame->newWindow();
        // The pair 100/101 is what the export later sends as its eight request bytes.
        w->document().AddMeasureColumn(100, 101);
    }
    ChartWindow* w = nullptr;
};

}  // namespace

// Each slot builds its own FrameFixture, so no script, settings or window carries over from one
// test to the next.
class DataExportPrintTest : public QObject {
    Q_OBJECT
  private slots:
    void theDataPageShowsTheWindowsTable();
    void exportWritesTheTableOfItsOwnLoad();
    void exportThatCannotFinishWritesNothingAndSaysWhy_data();
    void exportThatCannotFinishWritesNothingAndSaysWhy();
    void aCancelledExportWritesNothing();
    void printGivesOnePdfPageAndLeavesNoFile();
    void thePrintedPageReadsAsTheScreen_data();
    void thePrintedPageReadsAsTheScreen();
};

void DataExportPrintTest::theDataPageShowsTheWindowsTable() {
    FrameFixture f(makeFrameConfig());
    Window win(f);
    ChartWindow* w = win.w;
    // qobject_cast gives null if the page is not a DataGridPage, and the QVERIFY below turns that
    // into a failure.
    auto* grid = qobject_cast<DataGridPage*>(w->page(ChartPage::DataTable));
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("dataPage"));
    w->activatePage(ChartPage::DataTable);
    // The load is asynchronous, so the test polls for up to 10 seconds instead of checking once.
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading() && w->isInitialised(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 2, 10000);
    // The time column plus the one measure column.
    QCOMPARE(grid->model()->columnCount(), 2);
    QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("[Сервер] Температура.(°C)"));
    QCOMPARE(grid->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(),
             DataGridModel::alarmColor());
    QCOMPARE(grid->model()->index(1, 1).data(Qt::BackgroundRole).value<QColor>(),
             DataGridModel::missingColor());
    // The heading row is exactly two default rows high.
    QCOMPARE(grid->horizontalHeader()->height(), 2 * grid->verticalHeader()->defaultSectionSize());
    // The time column must fit the model's widest sample time in the grid's font.
    QVERIFY(grid->columnWidth(0) >=
            grid->fontMetrics().horizontalAdvance(DataGridModel::timeWidthSample()));
    // The page's context menu offers the export.
    std::unique_ptr<QMenu> menu(w->makeContextMenu(nullptr));
    // The menu is made without a parent, so the unique_ptr is what deletes it.
    QVERIFY(menu->actions().at(0)->isEnabled());
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Экспортировать данные"));
    // Print belongs to the chart page only.
    QVERIFY(!f.frame->action(FrameCommand::Print)->isEnabled());
    QVERIFY(f.frame->action(FrameCommand::ExportData)->isEnabled());
    w->activatePage(ChartPage::Chart);
    QVERIFY(f.frame->action(FrameCommand::Print)->isEnabled());
}

void DataExportPrintTest::exportWritesTheTableOfItsOwnLoad() {
    FrameFixture f(makeFrameConfig());
    Window win(f);
    ChartWindow* w = win.w;
    // The window's own load finishes before the calls are cleared, so the counts below see only
    // the export's calls.
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    f.script->clearCalls();

    // Cancelling the file dialog starts nothing.
    QVERIFY(!f.frame->exportData(w));
    QCOMPARE(f.script->count("getDataTable"), 0);

    f.prompter.csvPathToGive = f.path(QStringLiteral("data.csv"));
    // The export does not reuse the window's loaded table. It issues its own getDataTable, counted
    // once below.
    DataExportRun* run = f.frame->exportData(w);
    QVERIFY(run);
    QSignalSpy done(run, &DataExportRun::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QCOMPARE(f.script->count("getDataTable"), 1);
    // Each pair is two 4-byte little-endian integers: 100 as 100,0,0,0 and 101 as 101,0,0,0.
    QCOMPARE(f.script->dataTableRequests().front(), (Bytes{100, 0, 0, 0, 101, 0, 0, 0}));

    // The separator and decimal point follow the system locale, so the expected lines are built
    // from the same format.
    const CsvFormat format = csvFormatFor(QLocale::system());
    const QString text = QString::fromUtf8(fileBytes(f.prompter.csvPathToGive));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The text ends with an LF, so splitting on it yields the header, the two rows and one empty
    // string.
    QCOMPARE(lines.size(), 4);  // header, two rows, nothing after the last LF
    QCOMPARE(lines[0], QStringLiteral("StartTime") + format.separator +
                           QStringLiteral("\"[Сервер] Температура.(°C)\""));
    // 26.5 is written with six decimals, as "26", the decimal point and "500000".
    QVERIFY2(lines[1].endsWith(format.separator + QStringLiteral("26") + format.decimalPoint +
                               QStringLiteral("500000")),
             qPrintable(lines[1]));
    // The missing reading leaves an empty last field after a quoted field.
    QVERIFY2(lines[2].endsWith(QStringLiteral("\"") + format.separator), qPrintable(lines[2]));
    QVERIFY(f.prompter.errors.empty());

    // The command of the window's context menu runs the same export.
    f.prompter.csvPathToGive = f.path(QStringLiteral("menu.csv"));
    // The spy proves that the menu goes through the window's exportDataRequested signal and not
    // straight to the frame.
    QSignalSpy requested(w, &ChartWindow::exportDataRequested);
    w->activatePage(ChartPage::DataTable);
    std::unique_ptr<QMenu> menu(w->makeContextMenu(nullptr));
    menu->actions().at(0)->trigger();
    QCOMPARE(requested.size(), 1);
    // The file appears only when that export finishes, so the test polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.prompter.csvPathToGive), 10000);
}

void DataExportPrintTest::exportThatCannotFinishWritesNothingAndSaysWhy_data() {
    // Each row either fails the load or lets the load succeed and points the file into a folder
    // that does not exist.
    QTest::addColumn<bool>("failLoad");
    QTest::addColumn<QString>("error");
    QTest::newRow("load fails") << true
                                << QStringLiteral("Невозможно загрузить данные для экспорта");
    QTest::newRow("file cannot be written") << false << QStringLiteral("Невозможно записать файл");
}

void DataExportPrintTest::exportThatCannotFinishWritesNothingAndSaysWhy() {
    QFETCH(bool, failLoad);
    QFETCH(QString, error);
    FrameFixture f(makeFrameConfig());
    Window win(f);
    QTRY_VERIFY_WITH_TIMEOUT(!win.w->document().isLoading(), 10000);
    // With failData set, the script's getDataTable answers S_FALSE.
    f.script->setFailData(failLoad);
    const QString path = failLoad ? f.path(QStringLiteral("data.csv"))
                                  : f.path(QStringLiteral("no/such/folder/data.csv"));
    f.prompter.csvPathToGive = path;
    DataExportRun* run = f.frame->exportData(win.w);
    QVERIFY(run);
    QSignalSpy done(run, &DataExportRun::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(0).toBool(), false);
    // Exactly one error reaches the prompter. Only its start is compared, so any detail after the
    // row's message passes.
    QCOMPARE(f.prompter.errors.size(), size_t{1});
    QVERIFY2(f.prompter.errors.front().startsWith(error), qPrintable(f.prompter.errors.front()));
    // Neither failure may leave a partial file behind.
    QVERIFY(!QFile::exists(path));
}

void DataExportPrintTest::aCancelledExportWritesNothing() {
    FrameFixture f(makeFrameConfig());
    Window win(f);
    ChartWindow* w = win.w;
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    f.prompter.csvPathToGive = f.path(QStringLiteral("data.csv"));
    // The QPointer turns null once the run deletes itself, which the test waits for below.
    QPointer<DataExportRun> run = f.frame->exportData(w);
    QVERIFY(run);
    QVERIFY(run->progressDialog());
    // The user cancels before the answer is handled.
    auto* cancel = run->progressDialog()->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    QSignalSpy done(run.data(), &DataExportRun::finished);
    cancel->click();
    // Clicking cancel emits finished(false) at once, so no wait is needed before counting.
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(run.isNull(), 10000);
    // The queue runs its loads in order: once the window's next load is in, the export's
    // answer has been delivered too, and dropped.
    w->activatePage(ChartPage::Chart);
    // Showing the chart starts a new load of the window. Loads run in order, so its end means the
    // export's answer was also delivered.
    QVERIFY(w->document().isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    // At least the export's load and the window's new one.
    QVERIFY(f.script->count("getDataTable") >= 2);
    QVERIFY(!QFile::exists(f.prompter.csvPathToGive));
    QVERIFY(f.prompter.errors.empty());
}

void DataExportPrintTest::printGivesOnePdfPageAndLeavesNoFile() {
    FrameFixture f(makeFrameConfig());
    Window win(f);
    ChartWindow* w = win.w;
    w->document().setTitle(QStringLiteral("Серверная"));
    w->activatePage(ChartPage::Chart);
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading() && w->isInitialised(), 10000);

    // A temporary current directory shows whether printing leaves any file behind in it.
    QTemporaryDir current;
    QVERIFY(current.isValid());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));

    // A cancelled dialog prints nothing.
    QVERIFY(!f.frame->printChart(w));
    f.prompter.printPdfToGive = f.path(QStringLiteral("chart.pdf"));
    const bool printed = f.frame->printChart(w);
    const QStringList left =
        QDir(current.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The directory is restored before the QVERIFYs, because a failed QVERIFY returns at once and
    // would leave the process in the temporary folder.
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(printed);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    QVERIFY(f.prompter.errors.empty());

    const QByteArray pdf = fileBytes(f.prompter.printPdfToGive);
    QVERIFY(pdf.startsWith("%PDF"));
    // "[^s]" keeps "/Type /Pages" out of the count, so only page objects are matched.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    QCOMPARE(QString::fromLatin1(pdf).count(page), 1);

    // Other pages have nothing to print.
    w->activatePage(ChartPage::DataTable);
    // With the data page active, printChart returns false.
    QVERIFY(!f.frame->printChart(w));
}

void DataExportPrintTest::thePrintedPageReadsAsTheScreen_data() {
    QTest::addColumn<double>("rowSeconds");
    QTest::addColumn<int>("rows");
    // Thirteen rows cover both ends of an hour at 300 s. Likewise 24*30+1 hourly rows cover thirty
    // days.
    QTest::newRow("an hour of five-minute rows") << 300.0 << 13;
    QTest::newRow("a month of hourly rows") << 3600.0 << 24 * 30 + 1;
}

void DataExportPrintTest::thePrintedPageReadsAsTheScreen() {
    QFETCH(double, rowSeconds);
    QFETCH(int, rows);
    FrameFixture f(makeFrameConfig());
    const double t0 = 63850000000.0;
    std::vector<double> times, temperature, humidity;
    // Temperature cycles through 20..32 and humidity through 40..42, so the value axis must cover
    // roughly 20 to 42.
    for (int i = 0; i < rows; ++i) {
        times.push_back(t0 + rowSeconds * i);
        temperature.push_back(20.0 + i % 13);
        humidity.push_back(40.0 + i % 3);
    }
    f.script->setTable(tableOf({times, temperature, humidity}));
    f.frame->Reconnect();
    ChartWindow* w = f.frame->newWindow();
    w->document().AddMeasureColumn(100, 101);
    w->document().AddMeasureColumn(100, 103);
    w->document().setTitle(QStringLiteral("Серверная"));
    // The legend is toggled before the chart is shown, and the checks below expect the legend's
    // names in the PDF.
    w->toggleLegend();
    w->activatePage(ChartPage::Chart);
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading() && w->isInitialised(), 10000);
    f.prompter.printPdfToGive = f.path(QStringLiteral("chart.pdf"));
    QVERIFY(f.frame->printChart(w));

    QString error;
    // pdfWords returns each word's text and box from the file, and an empty error string when it
    // could read the file.
    const std::vector<PdfWord> words = pdfWords(f.prompter.printPdfToGive, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList texts;
    for (const PdfWord& word : words)
        texts << word.text;
    // The title, the legend's device once and each measure's name whole.
    for (const char* expected :
         {"Гистограмма", "\"Серверная\"", "[Сервер]", "Температура.(°C)", "Зал.Влажность.(%)"})
        QVERIFY2(texts.contains(QString::fromUtf8(expected)), qPrintable(texts.join(u' ')));
    // The value labels: round numbers a step apart, whole, right-aligned in one column.
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    // Right-aligned labels share a right edge. Rounding it to tenths groups them, so an edge of
    // 52.34 pt goes under key 523.
    std::map<long, std::vector<int>> columns;  // by the right edge, in tenths of a point
    for (const PdfWord& word : words)
        if (number.match(word.text).hasMatch())
            columns[std::lround(word.box.right() * 10)].push_back(word.text.toInt());
    // The column holding the most numbers is taken as the value axis. On a tie the first key in
    // map order stays, because only a larger column replaces it.
    std::vector<int> values;
    for (const auto& [right, column] : columns)
        if (column.size() > values.size())
            values = column;
    // Sorting and dropping repeats leaves one copy of each label value.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    QVERIFY2(values.size() >= 4, qPrintable(texts.join(u' ')));
    // Every step must equal the first one; for example 20, 25, 30 and 35 pass, and 20, 25 and 31
    // fail.
    for (size_t i = 1; i < values.size(); ++i)
        QCOMPARE(values[i] - values[i - 1], values[1] - values[0]);
    // The axis must start at or below 22 and end at or above 40, so the data's 20..42 range lies
    // within its labels.
    QVERIFY(values.front() <= 22 && values.back() >= 40);
    // The time labels under the plot, and the date.
    static const QRegularExpression time(QStringLiteral("^\\d\\d[:.]\\d\\d$"));
    QVERIFY2(texts.filter(time).size() >= 3, qPrintable(texts.join(u' ')));
    // Either the full date or only the year satisfies this check.
    QVERIFY2(texts.contains(QStringLiteral("29.04.2024")) || texts.contains(QStringLiteral("2024")),
             qPrintable(texts.join(u' ')));
    // Nothing is drawn over anything else.
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = i + 1; j < words.size(); ++j) {
            const QRectF both = words[i].box.intersected(words[j].box);
            const double lower = std::min(words[i].box.height(), words[j].box.height());
            QVERIFY2(both.width() < 0.5 || both.height() < lower / 3,
                     qPrintable(words[i].text + QStringLiteral(" / ") + words[j].text));
        }
    }
}

QTEST_MAIN(DataExportPrintTest)
#include "data_export_print_test.moc"
