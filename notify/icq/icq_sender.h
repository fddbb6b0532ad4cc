#pragma once
// The ICQ sender: logs in to the OSCAR login server with the system's own account, follows
// its redirect to the messaging (BOS) server with the authorization cookie, and sends one
// message per recipient. SendICQ wraps sendIcq().
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "notify/icq/icq_codes.h"
#include "notify/icq/icq_transport.h"
#include "notify/icq/icq_wire.h"

namespace ov::notify::icq {

// Settings that name the login server, and their defaults.
inline constexpr char kSettingLoginHost[] = "ICQLoginHost";
inline constexpr char kSettingLoginPort[] = "ICQLoginPort";
inline constexpr char kDefaultLoginHost[] = "login.icq.com";
inline constexpr uint16_t kDefaultLoginPort = 5190;
// The longest a connect, a send or a wait for a server's packet may take.
inline constexpr std::chrono::milliseconds kDefaultTimeout{10'000};

// The client name the login server is told.
inline constexpr char kIcqClientName[] = "QLM Orvane ICQ Alarm sender";

// The debug sink of the notification library: title, text, code.
using DebugSink = std::function<void(const char* title, const char* text, int code)>;

struct IcqRequest {
    uint32_t uin = 0;  // the sender's account
    std::string password;
    std::vector<uint32_t> recipients;
    std::string text;       // UTF-8
    bool testOnly = false;  // log in and send nothing
    // Set when the call's debug argument asks for reports: failures, and every FLAP
    // exchanged (with the password and the cookie shown by their lengths only).
    DebugSink debugSink;
    std::string loginHost = kDefaultLoginHost;
    uint16_t loginPort = kDefaultLoginPort;
    std::chrono::milliseconds timeout = kDefaultTimeout;
};

struct IcqResult {
    int code = kIcqOk;
    const char* message = kIcqTextOk;  // static, never freed
    std::string cause;                 // what failed, naming the server; empty on success
};

// Never throws. Every connection it opens is closed when it returns.
IcqResult sendIcq(const IcqRequest& request) noexcept;

// The state of one sendIcq call.
struct icq_session {
    icq_session(uint32_t uin, std::string password, std::string server, uint16_t port,
                std::chrono::milliseconds timeout, DebugSink dump);

    uint32_t uin;
    std::string password;
    std::string server;
    uint16_t port;
    std::chrono::milliseconds timeout;
    std::unique_ptr<QLM_icq_transport> transport;
    FlapBuffer received;  // bytes of the current connection not yet taken as a FLAP
    FlapSequence sequence;
    DebugSink dump;          // set in debug mode
    uint16_t errorCode = 0;  // of the last refusal (login or message)
    std::string bosHost;
    uint16_t bosPort = 0;
    Bytes cookie;
    std::string peer;   // names the server of the current connection
    std::string cause;  // of the last failure, naming the server

    // Connects the transport to a server, dropping the bytes left from the previous one.
    int open(std::string host, uint16_t port);
    int sendFlap(uint8_t channel, ByteView data);
    int sendSnac(uint16_t family, uint16_t subtype, ByteView data = {});
    int fail(int code, std::string why);
};

// One whole FLAP from the current connection, waiting until the deadline (by default the
// session's time-out from now).
int icq_wait_packet(icq_session& s, Flap& out, Clock::time_point deadline);
int icq_wait_packet(icq_session& s, Flap& out);

int icq_login(icq_session& s);

// Sends the text (already in its wire form) and waits for the server's acknowledgement.
int icq_send_message(icq_session& s, uint32_t recipient, std::string_view wireText);

// The size of the FLAP that carries a message; it must not exceed kSendBufferSize.
size_t messageFlapSize(uint32_t recipient, size_t wireTextSize);

}  // namespace ov::notify::icq
