/*
 * Plays the login server and the messaging server of a FLAP and SNAC protocol on two loopback
 * ports for a client under test. One thread, run(), polls both listeners and serves each accepted
 * connection to its end before it polls again. serveLogin() checks the login request and answers
 * with the messaging address and cookie; serveBos() checks the sign-on and the fixed setup
 * requests; serveMessage() decodes each message and answers as the options say. readFlap() and
 * writeFlaps() frame every exchange and keep the sequence numbers. Counts and problems go into
 * m_report under m_mutex, which report() reads after waiting for the thread to go quiet.
 */
#include "tests/fakes/oscar/fake_oscar_server.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace ov::test {

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The fake keeps its own copy of the published table, so a wrong table in the sender
// shows as a refused login.
constexpr uint8_t kRoast[16] = {0xF3, 0x26, 0x81, 0xC4, 0x39, 0x86, 0xDB, 0x92,
                                0x71, 0xA3, 0xB9, 0xE6, 0x53, 0x7A, 0x95, 0x7C};

// How long one read may wait for the client.
constexpr auto kReadLimit = std::chrono::seconds(5);

// Big-endian 16-bit read of b[at] and b[at + 1]; callers make sure both bytes exist.
uint16_t be16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// Big-endian, so 0x01020304 appends 01 02 03 04.
void put32(Bytes& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v >> 16));
    put16(b, static_cast<uint16_t>(v));
}

// Type, then the value's length as 16 bits, then the value.
void putTlv(Bytes& b, uint16_t type, const Bytes& value) {
    put16(b, type);
    put16(b, static_cast<uint16_t>(value.size()));
    b.insert(b.end(), value.begin(), value.end());
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes u16Value(uint16_t v) {
    Bytes b;
    put16(b, v);
    return b;
}

// A 10-byte SNAC header (family, subtype, zero flags, zero request id) followed by the data;
// serveBos compares the client's SNACs against this same zeroed header.
Bytes snac(uint16_t family, uint16_t subtype, const Bytes& data = {}) {
    Bytes b;
    put16(b, family);
    put16(b, subtype);
    put16(b, 0);
    put32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

struct Tlv {
    uint16_t type;
    Bytes value;
};

// The TLV chain from `at`; nothing when it does not end exactly at the end of the data.
std::optional<std::vector<Tlv>> parseTlvs(const Bytes& data, size_t at) {
    std::vector<Tlv> out;
    while (at < data.size()) {
        if (at + 4 > data.size())
            return std::nullopt;
        const uint16_t type = be16(data, at);
        const size_t len = be16(data, at + 2);
        // For example, at = 4 in 8-byte data with a TLV that claims length 5 needs 13 bytes and
        // fails. A chain that ends exactly at data.size() succeeds, and an empty tail gives an
        // empty vector.
        if (at + 4 + len > data.size())
            return std::nullopt;
        out.push_back({type, Bytes(data.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                   data.begin() + static_cast<std::ptrdiff_t>(at + 4 + len))});
        at += 4 + len;
    }
    return out;
}

// Upper-case hex, two digits per byte and no separators, for the problem texts.
std::string hex(const Bytes& b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t v : b) {
        s += kHex[v >> 4];
        s += kHex[v & 0x0F];
    }
    return s;
}

// Reads back the port that the kernel chose for a bind to port 0.
uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("fake OSCAR server: getsockname failed");
    return ntohs(a.sin_port);
}

