// The chart page under values an operator does not expect and at the sizes windows get: a
// value that jumps orders of magnitude between two refreshes (and back) never makes an axis
// hold more than a few dozen ticks, not even for a moment of the update; the legend gives
// each name the room it needs under the plot at 640, 510 and 340 pixels, broken only
// between words, and follows the window when it is made larger or smaller, read back from
// the chart drawn into a PDF; the value labels follow its height; a day's axis under the
// legend is labelled every few hours.
#include <QChart>
#include <QGraphicsScene>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>

#include "viewer/chart_view.h"
#include "viewer/pdf_words.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

// A ten-second period of a minute and a half ending on a chart time.
constexpr double kStart = 63851328000.0;

ChartSource sourceOf(const std::vector<QString>& names, const std::vector<double>& values) {
    ChartSource source;
    for (size_t i = 0; i <= values.size(); ++i)
        source.times.push_back(kStart + 10.0 * static_cast<double>(i));
    ColorRef colour = 0x0000FF;
    for (const QString& name : names) {
        source.columns.push_back({name, colour, values, {}});
        colour = colour == 0x0000FF ? 0x008000 : 0xFF0000;
    }
    return source;
}

bool show(ChartView& view, ChartSource source) {
    view.showSource(std::make_shared<const ChartSource>(std::move(source)), true);
    return QTest::qWaitFor([&] { return !view.isBuilding(); }, 10000);
}

// The ticks an axis holds in its present state: what Qt lays out when its range changes.
double ticksHeld(const QValueAxis& axis) {
    if (axis.tickType() == QValueAxis::TicksFixed)
        return axis.tickCount();
    const double interval = axis.tickInterval();
    if (!(interval > 0.0))
        return std::numeric_limits<double>::infinity();
    return std::floor((axis.max() - axis.min()) / interval) + 1.0;
}

// Watches every state an axis passes through: after each of its changes, the most ticks
// it held.
class AxisWatch : public QObject {
  public:
    explicit AxisWatch(QValueAxis* axis) : m_axis(axis) {
        auto look = [this] { m_most = std::max(m_most, ticksHeld(*m_axis)); };
        connect(axis, &QValueAxis::minChanged, this, look);
        connect(axis, &QValueAxis::maxChanged, this, look);
        connect(axis, &QValueAxis::rangeChanged, this, look);
        connect(axis, &QValueAxis::tickIntervalChanged, this, look);
        connect(axis, &QValueAxis::tickAnchorChanged, this, look);
        connect(axis, &QValueAxis::tickCountChanged, this, look);
        connect(axis, &QValueAxis::tickTypeChanged, this, look);
    }
    QValueAxis* axis() const { return m_axis; }
    double most() const { return m_most; }
    void reset() { m_most = ticksHeld(*m_axis); }

  private:
    QValueAxis* m_axis;
    double m_most = 0.0;
};

// Every word of each name (pieces between spaces and after points) in the chart drawn
// into a PDF; what is missing is said.
QString missingFromDrawnChart(ChartView& view, const std::vector<QString>& names) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.pdf"));
    {
        QPdfWriter writer(path);
        writer.setResolution(96);
        writer.setPageMargins(QMarginsF());
        writer.setPageSize(QPageSize(QSizeF(view.size()) * 72.0 / 96.0, QPageSize::Point));
        QPainter painter(&writer);
        view.render(&painter);
    }
    QString error;
    const std::vector<PdfWord> words = pdfWords(path, error);
    if (!error.isEmpty())
        return error;
    QString missing;
    static const QRegularExpression pieces(QStringLiteral("[^ .]+\\.?"));
    for (const QString& name : names) {
        for (const QRegularExpressionMatch& m : pieces.globalMatch(name)) {
            const bool found = std::any_of(words.begin(), words.end(), [&](const PdfWord& w) {
                return w.text.contains(m.captured(0));
            });
            if (!found)
                missing += m.captured(0) + QLatin1Char(' ');
        }
    }
    for (const PdfWord& w : words) {
        if (w.text.contains(QStringLiteral("…")) || w.text.contains(QStringLiteral("...")))
            missing += QStringLiteral("(cut: ") + w.text + QStringLiteral(") ");
    }
    return missing;
}

