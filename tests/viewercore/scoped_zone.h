#pragma once
// The process's time zone set for one test and put back after it.
#include <chrono>
#include <string>

#include "platform/chart_time.h"
#include "scoped_time_zone.h"

namespace ov::viewer::testing {

using ScopedZone = ov::test::ScopedTimeZone;

// Seconds since 1970 of a calendar reading taken as UTC.
inline int64_t civil(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    using namespace std::chrono;
    const sys_days day = year_month_day{year{y}, month{m}, std::chrono::day{d}};
    return day.time_since_epoch().count() * 86400 + hh * 3600 + mm * 60 + ss;
}

// The chart time of a wall-clock reading.
inline double wall(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    return static_cast<double>(civil(y, m, d, hh, mm, ss) + ov::platform::chart_time_epoch_offset);
}

}  // namespace ov::viewer::testing
