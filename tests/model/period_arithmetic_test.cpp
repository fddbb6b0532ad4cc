// Period units, the period and interval lists and the row grid of a data table.
#include "model/period_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One case: add count units of the given unit code to time, expecting time + count x the unit's
// seconds.
struct UnitCase {
    int32_t unit;
    double time;
    double count;
    double expected;
};

class AddPeriodUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(AddPeriodUnits, AddsCountTimesTheUnit) {
    const UnitCase& c = GetParam();
    EXPECT_EQ(add_period_units(c.unit, c.time, c.count), c.expected);
}

// Unit codes 0 to 6 are second, minute, hour, day, week, 30-day month and 365-day year, so 1000 +
// 3 x 3600 = 11800 and 2 x 604800 = 1209600. Negative and fractional counts work too: -1440
// minutes is exactly -86400 s.
INSTANTIATE_TEST_SUITE_P(Units, AddPeriodUnits,
                         ::testing::Values(UnitCase{0, 5, 7, 12}, UnitCase{1, 0, 2, 120},
                                           UnitCase{2, 1000, 3, 11800}, UnitCase{3, 0, 1, 86400},
                                           UnitCase{4, 0, 2, 1209600}, UnitCase{5, 0, 1, 2592000},
                                           UnitCase{6, 0, 1, 31536000},
                                           // Chart times are large: the sum stays exact.
                                           UnitCase{1, 63850000000.0, -1440, 63849913600.0},
                                           UnitCase{2, 63850000000.0, 0.5, 63850001800.0}));

// Each known unit leaves the time unchanged for a count of 0. An unknown code has 0 seconds, and
// adding it gives NaN rather than the time unchanged.
TEST(PeriodUnits, CountZeroKeepsTheTimeAndUnknownCodesGiveNothing) {
    for (int32_t unit = 0; unit <= 6; ++unit) {
        EXPECT_TRUE(is_period_unit(unit));
        EXPECT_EQ(add_period_units(unit, 1234.5, 0), 1234.5) << unit;
    }
    for (int32_t unit : {-1, 7, 8, 1000}) {
        EXPECT_FALSE(is_period_unit(unit));
        EXPECT_EQ(period_unit_seconds(unit), 0);
        EXPECT_TRUE(std::isnan(add_period_units(unit, 1234.5, 1))) << unit;
    }
}

// There are 23 periods and 20 intervals. Each row's unit must be known, and its span must exceed
// the one before.
TEST(PeriodLists, RowsInOrderWithGrowingSpans) {
    const auto periods = period_list();
    const auto intervals = interval_list();
    ASSERT_EQ(periods.size(), 23u);
    ASSERT_EQ(intervals.size(), 20u);
    EXPECT_EQ(periods[0].label, "1 минута");
    EXPECT_EQ(periods[16].label, "Месяц");
    EXPECT_EQ(periods[22].label, "Три года");
    EXPECT_EQ(intervals[0].label, "10 секунд");
    EXPECT_EQ(intervals[19].label, "Квартал");
    // Every row is longer than the one before: a list that repeats a span (the year rows all
    // alike, a quarter as long as a year) offers the user a choice that changes nothing.
    for (auto list : {periods, intervals}) {
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_TRUE(is_period_unit(list[i].unit)) << list[i].label;
            if (i > 0) {
                EXPECT_GT(period_span(list[i]), period_span(list[i - 1])) << list[i].label;
            }
        }
    }
}

