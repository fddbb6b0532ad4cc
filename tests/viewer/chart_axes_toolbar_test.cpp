// What an operator sees of the chart and the toolbar at ordinary window sizes: the period,
// interval and refresh controls all on screen from 1024 pixels on; a chart in a 640-pixel
// window with round time labels, the date once per day, grouped values and a legend under
// the plot that leaves it the chart's width; the hover text of a stored value; and the note
// over a period the service had to shorten.
#include <QChart>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineSeries>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QtTest>

#include "viewer/chart_view.h"
#include "viewer/chart_window.h"
#include "viewer/core/chart_periods.h"
#include "viewer/core/client_readers.h"
#include "viewer/frame_fixture.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

constexpr double N = kNoValue;

// Chart time of 2024-05-14 22:00 (two hours before the midnight of the 15th): rows every ten
// minutes from there.
constexpr double kStart = 63851328000.0 - 2 * 3600.0;

ChartSource nightSource(const QString& name, std::vector<double> values) {
    ChartSource source;
    for (size_t i = 0; i <= values.size(); ++i)
        source.times.push_back(kStart + 600.0 * static_cast<double>(i));
    source.columns.push_back({name, 0x0000FF, std::move(values), {}});
    return source;
}

}  // namespace

class ChartAxesToolbarTest : public QObject {
    Q_OBJECT
  private slots:
    void periodAndIntervalControlsStayOnScreen_data();
    void periodAndIntervalControlsStayOnScreen();
    void aNarrowChartHasRoundTimesGroupedValuesAndABoundedLegend();
    void theHoverTextIsTheNearestStoredValue();
    void aShortenedPeriodSaysSo();
    void aRefreshOfTheSameShapeMovesThePointsOfTheSameItems();
};

void ChartAxesToolbarTest::periodAndIntervalControlsStayOnScreen_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("1024") << 1024;
    QTest::newRow("1280") << 1280;
    QTest::newRow("1920") << 1920;
}

void ChartAxesToolbarTest::periodAndIntervalControlsStayOnScreen() {
    QFETCH(int, width);
    FrameFixture f(makeFrameConfig());
    MainFrame& frame = *f.frame;
    frame.resize(width, 700);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto* bar = frame.findChild<QToolBar*>(QStringLiteral("comboToolbar"));
    QVERIFY(bar);
    // Every label and combo is shown inside the bar, none behind its overflow button.
    QTRY_VERIFY_WITH_TIMEOUT(frame.periodCombo()->isVisible(), 5000);
    const QList<QWidget*> widgets = bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int shown = 0;
    for (QWidget* w : widgets) {
        if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QLabel*>(w))
            continue;
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        QVERIFY(bar->rect().contains(w->geometry()));
        // and inside the window
        const QRect inFrame(w->mapTo(&frame, QPoint(0, 0)), w->size());
        QVERIFY(frame.rect().contains(inFrame));
        ++shown;
    }
    QCOMPARE(shown, 6);
    // A combo shows its whole text.
    for (QComboBox* combo : {frame.periodCombo(), frame.intervalCombo(), frame.refreshCombo()})
        QVERIFY(combo->width() >= combo->minimumSizeHint().width());
}

void ChartAxesToolbarTest::aNarrowChartHasRoundTimesGroupedValuesAndABoundedLegend() {
    ChartView view;
    view.resize(640, 420);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString longName = QStringLiteral(
        "[Серверная стойка третьего этажа] Электропитание.Входное напряжение фазы "
        "А.(В)");
    std::vector<double> values(108, 1'500'000.0);  // 18 hours, across midnight
    values[10] = 1'750'000.0;
    auto source = std::make_shared<const ChartSource>(nightSource(longName, values));
    view.showSource(source, true);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isBuilding(), 10000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QTRY_VERIFY(!view.timeTicksShown().empty());

    // The legend lies under the plot, which keeps most of the chart's width.
    QVERIFY(!view.legendRect().isEmpty());
    QVERIFY(view.legendRect().top() > view.chart()->plotArea().bottom());
    QVERIFY(view.chart()->plotArea().width() >= 640 * 0.75);
    // The name, wrapped onto rows, is whole in its entry's tooltip.
    bool tipped = false;
    for (QGraphicsItem* item : view.chart()->scene()->items())
        tipped = tipped || item->toolTip() == longName;
    QVERIFY(tipped);

    // Round hours, the date at the first tick and at midnight only.
    const std::vector<TimeTick>& ticks = view.timeTicksShown();
    QVERIFY(ticks.size() >= 2);
    for (size_t i = 0; i < ticks.size(); ++i) {
        const TimeTick& tick = ticks[i];
        QVERIFY2(tick.label.endsWith(QLatin1String(":00")), qPrintable(tick.label));
        QCOMPARE(std::fmod(tick.time, 3600.0), 0.0);
        const bool midnight = tick.label == QLatin1String("00:00");
        QCOMPARE(!tick.date.isEmpty(), i == 0 || midnight);
        if (midnight)
            QCOMPARE(tick.date, QStringLiteral("15.05.2024"));
    }

    // Values in plain digits, never with an exponent.
    const QStringList labels = view.valueLabelsShown();
    QVERIFY(!labels.isEmpty());
    for (const QString& label : labels) {
        QVERIFY2(!label.contains(QLatin1Char('e')), qPrintable(label));
        QVERIFY2(label.size() >= 7, qPrintable(label));  // "1 500 000" in the system's grouping
    }
}

