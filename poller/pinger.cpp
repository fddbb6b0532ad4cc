/*
 * Sends ICMP echo requests for the ping measures over one raw IPv4 socket and matches the echo
 * answers to numbered tickets without blocking. send resolves the address through a name cache,
 * picks a sequence number that no pending ticket uses, and records a Pending entry under a new
 * ticket. answer and send drain the socket through read_answers, which hands each datagram to
 * take_datagram. m_pending and m_by_sequence are kept in step: each pending ticket holds its
 * sequence number until forget releases both.
 */
#include "poller/pinger.h"

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include "model/event_log_helper.h"
#include "platform/error.h"
#include "poller/engine_events.h"
#include "poller/snmp/snmp_endpoint.h"

namespace ov::poller {

Pinger::~Pinger() = default;

namespace {

constexpr uint8_t icmp_echo_reply = 0;
constexpr uint8_t icmp_echo_request = 8;
constexpr size_t icmp_header_size = 8;
// This is 12 bytes: the 8-byte ICMP header plus the payload without its terminating NUL (sizeof
// payload is 5).
constexpr size_t request_size = icmp_header_size + sizeof(IcmpPinger::payload) - 1;
// Datagrams read in one go, so that a flood cannot hold the cycle.
constexpr int read_batch = 1024;

// Wall-clock nanoseconds, the clock that the kernel's SO_TIMESTAMPNS stamps use, so send times and
// arrival stamps can be subtracted from each other.
int64_t realtime_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The 16-bit ones'-complement sum over big-endian words. Over a message whose checksum field
// already holds the right value it yields 0, which take_datagram relies on.
uint16_t internet_checksum(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    // An odd last byte counts as the high half of a word whose low byte is zero.
    if (size % 2 != 0)
        sum += static_cast<uint32_t>(bytes[size - 1] << 8);
    // Folds carries back in: 0x2A5F3 becomes 0xA5F3 + 0x2 = 0xA5F5, which is complemented to
    // 0x5A0A.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

uint16_t get_u16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

void put_u16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

}  // namespace

IcmpPinger::IcmpPinger(const TimeSource& time) : m_time(&time) {
    // Other programs' echo answers reach a raw socket too; our own identifier and the
    // sequence numbers we wait for keep them apart.
    std::random_device random;
    m_identifier = static_cast<uint16_t>(random());
    m_next_sequence = static_cast<uint16_t>(random());
}

IcmpPinger::~IcmpPinger() = default;

bool IcmpPinger::open_socket() {
    if (m_state == SocketState::open)
        return true;
    // A refused socket stays refused, so the failure is reported once and later sends return at
    // once without trying again.
    if (m_state == SocketState::refused)
        return false;
    m_socket.reset(::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!m_socket.valid()) {
        const int error = errno;
        m_state = SocketState::refused;
        report_event(event_poll_failed, event_type_warning, 0,
                     "ICMP echo needs a raw socket (root or CAP_NET_RAW), which cannot be "
                     "opened: " +
                         ov::errno_text(error) + "; ping measures give the no-answer value",
                     1);
        return false;
    }
    // Only echo answers are of interest.
    icmp_filter filter{};
    // A set bit drops that ICMP type; every bit except the echo-reply bit is set.
    filter.data = ~(1U << icmp_echo_reply);
    setsockopt(m_socket.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    const int on = 1;
    // Asks for a nanosecond arrival stamp with each datagram, which read_answers takes from the
    // control data.
    setsockopt(m_socket.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    m_state = SocketState::open;
    return true;
}

std::optional<in_addr_t> IcmpPinger::resolve(const std::string& address, std::string& error) {
    const auto endpoint = parse_snmp_endpoint(address, 1, &error);
    if (!endpoint)
        return std::nullopt;
    in_addr numeric{};
    // A numeric IPv4 address is used as it is, with neither the name cache nor a lookup.
    if (!endpoint->ipv6 && inet_pton(AF_INET, endpoint->host.c_str(), &numeric) == 1)
        return numeric.s_addr;

    const MonotonicTime now = m_time->monotonicTime();
    // A cached name younger than name_lifetime, measured on the monotonic clock, is answered
    // without a lookup.
    if (const auto known = m_names.find(endpoint->host);
        known != m_names.end() && now - known->second.looked_up < name_lifetime) {
        return known->second.address;
    }
    // The stale entry is erased first, so a failed lookup leaves nothing cached and the next send
    // looks the name up again.
    m_names.erase(endpoint->host);
    // May wait for the name service; a name that resolves is kept for a while, so the
    // wait is not paid on every poll.
    const auto resolved = resolve_snmp_endpoint(*endpoint, &error);
    if (!resolved)
        return std::nullopt;
    // A name that resolves only to IPv6 is refused, since the socket is AF_INET.
    if (resolved->ipv6 || inet_pton(AF_INET, resolved->host.c_str(), &numeric) != 1) {
        error = "Host '" + endpoint->host + "' has no IPv4 address to ping";
        return std::nullopt;
    }
    m_names[endpoint->host] = KnownName{numeric.s_addr, now};
    return numeric.s_addr;
}

std::optional<uint16_t> IcmpPinger::free_sequence() {
    // Tries each of the 65536 numbers at most once, starting at m_next_sequence; the uint16
    // counter wraps from 0xFFFF to 0, so nullopt means every number is held by a pending ticket.
    for (uint32_t tries = 0; tries <= 0xFFFF; ++tries) {
        const uint16_t sequence = m_next_sequence++;
        if (m_by_sequence.count(sequence) == 0)
            return sequence;
    }
    return std::nullopt;
}

PingSent IcmpPinger::send(const std::string& address) {
    PingSent sent;
    const auto destination = resolve(address, sent.error);
    if (!destination)
        return sent;
    if (!open_socket())
        return sent;  // reported once by open_socket
    read_answers();   // keeps the sequence numbers of answered tickets free to reuse soon
    const auto sequence = free_sequence();
    if (!sequence) {
        sent.error = "Ping of '" + address + "' not sent: every sequence number is waited for";
        return sent;
    }

    std::array<uint8_t, request_size> request{};
    request[0] = icmp_echo_request;
    request[1] = 0;
    put_u16(&request[4], m_identifier);
    put_u16(&request[6], *sequence);
    for (size_t i = 0; i + 1 < sizeof payload; ++i)
        request[icmp_header_size + i] = static_cast<uint8_t>(payload[i]);
    // The checksum is computed while its own field, bytes 2 and 3 of the zero-filled array, is
    // still zero, and is then written there.
    put_u16(&request[2], internet_checksum(request.data(), request.size()));

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = *destination;
    // Taken before sendto, so the round trip includes the time the send call takes.
    const int64_t sent_ns = realtime_ns();
    if (::sendto(m_socket.get(), request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        sent.error = "Ping of '" + address + "' not sent: " + ov::errno_text(errno);
        return sent;
    }
    const PingTicket ticket = m_next_ticket++;
    // Ticket 0 means that nothing was sent, so the counter skips it when it wraps.
    if (m_next_ticket == 0)
        m_next_ticket = 1;
    // Both maps are filled only after sendto succeeded, so a failed send holds no sequence number.
    m_pending[ticket] = Pending{*destination, *sequence, sent_ns, std::nullopt};
    m_by_sequence[*sequence] = ticket;
    sent.ticket = ticket;
    return sent;
}

// Gives nullopt for an unknown ticket and for one still waiting. The socket is read only while the
// ticket has no time yet. The entry stays until forget is called, so the caller forgets every
// ticket it was given.
std::optional<uint32_t> IcmpPinger::answer(PingTicket ticket) {
    const auto it = m_pending.find(ticket);
    if (it == m_pending.end())
        return std::nullopt;
    if (!it->second.round_trip_ms)
        read_answers();
    return it->second.round_trip_ms;
}

// Releases the sequence number as well, so an answer that arrives later matches no ticket and
// take_datagram drops it.
void IcmpPinger::forget(PingTicket ticket) {
    const auto it = m_pending.find(ticket);
    if (it == m_pending.end())
        return;
    m_by_sequence.erase(it->second.sequence);
    m_pending.erase(it);
}

void IcmpPinger::read_answers() {
    // Nothing is read while no ticket waits; arriving datagrams stay queued in the kernel until a
    // send or an answer needs them.
    if (m_state != SocketState::open || m_by_sequence.empty())
        return;
    std::array<uint8_t, 1500> buffer{};
    // Room for one control message carrying a timespec, the SO_TIMESTAMPNS stamp.
    alignas(cmsghdr) std::array<uint8_t, CMSG_SPACE(sizeof(timespec))> control{};
    // At most read_batch datagrams are read per call; the rest stay queued for the next call.
    for (int i = 0; i < read_batch; ++i) {
        iovec part{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        // The socket does not block: once the queue is empty, recvmsg fails and the loop ends.
        const ssize_t got = ::recvmsg(m_socket.get(), &message, MSG_DONTWAIT);
        if (got < 0)
            return;  // nothing more has arrived (or the socket fails: the time-out tells)
        int64_t arrived_ns = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
                c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                arrived_ns = int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
            }
        }
        // Without a kernel stamp the time of the read is used, which counts any delay before the
        // read as part of the round trip.
        take_datagram(buffer.data(), static_cast<size_t>(got),
                      arrived_ns != 0 ? arrived_ns : realtime_ns());
    }
}

void IcmpPinger::take_datagram(const uint8_t* bytes, size_t size, int64_t arrived_ns) {
    // An IPv4 header, then the ICMP message; anyone on the network may send these bytes,
    // so every length is checked before it is used.
    if (size < 20 || (bytes[0] >> 4) != 4)
        return;
    // The header-length nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes. A value below 5
    // is no valid header.
    const size_t header = static_cast<size_t>(bytes[0] & 0x0F) * 4;
    if (header < 20 || size < header + icmp_header_size || bytes[9] != IPPROTO_ICMP)
        return;
    const uint8_t* icmp = bytes + header;
    const size_t icmp_size = size - header;
    // The checksum is summed over the whole ICMP message with its checksum field in place, so a
    // correct message sums to 0.
    if (icmp[0] != icmp_echo_reply || icmp[1] != 0 || internet_checksum(icmp, icmp_size) != 0)
        return;
    if (get_u16(icmp + 4) != m_identifier)
        return;
    const auto by_sequence = m_by_sequence.find(get_u16(icmp + 6));
    if (by_sequence == m_by_sequence.end())
        return;
    // at() finds the ticket, because send and forget keep every ticket in m_by_sequence present in
    // m_pending.
    Pending& pending = m_pending.at(by_sequence->second);
    in_addr_t source = 0;
    // Bytes 12 to 15 of the IPv4 header hold the source in network byte order, as pending.address
    // does. An answer from another host, or a repeat of one already taken, is ignored.
    std::memcpy(&source, bytes + 12, sizeof source);
    if (source != pending.address || pending.round_trip_ms)
        return;
    const int64_t elapsed_ns = arrived_ns - pending.sent_ns;
    // The time is in whole milliseconds, truncated: 2,499,999 ns gives 2 ms. A difference of zero
    // or less, as after the wall clock was set back, gives 0, and the value is capped at
    // UINT32_MAX.
    pending.round_trip_ms =
        elapsed_ns > 0
            ? static_cast<uint32_t>(std::min<int64_t>(elapsed_ns / 1'000'000, UINT32_MAX))
            : 0U;
}

}  // namespace ov::poller