// Each label must appear in its list with the given span. A month counts 30 days, a quarter 91
// days (7862400 s), three months 90 days, and each year 365 days, so three years are 94608000 s.
TEST(PeriodLists, SpansOfTheRowsTheUserSees) {
    struct Expected {
        std::string_view label;
        int32_t span;
    };
    for (const Expected& e :
         {Expected{"10 секунд", 10}, Expected{"30 минут", 1800}, Expected{"Неделя", 604800},
          Expected{"Месяц", 2592000}, Expected{"Квартал", 7862400}}) {
        bool found = false;
        for (const period_row& row : interval_list()) {
            if (row.label != e.label)
                continue;
            found = true;
            EXPECT_EQ(period_span(row), e.span) << e.label;
        }
        EXPECT_TRUE(found) << e.label;
    }
    for (const Expected& e : {Expected{"1 сутки", 86400}, Expected{"Три месяца", 7776000},
                              Expected{"Квартал", 7862400}, Expected{"Год", 31536000},
                              Expected{"Два года", 63072000}, Expected{"Три года", 94608000}}) {
        bool found = false;
        for (const period_row& row : period_list()) {
            if (row.label != e.label)
                continue;
            found = true;
            EXPECT_EQ(period_span(row), e.span) << e.label;
        }
        EXPECT_TRUE(found) << e.label;
    }
}

// One grid: rows from start, stepping by interval units up to stop, with at most max_rows rows.
struct GridCase {
    const char* name;
    double start;
    double stop;
    int32_t unit;
    double interval;
    size_t max_rows;
    std::vector<double> expected;
};

class TimeGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(TimeGrid, RowTimes) {
    const GridCase& c = GetParam();
    EXPECT_EQ(time_grid(c.start, c.stop, c.unit, c.interval, c.max_rows), c.expected);
}

const double nan = std::nan("");

// Rows are start + k x interval units, up to and including stop. When capped, the newest rows are
// kept but stay on the grid laid from start, so 1 to 20 by 3 gives 13, 16 and 19, not rows ending
// at 20. An unknown unit, an interval below 1, a non-finite start, stop or interval, or a stop
// before start gives no rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeGrid,
    ::testing::Values(GridCase{"StopIncluded", 0, 4, 0, 1, 100, {0, 1, 2, 3, 4}},
                      GridCase{"StopBetweenRows", 0, 9.5, 0, 2, 100, {0, 2, 4, 6, 8}},
                      GridCase{"EqualStartAndStop", 60, 60, 1, 1, 100, {60}},
                      GridCase{"StopBeforeStart", 60, 59, 1, 1, 100, {}},
                      GridCase{"Minutes",
                               63850000000.0,
                               63850000180.0,
                               1,
                               1,
                               100,
                               {63850000000.0, 63850000060.0, 63850000120.0, 63850000180.0}},
                      GridCase{"ThreeHours", 0, 36000, 2, 3, 100, {0, 10800, 21600, 32400}},
                      GridCase{"CappedRowsKeepTheNewest", 0, 1e9, 0, 1, 3, {1e9 - 2, 1e9 - 1, 1e9}},
                      GridCase{"CappedRowsStayOnTheGrid", 1, 20, 0, 3, 3, {13, 16, 19}},
                      GridCase{"UnknownUnit", 0, 100, 7, 1, 100, {}},
                      GridCase{"NegativeUnit", 0, 100, -1, 1, 100, {}},
                      GridCase{"IntervalZero", 0, 100, 0, 0, 100, {}},
                      GridCase{"IntervalBelowOne", 0, 100, 0, 0.5, 100, {}},
                      GridCase{"NegativeInterval", 0, 100, 0, -1, 100, {}},
                      GridCase{"NanStart", nan, 100, 0, 1, 100, {}},
                      GridCase{"InfiniteStop", 0, INFINITY, 0, 1, 100, {}},
                      GridCase{"NanInterval", 0, 100, 0, nan, 100, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Called without max_rows, time_grid caps the result at max_grid_rows.
TEST(TimeGridCap, AHugeWindowStopsAtTheLimitWithoutAskingForMore) {
    // Ten years at one second would be 315 million rows.
    const std::vector<double> times = time_grid(0, 315360000, 0, 1);
    ASSERT_EQ(times.size(), max_grid_rows);
    // The newest rows: the period's end is what the operator asked to see.
    EXPECT_EQ(times.back(), 315360000.0);
    EXPECT_EQ(times.front(), 315360000.0 - static_cast<double>(max_grid_rows - 1));
    // The capacity check shows the result is never sized for the full 315 million rows.
    EXPECT_LE(times.capacity(), max_grid_rows);
}

}  // namespace
