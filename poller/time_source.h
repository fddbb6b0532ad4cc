#pragma once
// The engine's clocks, injected so that read periods, hold times and time stamps can be
// tested without sleeping: monotonic time for periods and hold times, wall time for the
// stamps that leave the engine.
#include <chrono>
#include <cstdint>

namespace ov::poller {

using MonotonicTime = std::chrono::steady_clock::time_point;
using SystemTime = std::chrono::system_clock::time_point;

class TimeSource {
  public:
    virtual ~TimeSource();
    virtual MonotonicTime monotonicTime() const = 0;
    virtual SystemTime systemTime() const = 0;

    // UTC seconds since 1970 (the 64-bit time of every stamp).
    int64_t wallSeconds() const;
};

class RealTimeSource final : public TimeSource {
  public:
    MonotonicTime monotonicTime() const override { return std::chrono::steady_clock::now(); }
    SystemTime systemTime() const override { return std::chrono::system_clock::now(); }
};

// The one real clock of the process.
const TimeSource& realTimeSource();

// The times of one poll cycle, taken once at its start.
struct CycleTime {
    MonotonicTime monotonic;
    int64_t wall = 0;  // UTC seconds

    static CycleTime now(const TimeSource& time) {
        return CycleTime{time.monotonicTime(), time.wallSeconds()};
    }
};

}  // namespace ov::poller
