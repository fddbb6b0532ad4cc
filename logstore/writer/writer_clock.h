#pragma once
// The writer's clocks, injected so that retention is tested without waiting: monotonic
// time for how often it scans and for backing off failure reports, wall time for the age
// of a file.
#include <chrono>
#include <cstdint>

namespace ov::logstore {

class WriterClock {
  public:
    virtual ~WriterClock();
    virtual std::chrono::steady_clock::time_point monotonic() const = 0;
    // UTC seconds since 1970.
    virtual int64_t wall_seconds() const = 0;
};

// The process's real clocks.
const WriterClock& real_writer_clock();

}  // namespace ov::logstore
