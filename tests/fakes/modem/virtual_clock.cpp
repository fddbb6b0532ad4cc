/*
 * A clock that moves only through sleep_for; one mutex guards the time, the sleep count and the
 * listener.
 */
#include "tests/fakes/modem/virtual_clock.h"

namespace ov::fakes {

void VirtualClock::sleep_for(std::chrono::milliseconds duration) {
    std::function<void()> listener;
    {
        std::lock_guard lock(m_mutex);
        m_now += duration;
        ++m_sleeps;
        listener = m_listener;
    }
    // The listener runs after the lock is released, so it may call now() or sleeps() without
    // deadlocking.
    if (listener)
        listener();
}

void VirtualClock::set_listener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

std::chrono::milliseconds VirtualClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

int VirtualClock::sleeps() const {
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

}  // namespace ov::fakes
