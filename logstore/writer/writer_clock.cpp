/*
 * Supplies the real clocks behind WriterClock: steady_clock for monotonic time, and system_clock
 * cut to whole seconds for wall time.
 */
#include "logstore/writer/writer_clock.h"

namespace ov::logstore {
namespace {

class RealWriterClock final : public WriterClock {
  public:
    std::chrono::steady_clock::time_point monotonic() const override {
        return std::chrono::steady_clock::now();
    }
    int64_t wall_seconds() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

WriterClock::~WriterClock() = default;

const WriterClock& real_writer_clock() {
    // Made once on the first call and shared by every caller, so the returned reference stays
    // valid for the rest of the process.
    static const RealWriterClock clock;
    return clock;
}

}  // namespace ov::logstore
