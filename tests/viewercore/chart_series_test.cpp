/*
 * Checks how buildChartModel turns table data into a ChartModel. From a CQLMSNMPDataClientReader
 * it makes one series per requested column, named and coloured from the reader and split into runs
 * wherever a value is missing, with each row's value drawn at the time of the row after it. It
 * also adds threshold marks from a measure's enabled checks. A ChartSource overload reduces each
 * run to a given number of time columns while keeping every column's lowest and highest point, and
 * nearestStoredPoint picks the stored value closest to a hovered time. Reader cases call
 * AddMeasure, then SetTable with the answer's pairs and bytes, then buildChartModel.
 */
#include "viewer/core/chart_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "model/config.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using testing::makeViewerConfig;
using testing::tableBytes;

// Shorthand for the no-value marker, so table literals read as gaps.
constexpr double N = kNoValue;

// Gives the measure a check against a new control value. The control gets id and the comparer, and
// its alarm value holds the threshold's 8 raw bytes. The check has id + 1, links measure and
// control, and is switched on or off by enabled.
void addCheck(qlm_snmp_config& config, qlm_snmp_measure& measure, int32_t id, double threshold,
              int32_t comparer, bool enabled) {
    auto* control = config.add_control_value(
        std::make_unique<qlm_snmp_control_value>(id, "Порог", 0, config.find_measure_type(10)));
    control->set_comparer(comparer);
    // The alarm value is a byte buffer, so it must be sized to a double before the copy below.
    control->alarm_value().resize(8);
    std::memcpy(control->alarm_value().data(), &threshold, 8);
    auto* check = measure.append_check(
        std::make_unique<qlm_snmp_measure_control_value>(id + 1, "Проверка", 0, &measure, control));
    check->set_enabled(enabled ? 1 : 0);
}

TEST(ChartSeriesTest, EachColumnGivesOneSeriesPerGapFreeRunShiftedByOneRow) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(200, 201);
    reader.SetColor(0, 0x0000FF);
    const std::vector<int32_t> pairs = {100, 101, 200, 201};
    // The first list is the row times, then one list per pair in the order of pairs: (100, 101)
    // holds 1, 2, gap, 4, 5, 6 and (200, 201) only a 9 in its last row.
    const auto bytes =
        tableBytes({{10, 20, 30, 40, 50, 60}, {1, 2, N, 4, 5, 6}, {N, N, N, N, N, 9}});
    reader.SetTable(2, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
    const ChartModel model = buildChartModel(reader, config.get(), false);
    ASSERT_TRUE(model.drawn);
    // The axis runs from the second row's time to the last, the times at which values are drawn.
    EXPECT_EQ(model.axisStart, 20.0);
    EXPECT_EQ(model.axisStop, 60.0);
    ASSERT_EQ(model.series.size(), 2u);
    EXPECT_EQ(model.series[0].name, QStringLiteral("[Сервер] Температура.(°C)"));
    EXPECT_EQ(model.series[0].color, 0x0000FFu);
    using Run = std::vector<ChartPoint>;
    // Row 0's 1 lands at time 20 and row 1's 2 at 30, then row 2's gap ends the run. Rows 3 and 4
    // give 4 at 50 and 5 at 60, and row 5's 6 has no later time, so it is dropped.
    EXPECT_EQ(model.series[0].segments, (std::vector<Run>{{{20, 1}, {30, 2}}, {{50, 4}, {60, 5}}}));
    EXPECT_TRUE(model.series[1].segments.empty());  // its one value is in the last row
    EXPECT_TRUE(model.series[0].marks.empty());
}

