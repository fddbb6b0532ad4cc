/*
 * Sends ICQ messages. sendIcq converts the text to CP1251 and rejects texts too large for one FLAP
 * before connecting, then builds an icq_session, logs in through icq_login and sends each
 * recipient its message with icq_send_message. icq_login connects to the login server, sends the
 * account, reads the messaging server's address and cookie from the reply, reconnects there and
 * runs the sign-on exchange. Every wait goes through icq_wait_packet, which takes FLAPs from the
 * session's buffer and reads the transport until a deadline. Each failure leaves a cause in the
 * session, and sendIcq pairs its code with a static text.
 */
#include "notify/icq/icq_sender.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "platform/cp1251.h"

namespace ov::notify::icq {

namespace {

std::string peerName(const std::string& host, uint16_t port) {
    return "ICQ server '" + host + ":" + std::to_string(port) + "'";
}

// High nibble, then low: 0x7F gives kHex[7] and kHex[15], "0x7F".
std::string hex8(uint8_t v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("0x") + kHex[v >> 4] + kHex[v & 0x0F];
}

// The login reply names the messaging server as "host:port"; a missing port means the
// login port of the protocol.
bool splitServerAddress(std::string_view text, std::string& host, uint16_t& port) {
    const size_t colon = text.find(':');
    host.assign(text.substr(0, colon));
    if (host.empty())
        return false;
    if (colon == std::string_view::npos) {
        port = kDefaultLoginPort;
        return true;
    }
    const std::string_view digits = text.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Rejects empty digits, a sign, trailing characters such as "5190x", port 0 and values above
    // 65535.
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 0xFFFF)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Milliseconds since the clock's epoch, cut to 32 bits, so the value wraps around; it only makes
// message cookies differ between sends.
uint32_t tickCount() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

// The fixed sign-on requests to the messaging server.
constexpr uint8_t kFamilyVersions[] = {0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03};
constexpr uint8_t kRateAck[] = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05};
constexpr uint8_t kClientReady[] = {0x00, 0x04, 0x00, 0x01, 0x01, 0x01, 0x7B, 0x04};

constexpr uint16_t kTlvUin = 0x0001;
constexpr uint16_t kTlvPassword = 0x0002;
constexpr uint16_t kTlvClientName = 0x0003;
constexpr uint16_t kTlvServerAddress = 0x0005;
constexpr uint16_t kTlvCookie = 0x0006;
constexpr uint16_t kTlvErrorCode = 0x0008;

}  // namespace

icq_session::icq_session(uint32_t uin_, std::string password_, std::string server_, uint16_t port_,
                         std::chrono::milliseconds timeout_, DebugSink dump_)
    : uin(uin_),
      password(std::move(password_)),
      server(std::move(server_)),
      port(port_),
      timeout(timeout_),
      sequence(FlapSequence::random()),
      dump(std::move(dump_)) {}

// Records the cause and hands the code back unchanged, so callers can fail in one return; the last
// failure's cause wins.
int icq_session::fail(int code, std::string why) {
    cause = std::move(why);
    return code;
}

int icq_session::open(std::string host, uint16_t hostPort) {
    // Replacing the transport closes the previous connection first.
    transport.reset();
    // Bytes left over from the login server must not be taken as the messaging server's FLAPs.
    received.clear();
    peer = peerName(host, hostPort);
    transport = std::make_unique<QLM_UDPDirect>(std::move(host), hostPort);
    // The deadline is absolute. A transport code other than kIcqOk passes through, with the
    // transport's own text as the cause.
    const int rc = transport->connect(Clock::now() + timeout);
    return rc == kIcqOk ? rc : fail(rc, transport->lastError());
}

int icq_session::sendFlap(uint8_t channel, ByteView data) {
    // The size check comes before sequence.next(), so a refused FLAP uses up no sequence number.
    if (kFlapHeaderSize + data.size() > kSendBufferSize)
        return fail(kIcqSendFailed,
                    peer + ": a FLAP of " + std::to_string(kFlapHeaderSize + data.size()) +
                        " bytes exceeds the limit of " + std::to_string(kSendBufferSize));
    const Bytes flap = encodeFlap(channel, sequence.next(), data);
    // The dump is written before the send, so the debug sink sees the FLAP even when sending
    // fails.
    if (dump)
        dump(kIcqTitleDump, dumpFlap(true, flap).c_str(), 0);
    const int rc = transport->send(flap, Clock::now() + timeout);
    return rc == kIcqOk ? rc : fail(rc, transport->lastError());
}

