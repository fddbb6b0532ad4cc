/*
 * Runs a UDP SNMP agent on its own thread that answers get and get-next requests from an in-memory
 * table, with scripted misbehaviour for tests. The constructor binds the socket and starts the
 * thread. run polls the socket and passes each datagram to handle, which decodes and records the
 * request and queues an encoded reply with a due time. run then sends queued replies once they are
 * due, so delays never block receiving. The setters, handle and the received accessors share state
 * under m_mutex, so a test can reconfigure the agent while the thread runs.
 */
#include "fakes/snmp/fake_snmp_agent.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ov::test {

FakeSnmpAgent::FakeSnmpAgent(std::string address, std::string community)
    : m_address(std::move(address)), m_community(std::move(community)) {
    // sin_port stays 0, so bind takes a port the system chooses, read back below with getsockname.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    if (m_fd < 0 || inet_pton(AF_INET, m_address.c_str(), &sin.sin_addr) != 1 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        // errno is saved before close can change it.
        const int error = errno;
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        throw std::runtime_error("Fake SNMP agent cannot bind " + m_address + ": " +
                                 std::strerror(error));
    }
    socklen_t length = sizeof sin;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sin), &length);
    m_port = ntohs(sin.sin_port);
    // The thread starts last, after m_fd and m_port are set, because run uses m_fd from its first
    // iteration.
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

FakeSnmpAgent::~FakeSnmpAgent() {
    // run checks the stop token after each poll of at most 5 ms, so the join returns quickly. The
    // socket closes only after the thread is gone.
    m_thread.request_stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    ::close(m_fd);
}

std::string FakeSnmpAgent::endpoint() const {
    return m_address + ":" + std::to_string(m_port);
}

void FakeSnmpAgent::set(const snmp_oid& name, snmp_value value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_table[name] = std::move(value);
}

void FakeSnmpAgent::set_answer(FakeAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
}

void FakeSnmpAgent::set_answer_for(const snmp_oid& name, FakeAnswer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer_for[name] = answer;
}

void FakeSnmpAgent::set_delay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delay = delay;
}

void FakeSnmpAgent::set_answer_limit(size_t answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer_limit = answers;
}

void FakeSnmpAgent::set_max_variables(size_t variables) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_max_variables = variables;
}

void FakeSnmpAgent::set_batch_error(int32_t error_status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_batch_error = error_status;
}

std::vector<BerMessage> FakeSnmpAgent::received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

size_t FakeSnmpAgent::received_count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

// The 5 ms poll timeout bounds both how fast a stop request is noticed and how late a queued reply
// can go out.
void FakeSnmpAgent::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "fake-snmp-agent");
    std::vector<uint8_t> buffer(65536);
    while (!stop.stop_requested()) {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, 5) > 0 && (ready.revents & POLLIN)) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const ssize_t got = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&peer), &length);
            if (got > 0) {
                const auto* peer_bytes = reinterpret_cast<const uint8_t*>(&peer);
                // The peer address travels as raw sockaddr_in bytes and is copied back into a
                // sockaddr_in in send_to.
                handle({buffer.begin(), buffer.begin() + got},
                       {peer_bytes, peer_bytes + sizeof peer});
            }
        }
        // Due messages are taken out under the lock and sent after it is released, so sendto never
        // runs while m_mutex is held.
        std::vector<Outgoing> due;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_outgoing.begin(); it != m_outgoing.end();) {
                if (it->due <= now) {
                    due.push_back(std::move(*it));
                    it = m_outgoing.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& message : due) {
            send_to(message.bytes, message.peer);
        }
    }
}