TEST(ChartSeriesTest, TwoRowsGiveOnePointAndFewerNothing) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    const std::vector<int32_t> pairs = {100, 101};
    auto bytes = tableBytes({{10, 20}, {7, 8}});
    reader.SetTable(1, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
    ChartModel model = buildChartModel(reader, config.get(), true);
    ASSERT_TRUE(model.drawn);
    // Row 0's 7 is drawn at time 20; row 1's 8 has no following time.
    EXPECT_EQ(model.series[0].segments, (std::vector<std::vector<ChartPoint>>{{{20, 7}}}));
    bytes = tableBytes({{10}, {7}});
    reader.SetTable(1, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
    // A single row has no later time to draw its value at, so nothing is drawn.
    EXPECT_FALSE(buildChartModel(reader, config.get(), true).drawn);
}

TEST(ChartSeriesTest, EnabledChecksGiveMarksAndTheirFills) {
    auto config = makeViewerConfig();
    auto* measure = config->find_measure(101);
    addCheck(*config, *measure, 500, 30.0, comparer_greater, true);
    addCheck(*config, *measure, 510, 5.0, comparer_less_or_equal, true);
    addCheck(*config, *measure, 520, 25.0, comparer_not_equal, true);
    addCheck(*config, *measure, 530, 99.0, comparer_less, false);
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    const std::vector<int32_t> pairs = {100, 101};
    const auto bytes = tableBytes({{10, 20, 30}, {1, 2, 3}});
    reader.SetTable(1, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
    // Marks keep the checks' order and skip the disabled check 530. The first flag is set only for
    // comparer_greater, the second only for comparer_less_or_equal, and neither for
    // comparer_not_equal.
    EXPECT_EQ(buildChartModel(reader, config.get(), true).series[0].marks,
              (std::vector<ChartMark>{{30.0, comparer_greater, true, false},
                                      {5.0, comparer_less_or_equal, false, true},
                                      {25.0, comparer_not_equal, false, false}}));
    // With the last argument false, no marks are made even for enabled checks.
    EXPECT_TRUE(buildChartModel(reader, config.get(), false).series[0].marks.empty());
}

// A source of one column over rows 0..n at one second: times 0..n, values as given.
ChartSource oneColumn(std::vector<double> values) {
    ChartSource source;
    // There is one more time than values, so value i is drawn at time i + 1.
    for (size_t i = 0; i <= values.size(); ++i)
        source.times.push_back(static_cast<double>(i));
    source.columns.push_back({QStringLiteral("a"), 0, std::move(values), {}});
    return source;
}

TEST(ChartReduction, EachColumnKeepsItsLowestAndHighestPoint) {
    // 100000 readings of 20 with one spike up and one dip down inside the same column.
    std::vector<double> values(100000, 20.0);
    // Index 50001 is drawn at time 50002 and index 50007 at 50008, which the finds below expect.
    values[50001] = 95.0;
    values[50007] = -3.0;
    const ChartSource source = oneColumn(values);
    // Reduces to 100 time columns; the bound below allows two points per column plus the run's two
    // ends.
    const ChartModel reduced = buildChartModel(source, 100);
    ASSERT_EQ(reduced.series[0].segments.size(), 1u);
    const std::vector<ChartPoint>& run = reduced.series[0].segments[0];
    EXPECT_LE(run.size(), 2u * 100u + 2u);
    // The run's ends stay where they are.
    EXPECT_EQ(run.front(), (ChartPoint{1, 20.0}));
    EXPECT_EQ(run.back(), (ChartPoint{100000, 20.0}));
    // Both extremes survive, at their own times, in time order.
    const auto spike = std::find(run.begin(), run.end(), ChartPoint{50002, 95.0});
    const auto dip = std::find(run.begin(), run.end(), ChartPoint{50008, -3.0});
    ASSERT_NE(spike, run.end());
    ASSERT_NE(dip, run.end());
    EXPECT_LT(spike, dip);
    EXPECT_TRUE(
        std::is_sorted(run.begin(), run.end(),
                       [](const ChartPoint& a, const ChartPoint& b) { return a.time < b.time; }));
    // Without reduction every point is kept.
    EXPECT_EQ(buildChartModel(source, 0).series[0].segments[0].size(), values.size());
}

TEST(ChartReduction, AMissingValueStillBreaksTheLineInsideAColumn) {
    std::vector<double> values(1000, 1.0);
    values[500] = kNoValue;
    const ChartModel reduced = buildChartModel(oneColumn(values), 10);
    ASSERT_EQ(reduced.series[0].segments.size(), 2u);
    // The gap at index 500 has no point of its own: the run before it ends with index 499's value
    // at time 500, and the next run starts with index 501's at 502.
    EXPECT_EQ(reduced.series[0].segments[0].back().time, 500.0);   // row 499
    EXPECT_EQ(reduced.series[0].segments[1].front().time, 502.0);  // row 501
    // A column of no value at all keeps its series with no run.
    EXPECT_TRUE(buildChartModel(oneColumn(std::vector<double>(50, kNoValue)), 10)
                    .series[0]
                    .segments.empty());
}

// With times 1 to 8 and the edge at 4.5, the left column keeps 1 at time 2 and 9 at time 3, and
// the right keeps 3 at 6 and 8 at 7. The run's ends at times 1 and 8 stay, while 2 at time 4 is
// dropped.
TEST(ChartReduction, ColumnEdgesSplitExactlyAndTheEndBelongsToTheLastColumn) {
    // Points at 1..8 over two columns of [1, 8]: the edge 4.5 puts 1-4 left, 5-8 right.
    EXPECT_EQ(buildChartModel(oneColumn({5, 1, 9, 2, 7, 3, 8, 4}), 2).series[0].segments[0],
              (std::vector<ChartPoint>{{1, 5}, {2, 1}, {3, 9}, {6, 3}, {7, 8}, {8, 4}}));
    // The highest before the lowest stays in time order.
    EXPECT_EQ(buildChartModel(oneColumn({5, 9, 1, 2, 4, 3, 2, 6}), 2).series[0].segments[0],
              (std::vector<ChartPoint>{{1, 5}, {2, 9}, {3, 1}, {7, 2}, {8, 6}}));
    // A flat column gives its point once; the last point lies in the last column.
    EXPECT_EQ(buildChartModel(oneColumn({5, 5, 5, 6}), 2).series[0].segments[0],
              (std::vector<ChartPoint>{{1, 5}, {3, 5}, {4, 6}}));
}

TEST(ChartHover, TheNearestStoredValueNotOneBetweenRows) {
    // Times run 0 to 5: 27 at time 1, 28 at 2, gaps at 3 and 4, and 30 at 5.
    const ChartSource source = oneColumn({27, 28, kNoValue, kNoValue, 30});
    ChartPoint p;
    ASSERT_TRUE(nearestStoredPoint(source, 0, 1.4, p));
    EXPECT_EQ(p, (ChartPoint{1, 27}));
    ASSERT_TRUE(nearestStoredPoint(source, 0, 1.6, p));
    EXPECT_EQ(p, (ChartPoint{2, 28}));
    // Rows without a value are passed over to the nearest that has one.
    ASSERT_TRUE(nearestStoredPoint(source, 0, 3.9, p));
    EXPECT_EQ(p, (ChartPoint{5, 30}));
    ASSERT_TRUE(nearestStoredPoint(source, 0, 3.1, p));
    EXPECT_EQ(p, (ChartPoint{2, 28}));
    // Times outside the column's range go to its first or last stored value.
    ASSERT_TRUE(nearestStoredPoint(source, 0, -100, p));
    EXPECT_EQ(p, (ChartPoint{1, 27}));
    ASSERT_TRUE(nearestStoredPoint(source, 0, 100, p));
    EXPECT_EQ(p, (ChartPoint{5, 30}));
    // Column 1 does not exist in a one-column source, and a column of no values has nothing to
    // find; both return false.
    EXPECT_FALSE(nearestStoredPoint(source, 1, 2, p));
    EXPECT_FALSE(nearestStoredPoint(oneColumn({kNoValue}), 0, 1, p));
}

TEST(ChartSeriesTest, ATableStartingRowsAfterTheWindowIsShortened) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    const std::vector<int32_t> pairs = {100, 101};
    const auto bytes = tableBytes({{1000, 1010, 1020}, {1, 2, 3}});
    // SetPeriod takes start, stop, interval type and interval. Here the window starts at the
    // table's first time, so nothing is cut.
    reader.SetPeriod(1000, 1020, 0, 10);
    reader.SetTable(1, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
    EXPECT_FALSE(buildChartModel(reader, config.get(), false).shortened);
    // The service kept the newest rows of a window that began 500 s earlier.
    reader.SetPeriod(500, 1020, 0, 10);
    reader.SetTable(1, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
    const ChartModel model = buildChartModel(reader, config.get(), false);
    EXPECT_TRUE(model.shortened);
    // shownSeconds is the span the table covers, 1020 − 1000, not the requested 520.
    EXPECT_EQ(model.shownSeconds, 20.0);
}

}  // namespace
}  // namespace ov::viewer
