/*
 * Decides when a repeating failure is reported. complain stamps each report, doubles the quiet
 * interval and counts the failures in between. release ends the failing state and clears the
 * counts.
 */
#include "platform/complaint.h"

#include <algorithm>

namespace ov::platform {

Complaint::Complaint(Clock clock, std::chrono::seconds first_interval,
                     std::chrono::seconds max_interval)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      m_first_interval(std::max(first_interval, std::chrono::seconds(1))),
      m_max_interval(std::max(max_interval, m_first_interval)) {}

bool Complaint::complain() {
    auto now = m_clock();
    // With the default 60 s, reports come at 0 s, at 60 s (the next wait is then 120 s) and at 180
    // s. Failures in between add to m_suppressed.
    if (m_failing && now - m_last_report < m_interval) {
        ++m_suppressed;
        return false;
    }
    m_interval = m_failing ? std::min(m_interval * 2, m_max_interval) : m_first_interval;
    m_failing = true;
    m_last_report = now;
    m_reported_suppressed = m_suppressed;
    m_suppressed = 0;
    return true;
}

bool Complaint::release() {
    if (!m_failing)
        return false;
    m_failing = false;
    m_interval = std::chrono::seconds(0);
    m_suppressed = 0;
    m_reported_suppressed = 0;
    return true;
}

}  // namespace ov::platform