void FakeSnmpAgent::handle(const std::vector<uint8_t>& datagram, const std::vector<uint8_t>& peer) {
    const auto request = ber_decode(datagram);
    // Datagrams that do not decode, carry another community or hold a PDU other than get (0xA0) or
    // get-next (0xA1) are dropped without being recorded.
    if (!request || request->community != m_community ||
        (request->pdu_type != 0xA0 && request->pdu_type != 0xA1)) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.push_back(*request);
    FakeAnswer answer = m_answer;
    if (!request->varbinds.empty()) {
        // A per-name answer overrides the default, looked up by the first varbind's name only.
        if (auto it = m_answer_for.find(request->varbinds.front().name); it != m_answer_for.end()) {
            answer = it->second;
        }
    }
    // Silent requests and requests past m_answer_limit are recorded but never answered. m_answered
    // counts only requests that got some reply, garbage ones included.
    if (answer == FakeAnswer::silent || m_answered >= m_answer_limit) {
        return;
    }
    ++m_answered;
    const auto now = std::chrono::steady_clock::now();
    // garbage_then_normal queues the unparsable datagram and then the normal reply, both due now,
    // so they are sent in that order.
    if (answer == FakeAnswer::garbage || answer == FakeAnswer::garbage_then_normal) {
        static const std::string garbage = "\x30\x82\x7f\xff not an SNMP message at all";
        m_outgoing.push_back({now, {garbage.begin(), garbage.end()}, peer});
        if (answer == FakeAnswer::garbage) {
            return;
        }
    }
    // Only late replies are delayed, using the m_delay in effect when the request arrived.
    const auto due = answer == FakeAnswer::late ? now + m_delay : now;
    m_outgoing.push_back({due, ber_encode(answer_for(*request, answer)), peer});
}

BerMessage FakeSnmpAgent::answer_for(const BerMessage& request, FakeAnswer answer) const {
    BerMessage response;
    response.version = request.version;
    response.community = request.community;
    response.pdu_type = 0xA2;
    // wrong_request_id shifts the id by 1000, so request 7 is answered as 1007.
    response.request_id =
        answer == FakeAnswer::wrong_request_id ? request.request_id + 1000 : request.request_id;
    const size_t count = request.varbinds.size();
    // For a get, more variables than m_max_variables gives error status 1 with index 0. Otherwise
    // a nonzero batch error applies only to gets with several variables, with index 1. Either way
    // each asked name is echoed with a default-constructed value.
    if (request.pdu_type == 0xA0 && (count > m_max_variables || (count > 1 && m_batch_error))) {
        response.error_status = count > m_max_variables ? 1 : m_batch_error;
        response.error_index = count > m_max_variables ? 0 : 1;
        for (const auto& asked : request.varbinds)
            response.varbinds.push_back({asked.name, snmp_value{}});
        return response;
    }
    for (const auto& asked : request.varbinds) {
        BerVarbind varbind;
        if (request.pdu_type == 0xA0) {
            varbind.name = asked.name;
            auto it = m_table.find(asked.name);
            if (it != m_table.end()) {
                varbind.value = it->second;
            } else {
                // A name missing from the table gets noSuchObject for that varbind alone, and the
                // other varbinds are still answered.
                varbind.value.syntax = SNMP_SYNTAX_NOSUCHOBJECT;
            }
        } else if (answer == FakeAnswer::same_name) {
            varbind.name = asked.name;
            varbind.value = m_table.count(asked.name) ? m_table.at(asked.name) : snmp_value{};
            // same_name answers get-next with the very name asked for, and a NULL syntax is
            // reported as INT.
            if (varbind.value.syntax == SNMP_SYNTAX_NULL) {
                varbind.value.syntax = SNMP_SYNTAX_INT;
            }
        } else if (answer == FakeAnswer::earlier_name && !m_table.empty()) {
            // earlier_name returns the table's first entry whatever was asked. With an empty table
            // it falls through to the normal get-next path.
            varbind.name = m_table.begin()->first;
            varbind.value = m_table.begin()->second;
        } else {
            // upper_bound finds the first name strictly after the asked one in the map's key
            // order, so asking for a name in the table returns the entry after it. Past the last
            // entry, the asked name comes back with endOfMibView.
            auto it = m_table.upper_bound(asked.name);
            if (it != m_table.end()) {
                varbind.name = it->first;
                varbind.value = it->second;
            } else {
                varbind.name = asked.name;
                varbind.value.syntax = SNMP_SYNTAX_ENDOFMIBVIEW;
            }
        }
        response.varbinds.push_back(std::move(varbind));
    }
    // reversed builds the normal varbinds and then only flips their order.
    if (answer == FakeAnswer::reversed)
        std::reverse(response.varbinds.begin(), response.varbinds.end());
    return response;
}

void FakeSnmpAgent::send_to(const std::vector<uint8_t>& bytes,
                            const std::vector<uint8_t>& peer) const {
    sockaddr_in sin{};
    // At most sizeof sockaddr_in bytes are copied, and a shorter peer vector leaves the rest
    // zeroed.
    std::memcpy(&sin, peer.data(), std::min(peer.size(), sizeof sin));
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
}

}  // namespace ov::test
