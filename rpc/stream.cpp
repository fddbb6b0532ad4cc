/*
 * Byte streams over a borrowed socket: SocketStream calls recv and send itself, while TlsStream
 * drives an OpenSSL connection on the same descriptor. Both turn system and OpenSSL failures into
 * TransportError kinds. A time-out of the socket (SO_RCVTIMEO, SO_SNDTIMEO) becomes StreamTimeout,
 * and a reset or an ended peer becomes either a clean end (0 bytes) or connectionLost. readFrame
 * reads a header and then its payload through any Stream, telling an optional FrameWatcher when a
 * frame starts and what length it announced. SigpipeGuard wraps the TLS writes, which go through
 * OpenSSL rather than a send with MSG_NOSIGNAL.
 */
#include "rpc/stream.h"

#include <openssl/err.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>

#include "rpc/tls.h"

namespace ov::rpc {

namespace {

// A frame's payload grows as its bytes arrive, so a header that promises much but sends
// little costs no more memory than what came.
constexpr size_t kReadChunk = 1u << 20;
// The most memory reserved up front. A frame that announces 100 MiB reserves 16 MiB, then grows
// past that only as its 1 MiB chunks arrive.
constexpr size_t kReserveLimit = 16u << 20;

// Calls readSome until size bytes are in. An end of stream before that throws connectionLost
// naming `what`; time-outs and failures from readSome pass through unchanged.
void readExactly(Stream& stream, uint8_t* data, size_t size, const char* what) {
    size_t done = 0;
    while (done < size) {
        const size_t n = stream.readSome(data + done, size - done);
        if (n == 0)
            throw TransportError(Failure::connectionLost,
                                 stream.prefix() + "the connection ended inside " + what);
        done += n;
    }
}

// Splits milliseconds into seconds and microseconds: 2500 ms gives 2 s and 500000 µs. Zero gives
// an all-zero timeval, which the kernel takes as no time-out.
timeval toTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

}  // namespace

void setSocketTimeouts(int fd, std::chrono::milliseconds receive, std::chrono::milliseconds send) {
    const timeval r = toTimeval(receive);
    const timeval s = toTimeval(send);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &s, sizeof s);
}

Stream::~Stream() = default;

SocketStream::SocketStream(int fd, std::string peer) : m_fd(fd), m_peer(std::move(peer)) {}

// EINTR retries the call. EAGAIN on this blocking socket means SO_RCVTIMEO passed. ECONNRESET is
// reported as an end (0), so the caller decides whether the end came between frames or inside one.
size_t SocketStream::readSome(uint8_t* data, size_t size) {
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, size, 0);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw StreamTimeout(prefix() + "receive timed out");
        if (errno == ECONNRESET)
            return 0;
        throw TransportError(Failure::connectionLost,
                             prefix() + "receive failed: " + errno_text(errno));
    }
}

void SocketStream::writeAll(ByteView data) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE;
        // that failure ends as connectionLost.
        const ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            throw StreamTimeout(prefix() + "send timed out");
        // A return of 0 sets no errno, so EPIPE's text stands in as the reason.
        throw TransportError(Failure::connectionLost,
                             prefix() + "send failed: " + errno_text(n < 0 ? errno : EPIPE));
    }
}

// Drains this thread's OpenSSL error queue oldest first and joins the reasons with "; ".
std::string opensslErrors() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text;
}

// The SSL object takes the context's settings; a failure here throws plain Error, not
// TransportError.
TlsStream::TlsStream(SSL_CTX* context, int fd, std::string peer)
    : m_ssl(SSL_new(context)), m_peer(std::move(peer)) {
    if (!m_ssl || SSL_set_fd(m_ssl.get(), fd) != 1)
        throw Error(prefix() + "TLS set-up failed: " + opensslErrors());
}

// m_established is set only by a finished handshake and cleared by any failed read or write, so no
// close notify is sent on a connection already known broken. Clearing the queue keeps this
// connection's errors from the next OpenSSL call on the thread.
TlsStream::~TlsStream() {
    if (m_established) {
        // A close notify, so the peer tells an ended connection from a cut one. Best effort:
        // the socket may already be shut down.
        SigpipeGuard guard;
        SSL_shutdown(m_ssl.get());
    }
    ERR_clear_error();
}

