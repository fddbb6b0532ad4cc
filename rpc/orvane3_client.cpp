/*
 * Connects a client to the service either over a local Unix socket or over TCP with TLS. On TLS
 * the service's certificate is checked against a CA file, a pinned fingerprint, or both, and a
 * login frame is sent before any call. Impl owns the socket, the stream over it and a mutex that
 * serialises calls; each public method packs its arguments into a calls:: request, sends it
 * through the templated call and copies the decoded reply out. readStateWithin is the one bounded
 * read: it gives up after a deadline or when a call comes to wait, and records in m_owed the
 * answers still to come, which later calls consume first because the service answers in order. Any
 * failure during a call closes the connection for good.
 */
#include "rpc/orvane3_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/unique_fd.h"
#include "rpc/accounts.h"
#include "rpc/calls.h"
#include "rpc/stream.h"
#include "rpc/tls.h"

namespace ov::rpc {

namespace {

using platform::UniqueFd;
using Clock = std::chrono::steady_clock;

// A login reply holds a result and a short text.
constexpr uint32_t kLoginReplyLimit = 64 * 1024;

// The host and port parsed from a server name; port keeps the default unless the name carried one.
struct Endpoint {
    std::string host;
    uint16_t port = 0;
    bool portGiven = false;  // the name carried ":port"
};

// Accepts "host", "host:port", "[v6]" and "[v6]:port". A bare IPv6 address, with more than one
// colon, is taken whole as the host. For example, "[::1]:9000" gives host "::1" and port 9000,
// while "::1" gives host "::1" with the default port.
Endpoint parseServerName(const std::string& name, uint16_t defaultPort) {
    Endpoint endpoint{name, defaultPort};
    std::optional<std::string> port;
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        if (close == std::string::npos)
            throw TransportError(Failure::badServerName,
                                 "Server name '" + name + "': no closing ']'");
        endpoint.host = name.substr(1, close - 1);
        if (close + 1 < name.size()) {
            if (name[close + 1] != ':')
                throw TransportError(Failure::badServerName,
                                     "Server name '" + name + "': only ':port' may follow ']'");
            // A name ending in "]:" leaves an empty port text, which from_chars below rejects.
            port = name.substr(close + 2);
        }
    } else if (const size_t colon = name.find(':');
               colon != std::string::npos && name.find(':', colon + 1) == std::string::npos) {
        // One colon: a port follows; more: an IPv6 address without one.
        endpoint.host = name.substr(0, colon);
        port = name.substr(colon + 1);
    }
    if (port) {
        uint16_t value = 0;
        const char* end = port->data() + port->size();
        const auto [ptr, ec] = std::from_chars(port->data(), end, value);
        // Port 0, trailing characters and values past 65535 (which from_chars reports as out of
        // range) are all refused.
        if (ec != std::errc() || ptr != end || value == 0)
            throw TransportError(Failure::badServerName,
                                 "Server name '" + name + "': '" + *port + "' is no port");
        endpoint.port = value;
        endpoint.portGiven = true;
    }
    return endpoint;
}

// Decides between SNI with host-name checking and IP-address checking; inet_pton returns 1 only
// for a text it parses in full.
bool isIpAddress(const std::string& host) {
    in6_addr v6{};
    in_addr v4{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// "30 s", "250 ms".
std::string durationText(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    // For example, 30000 ms gives "30 s" and 1500 ms gives "1500 ms".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

UniqueFd connectUnix(const std::string& path, std::chrono::milliseconds timeout) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The size must stay below sun_path to leave room for the closing zero. That zero comes from
    // addr's zero-initialisation, because copy writes none.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        throw Error("the socket path must have 1 to " + std::to_string(sizeof addr.sun_path - 1) +
                    " bytes");
    path.copy(addr.sun_path, path.size());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        throw Error("socket failed: " + errno_text(errno));
    // A service that takes no connections (stopped, hung) lets its listening queue fill up,
    // and a connect to a full queue waits as long as the socket's send time-out allows:
    // for ever without one.
    setSocketTimeouts(fd.get(), timeout, timeout);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        // connectFailure sorts the errno into a Failure kind, and the hint added to the message
        // depends on that kind.
        const Failure kind = connectFailure(err, true);
        std::string hint;
        if (kind == Failure::notPermitted)
            hint = " (the socket's mode and group decide who may connect)";
        else if (kind == Failure::notRunning)
            hint = " (is the service running?)";
        else if (err == EAGAIN)
            hint =
                " (the service did not take the connection within " + durationText(timeout) + ")";
        throw TransportError(kind, "connect failed: " + errno_text(err) + hint);
    }
    return fd;
}

// Waits until the non-blocking connect ends; the error it ended with, or ETIMEDOUT.
int finishConnect(int fd, Clock::time_point deadline) {
    for (;;) {
        // Rounded up, so 0.4 ms left still polls once instead of timing out early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        // Each poll waits at most 60 s, which keeps the value within int. The loop then recomputes
        // what is left, so a long deadline is still met.
        const int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 60000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A poll that times out goes round again, and the deadline check above ends the loop.
        if (n == 0)
            continue;
        int err = 0;
        socklen_t len = sizeof err;
        // SO_ERROR holds the outcome of the connect: 0 on success, otherwise its errno.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return errno;
        return err;
    }
}

UniqueFd connectTcp(const Endpoint& endpoint, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service-name lookup takes place.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(endpoint.port);
    const int rc = ::getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) {
        // The resolver's own trouble is no verdict on the name.
        const bool resolverFailed = rc == EAI_SYSTEM || rc == EAI_MEMORY;
        throw TransportError(
            resolverFailed ? Failure::other : Failure::unknownHost,
            std::string("host lookup failed: ") + (rc == EAI_SYSTEM ? errno_text(errno)
                                                   : rc != 0 ? std::string(::gai_strerror(rc))
                                                             : std::string("no address")));
    }
    // Frees the resolver's list on every return and throw below.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);

