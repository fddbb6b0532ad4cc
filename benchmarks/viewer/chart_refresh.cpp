// A chart window's refresh with a month of ten-second rows (259,200 rows) of two measures,
// as a window at "Месяц" / "10 секунд" gets one every ten seconds. The refresh is taken
// apart as the window runs it:
//   GUI thread: the answer applied to the reader, the table copied out for drawing, then the
//               reduced series set on the chart (the items of the window's chart are kept
//               from one refresh to the next) and the chart painted once;
//   pool thread: the series built and reduced to the plot's width.
// Each step is timed on its own over several refreshes; the median and the largest are
// printed. For comparison the old way (every point handed to the chart on the GUI thread) is
// timed once. Then the refreshes after a sensor's value jumped from about 40 to 10^8 and
// back, which move the value axis over six orders of magnitude each way, and the most
// ticks the value axis held while they did.
//
//   viewer_chart_refresh_benchmark [--rows 259200] [--width 1280] [--height 600] [--runs 7]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "viewer/chart_view.h"
#include "viewer/core/chart_series.h"
#include "viewer/core/service_calls.h"
#include "viewercore/viewer_fixtures.h"

using namespace ov::viewer;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
    double largest() const {
        return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    }
};

Bytes monthTable(size_t rows, double lastValue = 0.0) {
    // Rows ten seconds apart from 2026-11-15 00:00 (chart time); a slow wave with noise, a
    // spike a day and a gap of a minute at each service restart.
    const double t0 = 63905356800.0;
    Bytes bytes(rows * 3 * sizeof(double));
    auto put = [&](size_t column, size_t row, double v) {
        std::memcpy(bytes.data() + (column * rows + row) * sizeof(double), &v, sizeof v);
    };
    for (size_t r = 0; r < rows; ++r) {
        put(0, r, t0 + 10.0 * static_cast<double>(r));
        const double wave = 22.0 + 4.0 * std::sin(static_cast<double>(r) / 8640.0 * 6.283);
        const double noise = static_cast<double>((r * 7919) % 100) / 100.0;
        put(1, r, r % 8640 == 4000 ? 60.0 : wave + noise);
        // The newest reading (the last row only closes the period).
        if (lastValue != 0.0 && r + 2 == rows)
            put(1, r, lastValue);
        put(2, r, r % 86400 < 6 ? kNoValue : 40.0 + noise * 3.0);
    }
    return bytes;
}

void paintOnce(ChartView& view, QImage& image) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&image);
    view.render(&painter);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    size_t rows = 259200;
    int width = 1280;
    int height = 600;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long v = std::strtol(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = static_cast<size_t>(std::max(2L, v));
        else if (std::strcmp(argv[i], "--width") == 0)
            width = static_cast<int>(std::max(200L, v));
        else if (std::strcmp(argv[i], "--height") == 0)
            height = static_cast<int>(std::max(200L, v));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = static_cast<int>(std::max(1L, v));
    }
    QApplication app(argc, argv);

    auto config = testing::makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(200, 201);
    const std::vector<MeasurePair> pairs = reader.dataRequestPairs();
    const Bytes table = monthTable(rows);

    ChartView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(width, height);
    view.show();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);

    Figures applied, copied, drawn, gui, pool, setModel;
    double first = 0.0;  // the window's first refresh, which makes the chart's items
    for (int run = 0; run < runs + 1; ++run) {  // the first run warms up and is not counted
        auto t = Clock::now();
        applyDataTable(reader, pairs, table);
        const double a = msSince(t);
        t = Clock::now();
        const auto source =
            std::make_shared<const ChartSource>(captureChartSource(reader, config.get(), true));
        const double c = msSince(t);
        t = Clock::now();
        const ChartModel model = buildChartModel(*source, view.reductionColumns());
        const double p = msSince(t);
        t = Clock::now();
        view.showModel(model, true);
        const double shown = msSince(t);
        paintOnce(view, image);
        const double d = msSince(t);
        setModel.add(shown);
        if (run == 0) {
            first = a + c + d;
            continue;
        }
        applied.add(a);
        copied.add(c);
        drawn.add(d);
        gui.add(a + c + d);
        pool.add(p);
    }

    // The old way: every point reaches a new chart on the GUI thread.
    ChartView old;
    old.setAttribute(Qt::WA_DontShowOnScreen);
    old.resize(width, height);
    old.show();
    const auto everyPoint =
        std::make_shared<const ChartSource>(captureChartSource(reader, config.get(), true));
    auto t = Clock::now();
    old.showModel(buildChartModel(*everyPoint, 0), true);
    paintOnce(old, image);
    const double before = msSince(t);

    // The jump: a refresh of the same chart with the newest reading at 10^8, then one back.
    QValueAxis* valueAxis = nullptr;
    for (QAbstractAxis* axis : view.chart()->axes(Qt::Vertical))
        valueAxis = qobject_cast<QValueAxis*>(axis);
    double mostTicks = 0.0;
    if (valueAxis) {
        auto look = [&] {
            const double interval = valueAxis->tickInterval();
            const double held = interval > 0.0 ? (valueAxis->max() - valueAxis->min()) / interval
                                               : std::numeric_limits<double>::infinity();
            mostTicks = std::max(mostTicks, std::floor(held) + 1.0);
        };
        QObject::connect(valueAxis, &QValueAxis::rangeChanged, look);
        QObject::connect(valueAxis, &QValueAxis::tickIntervalChanged, look);
        QObject::connect(valueAxis, &QValueAxis::tickAnchorChanged, look);
    }
    Figures jumpUp, jumpBack;
    const Bytes jumped = monthTable(rows, 1e8);
    for (int run = 0; run < runs; ++run) {
        for (const Bytes* answer : {&jumped, &table}) {
            const auto from = Clock::now();
            applyDataTable(reader, pairs, *answer);
            const auto source =
                std::make_shared<const ChartSource>(captureChartSource(reader, config.get(), true));
            const double taken = msSince(from);
            const ChartModel model = buildChartModel(*source, view.reductionColumns());
            const auto shown = Clock::now();
            view.showModel(model, true);
            paintOnce(view, image);
            (answer == &jumped ? jumpUp : jumpBack).add(taken + msSince(shown));
        }
    }

    std::printf("chart refresh of %zu rows x 2 columns at %dx%d, %d runs (median / largest, ms)\n",
                rows, width, height, runs);
    std::printf("  GUI thread total:          %8.1f / %8.1f\n", gui.median(), gui.largest());
    std::printf("    answer applied to reader %8.1f / %8.1f\n", applied.median(),
                applied.largest());
    std::printf("    table copied for drawing %8.1f / %8.1f\n", copied.median(), copied.largest());
    std::printf("    series set and painted   %8.1f / %8.1f\n", drawn.median(), drawn.largest());
    std::printf("      of which series set    %8.1f / %8.1f\n", setModel.median(),
                setModel.largest());
    std::printf("  pool thread (built, reduced to %d columns): %.1f / %.1f\n",
                view.reductionColumns(), pool.median(), pool.largest());
    std::printf("  first refresh of a window (its chart's items made): %.1f\n", first);
    std::printf("  every point on the GUI thread (before): %.1f\n", before);
    std::printf("  a reading jumping from about 40 to 10^8, GUI thread: %.1f / %.1f\n",
                jumpUp.median(), jumpUp.largest());
    std::printf("  and back to about 40, GUI thread:                  %.1f / %.1f\n",
                jumpBack.median(), jumpBack.largest());
    std::printf("  the most ticks the value axis held meanwhile: %.0f\n", mostTicks);
    return 0;
}