int icq_session::sendSnac(uint16_t family, uint16_t subtype, ByteView data) {
    return sendFlap(kChannelSnac, encodeSnac(family, subtype, data));
}

int icq_wait_packet(icq_session& s, Flap& out, Clock::time_point deadline) {
    for (;;) {
        // A FLAP already buffered is returned without touching the transport, so several FLAPs
        // from one read come out on successive calls.
        switch (s.received.take(out)) {
            case FlapBuffer::Result::Flap:
                if (s.dump)
                    s.dump(kIcqTitleDump, dumpFlap(false, out.bytes).c_str(), 0);
                return kIcqOk;
            case FlapBuffer::Result::Damaged:
                return s.fail(kIcqReceiveFailed, s.peer + ": damaged FLAP: it begins with " +
                                                     hex8(s.received.firstByte()) +
                                                     " instead of 0x2A");
            case FlapBuffer::Result::NeedMore:
                break;
        }
        // A negative result is a transport error and 0 means the deadline passed; anything else
        // means data is ready.
        const int ready = s.transport->readable(deadline);
        if (ready < 0)
            return s.fail(ready, s.transport->lastError());
        // Time spent on partial chunks counts against the same deadline. The text names the
        // session's time-out even when a caller passed its own deadline.
        if (ready == 0)
            return s.fail(kIcqNoPacket, s.peer + ": no packet within " +
                                            std::to_string(s.timeout.count()) + " ms");
        Bytes chunk;
        const int rc = s.transport->receive(chunk);
        if (rc != kIcqOk)
            return s.fail(rc, s.transport->lastError());
        s.received.append(chunk);
    }
}

int icq_wait_packet(icq_session& s, Flap& out) {
    // Each call of this overload starts a fresh time-out.
    return icq_wait_packet(s, out, Clock::now() + s.timeout);
}

namespace {

// Connects and takes the server's greeting, a packet on the sign-on channel.
int icq_connect(icq_session& s, const std::string& host, uint16_t hostPort, Flap& flap) {
    // The greeting must arrive on the sign-on channel before anything is sent on a new connection.
    if (const int rc = s.open(host, hostPort); rc != kIcqOk)
        return rc;
    if (const int rc = icq_wait_packet(s, flap); rc != kIcqOk)
        return rc;
    if (flap.channel() != kChannelSignOn)
        return s.fail(kIcqUnexpectedChannel,
                      s.peer + ": greeting on channel " + std::to_string(flap.channel()));
    return kIcqOk;
}

}  // namespace

