/*
 * Runs a cycle function again and again on a std::jthread with a pause between cycles. An
 * exception a cycle throws is reported to the event log and polling goes on. The optional ending
 * runs once the stop has been requested.
 */
#include "poller/poll_thread.h"

#include <pthread.h>

#include "model/event_log_helper.h"
#include "poller/engine_events.h"

namespace ov::poller {

PollThread::~PollThread() {
    requestStop();
    join();
}

// join() first waits for a thread that was asked to stop but has not ended, so at most one thread
// exists. The flags are set before the thread starts, so running() is true as soon as start
// returns, and they are put back if creating the thread throws.
bool PollThread::start(Cycle cycle, std::chrono::milliseconds pause, Ending ending) {
    if (m_running.load())
        return false;
    join();
    m_running = true;
    m_ended = false;
    try {
        m_thread = std::jthread([this, cycle = std::move(cycle), pause, ending = std::move(ending)](
                                    std::stop_token stop) { body(stop, cycle, pause, ending); });
    } catch (...) {
        m_running = false;
        m_ended = true;
        throw;
    }
    // Named from here, so the name is there as soon as start() returns.
    pthread_setname_np(m_thread.native_handle(), "poll");
    return true;
}

void PollThread::requestStop() {
    m_running = false;
    m_thread.request_stop();
}

void PollThread::join() {
    if (m_thread.joinable())
        m_thread.join();
}

void PollThread::body(std::stop_token stop, Cycle cycle, std::chrono::milliseconds pause,
                      Ending ending) {
    while (!stop.stop_requested()) {
        try {
            cycle(stop);
        } catch (const std::exception& e) {
            report_event(event_poll_failed, event_type_error, 0,
                         std::string("Poll cycle failed: ") + e.what(), 1);
        } catch (...) {
            report_event(event_poll_failed, event_type_error, 0,
                         "Poll cycle failed: unknown exception", 1);
        }
        std::unique_lock lock(m_pause_mutex);
        // The predicate never holds, so the wait lasts the whole pause unless the stop token is
        // signalled, which ends it at once.
        m_pause.wait_for(lock, stop, pause, [] { return false; });
    }
    if (ending) {
        try {
            ending();
        } catch (const std::exception& e) {
            report_event(event_poll_failed, event_type_error, 0,
                         std::string("End of polling failed: ") + e.what(), 1);
        }
    }
    // Set only after the ending has run, so ended() turning true means the ending has finished.
    m_ended = true;
    report_event(event_poll_thread_ended, event_type_information, 0, "polling stopped", 7);
}

}  // namespace ov::poller