platform::UniqueFd listenLoopback() {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        throw std::runtime_error("fake OSCAR server: socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd.get(), 8) != 0)
        throw std::runtime_error(std::string("fake OSCAR server: cannot listen: ") +
                                 std::strerror(errno));
    return fd;
}

// The bytes sent to the client over this connection that wait unread in its receive queue;
// nothing when its socket is not found. The client is on loopback, in this network namespace,
// so the kernel's table of TCP sockets lists its end as well: local address the peer's,
// remote address ours.
std::optional<unsigned long> unreadByClient(int fd) {
    sockaddr_in self{}, peer{};
    socklen_t selfLen = sizeof self, peerLen = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLen) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
        return std::nullopt;
    // The table prints an address as the 32-bit value of its bytes in memory order.
    char local[32], remote[32];
    std::snprintf(local, sizeof local, "%08X:%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port));
    std::snprintf(remote, sizeof remote, "%08X:%04X", self.sin_addr.s_addr, ntohs(self.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        char l[32], r[32];
        unsigned state = 0;
        unsigned long tx = 0, rx = 0;
        // Each row reads slot, local, remote, state and then tx_queue:rx_queue; the receive queue
        // of the client's socket is the count returned.
        if (std::sscanf(line.c_str(), " %*u: %31s %31s %x %lx:%lx", l, r, &state, &tx, &rx) == 5 &&
            std::strcmp(l, local) == 0 && std::strcmp(remote, r) == 0)
            return rx;
    }
    return std::nullopt;
}

// Waits, bounded, until the client has read everything sent so far: the client's end has
// acknowledged it (so it arrived) and holds none of it unread. The next write then reaches a
// client whose read already returned with a part of a FLAP, however loaded the machine. A
// client that has gone or stopped reading gets the rest after the bound.
void waitUntilClientRead(int fd) {
    // Checks every millisecond for up to kReadLimit. A socket that is not found returns at once,
    // while a failed ioctl counts as not done yet.
    for (const auto until = Clock::now() + kReadLimit; Clock::now() < until;) {
        int unacknowledged = 0;
        const auto unread = unreadByClient(fd);
        // SIOCOUTQ on our socket gives what our send queue still holds; both it and the client's
        // receive queue must be empty.
        if (!unread ||
            (*unread == 0 && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The FLAP version field, a big-endian 1, which opens every channel-1 hello, login request and
// sign-on.
const Bytes kVersion = {0x00, 0x00, 0x00, 0x01};
// The exact payloads the setup SNACs must carry; any differing byte is reported.
const Bytes kFamilyVersions = {0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03};
const Bytes kRateAck = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05};
const Bytes kClientReady = {0x00, 0x04, 0x00, 0x01, 0x01, 0x01, 0x7B, 0x04};

}  // namespace

// pending holds bytes received but not yet taken as whole FLAPs; name is the label used in problem
// texts.
struct FakeOscarServer::Connection {
    platform::UniqueFd fd;
    Bytes pending;
    const char* name;
};

// Both listeners exist and have ports before the thread starts, so the ports are known once the
// constructor returns; m_end sets how long run() keeps serving.
FakeOscarServer::FakeOscarServer(FakeOscarOptions options)
    : m_options(std::move(options)),
      m_loginListener(listenLoopback()),
      m_bosListener(listenLoopback()),
      m_loginPort(boundPort(m_loginListener.get())),
      m_bosPort(boundPort(m_bosListener.get())),
      m_end(Clock::now() + m_options.lifetime) {
    // 64 random bytes, each the low 8 bits of a random_device draw; the messaging server requires
    // exactly this cookie back in the sign-on.
    std::random_device rd;
    m_cookie.resize(64);
    for (auto& b : m_cookie)
        b = static_cast<uint8_t>(rd());
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

// run() sees the stop request at its next loop and readFlap at its next check, but a wait in
// writeFlaps does not look at it.
FakeOscarServer::~FakeOscarServer() {
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
}

// With m_quietPolls at 7, the call waits for 9. Two are needed because the poll running when
// report() is called may have begun before the client's connect, while the next one starts after
// that poll ends. The call also returns once the thread has stopped. A problem added on timeout
// goes only into the returned copy.
FakeOscarReport FakeOscarServer::report(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    // Two quiet polls after this call: every connection the client made before it has been
    // accepted and served.
    const uint64_t target = m_quietPolls + 2;
    const bool settled =
        m_changed.wait_for(lock, wait, [&] { return m_stopped || m_quietPolls >= target; });
    FakeOscarReport r = m_report;
    if (!settled)
        r.problems.push_back("the fake was still serving a connection");
    return r;
}

void FakeOscarServer::problem(std::string text) {
    std::lock_guard lock(m_mutex);
    m_report.problems.push_back(std::move(text));
}

void FakeOscarServer::ended() {
    std::lock_guard lock(m_mutex);
    ++m_report.connectionsEnded;
}

// Serves one connection at a time on this thread, to its end; a second client waits in the listen
// backlog meanwhile. The loop ends when a stop is requested or m_end passes, and then m_stopped is
// set so that report() stops waiting.
void FakeOscarServer::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "oscar-fake");
    m_stop = stop;
    while (!stop.stop_requested() && Clock::now() < m_end) {
        pollfd fds[2] = {{m_loginListener.get(), POLLIN, 0}, {m_bosListener.get(), POLLIN, 0}};
        // A timeout or an error counts as a quiet poll and wakes report().
        const int n = ::poll(fds, 2, 20);
        if (n <= 0) {
            std::lock_guard lock(m_mutex);
            ++m_quietPolls;
            m_changed.notify_all();
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            Connection c{platform::UniqueFd(::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC)),
                         {},
                         i == 0 ? "login server" : "messaging server"};
            if (!c.fd.valid())
                continue;
            // Turns off Nagle's delay, so each piece of a split write leaves at once instead of
            // being held back for the previous piece's acknowledgement.
            const int one = 1;
            ::setsockopt(c.fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard lock(m_mutex);
                ++m_report.connections;
            }
            if (i == 0)
                serveLogin(c);
            else
                serveBos(c);
        }
    }
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

// Returns one whole FLAP from c.pending, receiving more as needed. A header is 0x2A, the channel,
// a 16-bit sequence and a 16-bit length, followed by that many data bytes. Each call waits at most
// kReadLimit and never past m_end.
FakeOscarServer::Read FakeOscarServer::readFlap(Connection& c, uint8_t& channel, Bytes& data) {
    const auto limit = std::min(m_end, Clock::now() + kReadLimit);
    for (;;) {
        if (!c.pending.empty() && c.pending[0] != 0x2A) {
            problem(std::string(c.name) + ": the client sent a FLAP that does not begin with 0x2A");
            return Read::Damaged;
        }
        if (c.pending.size() >= 6) {
            const size_t total = 6 + be16(c.pending, 4);
            if (c.pending.size() >= total) {
                channel = c.pending[1];
                const uint16_t seq = be16(c.pending, 2);
                // Each client FLAP must carry the previous sequence plus one modulo 0x8000, so
                // 0x7FFF is followed by 0. m_clientSequence persists across connections and only
                // serveLogin resets it, so the messaging connection continues the login
                // connection's count. A mismatch is reported, but the FLAP is still returned and
                // its number kept.
                if (m_clientSequence && seq != (*m_clientSequence + 1) % 0x8000)
                    problem(std::string(c.name) + ": sequence " + std::to_string(seq) +
                            " follows " + std::to_string(*m_clientSequence));
                m_clientSequence = seq;
                data.assign(c.pending.begin() + 6,
                            c.pending.begin() + static_cast<std::ptrdiff_t>(total));
                c.pending.erase(c.pending.begin(),
                                c.pending.begin() + static_cast<std::ptrdiff_t>(total));
                return Read::Flap;
            }
        }
        if (Clock::now() >= limit || m_stop.stop_requested())
            return Read::Timeout;
        pollfd p{c.fd.get(), POLLIN, 0};
        // A 20 ms poll, so the limit and the stop token are checked often.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        uint8_t buf[4096];
        const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
        // A recv error is treated like a close.
        if (n <= 0) {
            if (!c.pending.empty())
                problem(std::string(c.name) + ": the client closed in the middle of a FLAP");
            return Read::End;
        }
        c.pending.insert(c.pending.end(), buf, buf + n);
    }
}

// Swallows FLAPs until the client closes (counted as ended), the read limit passes (reported), or
// readFlap has reported a damaged FLAP.
void FakeOscarServer::drain(Connection& c) {
    uint8_t channel = 0;
    Bytes data;
    for (;;) {
        switch (readFlap(c, channel, data)) {
            case Read::Flap:
                continue;
            case Read::End:
                ended();
                return;
            case Read::Timeout:
                problem(std::string(c.name) + ": the client left its connection open");
                return;
            case Read::Damaged:
                return;
        }
    }
}

// Server sequence numbers advance once per FLAP, across all connections. Without splitWrites all
// the FLAPs go out in one send; with it each FLAP is sent in pieces.
void FakeOscarServer::writeFlaps(Connection& c,
                                 const std::vector<std::pair<uint8_t, Bytes>>& flaps) {
    std::vector<Bytes> writes;
    Bytes all;
    for (const auto& [channel, data] : flaps) {
        Bytes f = {0x2A, channel};
        put16(f, ++m_serverSequence);
        put16(f, static_cast<uint16_t>(data.size()));
        f.insert(f.end(), data.begin(), data.end());
        if (m_options.splitWrites) {
            // Inside the header, at its end, and in the middle of the data.
            const size_t cuts[] = {0, 3, 6, 6 + data.size() / 2, f.size()};
            for (size_t i = 0; i + 1 < std::size(cuts); ++i)
                if (cuts[i + 1] > cuts[i])
                    writes.emplace_back(f.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                                        f.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
        } else {
            all.insert(all.end(), f.begin(), f.end());
        }
    }
    if (!m_options.splitWrites)
        writes.push_back(std::move(all));
    for (size_t i = 0; i < writes.size(); ++i) {
        // Each write after the first waits until the client has read everything before it, so the
        // client sees every piece in a separate read.
        if (i > 0)
            waitUntilClientRead(c.fd.get());
        const Bytes& w = writes[i];
        if (::send(c.fd.get(), w.data(), w.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(w.size()))
            return;  // the client went away; its result tells the test why
    }
}

void FakeOscarServer::serveLogin(Connection& c) {
    m_clientSequence.reset();  // a new session begins at a random number
    // A silent login server sends no hello and only reads until the client closes or the limit
    // passes.
    if (m_options.silentLogin)
        return drain(c);
    writeFlaps(c, {{m_options.loginHelloChannel, kVersion}});
    // Hangs up right after the hello: c's descriptor closes when c leaves scope in run().
    if (m_options.hangUpAfterHello) {
        ended();
        return;
    }
    // A hello on any other channel is a fault for the client to reject; the fake then only reads.
    if (m_options.loginHelloChannel != 1)
        return drain(c);

    uint8_t channel = 0;
    Bytes data;
    const Read r = readFlap(c, channel, data);
    if (r == Read::End)
        return ended();
    if (r != Read::Flap)
        return;
    {
        std::lock_guard lock(m_mutex);
        // Counted before validation, so a malformed request still counts as a request.
        ++m_report.loginRequests;
    }
    if (channel != 1 || data.size() < 4 || Bytes(data.begin(), data.begin() + 4) != kVersion) {
        problem("login server: the login request is not a version-1 FLAP on channel 1");
        return drain(c);
    }
    const auto tlvs = parseTlvs(data, 4);
    if (!tlvs) {
        problem("login server: the TLVs of the login request are damaged");
        return drain(c);
    }
    // Types and values in the order the login request must carry them; TLV 1 and TLV 2
    // are checked against the account below.
    const std::vector<std::pair<uint16_t, Bytes>> expected = {
        {0x0001, {}},
        {0x0002, {}},
        {0x0003, bytesOf("QLM Orvane ICQ Alarm sender")},
        {0x0016, u16Value(0x010A)},
        {0x0017, u16Value(0x0004)},
        {0x0018, u16Value(0x001F)},
        {0x0019, u16Value(0x0001)},
        {0x001A, u16Value(0x0C47)},
        {0x0014, {0x00, 0x00, 0x00, 0x55}},
        {0x000F, bytesOf("en")},
        {0x000E, bytesOf("us")},
    };
    if (tlvs->size() != expected.size()) {
        problem("login server: the login request has " + std::to_string(tlvs->size()) +
                " TLVs instead of " + std::to_string(expected.size()));
        return drain(c);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        const Tlv& t = (*tlvs)[i];
        // Types are checked for all eleven TLVs; values from the third on must match exactly,
        // while the first two are checked against the account below.
        if (t.type != expected[i].first)
            problem("login server: TLV " + std::to_string(i) + " has type " +
                    std::to_string(t.type));
        else if (i >= 2 && t.value != expected[i].second)
            problem("login server: TLV type " + std::to_string(t.type) + " holds " + hex(t.value));
    }
    const std::string uin((*tlvs)[0].value.begin(), (*tlvs)[0].value.end());
    std::string password;
    // Each password byte is XORed with kRoast, cycling every 16 bytes, so a sender with a
    // different table yields a different password.
    for (size_t i = 0; i < (*tlvs)[1].value.size(); ++i)
        password += static_cast<char>((*tlvs)[1].value[i] ^ kRoast[i % 16]);
    const bool knownAccount =
        uin == std::to_string(m_options.uin) && password == m_options.password;

    Bytes reply;
    putTlv(reply, 0x0001, bytesOf(uin));
    // An unknown account gets wrongPasswordError and a known one gets loginError; whichever is
    // chosen, a zero code accepts the login.
    const uint16_t refusal = !knownAccount ? m_options.wrongPasswordError : m_options.loginError;
    if (refusal != 0) {
        putTlv(reply, 0x0004, bytesOf("http://127.0.0.1/error"));
        putTlv(reply, 0x0008, u16Value(refusal));
        writeFlaps(c, {{4, reply}});
        return drain(c);
    }
    // omitServerAddress and omitCookie leave the matching TLV out of an otherwise accepted reply;
    // the login still counts as accepted, and the fake then only reads.
    if (!m_options.omitServerAddress)
        putTlv(reply, 0x0005, bytesOf("127.0.0.1:" + std::to_string(m_bosPort)));
    if (!m_options.omitCookie)
        putTlv(reply, 0x0006, m_cookie);
    {
        std::lock_guard lock(m_mutex);
        ++m_report.loginsAccepted;
    }
    writeFlaps(c, {{4, reply}});
    if (m_options.omitServerAddress || m_options.omitCookie)
        return drain(c);

    // The client says goodbye with an empty FLAP on channel 2, then closes.
    switch (readFlap(c, channel, data)) {
        case Read::Flap:
            if (channel != 2 || !data.empty())
                problem("login server: the goodbye is not an empty FLAP on channel 2");
            return drain(c);
        // A close without the goodbye is reported and still counted as ended.
        case Read::End:
            problem("login server: the client closed without its goodbye FLAP");
            return ended();
        case Read::Timeout:
            problem("login server: the client left its connection open");
            return;
        case Read::Damaged:
            return;
    }
}

// Follows the fixed order the client must keep: hello, sign-on with the cookie, host ready, four
// setup SNACs, then messages until the client closes. A deviation is reported and the rest only
// drained; after a bad sign-on the connection is dropped.
void FakeOscarServer::serveBos(Connection& c) {
    if (m_options.silentBos)
        return drain(c);
    writeFlaps(c, {{m_options.bosHelloChannel, kVersion}});
    if (m_options.bosHelloChannel != 1)
        return drain(c);

    uint8_t channel = 0;
    Bytes data;
    Read r = readFlap(c, channel, data);
    if (r == Read::End)
        return ended();
    if (r != Read::Flap)
        return;
    Bytes expectedSignOn = kVersion;
    // The sign-on must be exactly the version followed by TLV 6 holding the login's cookie, so any
    // extra TLV fails the comparison.
    putTlv(expectedSignOn, 0x0006, m_cookie);
    if (channel != 1 || data != expectedSignOn) {
        problem("messaging server: the sign-on is not the version and the cookie on channel 1");
        ended();  // hang up, as a real server does
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_report.signOns;
    }
    // Host ready goes out on hostReadyChannel; any channel other than 2 is a fault for the client
    // to notice, after which the fake only reads.
    writeFlaps(c, {{m_options.hostReadyChannel, snac(0x0001, 0x0003, {0x00, 0x01, 0x00, 0x04})}});
    if (m_options.hostReadyChannel != 2)
        return drain(c);

    // The sign-on requests, each compared with what it must hold, and the fake's answer.
    struct Step {
        uint16_t subtype;
        Bytes data;
        std::optional<Bytes> answer;
    };
    // Each request must equal its SNAC byte for byte, zero flags and request id included; two of
    // them get a reply and the other two get none.
    const Step steps[] = {
        {0x0017, kFamilyVersions, snac(0x0001, 0x0018, kFamilyVersions)},
        {0x0006, {}, snac(0x0001, 0x0007, {0x00, 0x01, 0x00, 0x01})},
        {0x0008, kRateAck, std::nullopt},
        {0x0002, kClientReady, std::nullopt},
    };
    for (const Step& step : steps) {
        r = readFlap(c, channel, data);
        if (r == Read::End)
            return ended();
        if (r != Read::Flap)
            return;
        const Bytes want = snac(0x0001, step.subtype, step.data);
        if (channel != 2 || data != want) {
            problem("messaging server: expected SNAC(1," + std::to_string(step.subtype) + ") " +
                    hex(want) + ", got " + hex(data) + " on channel " + std::to_string(channel));
            return drain(c);
        }
        if (step.answer)
            writeFlaps(c, {{2, *step.answer}});
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_report.clientReady;
    }

    for (;;) {
        r = readFlap(c, channel, data);
        if (r == Read::End)
            return ended();
        if (r != Read::Flap)
            return;
        // After setup only SNAC(4,6) on channel 2 is accepted; its 10-byte header is stripped
        // before serveMessage sees the data.
        if (channel == 2 && data.size() >= 10 && be16(data, 0) == 0x0004 &&
            be16(data, 2) == 0x0006) {
            if (be16(data, 4) != 0 || be16(data, 6) != 0 || be16(data, 8) != 0)
                problem("messaging server: the message SNAC has flags or a request id");
            // A malformed message ends the exchange: it is reported and the fake only reads from
            // then on.
            if (!serveMessage(c, Bytes(data.begin() + 10, data.end())))
                return drain(c);
        } else {
            problem("messaging server: unexpected FLAP on channel " + std::to_string(channel) +
                    ": " + hex(data));
            return drain(c);
        }
    }
}

// d is the SNAC data: an 8-byte cookie, a 16-bit channel, a length-prefixed recipient made of
// digits, then exactly TLV 2, an empty TLV 3 and an empty TLV 6. Returns false after reporting a
// structural error; a wrong cookie prefix or channel is reported and serving goes on.
bool FakeOscarServer::serveMessage(Connection& c, const Bytes& d) {
    if (d.size() < 11) {
        problem("messaging server: the message SNAC is too short");
        return false;
    }
    const Bytes cookie(d.begin(), d.begin() + 8);
    if (cookie[0] != 0 || cookie[1] != 0 || cookie[2] != 0 || cookie[3] != 0)
        problem("messaging server: the message cookie does not begin with four zero bytes");
    if (be16(d, 8) != 0x0001)
        problem("messaging server: the message is not on channel 1");
    const size_t uinLen = d[10];
    if (11 + uinLen > d.size()) {
        problem("messaging server: the recipient runs past the SNAC");
        return false;
    }
    const std::string uinText(d.begin() + 11, d.begin() + static_cast<std::ptrdiff_t>(11 + uinLen));
    if (uinText.empty() || uinText.find_first_not_of("0123456789") != std::string::npos) {
        problem("messaging server: the recipient '" + uinText + "' is not a number");
        return false;
    }
    const uint32_t to = static_cast<uint32_t>(std::stoul(uinText));
    const auto tlvs = parseTlvs(d, 11 + uinLen);
    if (!tlvs || tlvs->size() != 3 || (*tlvs)[0].type != 0x0002 || (*tlvs)[1].type != 0x0003 ||
        !(*tlvs)[1].value.empty() || (*tlvs)[2].type != 0x0006 || !(*tlvs)[2].value.empty()) {
        problem("messaging server: the message TLVs are not 2, empty 3 and empty 6");
        return false;
    }
    const Bytes& body = (*tlvs)[0].value;
    const Bytes head = {0x05, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01};
    // The length at offset 7 counts everything after it: for the text "Hi" the body is 15 bytes
    // and that field holds 6, the two 16-bit words at 9 and 11 plus the text.
    if (body.size() < 13 || Bytes(body.begin(), body.begin() + 7) != head ||
        be16(body, 7) != body.size() - 9 || be16(body, 9) != 0x0000 || be16(body, 11) != 0xFFFF) {
        problem("messaging server: the message body is malformed: " + hex(body));
        return false;
    }
    OscarMessage m{to, std::string(body.begin() + 13, body.end()), false};

    // id repeats the message's cookie, channel 1 and recipient; the acknowledgement and the typing
    // answer carry it so the client can match them to the message.
    Bytes id = cookie;
    put16(id, 0x0001);
    id.push_back(static_cast<uint8_t>(uinLen));
    id.insert(id.end(), uinText.begin(), uinText.end());

    std::vector<std::pair<uint8_t, Bytes>> reply;
    // chatter puts noise ahead of the answer: a presence notice for the recipient, and an
    // acknowledgement whose cookie is eight 0xEE bytes, which differs from any cookie that begins
    // with four zero bytes.
    if (m_options.chatter) {
        Bytes presence = {static_cast<uint8_t>(uinLen)};
        presence.insert(presence.end(), uinText.begin(), uinText.end());
        put32(presence, 0);
        reply.push_back({2, snac(0x0003, 0x000B, presence)});
        Bytes otherAck(8, 0xEE);  // some other message's acknowledgement
        otherAck.insert(otherAck.end(), id.begin() + 8, id.end());
        reply.push_back({2, snac(0x0004, 0x000C, otherAck)});
    }
    // A recipient listed in refuse gets SNAC(4,1) with its error code. Otherwise, acknowledge
    // chooses SNAC(4,0x0C) carrying id, and without it the answer is SNAC(4,0x14) with id and a
    // zero word.
    if (const auto refused = m_options.refuse.find(to); refused != m_options.refuse.end()) {
        m.refused = true;
        reply.push_back({2, snac(0x0004, 0x0001, u16Value(refused->second))});
    } else if (m_options.acknowledge) {
        reply.push_back({2, snac(0x0004, 0x000C, id)});
    } else {
        Bytes typing = id;
        put16(typing, 0x0000);
        reply.push_back({2, snac(0x0004, 0x0014, typing)});
    }
    {
        // The message is recorded before the answer is written, so a report taken after the client
        // sees the answer already lists it.
        std::lock_guard lock(m_mutex);
        m_report.messages.push_back(std::move(m));
    }
    writeFlaps(c, reply);
    return true;
}

}  // namespace ov::test
