#pragma once
// One budget for the request bytes that all connections are receiving at once, so that many
// callers each sending a frame of the largest size cannot make the service buffer more than
// the machine holds, and within it a share for each caller (an account), so that one account
// with many connections cannot hold the whole budget and starve the others. A reserve at the
// end of the budget is kept for privileged callers (root and the configuration's
// administrators), so that no number of other accounts together can hold every byte either.
// A frame takes its announced length from the budget before its payload is read and gives it
// back when its call is done.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>

namespace ov::rpc {

class RequestBudget {
  public:
    // A frame whose caller is not known yet (a remote login): it counts against the whole
    // budget only; other bounds keep such frames small and few.
    static constexpr uint64_t kUnknownCaller = std::numeric_limits<uint64_t>::max();

    // perCaller: what one caller may hold at once (0: the whole budget). reserve: what only
    // privileged callers may take; the others together hold at most bytes - reserve.
    explicit RequestBudget(uint64_t bytes, uint64_t perCaller = 0, uint64_t reserve = 0);

    // Bytes taken from the budget, given back when destroyed.
    class Lease {
      public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        uint64_t bytes() const { return m_bytes; }

      private:
        friend class RequestBudget;
        Lease(RequestBudget* budget, uint64_t caller, uint64_t bytes)
            : m_budget(budget), m_caller(caller), m_bytes(bytes) {}
        RequestBudget* m_budget = nullptr;
        uint64_t m_caller = kUnknownCaller;
        uint64_t m_bytes = 0;
    };

    enum class Outcome { taken, tooBig, cancelled };
    // Waits until the bytes fit both the caller's share and the whole budget (outside the
    // reserve unless the caller is privileged). tooBig at once when they exceed what the
    // caller may ever hold; cancelled once cancelled() is true (it is asked at least every
    // 50 ms while waiting). privileged() is asked at most once, and only when the answer
    // matters: when the bytes would fit with the reserve but not without it.
    Outcome acquire(uint64_t caller, uint64_t bytes, Lease& lease,
                    const std::function<bool()>& cancelled,
                    const std::function<bool()>& privileged = {});
    // A frame of a caller not known yet.
    Outcome acquire(uint64_t bytes, Lease& lease, const std::function<bool()>& cancelled) {
        return acquire(kUnknownCaller, bytes, lease, cancelled);
    }

    uint64_t total() const { return m_total; }
    uint64_t perCaller() const { return m_perCaller; }
    uint64_t reserve() const { return m_reserve; }
    uint64_t inUse() const;
    // Frames waiting for room now.
    size_t waiting() const;

  private:
    void release(uint64_t caller, uint64_t bytes);

    const uint64_t m_total;
    const uint64_t m_perCaller;
    const uint64_t m_reserve;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    uint64_t m_used = 0;                      // guarded by m_mutex
    std::map<uint64_t, uint64_t> m_byCaller;  // guarded by m_mutex; no entry: nothing held
    size_t m_waiting = 0;                     // guarded by m_mutex
};

}  // namespace ov::rpc
