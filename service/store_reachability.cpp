#include "service/store_reachability.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace ov::service {

store_reachability::store_reachability(Clock clock, Attempt attempt)
    : m_clock(std::move(clock)), m_attempt(std::move(attempt)) {}

store_reachability::~store_reachability() {
    // The thread takes the lock once more to leave its result: joined without it.
    std::jthread thread;
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
}

std::chrono::steady_clock::time_point store_reachability::now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

bool store_reachability::usable(std::string* why) {
    std::lock_guard lock(m_mutex);
    if (!m_unreachable)
        return true;
    const auto at = now();
    if (!m_attempting && at >= m_retry_at) {
        // The last attempt has left its result, so its thread is ending: joined at once.
        if (m_thread.joinable())
            m_thread.join();
        m_attempting = true;
        m_thread = std::jthread([this] {
            pthread_setname_np(pthread_self(), "store-probe");
            attempt_once();
        });
    }
    if (why) {
        if (m_attempting) {
            *why = "the database cannot be reached; it is being tried again";
        } else {
            const auto left = std::chrono::ceil<std::chrono::seconds>(m_retry_at - at);
            *why = "the database cannot be reached; it is tried again in " +
                   std::to_string(left.count()) + " s";
        }
    }
    return false;
}

void store_reachability::attempt_once() {
    bool reached_now = false;
    try {
        reached_now = m_attempt();
    } catch (...) {
        // An attempt that throws has not reached the store.
    }
    std::lock_guard lock(m_mutex);
    m_attempting = false;
    if (reached_now) {
        m_unreachable = false;
        m_backoff = first_backoff;
        return;
    }
    m_backoff = std::min(m_backoff * 2, std::chrono::seconds(longest_backoff));
    m_retry_at = now() + m_backoff;
}

void store_reachability::unreachable() {
    std::lock_guard lock(m_mutex);
    if (m_unreachable)
        return;
    m_unreachable = true;
    m_backoff = first_backoff;
    m_retry_at = now() + m_backoff;
}

void store_reachability::reached() {
    std::lock_guard lock(m_mutex);
    if (m_attempting)
        return;  // the attempt under way decides
    m_unreachable = false;
    m_backoff = first_backoff;
}

bool store_reachability::attempting() const {
    std::lock_guard lock(m_mutex);
    return m_attempting;
}

}  // namespace ov::service
