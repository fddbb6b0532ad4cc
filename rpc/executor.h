#pragma once
// The one thread that runs the service's calls, one after another in the order they arrive
// (the service's single-threaded apartment), together with each connection's final release.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ov::rpc {

class Executor {
  public:
    // Starts the thread, named as given ("rpc").
    explicit Executor(const char* threadName = "rpc");
    // stop()
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Queues a task; it runs after every task queued before it. A task must not throw.
    // Tasks posted after stop() are dropped.
    void post(std::function<void()> task);
    // Runs what is queued, then ends the thread. Not from a task.
    void stop();

    size_t pending() const;
    std::thread::id threadId() const { return m_thread.get_id(); }

  private:
    void run(const char* threadName);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;  // guarded by m_mutex
    bool m_stopping = false;                    // guarded by m_mutex
    std::thread m_thread;
};

// Names the calling thread (at most 15 characters are kept).
void setThreadName(const char* name);

}  // namespace ov::rpc