int icq_login(icq_session& s) {
    Flap flap;
    // On the login server the order is: greeting, the login FLAP on the sign-on channel, then a
    // reply on the sign-off channel that carries either an error TLV or an address and a cookie.
    int rc = icq_connect(s, s.server, s.port, flap);
    if (rc != kIcqOk)
        return rc;

    ByteWriter login;
    // The password goes out only through roastPassword.
    login.u32(1)
        .tlv(kTlvUin, std::to_string(s.uin))
        .tlv(kTlvPassword, roastPassword(s.password))
        .tlv(kTlvClientName, std::string_view(kIcqClientName))
        .tlvU16(0x0016, 0x010A)
        .tlvU16(0x0017, 0x0004)
        .tlvU16(0x0018, 0x001F)
        .tlvU16(0x0019, 0x0001)
        .tlvU16(0x001A, 0x0C47)
        .tlvU32(0x0014, 0x00000055)
        .tlv(0x000F, std::string_view("en"))
        .tlv(0x000E, std::string_view("us"));
    if ((rc = s.sendFlap(kChannelSignOn, login.data())) != kIcqOk)
        return rc;

    if ((rc = icq_wait_packet(s, flap)) != kIcqOk)
        return rc;
    if (flap.channel() != kChannelSignOff)
        return s.fail(kIcqUnexpectedChannel,
                      s.peer + ": login reply on channel " + std::to_string(flap.channel()));
    const ByteView reply = flap.data();
    // The error TLV is checked first, so a reply with both an error and an address is a refusal.
    // An error TLV shorter than two bytes yields code 0.
    if (const auto error = findTlv(reply, kTlvErrorCode)) {
        s.errorCode = error->size() >= 2 ? readU16(*error, 0) : 0;
        return s.fail(kIcqLoginRefused,
                      s.peer + ": login refused with error code " + std::to_string(s.errorCode));
    }
    const auto address = findTlv(reply, kTlvServerAddress);
    if (!address || address->empty())
        return s.fail(kIcqNoServerAddress, s.peer + ": the login reply names no messaging server");
    const std::string addressText(address->begin(), address->end());
    if (!splitServerAddress(addressText, s.bosHost, s.bosPort))
        return s.fail(
            kIcqNoServerAddress,
            s.peer + ": the login reply names a bad messaging server '" + addressText + "'");
    const auto cookie = findTlv(reply, kTlvCookie);
    if (!cookie || cookie->empty())
        return s.fail(kIcqNoCookie, s.peer + ": the login reply carries no cookie");
    // Copied into the session because the next icq_connect refills flap, which reply's data
    // belongs to.
    s.cookie.assign(cookie->begin(), cookie->end());

    // This empty FLAP goes to the login server; the open inside the next icq_connect then closes
    // that connection.
    if ((rc = s.sendFlap(kChannelSnac, {})) != kIcqOk)
        return rc;

    if ((rc = icq_connect(s, s.bosHost, s.bosPort, flap)) != kIcqOk)
        return rc;

    ByteWriter signOn;
    signOn.u32(1).tlv(kTlvCookie, s.cookie);
    if ((rc = s.sendFlap(kChannelSignOn, signOn.data())) != kIcqOk)
        return rc;

    // Each step is answered by one packet on channel 2 (host ready, versions, rates).
    auto expectSnacReply = [&](const char* step) {
        int r = icq_wait_packet(s, flap);
        if (r != kIcqOk)
            return r;
        if (flap.channel() != kChannelSnac)
            return s.fail(kIcqSignOnFailed, s.peer + ": " + step + " answered on channel " +
                                                std::to_string(flap.channel()));
        // Both returns need the type int for the lambda's deduced return type; kIcqOk is an
        // IcqCode.
        return static_cast<int>(kIcqOk);
    };
    if ((rc = expectSnacReply("sign-on")) != kIcqOk)
        return rc;
    if ((rc = s.sendSnac(0x0001, 0x0017, kFamilyVersions)) != kIcqOk)
        return rc;
    if ((rc = expectSnacReply("family versions request")) != kIcqOk)
        return rc;
    if ((rc = s.sendSnac(0x0001, 0x0006)) != kIcqOk)
        return rc;
    if ((rc = expectSnacReply("rate request")) != kIcqOk)
        return rc;
    // The rate acknowledgement and the client-ready request get no reply; login succeeds once both
    // are sent.
    if ((rc = s.sendSnac(0x0001, 0x0008, kRateAck)) != kIcqOk)
        return rc;
    if ((rc = s.sendSnac(0x0001, 0x0002, kClientReady)) != kIcqOk)
        return rc;
    return kIcqOk;
}

// Must follow the layout icq_send_message builds. For recipient 12345678 (8 digits) and 100 bytes
// of text: 8+2+1+8+4+13+100+4+4 = 144, plus the FLAP and SNAC headers.
size_t messageFlapSize(uint32_t recipient, size_t wireTextSize) {
    // FLAP and SNAC headers, message cookie, channel, the recipient, TLV 2 with its 13
    // bytes of framing, and the empty TLVs 3 and 6.
    return kFlapHeaderSize + kSnacHeaderSize + 8 + 2 + 1 + std::to_string(recipient).size() + 4 +
           13 + wireTextSize + 4 + 4;
}