    // One deadline covers every address tried, so a long list cannot stretch the wait past
    // timeout.
    const auto deadline = Clock::now() + timeout;
    int lastError = 0;
    // Addresses are tried in resolver order and the first that connects is used. lastError keeps
    // the error of the last failure for the message.
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        UniqueFd fd(::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid()) {
            lastError = errno;
            continue;
        }
        int err = 0;
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0)
            err = errno == EINPROGRESS ? finishConnect(fd.get(), deadline) : errno;
        if (err != 0) {
            lastError = err;
            continue;
        }
        // Blocking mode is restored so that later reads and writes are bounded by the socket
        // time-outs.
        const int flags = ::fcntl(fd.get(), F_GETFL);
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
        // Requests go out as several TLS records; Nagle would hold the last one back.
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
    throw TransportError(connectFailure(lastError, false),
                         lastError == ETIMEDOUT ? std::string("connect timed out")
                                                : "connect failed: " + errno_text(lastError));
}

}  // namespace

bool isLocalServerName(std::string_view name) {
    // An empty name counts as local, so with no name given the client goes to the local socket.
    if (name.empty() || name == "127.0.0.1")
        return true;
    const std::string text(name);
    // Compared without regard to case, against "localhost" and against this machine's own name.
    return ::strcasecmp(text.c_str(), "localhost") == 0 ||
           ::strcasecmp(text.c_str(), localHostName().c_str()) == 0;
}

