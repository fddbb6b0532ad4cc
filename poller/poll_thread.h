#pragma once
// The engine's poll thread ("poll"): runs one cycle, pauses 100 ms, and again, until it is
// asked to stop. The pause is a condition-variable wait that a stop request ends at once,
// so the thread ends within the cycle it is in.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace ov::poller {

class PollThread {
  public:
    using Cycle = std::function<void(std::stop_token)>;
    using Ending = std::function<void()>;
    static constexpr std::chrono::milliseconds default_pause{100};

    PollThread() = default;
    // Requests the stop and waits for the thread.
    ~PollThread();
    PollThread(const PollThread&) = delete;
    PollThread& operator=(const PollThread&) = delete;

    // Starts the thread unless one is running; a thread that was asked to stop is waited
    // for first. False when one is running already. ending (if any) runs on the thread
    // after its last cycle.
    bool start(Cycle cycle, std::chrono::milliseconds pause = default_pause, Ending ending = {});
    // The thread ends after its current cycle; returns at once.
    void requestStop();
    // Waits until the thread has ended (at once when none runs).
    void join();

    // True from start() until a stop was requested.
    bool running() const { return m_running.load(); }
    // True when no thread runs (also before the first start).
    bool ended() const { return m_ended.load(); }

  private:
    void body(std::stop_token stop, Cycle cycle, std::chrono::milliseconds pause, Ending ending);

    std::mutex m_pause_mutex;
    std::condition_variable_any m_pause;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ended{true};
    std::jthread m_thread;  // last: destroyed (joined) before what its body uses
};

}  // namespace ov::poller
