#include "service/store_reachability.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace ov::service {

store_reachability::store_reachability(Clock clock, Attempt attempt)
    : m_clock(std::move(clock)), m_attempt(std::move(attempt)) {}

store_reachability::~store_reachability() {
    // The probe takes the lock to leave its result: joined without it.
    std::jthread thread;
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
}

std::chrono::steady_clock::time_point store_reachability::now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

bool store_reachability::usable(std::string* why) {
    std::lock_guard lock(m_mutex);
    if (!m_unreachable)
        return true;
    const auto at = now();
    // The probe may be between two readings of a clock that moved.
    if (!m_attempting && at >= m_retry_at)
        m_wake.notify_all();
    if (why) {
        if (m_attempting || at >= m_retry_at) {
            *why = "the database cannot be reached; it is being tried again";
        } else {
            const auto left = std::chrono::ceil<std::chrono::seconds>(m_retry_at - at);
            *why = "the database cannot be reached; it is tried again in " +
                   std::to_string(left.count()) + " s";
        }
    }
    return false;
}

void store_reachability::probe(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested() && m_unreachable) {
        const auto at = now();
        if (at < m_retry_at) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_retry_at - at);
            m_wake.wait_for(lock, stop, std::min<std::chrono::milliseconds>(left, clock_reading),
                            [this] { return !m_unreachable || now() >= m_retry_at; });
            continue;
        }
        m_attempting = true;
        lock.unlock();
        bool reached_now = false;
        try {
            reached_now = m_attempt();
        } catch (...) {
            // An attempt that throws has not reached the store.
        }
        lock.lock();
        m_attempting = false;
        if (reached_now) {
            m_unreachable = false;
            m_backoff = first_backoff;
        } else {
            m_backoff = std::min(m_backoff * 2, std::chrono::seconds(longest_backoff));
            m_retry_at = now() + m_backoff;
        }
    }
    m_probing = false;
}

void store_reachability::unreachable() {
    std::lock_guard lock(m_mutex);
    if (m_unreachable)
        return;
    m_unreachable = true;
    m_backoff = first_backoff;
    m_retry_at = now() + m_backoff;
    if (m_probing)
        return;  // the probe has not seen the store reached yet: it goes on
    // The last probe left m_probing false as its last step under the lock: it is ending.
    if (m_thread.joinable())
        m_thread.join();
    m_probing = true;
    m_thread = std::jthread([this](std::stop_token stop) { probe(std::move(stop)); });
    // Named here rather than by itself, so it has its name from its first moment on.
    pthread_setname_np(m_thread.native_handle(), "store-probe");
}

void store_reachability::reached() {
    std::lock_guard lock(m_mutex);
    if (m_attempting)
        return;  // the attempt under way decides
    m_unreachable = false;
    m_backoff = first_backoff;
    m_wake.notify_all();  // the probe ends
}

bool store_reachability::attempting() const {
    std::lock_guard lock(m_mutex);
    return m_attempting;
}

}  // namespace ov::service