// Connects with an empty CA path and no pin, completes the handshake and returns the fingerprint
// of the certificate shown. No login is sent.
std::string serverCertificateFingerprint(const ClientOptions& options) {
    const Endpoint endpoint = parseServerName(options.serverName, options.tcpPort);
    const std::string server =
        "the service at '" + endpoint.host + ":" + std::to_string(endpoint.port) + "'";
    try {
        SslCtxPtr context = clientContext(std::string());
        UniqueFd fd = connectTcp(endpoint, options.connectTimeout);
        // The handshake here is bounded by the connect time-out.
        setSocketTimeouts(fd.get(), options.connectTimeout, options.connectTimeout);
        TlsStream tls(context.get(), fd.get(), std::string());
        if (!isIpAddress(endpoint.host))
            SSL_ctrl(tls.ssl(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char*>(endpoint.host.c_str()));
        tls.connect();
        X509Ptr peer(SSL_get1_peer_certificate(tls.ssl()));
        if (!peer)
            throw TransportError(Failure::certificateNotTrusted,
                                 "the service showed no certificate");
        return certificateFingerprint(peer.get());
    } catch (const Error& e) {
        throw TransportError(failureOf(e), "TLS certificate of " + server + ": " + e.what());
    }
}

bool reachesOverTls(const ClientOptions& options) {
    // An explicit transport wins; only automatic looks at the name.
    if (options.transport != Transport::automatic)
        return options.transport == Transport::tls;
    const Endpoint endpoint = parseServerName(options.serverName, options.tcpPort);
    // A port names a TCP listener, even on this machine: the caller asked for that service,
    // its account and its pinned certificate, not for whatever listens on the local socket.
    return endpoint.portGiven || !isLocalServerName(endpoint.host);
}

// Connection state behind Orvane3Client. Calls touch it only under m_mutex; the atomics and the
// eventfd let connected() and waiting calls act without that lock.
class Orvane3Client::Impl {
  public:
    explicit Impl(ClientOptions options);
    ~Impl() { close(); }

    void close() {
        m_open = false;
        // Owed answers belong to the old connection and can never arrive on a new one.
        m_owed = 0;
        m_stream.reset();  // before the socket: a TLS stream says goodbye through it
        m_fd.reset();
    }

    template <class Call>
    HResult call(const typename Call::In& in, typename Call::Out& out);
    StateReading readStateWithin(std::chrono::milliseconds bound);

    mutable std::mutex m_mutex;
    ClientOptions m_options;
    std::string m_server;
    bool m_usesTls = false;
    UniqueFd m_fd;                           // guarded by m_mutex
    SslCtxPtr m_tls;                         // guarded by m_mutex
    std::unique_ptr<Stream> m_stream;        // guarded by m_mutex; empty once closed
    std::chrono::milliseconds m_timeout{0};  // guarded by m_mutex: the socket's timeouts now
    // Answers of bounded reads that gave up waiting, still to come before the next call's own.
    unsigned m_owed = 0;  // guarded by m_mutex
    // Whether m_stream is set, for connected(), which must not wait for a call under way.
    std::atomic<bool> m_open{false};
    // A call never waits behind a bounded read: it counts itself here and rings m_callWaiting
    // (an eventfd), and a read that is waiting for its answer gives way at once.
    std::atomic<int> m_callers{0};
    // Non-blocking, so draining it in readStateWithin stops when it is empty instead of waiting.
    UniqueFd m_callWaiting;

  private:
    void openTls(const Endpoint& endpoint);
    void logIn(TlsStream& tls);
    void useTimeout(std::chrono::milliseconds limit);
    // Takes one answer off the connection, within the socket's receive time-out.
    Bytes nextAnswer();
    // Whether the next answer begins (its first byte is there) before `deadline`; nullopt when
    // a call came to wait meanwhile.
    std::optional<bool> answerBegins(Clock::time_point deadline);
    [[noreturn]] void throwClosed(const char* method) const;
    // Closes the connection and throws the failure of the exception being handled, as the
    // failure of `method`.
    [[noreturn]] void failed(const char* method, std::chrono::milliseconds limit);
};

// Picks the transport, connects, and on TLS logs in. On any failure it closes what was opened,
// wipes the password and rethrows with the server named, keeping CertificateChanged as its own
// type so the caller still gets both fingerprints.
Orvane3Client::Impl::Impl(ClientOptions options)
    : m_options(std::move(options)), m_callWaiting(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_callWaiting.valid())
        throw TransportError(
            Failure::other, std::string("RPC connection: eventfd failed: ") + std::strerror(errno));
    const Endpoint endpoint = parseServerName(m_options.serverName, m_options.tcpPort);
    m_usesTls = reachesOverTls(m_options);
    try {
        if (m_usesTls) {
            m_server =
                "the service at '" + endpoint.host + ":" + std::to_string(endpoint.port) + "'";
            openTls(endpoint);
        } else {
            // An empty socket path means the default socket file in the data folder.
            const std::string path = m_options.socketPath.empty()
                                         ? platform::data_folder() + kSocketFileName
                                         : m_options.socketPath;
            m_server = "the service on '" + path + "'";
            m_fd = connectUnix(path, m_options.connectTimeout);
            m_stream = std::make_unique<SocketStream>(m_fd.get(), std::string());
        }
        // Connecting and logging in ran under the connect time-out; calls from here on use the
        // call time-out.
        setSocketTimeouts(m_fd.get(), m_options.callTimeout, m_options.callTimeout);
        m_timeout = m_options.callTimeout;
        m_open = true;
    } catch (const Error& e) {
        close();
        // The password is wiped on this path too, since logIn may not have been reached.
        OPENSSL_cleanse(m_options.password.data(), m_options.password.size());
        const std::string what = "RPC connection to " +
                                 (m_server.empty() ? "'" + m_options.serverName + "'" : m_server) +
                                 ": " + e.what();
        if (const auto* changed = dynamic_cast<const CertificateChanged*>(&e))
            throw CertificateChanged(changed->trustedFingerprint(), changed->shownFingerprint(),
                                     what);
        throw TransportError(failureOf(e), what);
    }
}

