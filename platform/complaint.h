#pragma once
// A failure that repeats (one device, one database, one modem) is reported the first time,
// then again only after intervals that double up to a day; the recovery is reported once.
// The caller writes the reports; this object only decides when.
//
//     if (m_complaint.complain()) report_event(..., "Connection to ... failed: ...", ...);
//     ...
//     if (m_complaint.release()) report_event(..., "Connection to ... works again", ...);
//
// One object per failing thing, used by one thread.
#include <chrono>
#include <cstdint>
#include <functional>

namespace ov::platform {

class Complaint {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // clock: monotonic time (tests inject their own); first_interval: the wait before the
    // first repeat is reported.
    explicit Complaint(Clock clock = {},
                       std::chrono::seconds first_interval = std::chrono::seconds(60),
                       std::chrono::seconds max_interval = std::chrono::hours(24));

    // A failure happened. True when it is to be reported now: the first one, or the first
    // after the current interval has passed (the interval then doubles).
    bool complain();
    // The thing works. True once after failures, when the recovery is to be reported.
    bool release();

    bool failing() const { return m_failing; }
    // After complain() returned true: how many failures went unreported before this one.
    uint32_t suppressed() const { return m_reported_suppressed; }

  private:
    Clock m_clock;
    std::chrono::seconds m_first_interval;
    std::chrono::seconds m_max_interval;
    std::chrono::seconds m_interval{0};
    std::chrono::steady_clock::time_point m_last_report{};
    bool m_failing = false;
    uint32_t m_suppressed = 0;           // since the last report
    uint32_t m_reported_suppressed = 0;  // before the last report
};

}  // namespace ov::platform
