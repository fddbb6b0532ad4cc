#pragma once
// One budget for the request bytes that all connections are receiving at once, so that many
// callers each sending a frame of the largest size cannot make the service buffer more than
// the machine holds. A frame takes its announced length from the budget before its payload
// is read and gives it back when its call is done.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ov::rpc {

class RequestBudget {
  public:
    explicit RequestBudget(uint64_t bytes);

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
        Lease(RequestBudget* budget, uint64_t bytes) : m_budget(budget), m_bytes(bytes) {}
        RequestBudget* m_budget = nullptr;
        uint64_t m_bytes = 0;
    };

    enum class Outcome { taken, tooBig, cancelled };
    // Waits until the bytes fit. tooBig at once when they exceed the whole budget; cancelled
    // once cancelled() is true (it is asked at least every 50 ms while waiting).
    Outcome acquire(uint64_t bytes, Lease& lease, const std::function<bool()>& cancelled);

    uint64_t total() const { return m_total; }
    uint64_t inUse() const;

  private:
    void release(uint64_t bytes);

    const uint64_t m_total;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    uint64_t m_used = 0;  // guarded by m_mutex
};

}  // namespace ov::rpc