void Orvane3Client::Impl::openTls(const Endpoint& endpoint) {
    // With neither check there is no way to know the service is the one meant, so nothing is sent.
    if (m_options.caFile.empty() && m_options.fingerprint.empty())
        throw TransportError(Failure::certificateNotTrusted,
                             "no CA file and no certificate fingerprint to check the service with");
    if (m_options.userName.empty())
        throw TransportError(Failure::loginRefused, "no account name to log in with");
    try {
        m_tls = clientContext(m_options.caFile);
    } catch (const Error& e) {
        // Without the CA certificates nothing can pass their check.
        throw TransportError(
            m_options.caFile.empty() ? Failure::other : Failure::certificateRejected, e.what());
    }
    m_fd = connectTcp(endpoint, m_options.connectTimeout);
    // The handshake and the login below wait at most the connect time-out.
    setSocketTimeouts(m_fd.get(), m_options.connectTimeout, m_options.connectTimeout);

    auto tls = std::make_unique<TlsStream>(m_tls.get(), m_fd.get(), std::string());
    SSL* ssl = tls->ssl();
    const bool address = isIpAddress(endpoint.host);
    if (!address)
        // SSL_set_tlsext_host_name, without the macro's C cast.
        SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(endpoint.host.c_str()));
    // The name or address is matched against the certificate only when a CA file is given; with a
    // pin alone, the pin is the check.
    if (!m_options.caFile.empty()) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        const int ok = address ? X509_VERIFY_PARAM_set1_ip_asc(param, endpoint.host.c_str())
                               : X509_VERIFY_PARAM_set1_host(param, endpoint.host.c_str(), 0);
        if (ok != 1)
            throw TransportError(
                Failure::badServerName,
                "the name '" + endpoint.host + "' cannot be checked: " + opensslErrors());
    }
    tls->connect();

    // The pin is checked after the handshake and before the login, so the password is never sent
    // to a service showing another certificate.
    if (!m_options.fingerprint.empty()) {
        X509Ptr peer(SSL_get1_peer_certificate(ssl));
        if (!peer)
            throw TransportError(Failure::certificateNotTrusted,
                                 "the service showed no certificate");
        const std::string fingerprint = certificateFingerprint(peer.get());
        if (!sameFingerprint(fingerprint, m_options.fingerprint))
            throw CertificateChanged(m_options.fingerprint, fingerprint,
                                     "the certificate's SHA-256 fingerprint " + fingerprint +
                                         " is not the pinned " + m_options.fingerprint);
    }
    logIn(*tls);
    // m_stream is set only after the login succeeds, so a TLS stream held there has logged in.
    m_stream = std::move(tls);
}