void ChartAxesToolbarTest::theHoverTextIsTheNearestStoredValue() {
    ChartView view;
    view.resize(640, 420);
    auto source = std::make_shared<const ChartSource>(
        nightSource(QStringLiteral("[Сервер] Температура.(°C)"), {27, 28, N, 30}));
    view.showSource(source, false);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isBuilding(), 10000);
    // Between the rows of 27 and 28, nearer the first: 27, never a value in between.
    const QString text = view.hoverTextAt(0, kStart + 600 + 200);
    QVERIFY2(text.contains(QStringLiteral(" = 27  [Сервер]")), qPrintable(text));
    // A stored value is written as it is stored, in plain digits.
    const QLocale locale;
    QCOMPARE(ChartView::hoverText(kStart, 1'500'000.5, QStringLiteral("x"))
                 .section(QStringLiteral(" = "), 1),
             locale.toString(1'500'000.5, 'f', 1) + QStringLiteral("  x"));
    // Past a row without a value, the nearer stored one on either side.
    QVERIFY(view.hoverTextAt(0, kStart + 600 * 2 + 250).contains(QStringLiteral(" = 28  ")));
    QVERIFY(view.hoverTextAt(0, kStart + 600 * 3 + 250).contains(QStringLiteral(" = 30  ")));
}

void ChartAxesToolbarTest::aShortenedPeriodSaysSo() {
    ChartView view;
    view.resize(640, 420);
    ChartSource source = nightSource(QStringLiteral("a"), {1, 2, 3});
    auto plain = std::make_shared<const ChartSource>(source);
    view.showSource(plain, false);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isBuilding(), 10000);
    QVERIFY(view.shortenedNote().isEmpty());
    source.shortened = true;
    view.showSource(std::make_shared<const ChartSource>(source), false);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isBuilding(), 10000);
    QCOMPARE(view.shortenedNote(),
             QStringLiteral("Период сокращён: показаны последние 30 мин; выберите больший "
                            "интервал"));
}

void ChartAxesToolbarTest::aRefreshOfTheSameShapeMovesThePointsOfTheSameItems() {
    ChartView view;
    view.resize(640, 420);
    auto show = [&](std::vector<double> values) {
        view.showSource(
            std::make_shared<const ChartSource>(nightSource(QStringLiteral("a"), values)), false);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isBuilding(), 10000);
    };
    auto lines = [&] {
        QList<QLineSeries*> found;
        for (QAbstractSeries* series : view.chart()->series())
            if (series->objectName() == QLatin1String(ChartView::kSegmentName))
                found << static_cast<QLineSeries*>(series);
        return found;
    };
    show({1, 2, N, 4, 5});
    const QList<QLineSeries*> before = lines();
    QCOMPARE(before.size(), 2);
    // The next refresh: the same runs with new values.
    show({7, 8, N, 9, 10});
    QCOMPARE(lines(), before);
    QCOMPARE(before[0]->points(), (QList<QPointF>{{kStart + 600, 7}, {kStart + 1200, 8}}));
    QCOMPARE(view.valueLabelsShown().isEmpty(), false);
    // A gap closing changes the runs: the items are made anew and show one run.
    show({7, 8, 8.5, 9, 10});
    QCOMPARE(lines().size(), 1);
    QCOMPARE(lines().front()->count(), 5);
}

QTEST_MAIN(ChartAxesToolbarTest)
#include "chart_axes_toolbar_test.moc"
