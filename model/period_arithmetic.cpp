#include "model/period_arithmetic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr std::array<int64_t, 7> unit_seconds = {
    1, 60, 3600, 86400, 604800, 2592000, 31536000,
};

// A quarter is 13 weeks (91 days: longer than the three 30-day months of the row before it),
// a year 365 days: each row spans what its label says, and no two rows span the same.
constexpr period_row period_rows[] = {
    {"1 минута", 1, period_unit_minute},  {"2 минуты", 2, period_unit_minute},
    {"3 минуты", 3, period_unit_minute},  {"5 минут", 5, period_unit_minute},
    {"10 минут", 10, period_unit_minute}, {"20 минут", 20, period_unit_minute},
    {"30 минут", 30, period_unit_minute}, {"1 час", 1, period_unit_hour},
    {"2 часа", 2, period_unit_hour},      {"3 часа", 3, period_unit_hour},
    {"6 часов", 6, period_unit_hour},     {"12 часов", 12, period_unit_hour},
    {"1 сутки", 1, period_unit_day},      {"2 суток", 2, period_unit_day},
    {"3 суток", 3, period_unit_day},      {"Неделя", 1, period_unit_week},
    {"Месяц", 1, period_unit_month},      {"Два месяца", 2, period_unit_month},
    {"Три месяца", 3, period_unit_month}, {"Квартал", 13, period_unit_week},
    {"Год", 1, period_unit_year},         {"Два года", 2, period_unit_year},
    {"Три года", 3, period_unit_year},
};

constexpr period_row interval_rows[] = {
    {"10 секунд", 10, period_unit_second}, {"30 секунд", 30, period_unit_second},
    {"1 минута", 1, period_unit_minute},   {"2 минуты", 2, period_unit_minute},
    {"3 минуты", 3, period_unit_minute},   {"5 минут", 5, period_unit_minute},
    {"10 минут", 10, period_unit_minute},  {"20 минут", 20, period_unit_minute},
    {"30 минут", 30, period_unit_minute},  {"1 час", 1, period_unit_hour},
    {"2 часа", 2, period_unit_hour},       {"3 часа", 3, period_unit_hour},
    {"6 часов", 6, period_unit_hour},      {"12 часов", 12, period_unit_hour},
    {"1 сутки", 1, period_unit_day},       {"2 суток", 2, period_unit_day},
    {"3 суток", 3, period_unit_day},       {"Неделя", 1, period_unit_week},
    {"Месяц", 1, period_unit_month},       {"Квартал", 13, period_unit_week},
};

}  // namespace

bool is_period_unit(int32_t unit) {
    return unit >= period_unit_second && unit <= period_unit_year;
}

int64_t period_unit_seconds(int32_t unit) {
    return is_period_unit(unit) ? unit_seconds[static_cast<size_t>(unit)] : 0;
}

double add_period_units(int32_t unit, double time, double count) {
    if (!is_period_unit(unit))
        return std::numeric_limits<double>::quiet_NaN();
    return time + count * static_cast<double>(period_unit_seconds(unit));
}

std::span<const period_row> period_list() {
    return period_rows;
}

std::span<const period_row> interval_list() {
    return interval_rows;
}

int32_t period_span(const period_row& row) {
    const double span = std::trunc(add_period_units(row.unit, 0.0, row.count));
    if (!(std::fabs(span) <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        return 0;
    return static_cast<int32_t>(span);
}

std::vector<double> time_grid(double start, double stop, int32_t unit, double interval,
                              size_t max_rows) {
    std::vector<double> times;
    if (!is_period_unit(unit) || !std::isfinite(start) || !std::isfinite(stop) ||
        !std::isfinite(interval) || interval < 1.0 || stop < start || max_rows == 0)
        return times;
    const double step = add_period_units(unit, 0.0, interval);
    // Row i lies at start + i * step: the same times that adding the step row by row gives
    // for whole-second times, without the drift of repeated adding.
    const double last = std::floor((stop - start) / step);
    // A window longer than the bound keeps its newest rows: what an operator looks at is
    // what happened last, and the kept rows lie on the same times as in the whole grid.
    const double first = std::max(0.0, last - static_cast<double>(max_rows - 1));
    const size_t rows = static_cast<size_t>(last - first) + 1;
    times.reserve(rows);
    for (size_t i = 0; i < rows; ++i) {
        const double t = start + (first + static_cast<double>(i)) * step;
        if (t > stop)
            break;
        times.push_back(t);
    }
    return times;
}