// The legend's lines that end or begin inside a word of a name (where no space, point or
// comma breaks it), said; empty when each line holds whole words.
QString wordsBrokenAcrossLines(const QStringList& lines, const std::vector<QString>& names) {
    const auto breaks = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('.') || c == QLatin1Char(',');
    };
    QString broken;
    for (const QString& line : lines) {
        bool whole = false;
        for (const QString& name : names) {
            for (qsizetype at = name.indexOf(line); at >= 0 && !whole;
                 at = name.indexOf(line, at + 1)) {
                const qsizetype end = at + line.size();
                whole = (at == 0 || breaks(name[at - 1])) &&
                        (end == name.size() || breaks(name[end - 1]) || breaks(name[end]));
            }
        }
        if (!whole)
            broken += QStringLiteral("«%1» ").arg(line);
    }
    return broken;
}

}  // namespace

class ChartViewTest : public QObject {
    Q_OBJECT
  private slots:
    void aJumpNeverMakesAnAxisHoldMoreThanAFewDozenTicks_data();
    void aJumpNeverMakesAnAxisHoldMoreThanAFewDozenTicks();
    void theLegendGivesNamesTheRoomTheyNeed_data();
    void theLegendGivesNamesTheRoomTheyNeed();
    void theLegendFollowsTheWindowsSize();
    void theDayAxisIsLabelledDenselyUnderTheLegend_data();
    void theDayAxisIsLabelledDenselyUnderTheLegend();
    void theValueLabelsFollowTheChartsHeight();
};

