/*
 * Limits how often refused connections are reported. refused counts the refusals m_complaint keeps
 * quiet and moves that count into m_reportedSuppressed when a report goes out. taken releases the
 * failing state after m_quiet with no refusal, keeping the count in m_releasedUnreported.
 */
#include "rpc/refusal_report.h"

#include <string>

namespace ov::rpc {

RefusalReport::RefusalReport(Clock clock, std::chrono::seconds quiet)
    : m_clock(std::move(clock)), m_quiet(quiet), m_complaint(m_clock, quiet) {}

std::chrono::steady_clock::time_point RefusalReport::now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

bool RefusalReport::refused() {
    m_lastRefusal = now();
    if (!m_complaint.complain()) {
        ++m_unreported;
        return false;
    }
    m_reportedSuppressed = m_unreported;
    m_unreported = 0;
    return true;
}

bool RefusalReport::taken() {
    if (!m_complaint.failing() || now() - m_lastRefusal < m_quiet)
        return false;
    m_releasedUnreported = m_unreported;
    m_unreported = 0;
    m_complaint.release();
    return true;
}

std::string moreSinceLastReport(uint32_t count, const std::string& what) {
    // A count of 3 with what "refusals" gives " (3 more refusals since the last report)"; 0 gives
    // an empty string.
    return count == 0 ? std::string()
                      : " (" + std::to_string(count) + " more " +
                            (what.empty() ? std::string() : what + " ") + "since the last report)";
}

}  // namespace ov::rpc
