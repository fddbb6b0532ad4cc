#pragma once
// The trap session's reader: a thread ("traps") that only receives, reading the listening
// socket whenever datagrams are there and queueing the traps in the session's reply queue,
// so a burst waits in the queue, not in the kernel's buffer, until the poll cycle takes it.
// The queue's cap and the kernel's drops are counted by the session.
//
// Threads: its own; the session's net-snmp part belongs to it while it runs (the poll
// thread only takes the queue, which has its own lock).
#include <chrono>
#include <thread>

class qlm_snmp_session;

namespace ov::poller {

class TrapReceiver {
  public:
    // How long one wait for datagrams lasts: a stop acts within it.
    static constexpr std::chrono::milliseconds wait_slice{100};

    // Starts receiving on the (listening) session, which must outlive the receiver.
    explicit TrapReceiver(qlm_snmp_session& session);
    // Stops the thread and waits for it.
    ~TrapReceiver();
    TrapReceiver(const TrapReceiver&) = delete;
    TrapReceiver& operator=(const TrapReceiver&) = delete;

  private:
    qlm_snmp_session& m_session;
    std::jthread m_thread;  // last: joined before the session reference goes
};

}  // namespace ov::poller
