#include "rpc/request_budget.h"

#include <utility>

namespace ov::rpc {

RequestBudget::RequestBudget(uint64_t bytes) : m_total(bytes) {}

RequestBudget::Lease::Lease(Lease&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

RequestBudget::Lease& RequestBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        if (m_budget)
            m_budget->release(m_bytes);
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

RequestBudget::Lease::~Lease() {
    if (m_budget)
        m_budget->release(m_bytes);
}

RequestBudget::Outcome RequestBudget::acquire(uint64_t bytes, Lease& lease,
                                              const std::function<bool()>& cancelled) {
    if (bytes > m_total)
        return Outcome::tooBig;
    std::unique_lock lock(m_mutex);
    while (m_total - m_used < bytes) {
        if (cancelled && cancelled())
            return Outcome::cancelled;
        m_freed.wait_for(lock, std::chrono::milliseconds(50));
    }
    m_used += bytes;
    lock.unlock();
    lease = Lease(this, bytes);
    return Outcome::taken;
}

uint64_t RequestBudget::inUse() const {
    std::lock_guard lock(m_mutex);
    return m_used;
}

void RequestBudget::release(uint64_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_used -= bytes;
    }
    m_freed.notify_all();
}

}  // namespace ov::rpc