void ChartViewTest::aJumpNeverMakesAnAxisHoldMoreThanAFewDozenTicks_data() {
    QTest::addColumn<std::vector<double>>("calm");
    QTest::addColumn<double>("offset");  // what the jump adds to the last calm value
    // A temperature of 32 to 40 in whole degrees.
    QTest::newRow("integers") << std::vector<double>{32, 34, 36, 40, 38, 35, 33, 37, 39} << 0.0;
    // A 32-bit octet counter near its top, rising a few kilobytes a reading.
    std::vector<double> counter;
    for (int i = 0; i < 9; ++i)
        counter.push_back(4'294'000'000.0 + 4096.0 * i);
    QTest::newRow("counter") << counter << counter.back();
    // A 64-bit counter far beyond what a double counts in units.
    std::vector<double> big;
    for (int i = 0; i < 9; ++i)
        big.push_back(1.8e19 + 65536.0 * i);
    QTest::newRow("64-bit counter") << big << big.back();
    // One that stands still there: a range of a few units would be below its last place.
    QTest::newRow("64-bit counter standing still") << std::vector<double>(9, 1.8e19) << 1.8e19;
}

void ChartViewTest::aJumpNeverMakesAnAxisHoldMoreThanAFewDozenTicks() {
    QFETCH(std::vector<double>, calm);
    QFETCH(double, offset);
    constexpr double kFewDozen = 40;
    ChartView view;
    view.resize(640, 420);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const std::vector<QString> names{QStringLiteral("[Сервер] Температура.(°C)")};
    QVERIFY(show(view, sourceOf(names, calm)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    std::vector<std::unique_ptr<AxisWatch>> watches;
    for (QAbstractAxis* axis : view.chart()->axes())
        watches.push_back(std::make_unique<AxisWatch>(qobject_cast<QValueAxis*>(axis)));
    QCOMPARE(watches.size(), size_t{2});
    auto refresh = [&](const std::vector<double>& values, const QString& what) {
        for (auto& w : watches)
            w->reset();
        if (!show(view, sourceOf(names, values)))
            return QStringLiteral("%1: the chart was not built").arg(what);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (auto& w : watches) {
            // The same axes: a refresh of the same shape moves them, it does not make new ones.
            if (!view.chart()->axes().contains(w->axis()))
                return QStringLiteral("%1: the axes were made anew").arg(what);
            if (w->most() > kFewDozen)
                return QStringLiteral("%1: an axis held %2 ticks").arg(what).arg(w->most());
        }
        // What Qt drew for them, labels and grid lines included.
        const qsizetype items = view.chart()->scene()->items().size();
        if (items > 400)
            return QStringLiteral("%1: %2 items in the chart").arg(what).arg(items);
        return QString();
    };

    for (int power = 3; power <= 9; ++power) {
        const double jump = std::pow(10.0, power);
        std::vector<double> up = calm;
        up.back() = offset + jump;
        const QString upError = refresh(up, QStringLiteral("up by 10^%1").arg(power));
        QVERIFY2(upError.isEmpty(), qPrintable(upError));
        QVERIFY(view.valueLabelsShown().size() >= 2);
        const QString backError = refresh(calm, QStringLiteral("back from 10^%1").arg(power));
        QVERIFY2(backError.isEmpty(), qPrintable(backError));
        std::vector<double> down = calm;
        down.back() = offset - jump;
        const QString downError = refresh(down, QStringLiteral("down by 10^%1").arg(power));
        QVERIFY2(downError.isEmpty(), qPrintable(downError));
        const QString againError = refresh(calm, QStringLiteral("up from -10^%1").arg(power));
        QVERIFY2(againError.isEmpty(), qPrintable(againError));
    }
}

void ChartViewTest::theLegendGivesNamesTheRoomTheyNeed_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<std::vector<QString>>("names");
    QTest::addColumn<QString>("heading");
    const std::vector<QString> oneDevice{
        QStringLiteral("[Этот компьютер] Датчики.Температура процессора.(°C)"),
        QStringLiteral("[Этот компьютер] Датчики.Загрузка процессора.(%)")};
    const std::vector<QString> twoDevices{
        QStringLiteral("[Этот компьютер] Датчики.Температура процессора.(°C)"),
        QStringLiteral("[Шлюз] Электропитание.Входная мощность.(Вт)")};
    for (int width : {640, 510, 340}) {
        QTest::addRow("one device, %d", width)
            << width << oneDevice << QStringLiteral("[Этот компьютер]");
        QTest::addRow("two devices, %d", width) << width << twoDevices << QString();
    }
}

// Under the plot, inside the chart, each name whole and broken only between its words, and
// the plot keeps the chart's width, a third of the screen wide as in a whole window.
void ChartViewTest::theLegendGivesNamesTheRoomTheyNeed() {
    QFETCH(int, width);
    QFETCH(std::vector<QString>, names);
    QFETCH(QString, heading);
    ChartView view;
    view.resize(width, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(show(view, sourceOf(names, {21, 22, 23, 22, 21})));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    const QString missing = missingFromDrawnChart(view, names);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The device all share is written once, above the entries.
    const QStringList lines = view.legendLines();
    if (!heading.isEmpty()) {
        QCOMPARE(lines.front(), heading);
        QCOMPARE(lines.filter(QStringLiteral("[Этот")).size(), 1);
    } else {
        QVERIFY(lines.front().startsWith(QStringLiteral("[Этот")));
    }
    const QString broken = wordsBrokenAcrossLines(lines, names);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    const QRectF legend = view.legendRect();
    const QRectF plot = view.chart()->plotArea();
    QVERIFY(legend.top() > plot.bottom());
    QVERIFY(QRectF(QPointF(0, 0), view.chart()->size()).contains(legend));
    QVERIFY2(plot.width() >= width * 0.75, qPrintable(QString::number(plot.width())));
    QVERIFY2(plot.height() >= 400 * 0.4, qPrintable(QString::number(plot.height())));
    // Time labels apart from each other along the plot's width.
    QVERIFY(view.timeTicksShown().size() >= 3);
}

void ChartViewTest::theLegendFollowsTheWindowsSize() {
    const std::vector<QString> names{
        QStringLiteral("[Главный узел связи] Электропитание.Входная мощность фазы А.(Вт)"),
        QStringLiteral("[Шлюз] Электропитание.Мощность.(Вт)")};
    ChartView view;
    view.resize(340, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(show(view, sourceOf(names, {21, 22, 23, 22, 21})));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(view.legendLines().size() > 2);  // the long name wraps
    QString missing = missingFromDrawnChart(view, names);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));

    // Made large (a window restored small and then maximised): each name on one row.
    view.resize(1400, 700);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(view.legendLines(), QStringList(names.begin(), names.end()));
    missing = missingFromDrawnChart(view, names);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(view.legendRect().top() > view.chart()->plotArea().bottom());

    // And small again.
    view.resize(340, 400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(view.legendLines().size() > 2);
    missing = missingFromDrawnChart(view, names);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void ChartViewTest::theDayAxisIsLabelledDenselyUnderTheLegend_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("hours");
    for (int width : {510, 800})
        for (int hours : {18, 20, 23})
            QTest::addRow("%d h at %d", hours, width) << width << hours;
}

// A day's chart with the legend of two devices on: its labels stand as close as a time
// label's width allows, not as far apart as a date needs (the date has a row of its own),
// so the day reads every few hours, not at midnight alone.
void ChartViewTest::theDayAxisIsLabelledDenselyUnderTheLegend() {
    QFETCH(int, width);
    QFETCH(int, hours);
    const std::vector<QString> names{
        QStringLiteral("[Главный узел связи] Электропитание.Входная мощность фазы А.(Вт)"),
        QStringLiteral("[Шлюз] Электропитание.Мощность.(Вт)")};
    ChartSource source;
    const int kRows = hours * 6;  // ten-minute rows, across midnight
    const double start = kStart - (hours - 3) * 3600.0;
    for (int i = 0; i <= kRows; ++i)
        source.times.push_back(start + 600.0 * i);
    for (size_t n = 0; n < names.size(); ++n)
        source.columns.push_back({names[n],
                                  n == 0 ? 0x0000FFu : 0x008000u,
                                  std::vector<double>(static_cast<size_t>(kRows), 20.0 + n),
                                  {}});
    ChartView view;
    view.resize(width, 420);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(show(view, source));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(!view.legendLines().isEmpty());

    const std::vector<TimeTick>& ticks = view.timeTicksShown();
    QVERIFY2(ticks.size() >= 2, qPrintable(QString::number(ticks.size())));
    const double plotWidth = view.chart()->plotArea().width();
    const double span = source.times.back() - source.times[1];
    const double step = ticks[1].time - ticks[0].time;
    // Steps of hours the axis chooses from; the one below the step shown.
    const std::vector<double> steps{1800, 3600, 7200, 10800, 21600, 43200, 86400};
    const auto shown = std::find(steps.begin(), steps.end(), step);
    QVERIFY2(shown != steps.end() && shown != steps.begin(), qPrintable(QString::number(step)));
    const double finer = *(shown - 1) * plotWidth / span;
    // A time label and its gap, in the chart's font.
    const double label =
        QFontMetricsF(view.chart()->font()).horizontalAdvance(QStringLiteral("00:00:00")) + 12;
    QVERIFY2(finer < label, qPrintable(QStringLiteral("%1 labels every %2 h, %3 px apart at a "
                                                      "finer step: room for them")
                                           .arg(ticks.size())
                                           .arg(step / 3600)
                                           .arg(finer)));
    // Each day's date once, at midnight.
    int dates = 0;
    for (const TimeTick& tick : ticks)
        dates += tick.date.isEmpty() ? 0 : 1;
    QVERIFY(dates >= 1 && dates <= 2);
}

// A chart maximised and restored small again keeps its value labels apart at once, not
// only from its next refresh (minutes away at long intervals).
void ChartViewTest::theValueLabelsFollowTheChartsHeight() {
    ChartView view;
    view.resize(900, 1000);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(show(view, sourceOf({QStringLiteral("[Шлюз] Счётчик")}, {0, 1e9, 5e8, 2e8, 1e9})));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto spacing = [&] {
        const qsizetype labels = view.valueLabelsShown().size();
        return labels < 2 ? view.chart()->plotArea().height()
                          : view.chart()->plotArea().height() / static_cast<double>(labels - 1);
    };
    QVERIFY(view.valueLabelsShown().size() >= 8);
    const double tall = spacing();
    // Up to a thousand million: every label in its unit, none in digits beside them.
    for (const QString& label : view.valueLabelsShown())
        QVERIFY2(label == QStringLiteral("0") || label.endsWith(QStringLiteral("Г")),
                 qPrintable(view.valueLabelsShown().join(QStringLiteral(" | "))));

    for (int height : {300, 200, 1000}) {
        view.resize(900, height);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(view.valueLabelsShown().size() >= 2);
        QVERIFY2(spacing() >= 30.0, qPrintable(QStringLiteral("%1 labels %2 px apart at %3")
                                                   .arg(view.valueLabelsShown().size())
                                                   .arg(spacing())
                                                   .arg(height)));
    }
    QCOMPARE(spacing(), tall);
}

QTEST_MAIN(ChartViewTest)
#include "chart_view_test.moc"
