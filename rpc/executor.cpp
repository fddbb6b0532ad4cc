/*
 * One worker thread runs posted tasks in arrival order. post appends to the mutex-guarded deque
 * and wakes the thread; stop sets the flag, wakes it and joins. The thread drains everything
 * queued before it returns.
 */
#include "rpc/executor.h"

#include <pthread.h>

namespace ov::rpc {

void setThreadName(const char* name) {
    // Linux keeps at most 15 characters plus the terminator, so longer names are cut here rather
    // than refused.
    char shortName[16] = {};
    for (size_t i = 0; i < sizeof shortName - 1 && name[i] != '\0'; ++i)
        shortName[i] = name[i];
    pthread_setname_np(pthread_self(), shortName);
}

Executor::Executor(const char* threadName) : m_thread([this, threadName] { run(threadName); }) {}

Executor::~Executor() {
    stop();
}

void Executor::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void Executor::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

size_t Executor::pending() const {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

void Executor::run(const char* threadName) {
    setThreadName(threadName);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Empty only once stopping, so tasks queued before stop() still run.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs unlocked, so post() and pending() never wait on a task.
        task();
    }
}

}  // namespace ov::rpc
