#pragma once
// The connection the ICQ session talks through. Every wait ends at a deadline, so a server
// that accepts and then stays silent costs the caller at most the session's time-out.
#include <chrono>
#include <cstdint>
#include <string>

#include "notify/icq/icq_wire.h"
#include "platform/unique_fd.h"

namespace ov::notify::icq {

using Clock = std::chrono::steady_clock;

// The abstract connection of a session. Operations answer 0 or one of the sender's error
// codes (icq_sender.h); lastError() then names the peer and the cause.
class QLM_icq_transport {
  public:
    virtual ~QLM_icq_transport();

    virtual int connect(Clock::time_point deadline) = 0;
    virtual void disconnect() = 0;
    // Writes all of the data.
    virtual int send(ByteView data, Clock::time_point deadline) = 0;
    // 1 when data (or the end of the stream) waits, 0 when the deadline passed first.
    virtual int readable(Clock::time_point deadline) = 0;
    // Appends what one read delivers; the end of the stream is a failure.
    virtual int receive(Bytes& out) = 0;

    virtual const std::string& lastError() const = 0;
};

// The TCP connection to one OSCAR server (IPv4, as the servers announce themselves by
// dotted address or host name). The class keeps the name the system knows it by.
class QLM_UDPDirect final : public QLM_icq_transport {
  public:
    QLM_UDPDirect(std::string host, uint16_t port);

    int connect(Clock::time_point deadline) override;
    void disconnect() override;
    int send(ByteView data, Clock::time_point deadline) override;
    int readable(Clock::time_point deadline) override;
    int receive(Bytes& out) override;
    const std::string& lastError() const override { return m_lastError; }

    bool connected() const { return m_socket.valid(); }

  private:
    int fail(int code, const std::string& cause);
    std::string peer() const;

    std::string m_host;
    uint16_t m_port;
    platform::UniqueFd m_socket;  // invalid while closed
    std::string m_lastError;
};

}  // namespace ov::notify::icq
