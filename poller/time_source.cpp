/*
 * Derives wall seconds from any clock's system time, and keeps the one real clock for the process.
 */
#include "poller/time_source.h"

namespace ov::poller {

TimeSource::~TimeSource() = default;

int64_t TimeSource::wallSeconds() const {
    // duration_cast truncates, so a stamp never rounds up into the next second.
    return std::chrono::duration_cast<std::chrono::seconds>(systemTime().time_since_epoch())
        .count();
}

const TimeSource& realTimeSource() {
    static const RealTimeSource source;
    return source;
}

}  // namespace ov::poller
