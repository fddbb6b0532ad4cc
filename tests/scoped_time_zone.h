#pragma once
// The process's time zone set for one test and put back after it, so a test of local times
// sees the zone it names whatever the machine's zone is.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/chart_time.h"

namespace ov::test {

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ov::platform::reload_time_zone();
    }
    ~ScopedTimeZone() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ov::platform::reload_time_zone();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> m_old;
};

}  // namespace ov::test
