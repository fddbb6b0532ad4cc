#pragma once
// Byte streams of a connection (a plain socket or TLS over one) and frames read from and
// written to them. The streams borrow the socket: its owner closes it, and may shut it down
// from another thread to wake a blocked read.
#include <openssl/ssl.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rpc/failure.h"
#include "rpc/wire.h"

namespace ov::rpc {

// A receive or send that the socket's time-out ended: the peer took or sent nothing for
// that long.
class StreamTimeout : public TransportError {
  public:
    explicit StreamTimeout(const std::string& what) : TransportError(Failure::noAnswer, what) {}
};

class Stream {
  public:
    virtual ~Stream();
    // Up to size bytes; 0 at the end of the stream. Throws TransportError (the connection
    // lost) naming the peer, StreamTimeout when the socket's receive time-out passed.
    virtual size_t readSome(uint8_t* data, size_t size) = 0;
    // All of the data. Throws TransportError (the connection lost) naming the peer,
    // StreamTimeout when the socket's send time-out passed.
    virtual void writeAll(ByteView data) = 0;
    // Who is at the other end, for messages; empty where the caller names it itself.
    virtual const std::string& peer() const = 0;

    // "<peer>: ", or nothing without a peer.
    std::string prefix() const { return peer().empty() ? std::string() : peer() + ": "; }
};

class SocketStream final : public Stream {
  public:
    SocketStream(int fd, std::string peer);
    size_t readSome(uint8_t* data, size_t size) override;
    void writeAll(ByteView data) override;
    const std::string& peer() const override { return m_peer; }

  private:
    int m_fd;
    std::string m_peer;
};

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslPtr = std::unique_ptr<SSL, SslFree>;

class TlsStream final : public Stream {
  public:
    // Throws ov::Error when OpenSSL cannot set the connection up.
    TlsStream(SSL_CTX* context, int fd, std::string peer);
    ~TlsStream() override;

    // The handshakes; throw TransportError with OpenSSL's reason (and the certificate
    // check's): a certificate the check refused, a connection that ended, or another kind.
    void accept();
    void connect();

    SSL* ssl() const { return m_ssl.get(); }
    size_t readSome(uint8_t* data, size_t size) override;
    void writeAll(ByteView data) override;
    const std::string& peer() const override { return m_peer; }

  private:
    [[noreturn]] void fail(const char* what, int ret, bool handshake);

    SslPtr m_ssl;
    std::string m_peer;
    bool m_established = false;
};

// Bounds each blocking receive and send of the socket; 0 waits without end.
void setSocketTimeouts(int fd, std::chrono::milliseconds receive, std::chrono::milliseconds send);

// What a reader of frames learns as a frame comes in.
class FrameWatcher {
  public:
    virtual ~FrameWatcher();
    // The first byte of a frame's header arrived.
    virtual void started() {}
    // The header announced this payload length, within the limit; nothing of the payload is
    // held yet. May throw to refuse the frame.
    virtual void announced(uint32_t length) { (void)length; }
};

// The next frame's payload; nothing when the stream ends cleanly before a frame starts.
// Throws FrameError when the header announces more than the limit, TransportError when the
// stream fails or ends inside a frame.
std::optional<Bytes> readFrame(Stream& stream, uint32_t limit, FrameWatcher* watcher = nullptr);

// The text of OpenSSL's error queue of this thread, emptied ("" when there is none).
std::string opensslErrors();

// Keeps SIGPIPE of a write to a closed connection from ending the process: blocks it for
// this thread while alive and takes back one that the write raised.
class SigpipeGuard {
  public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  private:
    sigset_t m_old;
    bool m_wasPending = false;
};

}  // namespace ov::rpc
