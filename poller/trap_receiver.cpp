/*
 * Runs the session's pump on a thread named "traps" until a stop is requested, each pump waiting
 * at most wait_slice. The first exception reports a poll-failure event and ends the thread for
 * good.
 */
#include "poller/trap_receiver.h"

#include <pthread.h>

#include <exception>
#include <string>

#include "model/event_log_helper.h"
#include "poller/engine_events.h"
#include "poller/snmp/qlm_snmp_session.h"

namespace ov::poller {

TrapReceiver::TrapReceiver(qlm_snmp_session& session) : m_session(session) {
    m_thread = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            try {
                m_session.pump(static_cast<int32_t>(wait_slice.count()));
            } catch (const std::exception& e) {
                report_event(
                    event_poll_failed, event_type_error, 0,
                    "Trap reception on '" + m_session.destination() + "' failed: " + e.what(), 1);
                return;
            }
        }
    });
    pthread_setname_np(m_thread.native_handle(), "traps");
}

TrapReceiver::~TrapReceiver() {
    // Requesting the stop before joining lets the loop leave within one wait slice, so the join
    // does not block for long.
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

}  // namespace ov::poller
