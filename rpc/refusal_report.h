#pragma once
// When to report connections refused at a bound and their being taken again. A bound that
// is reached again and again (a scanner opening and closing connections, clients that
// reconnect at once) would otherwise write a refusal and a "taken again" for every
// connection: the first refusal is reported, later ones are counted and backed off, and the
// bound counts as passed again only after the refusals have stopped for a quiet time, once,
// with how many went unreported.
//
// One object per bound, used under one lock.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/complaint.h"

namespace ov::rpc {

class RefusalReport {
  public:
    using Clock = platform::Complaint::Clock;

    explicit RefusalReport(Clock clock = {}, std::chrono::seconds quiet = std::chrono::seconds(60));

    // A connection was refused. True when it is to be reported now; suppressed() then tells
    // how many refusals went unreported before it.
    bool refused();
    uint32_t suppressed() const { return m_reportedSuppressed; }

    // A connection was taken. True once after refusals, when they have stopped for the
    // quiet time; unreported() then tells how many went unreported since the last report.
    bool taken();
    uint32_t unreported() const { return m_releasedUnreported; }

  private:
    std::chrono::steady_clock::time_point now() const;

    Clock m_clock;
    std::chrono::seconds m_quiet;
    platform::Complaint m_complaint;
    std::chrono::steady_clock::time_point m_lastRefusal{};
    uint32_t m_unreported = 0;  // since the last report
    uint32_t m_reportedSuppressed = 0;
    uint32_t m_releasedUnreported = 0;
};

// " (N more since the last report)", " (N more refused since the last report)" with
// what = "refused", or nothing for 0.
std::string moreSinceLastReport(uint32_t count, const std::string& what = {});

}  // namespace ov::rpc