int icq_send_message(icq_session& s, uint32_t recipient, std::string_view wireText) {
    const std::string to = std::to_string(recipient);
    ByteWriter cookie;
    // The eight-byte cookie (zero, then the tick count) is what the acknowledgement must echo
    // back.
    cookie.u32(0).u32(tickCount());
    const Bytes messageCookie = cookie.take();

    ByteWriter fragment;
    fragment.u8(0x05).u8(0x01).u16(0x0001).u8(0x01);  // capabilities
    // The length covers the text plus the four bytes of character-set fields that follow it.
    fragment.u8(0x01).u8(0x01).u16(static_cast<uint16_t>(wireText.size() + 4));
    fragment.u16(0x0000).u16(0xFFFF);  // character set
    fragment.text(wireText);

    ByteWriter message;
    // The recipient's decimal length fits one byte, since a 32-bit number has at most 10 digits.
    message.bytes(messageCookie).u16(0x0001).u8(static_cast<uint8_t>(to.size())).text(to);
    message.tlv(0x0002, fragment.data()).tlv(0x0003, ByteView{}).tlv(0x0006, ByteView{});

    int rc = s.sendSnac(0x0004, 0x0006, message.data());
    if (rc != kIcqOk)
        return rc;

    // Only the server's acknowledgement of this message counts as delivery; other packets
    // (presence, typing, the server's notices) may arrive first and are passed over.
    const Clock::time_point deadline = Clock::now() + s.timeout;
    Flap flap;
    for (;;) {
        // One deadline covers the whole loop, so the packets passed over do not lengthen the wait.
        if ((rc = icq_wait_packet(s, flap, deadline)) != kIcqOk) {
            if (rc == kIcqNoPacket)
                return s.fail(rc, s.peer + ": message to " + to + ": no acknowledgement within " +
                                      std::to_string(s.timeout.count()) + " ms");
            return rc;
        }
        // A packet on any other channel ends the wait with kIcqNoPacket.
        if (flap.channel() != kChannelSnac)
            return s.fail(kIcqNoPacket, s.peer + ": message to " + to + ": reply on channel " +
                                            std::to_string(flap.channel()));
        const auto snac = parseSnac(flap.data());
        if (!snac || snac->family != 0x0004)
            continue;
        // Subtype 1 of family 4 refuses the message; its first two bytes, when present, become
        // errorCode, otherwise 0.
        if (snac->subtype == 0x0001) {
            s.errorCode = snac->data.size() >= 2 ? readU16(snac->data, 0) : 0;
            return s.fail(kIcqMessageRefused, s.peer + ": message to " + to +
                                                  " refused with error code " +
                                                  std::to_string(s.errorCode));
        }
        // Only subtype 0x000C whose data begins with this message's cookie counts; an
        // acknowledgement for another cookie is skipped.
        if (snac->subtype == 0x000C && snac->data.size() >= messageCookie.size() &&
            std::equal(messageCookie.begin(), messageCookie.end(), snac->data.begin()))
            return kIcqOk;
    }
}

IcqResult sendIcq(const IcqRequest& request) noexcept {
    IcqResult result;
    // Every failure goes through this lambda, which also reports it to the debug sink when one is
    // set.
    auto failed = [&](int code, const char* message, std::string cause) {
        result.code = code;
        result.message = message;
        result.cause = std::move(cause);
        if (request.debugSink)
            request.debugSink(kIcqTitleSend, message, code);
        return result;
    };
    try {
        // Recipients' clients read the text in the code page the system has always sent.
        const std::string wireText = platform::utf8_to_cp1251(request.text);
        // The size check runs before any connection, so an oversized text fails without touching
        // the network. A test sends nothing and skips it.
        if (!request.testOnly) {
            for (const uint32_t to : request.recipients) {
                const size_t size = messageFlapSize(to, wireText.size());
                if (size > kSendBufferSize)
                    return failed(kIcqSendFailed, kIcqTextSendFailed,
                                  "message to " + std::to_string(to) + ": " +
                                      std::to_string(wireText.size()) +
                                      " bytes of text do not fit one FLAP of at most " +
                                      std::to_string(kSendBufferSize) + " bytes");
            }
        }

        // The session owns the transport, so returning from any point destroys it along with the
        // connection.
        icq_session session(request.uin, request.password, request.loginHost, request.loginPort,
                            request.timeout, request.debugSink);
        int rc = icq_login(session);
        if (rc != kIcqOk)
            return failed(rc, kIcqTextLoginFailed, session.cause);
        if (!request.testOnly) {
            // The first failing recipient ends the loop; the recipients after it get nothing.
            for (const uint32_t to : request.recipients) {
                rc = icq_send_message(session, to, wireText);
                if (rc != kIcqOk)
                    return failed(rc, kIcqTextSendFailed, session.cause);
            }
        }
        return result;
    } catch (const std::exception& e) {
        // An exception (for example from allocation or the text conversion) yields
        // kIcqStartupFailed with the login text, and it is not reported to the debug sink.
        result = IcqResult{kIcqStartupFailed, kIcqTextLoginFailed, e.what()};
    } catch (...) {
        result = IcqResult{kIcqStartupFailed, kIcqTextLoginFailed, "unknown failure"};
    }
    return result;
}

}  // namespace ov::notify::icq
