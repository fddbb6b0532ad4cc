#pragma once
// A clock that moves only when the code under test sleeps on it, so the modem dialogue's
// pauses cost no real time and an emulator can hold an answer back for a virtual while.
#include <chrono>
#include <functional>
#include <mutex>

#include "notify/modem/modem_session.h"

namespace ov::fakes {

class VirtualClock : public ov::notify::modem::ModemClock {
  public:
    // Moves the clock on, then lets the listener catch up before returning: an answer that
    // has become due is on the line by the time the sleeper reads again.
    void sleep_for(std::chrono::milliseconds duration) override;
    std::chrono::milliseconds now() const;
    int sleeps() const;
    void set_listener(std::function<void()> listener);

  private:
    std::function<void()> m_listener;  // set before the clock is used, cleared after
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_now{0};  // guarded by m_mutex
    int m_sleeps = 0;                    // guarded by m_mutex
};

}  // namespace ov::fakes
