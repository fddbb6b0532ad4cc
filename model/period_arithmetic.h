#pragma once
// Period arithmetic shared by the viewer, the log-file reader and the SQL data reader: the
// period unit codes, add_period_units, the chart period and interval lists, and the row grid
// of a data table.
//
// A unit code travels to the service as a data reader's interval type. Months are 30 days
// and years 365 days, so every unit is a fixed number of seconds and the arithmetic works on
// calendar seconds and on chart times alike.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

enum period_unit_code : int32_t {
    period_unit_second = 0,
    period_unit_minute = 1,
    period_unit_hour = 2,
    period_unit_day = 3,
    period_unit_week = 4,
    period_unit_month = 5,  // 30 days
    period_unit_year = 6,   // 365 days
};

// True for the codes 0 to 6.
bool is_period_unit(int32_t unit);

// The length of the unit in seconds; 0 for a code outside 0 to 6.
int64_t period_unit_seconds(int32_t unit);

// time + count units. An unknown unit code gives NaN, which no comparison accepts, so a
// grid or a window built on it stays empty.
double add_period_units(int32_t unit, double time, double count);

// One row of the period and interval lists: the label the combo boxes show, and the length
// as a count of units.
struct period_row {
    std::string_view label;
    int32_t count;
    int32_t unit;
};

// The chart period: how far back from now a chart reaches (23 rows).
std::span<const period_row> period_list();
// The spacing of chart points, also the chart's reload period and the refresh period of
// current values (20 rows).
std::span<const period_row> interval_list();

// add_period_units(row's unit, 0, row's count), truncated towards zero.
int32_t period_span(const period_row& row);

// The most rows a data table may have: a month at a one-second interval is 2,592,000 rows,
// which with a few columns is already more than a client can be sent.
inline constexpr size_t max_grid_rows = 2'000'000;

// The row times of a data table over [start, stop]: start, then each next time interval
// units later, while it is not after stop; at most max_rows rows: a longer window keeps its
// newest rows (the earlier ones are cut, the kept ones on the same times).
// No rows when stop is before start, for a unit code outside 0 to 6, an interval below 1,
// or a window or interval that is not a finite number.
std::vector<double> time_grid(double start, double stop, int32_t unit, double interval,
                              size_t max_rows = max_grid_rows);
