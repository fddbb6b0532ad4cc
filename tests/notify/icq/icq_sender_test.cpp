// The ICQ sender against the loopback OSCAR server pair: login, redirect, sign-on, messages,
// refusals, the shapes a TCP stream may take, and servers that fail or stay silent.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "notify/icq/icq_sender.h"
#include "platform/unique_fd.h"
#include "tests/fakes/oscar/fake_oscar_server.h"

namespace ov::notify::icq {
namespace {

using test::FakeOscarOptions;
using test::FakeOscarReport;
using test::FakeOscarServer;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr uint32_t kUin = 123456789;
constexpr char kPassword[] = "s3cret!";

// The only account the fake accepts; a request with any other password is refused at login.
FakeOscarOptions account() {
    FakeOscarOptions o;
    o.uin = kUin;
    o.password = kPassword;
    return o;
}

// Points the sender at the fake's login port on loopback with a 2 s timeout; no messaging server
// is given, so reaching it depends on the login server's redirect.
IcqRequest requestFor(const FakeOscarServer& server, std::vector<uint32_t> recipients,
                      std::string text = "Alarm") {
    IcqRequest r;
    r.uin = kUin;
    r.password = kPassword;
    r.recipients = std::move(recipients);
    r.text = std::move(text);
    r.loginHost = "127.0.0.1";
    r.loginPort = server.loginPort();
    r.timeout = std::chrono::milliseconds(2000);
    return r;
}

// Records what the debug sink receives.
struct SinkRecord {
    std::string title;
    std::string text;
    int code;
};

// Copies the title and the text of every call into strings, so the pointers the sender passes need
// not outlive the call; the mutex guards the list.
class RecordingSink {
  public:
    // The callback captures this, so the RecordingSink must outlive every sendIcq call that uses
    // it.
    DebugSink sink() {
        return [this](const char* title, const char* text, int code) {
            std::lock_guard lock(m_mutex);
            m_records.push_back({title, text, code});
        };
    }
    // Returns copies of the records whose title matches exactly, such as the failure title or the
    // dump title.
    std::vector<SinkRecord> withTitle(const std::string& title) const {
        std::lock_guard lock(m_mutex);
        std::vector<SinkRecord> out;
        for (const auto& r : m_records)
            if (r.title == title)
                out.push_back(r);
        return out;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<SinkRecord> m_records;
};

// Every connection the sender opened was closed by it, and the fake saw no fault.
void expectCleanSession(const FakeOscarReport& report) {
    // No problem seen by the fake, and connectionsEnded equal to connections: every connection the
    // fake accepted was also ended.
    EXPECT_THAT(report.problems, IsEmpty());
    EXPECT_EQ(report.connectionsEnded, report.connections);
}

// Refused messages are left out, so only what the fake accepted is listed, in the order it
// arrived.
std::vector<std::pair<uint32_t, std::string>> delivered(const FakeOscarReport& report) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const auto& m : report.messages)
        if (!m.refused)
            out.emplace_back(m.to, m.text);
    return out;
}

// UIN 4000000000 lies above the signed 32-bit range, so recipients must be carried unsigned; two
// connections mean the login server, then the messaging server named by the redirect.
TEST(IcqSender, LogsInFollowsTheRedirectAndDeliversEveryMessage) {
    FakeOscarServer server(account());
    // The recipients' clients get the text in code page 1251.
    const IcqResult result = sendIcq(requestFor(server, {111, 4000000000u}, "Авария: Ёмкость 95%"));

    EXPECT_EQ(result.code, kIcqOk);
    // The content is checked here and the pointer on the next line, so the sender returns the
    // constant itself rather than a copy.
    EXPECT_STREQ(result.message, "OK");
    EXPECT_EQ(result.message, kIcqTextOk);  // the static text itself
    EXPECT_THAT(result.cause, IsEmpty());

    const FakeOscarReport report = server.report();
    expectCleanSession(report);
    EXPECT_EQ(report.loginRequests, 1);
    EXPECT_EQ(report.loginsAccepted, 1);
    EXPECT_EQ(report.signOns, 1);  // the cookie came back to the messaging server
    EXPECT_EQ(report.clientReady, 1);
    EXPECT_EQ(report.connections, 2);
    // The bytes the fake must receive for the text above once it is converted to code page 1251.
    const std::string cp1251 = "\xC0\xE2\xE0\xF0\xE8\xFF: \xA8\xEC\xEA\xEE\xF1\xF2\xFC 95%";
    EXPECT_EQ(delivered(report), (std::vector<std::pair<uint32_t, std::string>>{
                                     {111, cp1251}, {4000000000u, cp1251}}));
}

// The password differs only in its last character; the fake refuses it with code 5, which the
// cause names, and nothing is ever signed on or sent.
TEST(IcqSender, WrongPasswordIsRefusedByTheLoginServer) {
    FakeOscarServer server(account());
    IcqRequest request = requestFor(server, {111});
    request.password = "s3cret?";
    RecordingSink sink;
    request.debugSink = sink.sink();

    const IcqResult result = sendIcq(request);

    EXPECT_EQ(result.code, kIcqLoginRefused);
    EXPECT_STREQ(result.message, "Сбой при подключении к ICQ.");
    EXPECT_THAT(result.cause, HasSubstr("error code 5"));
    const auto failures = sink.withTitle("Отправка ICQ сообщения");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text, "Сбой при подключении к ICQ.");
    EXPECT_EQ(failures[0].code, kIcqLoginRefused);

