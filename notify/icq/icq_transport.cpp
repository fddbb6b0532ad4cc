/*
 * Runs the session's connection over one non-blocking IPv4 TCP socket, with every wait done by
 * poll() up to a steady-clock deadline. connect() opens and connects the socket, send() writes all
 * of the data, readable() waits for input and receive() appends what one read gives. Callers wait
 * with readable() before receive(), because receive() answers success with nothing appended when
 * no data is waiting. Every failure goes through fail(), which stores the peer and the cause for
 * lastError() and returns the error code; a successful connect() clears that text.
 */
#include "notify/icq/icq_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "notify/icq/icq_codes.h"
#include "platform/error.h"

namespace ov::notify::icq {

namespace {

// Milliseconds left until the deadline, rounded up, for poll().
int remainingMs(Clock::time_point deadline) {
    // A passed deadline gives 0, which makes poll() check once without waiting. Each wait is
    // capped at 60 s to fit the int, and waitFor() polls again until the real deadline: a deadline
    // 150 s away polls for 60 000, 60 000 and 30 000 ms.
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

// Waits for the events until the deadline: 1 when they came, 0 at the deadline, -1 on an
// error (errno set).
int waitFor(int fd, short events, Clock::time_point deadline) {
    // A timed-out poll ends the wait only when it was the zero-length one. A capped wait or an
    // EINTR loops and works out the time left again, so neither returns before the deadline.
    for (;;) {
        pollfd p{fd, events, 0};
        const int ms = remainingMs(deadline);
        const int n = ::poll(&p, 1, ms);
        if (n > 0)
            return 1;
        if (n < 0 && errno != EINTR)
            return -1;
        if (n == 0 && ms == 0)
            return 0;
    }
}

}  // namespace

QLM_icq_transport::~QLM_icq_transport() = default;

QLM_UDPDirect::QLM_UDPDirect(std::string host, uint16_t port)
    : m_host(std::move(host)), m_port(port) {}

std::string QLM_UDPDirect::peer() const {
    return "ICQ server '" + m_host + ":" + std::to_string(m_port) + "'";
}

// Lets each error path be one return: the text is the peer() prefix, ": " and the cause, e.g.
// "...: connect timed out".
int QLM_UDPDirect::fail(int code, const std::string& cause) {
    m_lastError = peer() + ": " + cause;
    return code;
}

int QLM_UDPDirect::connect(Clock::time_point deadline) {
    // Closing first means a failed reconnect leaves no socket open. On every error below, the new
    // descriptor closes when fd goes out of scope, so connected() stays false.
    disconnect();
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return fail(kIcqSocketFailed, "socket failed: " + errno_text(errno));

    // Binds to any local address with port 0, so the system picks the local end before the
    // connect.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return fail(kIcqBindFailed, "bind failed: " + errno_text(errno));

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_port);
    // A dotted address is used as it is; anything else is resolved as an IPv4 name and the first
    // address found is taken.
    if (::inet_pton(AF_INET, m_host.c_str(), &addr.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(m_host.c_str(), nullptr, &hints, &found);
        if (rc != 0 || found == nullptr)
            return fail(kIcqHostLookupFailed, std::string("host lookup failed: ") +
                                                  (rc != 0 ? ::gai_strerror(rc) : "no address"));
        addr.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }

    // On a non-blocking socket connect normally answers EINPROGRESS. Writability then means the
    // attempt has ended, and SO_ERROR tells whether it succeeded.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS)
            return fail(kIcqConnectFailed, "connect failed: " + errno_text(errno));
        const int w = waitFor(fd.get(), POLLOUT, deadline);
        if (w < 0)
            return fail(kIcqConnectFailed, "connect failed: " + errno_text(errno));
        if (w == 0)
            return fail(kIcqConnectFailed, "connect timed out");
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err != 0)
            return fail(kIcqConnectFailed, "connect failed: " + errno_text(err));
    }
    // Only a fully connected socket is stored.
    m_socket = std::move(fd);
    m_lastError.clear();
    return kIcqOk;
}

void QLM_UDPDirect::disconnect() {
    m_socket.reset();
}

int QLM_UDPDirect::send(ByteView data, Clock::time_point deadline) {
    if (!m_socket.valid())
        return fail(kIcqSendFailed, "send on a closed connection");
    // Partial writes are normal on a non-blocking socket, so done counts the bytes taken so far.
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. Empty data
    // returns success without a call.
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::send(m_socket.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full send buffer waits for room until the deadline, then retries with the bytes still
        // left.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int w = waitFor(m_socket.get(), POLLOUT, deadline);
            if (w < 0)
                return fail(kIcqSendFailed, "send failed: " + errno_text(errno));
            if (w == 0)
                return fail(kIcqSendFailed, "send timed out");
            continue;
        }
        // A zero return sets no errno, so it is reported as EPIPE.
        return fail(kIcqSendFailed, "send failed: " + errno_text(n < 0 ? errno : EPIPE));
    }
    return kIcqOk;
}

int QLM_UDPDirect::readable(Clock::time_point deadline) {
    if (!m_socket.valid())
        return fail(kIcqReceiveFailed, "receive on a closed connection");
    // Passes waitFor's 1 or 0 through unchanged; only a poll error becomes the receive failure
    // code.
    const int w = waitFor(m_socket.get(), POLLIN, deadline);
    if (w < 0)
        return fail(kIcqReceiveFailed, "poll failed: " + errno_text(errno));
    return w;
}

int QLM_UDPDirect::receive(Bytes& out) {
    if (!m_socket.valid())
        return fail(kIcqReceiveFailed, "receive on a closed connection");
    // Each call does one recv of up to 4096 bytes; the caller goes through readable() again for
    // more.
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(m_socket.get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            return kIcqOk;
        }
        // A server that hangs up with our bytes still unread resets the connection instead
        // of closing it; for the caller both are the same event.
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return fail(kIcqReceiveFailed, "the server closed the connection");
        if (errno == EINTR)
            continue;
        // Having nothing to read yet is not a failure: the call answers success and leaves out
        // unchanged.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kIcqOk;
        return fail(kIcqReceiveFailed, "recv failed: " + errno_text(errno));
    }
}

}  // namespace ov::notify::icq