void Orvane3Client::Impl::logIn(TlsStream& tls) {
    {
        calls::LoginRequest login(m_options.userName, m_options.password);
        // The password is wiped as soon as the request is built. The encoded frame is wiped on
        // both the success and the failure path, so the password lingers in neither buffer.
        OPENSSL_cleanse(m_options.password.data(), m_options.password.size());
        m_options.password.clear();
        Bytes frame = calls::encodeLogin(login);
        try {
            tls.writeAll(frame);
        } catch (...) {
            OPENSSL_cleanse(frame.data(), frame.size());
            throw;
        }
        OPENSSL_cleanse(frame.data(), frame.size());
    }
    // The login reply is bounded by kLoginReplyLimit, not by maxFrameSize.
    const std::optional<Bytes> reply = readFrame(tls, kLoginReplyLimit);
    if (!reply)
        throw TransportError(Failure::connectionLost,
                             "the service closed the connection at the login");
    std::string message;
    if (calls::decodeLoginReply(*reply, message) != S_OK)
        throw TransportError(Failure::loginRefused,
                             "the login of '" + m_options.userName + "' was refused" +
                                 (message.empty() ? std::string() : ": " + message));
}

void Orvane3Client::Impl::useTimeout(std::chrono::milliseconds limit) {
    // Socket options are set only when the limit changes, which saves two system calls on each
    // call that keeps the same limit.
    if (limit != m_timeout) {
        setSocketTimeouts(m_fd.get(), limit, limit);
        m_timeout = limit;
    }
}

Bytes Orvane3Client::Impl::nextAnswer() {
    std::optional<Bytes> reply = readFrame(*m_stream, m_options.maxFrameSize);
    if (!reply)
        throw TransportError(Failure::connectionLost, "the service closed the connection");
    return std::move(*reply);
}

std::optional<bool> Orvane3Client::Impl::answerBegins(Clock::time_point deadline) {
    // A TLS record already read holds answer bytes the socket no longer shows.
    if (m_usesTls && SSL_pending(static_cast<TlsStream&>(*m_stream).ssl()) > 0)
        return true;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready[2] = {{m_fd.get(), POLLIN, 0}, {m_callWaiting.get(), POLLIN, 0}};
        // A negative remainder is clamped to 0, so a deadline already past still checks once
        // without waiting.
        const int n = ::poll(ready, 2, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        // An end of the connection or an error counts as a beginning: the read reports it.
        if (n > 0 && ready[0].revents != 0)
            return true;
        // Only the eventfd is ready: a call is waiting, so the read gives way.
        if (n > 0)
            return std::nullopt;
        if (n == 0)
            return false;
        // On EINTR the loop retries with the time left recomputed.
        if (errno != EINTR)
            throw TransportError(
                Failure::connectionLost,
                std::string("waiting for the answer failed: ") + std::strerror(errno));
    }
}

void Orvane3Client::Impl::throwClosed(const char* method) const {
    throw TransportError(Failure::connectionLost, std::string("RPC call ") + method + " to " +
                                                      m_server +
                                                      " failed: the connection is closed");
}

void Orvane3Client::Impl::failed(const char* method, std::chrono::milliseconds limit) {
    // The connection is closed first, because a frame half read or half written leaves it out of
    // step. The exception in flight is then rethrown to sort it: a stream time-out becomes
    // ServiceNotAnswering naming the limit, and anything else becomes a TransportError keeping its
    // failure kind.
    close();
    try {
        throw;
    } catch (const StreamTimeout&) {
        throw ServiceNotAnswering(std::string("RPC call ") + method + " to " + m_server +
                                  " failed: the service did not answer within " +
                                  durationText(limit));
    } catch (const std::exception& e) {
        throw TransportError(failureOf(e), std::string("RPC call ") + method + " to " + m_server +
                                               " failed: " + e.what());
    }
}