    const FakeOscarReport report = server.report();
    expectCleanSession(report);
    EXPECT_EQ(report.loginRequests, 1);
    EXPECT_EQ(report.loginsAccepted, 0);
    EXPECT_EQ(report.signOns, 0);
    EXPECT_THAT(report.messages, IsEmpty());
}

// One way the fake can misbehave, the code the sender must return for it, and a piece of the cause
// text.
struct LoginFailure {
    const char* name;
    std::function<void(FakeOscarOptions&)> server;
    int code;
    const char* cause;
};

// Prints the case's name in gtest output rather than the bytes of its std::function.
void PrintTo(const LoginFailure& f, std::ostream* os) {
    *os << f.name;
}

class IcqLoginFailure : public ::testing::TestWithParam<LoginFailure> {};

// Whether the failure comes from the login server or the messaging server, the result carries the
// login-failed text and the sink gets exactly one report under the send title.
TEST_P(IcqLoginFailure, ReportsTheCodeSendsNothingAndClosesEverything) {
    FakeOscarOptions options = account();
    GetParam().server(options);
    FakeOscarServer server(options);
    IcqRequest request = requestFor(server, {111});
    // Kept short so the silent-server cases end quickly; their cause names these 500 ms.
    request.timeout = std::chrono::milliseconds(500);
    RecordingSink sink;
    request.debugSink = sink.sink();

    const IcqResult result = sendIcq(request);

    EXPECT_EQ(result.code, GetParam().code);
    EXPECT_EQ(result.message, kIcqTextLoginFailed);
    EXPECT_THAT(result.cause, HasSubstr(GetParam().cause));
    const auto failures = sink.withTitle(kIcqTitleSend);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text, kIcqTextLoginFailed);
    EXPECT_EQ(failures[0].code, GetParam().code);

    const FakeOscarReport report = server.report();
    expectCleanSession(report);
    EXPECT_THAT(report.messages, IsEmpty());
}

