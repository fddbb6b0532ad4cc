/*
 * Implements the shared request budget. acquire checks a frame's bytes against the caller's share
 * and against the whole budget, which excludes the reserve unless the caller is privileged. While
 * they do not fit, it waits on m_freed until they do or until cancellation, then records them in
 * m_used and m_byCaller and hands them out as a Lease. A Lease's destructor or move-assignment
 * calls release, which takes the bytes back and wakes every waiter. Frames of kUnknownCaller count
 * only against the total.
 */
#include "rpc/request_budget.h"

#include <algorithm>
#include <utility>

namespace ov::rpc {

// A perCaller of 0 or above bytes becomes the whole budget, and the reserve is clamped so that
// m_total - m_reserve cannot wrap; for example, bytes 100 with reserve 150 gives a reserve of 100.
RequestBudget::RequestBudget(uint64_t bytes, uint64_t perCaller, uint64_t reserve)
    : m_total(bytes),
      m_perCaller(perCaller == 0 || perCaller > bytes ? bytes : perCaller),
      m_reserve(std::min(reserve, bytes)) {}

RequestBudget::Lease::Lease(Lease&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)),
      m_caller(other.m_caller),
      m_bytes(std::exchange(other.m_bytes, 0)) {}

RequestBudget::Lease& RequestBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The bytes this lease already held go back before it takes the other's; the self-check
        // stops a lease from releasing bytes it keeps.
        if (m_budget)
            m_budget->release(m_caller, m_bytes);
        m_budget = std::exchange(other.m_budget, nullptr);
        m_caller = other.m_caller;
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

RequestBudget::Lease::~Lease() {
    if (m_budget)
        m_budget->release(m_caller, m_bytes);
}

RequestBudget::Outcome RequestBudget::acquire(uint64_t caller, uint64_t bytes, Lease& lease,
                                              const std::function<bool()>& cancelled,
                                              const std::function<bool()>& privileged) {
    const bool shared = caller != kUnknownCaller;
    if (bytes > m_total || (shared && bytes > m_perCaller))
        return Outcome::tooBig;
    // Unknown until it matters; asked outside the lock, as the answer may take a lock of the
    // service's.
    enum class Privilege { unknown, yes, no };
    Privilege privilege = privileged ? Privilege::unknown : Privilege::no;
    auto ask = [&] { privilege = privileged() ? Privilege::yes : Privilege::no; };
    const uint64_t open = m_total - m_reserve;
    // Bytes beyond what non-privileged callers may ever hold can only fit with the reserve, so the
    // answer is settled before locking.
    if (bytes > open) {
        if (privilege == Privilege::unknown)
            ask();
        if (privilege == Privilege::no)
            return Outcome::tooBig;
    }
    std::unique_lock lock(m_mutex);
    auto fitsShare = [&] {
        if (!shared)
            return true;
        const auto held = m_byCaller.find(caller);
        return held == m_byCaller.end() || m_perCaller - held->second >= bytes;
    };
    auto fitsBudget = [&](bool withReserve) {
        const uint64_t limit = withReserve ? m_total : open;
        // m_used can exceed open while privileged callers hold the reserve; with open 80 and
        // m_used 90, the first test fails instead of 80 - 90 wrapping.
        return m_used <= limit && limit - m_used >= bytes;
    };
    auto fits = [&] {
        if (!fitsShare())
            return false;
        if (fitsBudget(privilege == Privilege::yes))
            return true;
        if (privilege != Privilege::unknown || !fitsBudget(true))
            return false;
        // The lock is dropped while privileged() runs, so both checks are repeated on the state
        // found after relocking.
        lock.unlock();
        ask();
        lock.lock();
        return fitsShare() && fitsBudget(privilege == Privilege::yes);
    };
    if (!fits()) {
        // Nothing is queued: a frame that does not fit its caller's share waits for that
        // caller's own frames, while every other caller's frames pass it.
        ++m_waiting;
        while (!fits()) {
            if (cancelled && cancelled()) {
                --m_waiting;
                return Outcome::cancelled;
            }
            // A timed wait keeps cancelled() polled even when no release wakes it.
            m_freed.wait_for(lock, std::chrono::milliseconds(50));
        }
        --m_waiting;
    }
    m_used += bytes;
    if (shared)
        m_byCaller[caller] += bytes;
    lock.unlock();
    // Assigning releases any bytes the lease held before, which locks m_mutex again, so it must
    // happen after the unlock.
    lease = Lease(this, caller, bytes);
    return Outcome::taken;
}

uint64_t RequestBudget::inUse() const {
    std::lock_guard lock(m_mutex);
    return m_used;
}

size_t RequestBudget::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void RequestBudget::release(uint64_t caller, uint64_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_used -= bytes;
        if (caller != kUnknownCaller) {
            const auto held = m_byCaller.find(caller);
            // The entry is erased at zero, which keeps the rule that a caller with no entry holds
            // nothing.
            if (held != m_byCaller.end() && (held->second -= bytes) == 0)
                m_byCaller.erase(held);
        }
    }
    // Every waiter is woken, since a frame of any caller might fit now.
    m_freed.notify_all();
}

}  // namespace ov::rpc
