#include "viewer/core/chart_series.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/config.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using testing::makeViewerConfig;
using testing::tableBytes;

constexpr double N = kNoValue;

void addCheck(qlm_snmp_config& config, qlm_snmp_measure& measure, int32_t id, double threshold,
              int32_t comparer, bool enabled) {
    auto* control = config.add_control_value(
        std::make_unique<qlm_snmp_control_value>(id, "Порог", 0, config.find_measure_type(10)));
    control->set_comparer(comparer);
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
    const auto bytes =
        tableBytes({{10, 20, 30, 40, 50, 60}, {1, 2, N, 4, 5, 6}, {N, N, N, N, N, 9}});
    reader.SetTable(2, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
    const ChartModel model = buildChartModel(reader, config.get(), false);
    ASSERT_TRUE(model.drawn);
    EXPECT_EQ(model.axisStart, 20.0);
    EXPECT_EQ(model.axisStop, 60.0);
    ASSERT_EQ(model.series.size(), 2u);
    EXPECT_EQ(model.series[0].name, QStringLiteral("[Сервер] Температура.(°C)"));
    EXPECT_EQ(model.series[0].color, 0x0000FFu);
    using Run = std::vector<ChartPoint>;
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
    EXPECT_EQ(model.series[0].segments, (std::vector<std::vector<ChartPoint>>{{{20, 7}}}));
    bytes = tableBytes({{10}, {7}});
    reader.SetTable(1, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()));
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
    EXPECT_EQ(buildChartModel(reader, config.get(), true).series[0].marks,
              (std::vector<ChartMark>{{30.0, comparer_greater, true, false},
                                      {5.0, comparer_less_or_equal, false, true},
                                      {25.0, comparer_not_equal, false, false}}));
    EXPECT_TRUE(buildChartModel(reader, config.get(), false).series[0].marks.empty());
}

}  // namespace
}  // namespace ov::viewer