// The fake's code 0x0018 appears in the cause in decimal, as 24.
INSTANTIATE_TEST_SUITE_P(
    Servers, IcqLoginFailure,
    ::testing::Values(
        LoginFailure{"Refused", [](FakeOscarOptions& o) { o.loginError = 0x0018; },
                     kIcqLoginRefused, "error code 24"},
        LoginFailure{"GreetingOnChannel2", [](FakeOscarOptions& o) { o.loginHelloChannel = 2; },
                     kIcqUnexpectedChannel, "greeting on channel 2"},
        LoginFailure{"NoServerAddress", [](FakeOscarOptions& o) { o.omitServerAddress = true; },
                     kIcqNoServerAddress, "names no messaging server"},
        LoginFailure{"NoCookie", [](FakeOscarOptions& o) { o.omitCookie = true; }, kIcqNoCookie,
                     "no cookie"},
        LoginFailure{"SilentLoginServer", [](FakeOscarOptions& o) { o.silentLogin = true; },
                     kIcqNoPacket, "no packet within 500 ms"},
        LoginFailure{"HangUpAfterGreeting", [](FakeOscarOptions& o) { o.hangUpAfterHello = true; },
                     kIcqReceiveFailed, "closed the connection"},
        LoginFailure{"SilentMessagingServer", [](FakeOscarOptions& o) { o.silentBos = true; },
                     kIcqNoPacket, "no packet within 500 ms"},
        LoginFailure{"MessagingGreetingOnChannel2",
                     [](FakeOscarOptions& o) { o.bosHelloChannel = 2; }, kIcqUnexpectedChannel,
                     "greeting on channel 2"},
        LoginFailure{"HostReadyOnChannel1", [](FakeOscarOptions& o) { o.hostReadyChannel = 1; },
                     kIcqSignOnFailed, "sign-on answered on channel 1"}),
    [](const ::testing::TestParamInfo<LoginFailure>& p) { return p.param.name; });

// The fake refuses the message to 222 with code 4; the sender stops at that recipient, so 333 gets
// nothing, and the failure is reported once.
TEST(IcqSender, RefusedMessageFailsAndStopsTheList) {
    FakeOscarOptions options = account();
    options.refuse = {{222, 0x0004}};
    FakeOscarServer server(options);
    RecordingSink sink;
    IcqRequest request = requestFor(server, {111, 222, 333});
    request.debugSink = sink.sink();

    const IcqResult result = sendIcq(request);

    EXPECT_EQ(result.code, kIcqMessageRefused);
    EXPECT_STREQ(result.message, "Сбой при отправке ICQ сообщения.");
    EXPECT_THAT(result.cause, HasSubstr("message to 222 refused with error code 4"));
    const auto failures = sink.withTitle(kIcqTitleSend);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].text, kIcqTextSendFailed);
    EXPECT_EQ(failures[0].code, kIcqMessageRefused);

    const FakeOscarReport report = server.report();
    expectCleanSession(report);
    ASSERT_EQ(report.messages.size(), 2u);  // the third recipient gets nothing
    EXPECT_EQ(report.messages[0].to, 111u);
    EXPECT_FALSE(report.messages[0].refused);
    EXPECT_EQ(report.messages[1].to, 222u);
    EXPECT_TRUE(report.messages[1].refused);
}

// With acknowledgements off and chatter on, the sender must skip the unrelated packets and time
// out on the first recipient, so only one message is ever sent.
TEST(IcqSender, OnlyTheServersAcknowledgementCountsAsDelivery) {
    // The server answers with a typing notice, a presence notice and the acknowledgement of
    // some other message, but never acknowledges this one.
    FakeOscarOptions options = account();
    options.acknowledge = false;
    options.chatter = true;
    FakeOscarServer server(options);
    IcqRequest request = requestFor(server, {111, 222});
    request.timeout = std::chrono::milliseconds(500);

    const IcqResult result = sendIcq(request);

    EXPECT_EQ(result.code, kIcqNoPacket);
    EXPECT_EQ(result.message, kIcqTextSendFailed);
    EXPECT_THAT(result.cause, HasSubstr("message to 111: no acknowledgement"));
    const FakeOscarReport report = server.report();
    expectCleanSession(report);
    EXPECT_EQ(report.messages.size(), 1u);
}

// split makes the fake cut FLAPs across several writes; chatter adds unrelated packets, so several
// FLAPs can arrive in one write.
struct StreamShape {
    const char* name;
    bool split;
    bool chatter;
};

void PrintTo(const StreamShape& s, std::ostream* os) {
    *os << s.name;
}

class IcqStreamShape : public ::testing::TestWithParam<StreamShape> {};

