#pragma once
// The process's time zone set for one test and put back after it.
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/chart_time.h"

namespace ov::viewer::testing {

class ScopedZone {
  public:
    explicit ScopedZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
            m_had = true;
        }
        ::setenv("TZ", tz, 1);
        ov::platform::reload_time_zone();
    }
    ~ScopedZone() {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ov::platform::reload_time_zone();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

  private:
    std::string m_old;
    bool m_had = false;
};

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