void TlsStream::fail(const char* what, int ret, bool handshake) {
    const int err = SSL_get_error(m_ssl.get(), ret);
    // errno is saved at once, before opensslErrors makes further calls that could change it.
    const int saved = errno;
    // The first reason, before the queue is emptied into the text.
    const unsigned long first = ERR_peek_error();
    const bool cut = err == SSL_ERROR_SYSCALL || err == SSL_ERROR_ZERO_RETURN ||
                     (ERR_GET_LIB(first) == ERR_LIB_SSL &&
                      ERR_GET_REASON(first) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
    std::string cause = opensslErrors();
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
        cause = "timed out";
    else if (err == SSL_ERROR_SYSCALL && cause.empty())
        cause = saved != 0 ? errno_text(saved) : "the connection ended";
    else if (err == SSL_ERROR_ZERO_RETURN)
        cause = "the connection ended";
    // The check's verdict counts only where it was asked for and could end the handshake.
    const bool checked = handshake && (SSL_get_verify_mode(m_ssl.get()) & SSL_VERIFY_PEER) != 0;
    // Read even when no check was asked for; it only counts through `checked`.
    const long verify = SSL_get_verify_result(m_ssl.get());
    const bool refused = checked && verify != X509_V_OK;
    if (refused)
        cause += " (certificate check: " + std::string(X509_verify_cert_error_string(verify)) + ")";
    if (cause.empty())
        cause = "error " + std::to_string(err);
    // On a blocking socket OpenSSL wants more only when the socket's time-out passed.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
        throw StreamTimeout(prefix() + what + " failed: " + cause);
    // After the handshake any failure is a connection that broke; during it, one that ended
    // is told apart from a peer that speaks no TLS or refuses ours.
    const Failure kind = refused             ? certificateCheckFailure(verify)
                         : !handshake || cut ? Failure::connectionLost
                                             : Failure::other;
    // For example, a client with a CA file meets an expired server certificate: verify is
    // X509_V_ERR_CERT_HAS_EXPIRED, refused is true, and the kind is certificateExpired.
    throw TransportError(kind, prefix() + what + " failed: " + cause);
}

// The queue is cleared first so that fail reads only this handshake's reasons. The guard is needed
// because the handshake writes through OpenSSL.
void TlsStream::accept() {
    ERR_clear_error();
    SigpipeGuard guard;
    const int ret = SSL_accept(m_ssl.get());
    if (ret != 1)
        fail("TLS handshake", ret, true);
    m_established = true;
}

void TlsStream::connect() {
    ERR_clear_error();
    SigpipeGuard guard;
    const int ret = SSL_connect(m_ssl.get());
    if (ret != 1)
        fail("TLS handshake", ret, true);
    m_established = true;
}

// errno is set to 0 so that a stale value is not read as the cause of an end.
size_t TlsStream::readSome(uint8_t* data, size_t size) {
    ERR_clear_error();
    errno = 0;
    size_t n = 0;
    const int ret = SSL_read_ex(m_ssl.get(), data, size, &n);
    if (ret == 1)
        return n;
    const int err = SSL_get_error(m_ssl.get(), ret);
    // ZERO_RETURN is an orderly end; with SSL_OP_IGNORE_UNEXPECTED_EOF it also covers a peer that
    // closed without a close notify. SYSCALL with an empty queue and errno 0 or ECONNRESET is a
    // cut connection, reported as an end like SocketStream does.
    if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 &&
                                         (errno == 0 || errno == ECONNRESET))) {
        m_established = false;
        return 0;
    }
    m_established = false;
    fail("TLS receive", ret, false);
}

// One guard covers the whole loop; any failed SSL_write_ex ends the connection's established state
// before fail throws.
void TlsStream::writeAll(ByteView data) {
    size_t done = 0;
    SigpipeGuard guard;
    while (done < data.size()) {
        ERR_clear_error();
        size_t n = 0;
        const int ret = SSL_write_ex(m_ssl.get(), data.data() + done, data.size() - done, &n);
        if (ret != 1) {
            m_established = false;
            fail("TLS send", ret, false);
        }
        done += n;
    }
}

FrameWatcher::~FrameWatcher() = default;

// A 0 from the first read is a clean end between frames (nullopt); a 0 later in the header is a
// cut. started fires once per frame, on its first bytes. frameLength throws FrameError above the
// limit before announced or any allocation. The payload then comes in chunks: a 3 MiB frame takes
// three 1 MiB resize-and-read steps.
std::optional<Bytes> readFrame(Stream& stream, uint32_t limit, FrameWatcher* watcher) {
    uint8_t header[kFrameHeaderSize];
    size_t got = 0;
    while (got < sizeof header) {
        const size_t n = stream.readSome(header + got, sizeof header - got);
        if (n == 0) {
            if (got == 0)
                return std::nullopt;
            throw TransportError(Failure::connectionLost,
                                 stream.prefix() + "the connection ended inside a frame header");
        }
        if (got == 0 && watcher)
            watcher->started();
        got += n;
    }
    const uint32_t length = frameLength(header, limit);
    if (watcher)
        watcher->announced(length);
    Bytes payload;
    // Address space only: pages are taken as the bytes arrive.
    payload.reserve(std::min<size_t>(length, kReserveLimit));
    while (payload.size() < length) {
        const size_t done = payload.size();
        const size_t step = std::min<size_t>(length - done, kReadChunk);
        payload.resize(done + step);
        readExactly(stream, payload.data() + done, step, "a frame");
    }
    return payload;
}

// Records whether SIGPIPE was already pending before blocking it, so the destructor takes back
// only one raised while the guard lived.
SigpipeGuard::SigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
}

SigpipeGuard::~SigpipeGuard() {
    if (!m_wasPending) {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec zero{};
            // A zero time-out takes the pending SIGPIPE without waiting, so restoring the mask
            // does not deliver it.
            sigtimedwait(&pipe, nullptr, &zero);
        }
    }
    // The old mask is restored as it was, which may itself have SIGPIPE blocked.
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

}  // namespace ov::rpc