// FLAPs cut across several writes, and several FLAPs in one write, reach the sender whole
// and in order.
TEST_P(IcqStreamShape, DeliversEveryMessage) {
    FakeOscarOptions options = account();
    options.splitWrites = GetParam().split;
    options.chatter = GetParam().chatter;
    FakeOscarServer server(options);

    const IcqResult result = sendIcq(requestFor(server, {111, 222, 333}, "split me"));

    // The cause is printed on failure to show which step or recipient went wrong.
    EXPECT_EQ(result.code, kIcqOk) << result.cause;
    const FakeOscarReport report = server.report();
    expectCleanSession(report);
    EXPECT_EQ(report.clientReady, 1);
    EXPECT_EQ(delivered(report), (std::vector<std::pair<uint32_t, std::string>>{
                                     {111, "split me"}, {222, "split me"}, {333, "split me"}}));
}

INSTANTIATE_TEST_SUITE_P(Streams, IcqStreamShape,
                         ::testing::Values(StreamShape{"Split", true, false},
                                           StreamShape{"Coalesced", false, true},
                                           StreamShape{"SplitAndCoalesced", true, true}),
                         [](const ::testing::TestParamInfo<StreamShape>& p) {
                             return p.param.name;
                         });

// testOnly goes through sign-on up to client-ready, then sends nothing and still returns kIcqOk.
TEST(IcqSender, TestOnlyLogsInAndSendsNothing) {
    FakeOscarServer server(account());
    IcqRequest request = requestFor(server, {111, 222});
    request.testOnly = true;

    const IcqResult result = sendIcq(request);

    EXPECT_EQ(result.code, kIcqOk);
    EXPECT_EQ(result.message, kIcqTextOk);
    const FakeOscarReport report = server.report();
    expectCleanSession(report);
    EXPECT_EQ(report.signOns, 1);
    EXPECT_EQ(report.clientReady, 1);
    EXPECT_THAT(report.messages, IsEmpty());
}