template <class Call>
HResult Orvane3Client::Impl::call(const typename Call::In& in, typename Call::Out& out) {
    const char* method = methodName(static_cast<uint32_t>(Call::id));
    // These four calls get longCallTimeout; every other call gets callTimeout.
    constexpr bool outside_work = std::is_same_v<Call, calls::GetDeviceTypeIDbyHost> ||
                                  std::is_same_v<Call, calls::defineDeviceMeasureAndTrap> ||
                                  std::is_same_v<Call, calls::testAlarm> ||
                                  std::is_same_v<Call, calls::testStorage>;
    const std::chrono::milliseconds limit =
        outside_work ? m_options.longCallTimeout : m_options.callTimeout;
    // Counted and rung before taking the lock, so a bounded read holding the lock sees the call
    // and gives way.
    ++m_callers;
    const uint64_t one = 1;
    // Best effort: a full counter already rings.
    [[maybe_unused]] const ssize_t rung = ::write(m_callWaiting.get(), &one, sizeof one);
    std::unique_lock lock(m_mutex);
    // Uncounted once the lock is held, so a later bounded read no longer sees this caller.
    --m_callers;
    if (!m_stream)
        throwClosed(method);
    useTimeout(limit);
    try {
        // The service answers in order: what a bounded read left behind comes first.
        for (; m_owed > 0; --m_owed)
            nextAnswer();
        m_stream->writeAll(calls::encodeRequest<Call>(in));
        return calls::decodeReply<Call>(nextAnswer(), in, out);
    } catch (...) {
        // failed never returns, so no return statement follows.
        failed(method, limit);
    }
}

StateReading Orvane3Client::Impl::readStateWithin(std::chrono::milliseconds bound) {
    using Call = calls::GetServerState;
    const char* method = methodName(static_cast<uint32_t>(Call::id));
    const Clock::time_point deadline = Clock::now() + bound;
    StateReading reading;
    // try_to_lock: a bounded read never waits behind a call; it reports busy instead.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return reading;  // busy
    // Rings of calls that are done are dropped first; a call that comes after this check
    // rings again, and the wait below sees it.
    uint64_t rings = 0;
    while (::read(m_callWaiting.get(), &rings, sizeof rings) > 0) {
    }
    // A call counted before the drain is waiting for the mutex, so this read yields to it.
    if (m_callers > 0)
        return reading;  // busy
    if (!m_stream)
        throwClosed(method);
    // Once an answer has begun it is read whole, as any call's: only its beginning is bounded,
    // so the connection never stops in the middle of a frame.
    useTimeout(m_options.callTimeout);
    // Maps answerBegins' result to an outcome: nullopt is busy, false is notAnswered with a
    // message naming bound, and true means the answer is read.
    const auto givenUp = [&](std::optional<bool> begun) {
        if (!begun) {
            reading.outcome = BoundedRead::busy;
            return true;
        }
        if (!*begun) {
            reading.outcome = BoundedRead::notAnswered;
            reading.why = std::string("RPC call ") + method + " to " + m_server +
                          " failed: the service did not answer within " + durationText(bound);
            return true;
        }
        return false;
    };
    try {
        // A read that is still owed its answer sends no other behind it.
        for (; m_owed > 0; --m_owed) {
            // If an earlier answer does not begin in time, m_owed keeps its count and the next
            // call or read drains it.
            if (givenUp(answerBegins(deadline)))
                return reading;
            nextAnswer();
        }
        const Call::In in{};
        m_stream->writeAll(calls::encodeRequest<Call>(in));
        // Counted as owed before the wait, so if the wait gives up, this answer is still drained
        // later.
        ++m_owed;
        if (givenUp(answerBegins(deadline)))
            return reading;
        const Bytes answer = nextAnswer();
        --m_owed;
        Call::Out out;
        reading.hr = calls::decodeReply<Call>(answer, in, out);
        reading.running = out.pVal;
        reading.outcome = BoundedRead::answered;
        return reading;
    } catch (...) {
        // Reported with the call time-out, since the socket time-out set above is the only one
        // that can expire during a read.
        failed(method, m_options.callTimeout);
    }
}

