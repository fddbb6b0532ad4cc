#pragma once
// ICMP echo for the ping measures, without waiting: a request goes out during a poll, and
// the answer is picked up by a later step of the cycle. One pinger serves every reader of
// a running configuration over one raw ICMP socket, so a host that never answers holds up
// nothing but its own measure.
//
// Threads: a pinger is used by the poll thread alone.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/unique_fd.h"
#include "poller/time_source.h"

namespace ov::poller {

// Names one echo request; 0 names none.
using PingTicket = uint32_t;

struct PingSent {
    PingTicket ticket = 0;
    // Why nothing was sent (ticket 0): the host has no IPv4 address, the send failed. Empty
    // when the pinger has reported the cause itself (no raw socket).
    std::string error;
};

class Pinger {
  public:
    virtual ~Pinger();
    // Sends one echo request to a device address ("host" or "host:port"; the port plays no
    // part). A ticket to ask for the answer with, or ticket 0 when nothing went out.
    virtual PingSent send(const std::string& address) = 0;
    // The round-trip time in whole milliseconds once the answer to the ticket is in.
    virtual std::optional<uint32_t> answer(PingTicket ticket) = 0;
    // The ticket is no longer waited for; an answer that comes later is dropped.
    virtual void forget(PingTicket ticket) = 0;
};

// Echo over a raw ICMP socket (root or CAP_NET_RAW), IPv4. The socket is opened at the
// first send; when it cannot be, that is reported once and every send gives ticket 0.
// Round-trip times come from the kernel's receive time stamps, so an answer read a cycle
// later still counts the time it really took.
class IcmpPinger final : public Pinger {
  public:
    // The 4 bytes every request carries.
    static constexpr char payload[] = "0123";
    // A host name is looked up again after this long.
    static constexpr std::chrono::minutes name_lifetime{5};

    explicit IcmpPinger(const TimeSource& time = realTimeSource());
    ~IcmpPinger() override;

    PingSent send(const std::string& address) override;
    std::optional<uint32_t> answer(PingTicket ticket) override;
    void forget(PingTicket ticket) override;

    // False once the raw socket was refused.
    bool usable() const { return m_state != SocketState::refused; }
    // Tickets that wait for an answer or for their owner to ask.
    size_t waiting() const { return m_pending.size(); }

  private:
    enum class SocketState { untried, open, refused };
    struct Pending {
        in_addr_t address = 0;  // network byte order
        uint16_t sequence = 0;
        int64_t sent_ns = 0;  // CLOCK_REALTIME, as the kernel stamps arrivals
        std::optional<uint32_t> round_trip_ms;
    };
    struct KnownName {
        in_addr_t address = 0;
        MonotonicTime looked_up{};
    };

    bool open_socket();
    std::optional<in_addr_t> resolve(const std::string& address, std::string& error);
    std::optional<uint16_t> free_sequence();
    void read_answers();
    void take_datagram(const uint8_t* bytes, size_t size, int64_t arrived_ns);

    const TimeSource* m_time;
    ov::platform::UniqueFd m_socket;
    SocketState m_state = SocketState::untried;
    uint16_t m_identifier = 0;
    uint16_t m_next_sequence = 0;
    PingTicket m_next_ticket = 1;
    std::unordered_map<PingTicket, Pending> m_pending;
    std::unordered_map<uint16_t, PingTicket> m_by_sequence;
    std::unordered_map<std::string, KnownName> m_names;
};

}  // namespace ov::poller