TEST(IcqSender, DeadServerCostsAtMostTheTimeOut) {
    // A server that accepts and never answers.
    {
        FakeOscarOptions options = account();
        options.silentLogin = true;
        FakeOscarServer server(options);
        IcqRequest request = requestFor(server, {111});
        request.timeout = std::chrono::milliseconds(300);

        const auto start = std::chrono::steady_clock::now();
        const IcqResult result = sendIcq(request);
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(result.code, kIcqNoPacket);
        EXPECT_EQ(result.message, kIcqTextLoginFailed);
        // The lower bound shows the sender really waited the whole timeout; the upper bound leaves
        // room for a loaded machine.
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_LT(took, std::chrono::seconds(5));
        expectCleanSession(server.report());
    }
    // A port where nothing listens: refused at once.
    {
        // Binding to port 0 takes a free loopback port; the socket never listens, so a connect
        // there is refused, and holder keeps the port from being taken by anything else meanwhile.
        platform::UniqueFd holder(::socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_TRUE(holder.valid());
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(holder.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ASSERT_EQ(::getsockname(holder.get(), reinterpret_cast<sockaddr*>(&a), &len), 0);

        // No password is set: the connection is refused before a login could use one.
        IcqRequest request;
        request.uin = kUin;
        request.recipients = {111};
        request.loginHost = "127.0.0.1";
        request.loginPort = ntohs(a.sin_port);
        request.timeout = std::chrono::milliseconds(300);
        const IcqResult result = sendIcq(request);

        EXPECT_EQ(result.code, kIcqConnectFailed);
        EXPECT_EQ(result.message, kIcqTextLoginFailed);
        EXPECT_THAT(result.cause, HasSubstr("127.0.0.1:" + std::to_string(request.loginPort)));
    }
}

// 52 bytes of framing plus 3 for the three digits of 111 leave kSendBufferSize - 55 bytes for the
// text; one byte more is refused before anything connects, so the fake counts 0 connections.
TEST(IcqSender, TextLongerThanOneFlapIsRefusedBeforeLogin) {
    // 52 bytes of message FLAP around the recipient's number and the text.
    const uint32_t to = 111;
    const std::string fits(kSendBufferSize - 52 - 3, 'x');
    {
        FakeOscarServer server(account());
        const IcqResult result = sendIcq(requestFor(server, {to}, fits));
        EXPECT_EQ(result.code, kIcqOk) << result.cause;
        const FakeOscarReport report = server.report();
        expectCleanSession(report);
        EXPECT_EQ(delivered(report), (std::vector<std::pair<uint32_t, std::string>>{{to, fits}}));
    }
    {
        FakeOscarServer server(account());
        const IcqResult result = sendIcq(requestFor(server, {to}, fits + "x"));
        EXPECT_EQ(result.code, kIcqSendFailed);
        EXPECT_EQ(result.message, kIcqTextSendFailed);
        EXPECT_THAT(result.cause, HasSubstr("do not fit"));
        const FakeOscarReport report = server.report();
        EXPECT_EQ(report.connections, 0);
    }
}

// The bytes of one dump, "**" as nothing; and the number of hidden bytes.
struct ParsedDump {
    // sent is true for a dump of outgoing data; shown holds the visible bytes in order; hidden
    // counts the masked ones.
    bool sent = false;
    std::vector<uint8_t> shown;
    size_t hidden = 0;
};

// Skips "Data" and the direction word, then reads hex bytes: ":" separators are ignored, "**"
// counts one hidden byte, and any other word goes to stoul, which throws on a word that isn't hex.
ParsedDump parseDump(const std::string& text) {
    ParsedDump d;
    std::istringstream in(text);
    std::string word;
    in >> word >> word;  // "Data", then "sended:" or "received:"
    d.sent = word == "sended:";
    while (in >> word) {
        if (word == ":")
            continue;
        if (word == "**")
            ++d.hidden;
        else
            d.shown.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return d;
}

// True when needle appears as an unbroken run within hay; an empty needle counts as found whenever
// hay is not empty.
bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// On success every dump arrives with code 0 and nothing comes under the failure title.
TEST(IcqSender, DebugDumpShowsEveryFlapButNeitherPasswordNorCookie) {
    FakeOscarServer server(account());
    RecordingSink sink;
    IcqRequest request = requestFor(server, {111});
    request.debugSink = sink.sink();

    ASSERT_EQ(sendIcq(request).code, kIcqOk);
    expectCleanSession(server.report());

    const auto dumps = sink.withTitle(kIcqTitleDump);
    std::vector<ParsedDump> sent, received;
    for (const auto& d : dumps) {
        EXPECT_EQ(d.code, 0);
        EXPECT_TRUE(d.text.starts_with("Data sended:\n") || d.text.starts_with("Data received:\n"))
            << d.text;
        ParsedDump p = parseDump(d.text);
        (p.sent ? sent : received).push_back(std::move(p));
    }
    // Sent: login, goodbye, cookie, four sign-on SNACs, the message. Received: two greetings,
    // the login reply, three sign-on answers, the acknowledgement.
    ASSERT_EQ(sent.size(), 8u);
    ASSERT_EQ(received.size(), 7u);
    // The password is masked one "**" per byte in the first sent FLAP; the cookie is masked both
    // where the login reply brings it (received[1]) and where it goes back (sent[2]).
    EXPECT_EQ(sent[0].hidden, std::string(kPassword).size());
    EXPECT_EQ(received[1].hidden, server.cookie().size());
    EXPECT_EQ(sent[2].hidden, server.cookie().size());
    // Neither the roasted password nor the cookie's first 12 bytes may appear among the shown
    // bytes of any dump, so masking must cover the encoded password too.
    const std::vector<uint8_t> cookieStart(server.cookie().begin(), server.cookie().begin() + 12);
    const Bytes roasted = roastPassword(kPassword);
    for (const auto* list : {&sent, &received}) {
        for (const ParsedDump& d : *list) {
            EXPECT_FALSE(contains(d.shown, roasted));
            EXPECT_FALSE(contains(d.shown, cookieStart));
        }
    }
    EXPECT_THAT(sink.withTitle(kIcqTitleSend), IsEmpty());
}

}  // namespace
}  // namespace ov::notify::icq