Orvane3Client::Orvane3Client(ClientOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {}

Orvane3Client::~Orvane3Client() = default;

bool Orvane3Client::connected() const {
    // An atomic read without the lock, so it answers during a call; it can still show true while a
    // close is under way.
    return m_impl->m_open;
}

const std::string& Orvane3Client::server() const {
    return m_impl->m_server;
}

bool Orvane3Client::usesTls() const {
    return m_impl->m_usesTls;
}

void Orvane3Client::close() {
    // Takes the lock, so it waits until any call under way has ended.
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->close();
}

template <class Call>
HResult Orvane3Client::call(const typename Call::In& in, typename Call::Out& out) {
    return m_impl->call<Call>(in, out);
}

// Each wrapper builds the request from its arguments and copies the reply into its output
// parameters even when hr reports failure. A transport failure throws instead, leaving the outputs
// untouched.
HResult Orvane3Client::GetConfig(const std::string& ComputerName, int16_t appType, Bytes& config,
                                 Bytes& configIcn, Bytes& configIcnBig, int32_t& userID) {
    calls::GetConfig::Out out;
    const HResult hr = call<calls::GetConfig>({ComputerName, appType}, out);
    config = std::move(out.config);
    configIcn = std::move(out.configIcn);
    configIcnBig = std::move(out.configIcnBig);
    userID = out.userID;
    return hr;
}

HResult Orvane3Client::SetConfig(const Bytes& config, const Bytes& configIcn,
                                 const Bytes& configIcnBig) {
    calls::SetConfig::Out out;
    return call<calls::SetConfig>({config, configIcn, configIcnBig}, out);
}

HResult Orvane3Client::GetServerState(uint8_t& pVal) {
    calls::GetServerState::Out out;
    const HResult hr = call<calls::GetServerState>({}, out);
    pVal = out.pVal;
    return hr;
}

HResult Orvane3Client::Start() {
    calls::Start::Out out;
    return call<calls::Start>({}, out);
}

HResult Orvane3Client::Stop() {
    calls::Stop::Out out;
    return call<calls::Stop>({}, out);
}

HResult Orvane3Client::GetDeviceTypeIDbyHost(int32_t userID, const std::string& host,
                                             const std::string& community, int16_t& deviceTypeID,
                                             int16_t& result) {
    calls::GetDeviceTypeIDbyHost::Out out;
    const HResult hr = call<calls::GetDeviceTypeIDbyHost>({userID, host, community}, out);
    deviceTypeID = out.deviceTypeID;
    result = out.result;
    return hr;
}

HResult Orvane3Client::defineDeviceMeasureAndTrap(int32_t userID, const std::string& host,
                                                  const std::string& community,
                                                  int16_t deviceTypeID, uint32_t& lastSequence,
                                                  Bytes& deviceData, int16_t& result) {
    calls::defineDeviceMeasureAndTrap::Out out;
    const HResult hr = call<calls::defineDeviceMeasureAndTrap>(
        {userID, host, community, deviceTypeID, lastSequence}, out);
    lastSequence = out.lastSequence;
    deviceData = std::move(out.deviceData);
    result = out.result;
    return hr;
}

HResult Orvane3Client::getDataTable(int32_t userID, double startTime, double stopTime,
                                    int16_t intervalType, int32_t interval, int16_t measureCount,
                                    const Bytes& measureArray, Bytes& dataArray) {
    calls::getDataTable::Out out;
    const HResult hr = call<calls::getDataTable>(
        {userID, startTime, stopTime, intervalType, interval, measureCount, measureArray}, out);
    dataArray = std::move(out.dataArray);
    return hr;
}

HResult Orvane3Client::getAlarmList(int32_t userID, int32_t& recordCount, Bytes& alarmRecords) {
    calls::getAlarmList::Out out;
    const HResult hr = call<calls::getAlarmList>({userID}, out);
    recordCount = out.recordCount;
    alarmRecords = std::move(out.alarmRecords);
    return hr;
}

HResult Orvane3Client::getDataTableNext(const Bytes& dataArray, int32_t Start, int32_t maxSize) {
    calls::getDataTableNext::Out out;
    return call<calls::getDataTableNext>({dataArray, Start, maxSize}, out);
}

HResult Orvane3Client::getDataArray(double startTime, double stopTime, int16_t intervalType,
                                    int32_t interval, int16_t measureCount,
                                    const Bytes& measureArray, int32_t& sizeInByte) {
    calls::getDataArray::Out out;
    const HResult hr = call<calls::getDataArray>(
        {startTime, stopTime, intervalType, interval, measureCount, measureArray}, out);
    sizeInByte = out.sizeInByte;
    return hr;
}

HResult Orvane3Client::getCurrentMeasureData(int32_t userID, double& data, int16_t deviceID,
                                             int16_t measureID) {
    calls::getCurrentMeasureData::Out out;
    const HResult hr = call<calls::getCurrentMeasureData>({userID, deviceID, measureID}, out);
    data = out.data;
    return hr;
}

HResult Orvane3Client::getActiveAlarmList(int32_t userID, int32_t& recordCount,
                                          Bytes& alarmRecords) {
    calls::getActiveAlarmList::Out out;
    const HResult hr = call<calls::getActiveAlarmList>({userID}, out);
    recordCount = out.recordCount;
    alarmRecords = std::move(out.alarmRecords);
    return hr;
}

HResult Orvane3Client::testAlarm(const Bytes& config, uint8_t isMail, uint8_t isExec, uint8_t isICQ,
                                 uint8_t isSMS, uint8_t isSound, uint8_t isCall, int16_t alarmID,
                                 int16_t& alarmResultSource, int16_t& resultCode,
                                 std::string& resultString) {
    calls::testAlarm::Out out;
    const HResult hr = call<calls::testAlarm>(
        {config, isMail, isExec, isICQ, isSMS, isSound, isCall, alarmID}, out);
    alarmResultSource = out.alarmResultSource;
    resultCode = out.resultCode;
    resultString = std::move(out.resultString);
    return hr;
}

HResult Orvane3Client::testStorage(const std::string& hostName, const std::string& dataBaseName,
                                   int16_t isWindowsAccount, const std::string& userName,
                                   const std::string& password, int32_t& resultCode,
                                   std::string& resultText) {
    calls::testStorage::Out out;
    const HResult hr = call<calls::testStorage>(
        {hostName, dataBaseName, isWindowsAccount, userName, password}, out);
    resultCode = out.resultCode;
    resultText = std::move(out.resultText);
    return hr;
}

HResult Orvane3Client::getCurrentMeasureValues(int32_t userID, int16_t measureCount,
                                               const Bytes& measureArray, Bytes& dataArray) {
    calls::getCurrentMeasureValues::Out out;
    const HResult hr =
        call<calls::getCurrentMeasureValues>({userID, measureCount, measureArray}, out);
    dataArray = std::move(out.dataArray);
    return hr;
}

HResult Orvane3Client::setClientInfo(const std::string& ComputerName, const std::string& userName,
                                     const std::string& params) {
    calls::setClientInfo::Out out;
    return call<calls::setClientInfo>({ComputerName, userName, params}, out);
}

HResult Orvane3Client::getActiveUsers(int16_t& userCount, Bytes& userList) {
    calls::getActiveUsers::Out out;
    const HResult hr = call<calls::getActiveUsers>({}, out);
    userCount = out.userCount;
    userList = std::move(out.userList);
    return hr;
}

HResult Orvane3Client::DisconnectUser(int32_t userID) {
    calls::DisconnectUser::Out out;
    return call<calls::DisconnectUser>({userID}, out);
}

HResult Orvane3Client::getUserID(int32_t& userID) {
    calls::getUserID::Out out;
    const HResult hr = call<calls::getUserID>({}, out);
    userID = out.userID;
    return hr;
}

HResult Orvane3Client::getConfigChangeLog(Bytes& logData) {
    calls::getConfigChangeLog::Out out;
    const HResult hr = call<calls::getConfigChangeLog>({}, out);
    logData = std::move(out.logData);
    return hr;
}

// A closed or broken connection still throws. Otherwise the outcome tells whether the state was
// answered, the connection was busy, or no answer began within bound.
StateReading Orvane3Client::readServerStateWithin(std::chrono::milliseconds bound) {
    return m_impl->readStateWithin(bound);
}

}  // namespace ov::rpc
