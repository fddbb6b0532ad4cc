// The byte form of requests and replies, and what the decoders refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/settings.h"
#include "rpc/calls.h"
#include "rpc/orvane3_client.h"
#include "rpc/rpc_server.h"
#include "rpc/tls.h"
#include "tests/rpc/bad_requests.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using ::testing::HasSubstr;

// Each argument is written in order at its own width, least significant byte first. For example,
// userID 0x01020304 becomes 04 03 02 01, and deviceID -2 becomes FE FF as two bytes. The payload
// length of 12 counts the 4-byte dispatch id plus the 4 + 2 + 2 argument bytes, but not the length
// field itself.
TEST(FrameCodec, RequestAndReplyBytesAreLittleEndianInArgumentOrder) {
    const Bytes request =
        calls::encodeRequest<calls::getCurrentMeasureData>({0x01020304, -2, 0x1234});
    EXPECT_EQ(request, (Bytes{0x0C, 0, 0, 0,           // payload length
                              0x0C, 0, 0, 0,           // dispatch id 12
                              0x04, 0x03, 0x02, 0x01,  // userID
                              0xFE, 0xFF,              // deviceID
                              0x34, 0x12}));           // measureID

    // A reply payload is the 4-byte result followed by the out-arguments. Here that is 4 + 8 = 12
    // bytes for S_FALSE and one double.
    const Bytes reply = calls::encodeReply<calls::getCurrentMeasureData>(S_FALSE, {1.0});
    EXPECT_EQ(reply, (Bytes{0x0C, 0, 0, 0, 0x01, 0, 0, 0,     // length, S_FALSE
                            0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));  // 1.0

    // Texts are UTF-8 with a byte count; unsigned chars are one byte.
    const Bytes alarm =
        calls::encodeRequest<calls::testAlarm>({Bytes{0xAB}, 1, 0, 0, 0, 0, 1, 0x0102});
    // The length 17 is the 4-byte dispatch id, the 4-byte count and 1 byte of config, six one-byte
    // flags, and the 2-byte alarmID.
    EXPECT_EQ(alarm, (Bytes{0x11, 0,   0, 0, 0x0E, 0, 0, 0,  // length 17, dispatch id 14
                            0x01, 0,   0, 0, 0xAB,           // config
                            1,    0,   0, 0, 0,    1,        // the six flags
                            0x02, 0x01}));                   // alarmID
    // Bytes 8 to 15 skip the length and the dispatch id and hold the first text. The "é" takes two
    // UTF-8 bytes, so the count is 3 for two characters.
    const Bytes storage = calls::encodeRequest<calls::testStorage>({"hé", "", 1, "", ""});
    EXPECT_EQ(Bytes(storage.begin() + 8, storage.begin() + 15),
              (Bytes{0x03, 0, 0, 0, 'h', 0xC3, 0xA9}));
}

TEST(FrameCodec, EveryCallDecodesWhatItEncodes) {
    // An in/out argument arrives on both sides; the reply's out-arguments start empty.
    const calls::defineDeviceMeasureAndTrap::In in{-5, "10.0.0.1", "public", 7, 0xFFFFFFFF};
    const Bytes frame = calls::encodeRequest<calls::defineDeviceMeasureAndTrap>(in);
    // Decoders take only the payload, so the length prefix is cut off before decoding.
    const auto call = calls::decodeRequest(ByteView(frame).subspan(kFrameHeaderSize));
    EXPECT_EQ(call->id(), DispatchId::defineDeviceMeasureAndTrap);

    RecordingService service;
    CallerContext caller;
    caller.connectionId = 42;
    // invoke runs the call on the recording service and returns a whole reply frame, header
    // included.
    const Bytes reply = call->invoke(service, caller);
    calls::defineDeviceMeasureAndTrap::Out out;
    EXPECT_EQ(calls::decodeReply<calls::defineDeviceMeasureAndTrap>(
                  ByteView(reply).subspan(kFrameHeaderSize), in, out),
              S_OK);
    // The stub adds one to the in/out value, and in uint32 0xFFFFFFFF + 1 wraps to 0.
    EXPECT_EQ(out.lastSequence, 0u);  // 0xFFFFFFFF + 1 in the stub
    EXPECT_EQ(out.deviceData, answers::blob());
    ASSERT_EQ(service.calls().size(), 1u);
    // The service saw the request arguments unchanged, with the unsigned value printed in decimal.
    EXPECT_EQ(describe(service.calls()[0].in), "-5, '10.0.0.1', 'public', 7, 4294967295");
}

TEST(FrameCodec, FrameLengthLimit) {
    // Read little-endian, these bytes are 0x00100000, which is exactly the 1 MiB limit and is
    // accepted.
    const uint8_t at[4] = {0x00, 0x00, 0x10, 0x00};  // 1 MiB
    EXPECT_EQ(frameLength(at, 1u << 20), 1u << 20);
    // This is 0x00100001, one byte over the limit, which must throw with both numbers in the
    // message.
    const uint8_t over[4] = {0x01, 0x00, 0x10, 0x00};
    try {
        frameLength(over, 1u << 20);
        FAIL() << "a frame over the limit was taken";
    } catch (const FrameError& e) {
        EXPECT_THAT(e.what(), HasSubstr("1048577 bytes is over the limit of 1048576 bytes"));
    }
}

// Each case comes from badRequests() and pairs a payload with the text its refusal must contain.
class BadRequestDecoding : public ::testing::TestWithParam<BadRequest> {};

TEST_P(BadRequestDecoding, IsRefusedWithItsCause) {
    try {
        calls::decodeRequest(GetParam().payload);
        FAIL() << "the request was taken";
    } catch (const FrameError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

// The case's own name becomes the test name, so each name must be unique and fit gtest's name
// rules.
INSTANTIATE_TEST_SUITE_P(Requests, BadRequestDecoding, ::testing::ValuesIn(badRequests()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// One reply that must be refused. decode does the whole encode-and-decode and is expected to throw
// a FrameError whose text contains message.
struct BadReply {
    const char* name;
    std::function<void()> decode;
    const char* message;
};

// Builds a deferred check. The reply is encoded from sent with the given result, then decoded
// against the request in, because some reply checks depend on the request's arguments. The lambda
// owns moved copies of its inputs, so it can run after badReplies() has returned.
template <class Call>
std::function<void()> decodeOf(typename Call::In in, typename Call::Out sent,
                               uint32_t result = S_OK) {
    return [in = std::move(in), sent = std::move(sent), result] {
        const Bytes reply = calls::encodeReply<Call>(static_cast<HResult>(result), sent);
        typename Call::Out out;
        calls::decodeReply<Call>(ByteView(reply).subspan(kFrameHeaderSize), in, out);
    };
}

// Lets a case write a user-list entry field by field, so it can carry a layout the encoder would
// never produce.
Bytes userListWith(const std::function<void(WireWriter&)>& build) {
    return payloadOf(build);
}

std::vector<BadReply> badReplies() {
    // The list two holds two whole entries, back to back.
    const Bytes one = answers::userList();
    Bytes two = one;
    two.insert(two.end(), one.begin(), one.end());
    // Each 2-record alarm list is 2240 bytes. Except for user_list_cut_inside_an_entry, the
    // expected text names the field or count that disagrees, with its numbers.
    return {
        {"result_neither_ok_nor_false", decodeOf<calls::Start>({}, {}, 2),
         "result 2 is neither S_OK nor S_FALSE"},
        {"alarm_count_disagrees",
         decodeOf<calls::getActiveAlarmList>({1}, {3, answers::alarmRecords(2)}),
         "recordCount 3 disagrees with alarmRecords of 2240 bytes"},
        // The full list may count more stored records than it sends (the newest of a long
        // history), never fewer, and only whole records.
        {"alarm_list_holds_more_than_counted",
         decodeOf<calls::getAlarmList>({1}, {1, answers::alarmRecords(2)}),
         "recordCount 1 disagrees with alarmRecords of 2240 bytes"},
        {"alarm_count_negative", decodeOf<calls::getActiveAlarmList>({1}, {-1, {}}),
         "recordCount -1 is negative"},
        {"user_count_disagrees", decodeOf<calls::getActiveUsers>({}, {1, two}),
         "userCount 1 disagrees with userList of 2 entries"},
        {"user_list_cut_inside_an_entry",
         decodeOf<calls::getActiveUsers>({}, {1, Bytes(one.begin(), one.end() - 3)}), "entry 1"},
        {"user_time_not_eight_bytes",
         decodeOf<calls::getActiveUsers>({}, {1, userListWith([](WireWriter& w) {
                                                  // One entry's four texts.
                                                  for (int i = 0; i < 4; ++i)
                                                      w.text("x");
                                                  // Two 32-bit numbers follow the texts.
                                                  w.i32(1);
                                                  w.i32(1);
                                                  // The time field claims 4 bytes and the next line
                                                  // supplies them, but the decoder wants a time of 8
                                                  // bytes.
                                                  w.i32(4);
                                                  w.i32(0);
                                              })}),
         "connect time of 4 bytes, not 8"},
        {"current_values_for_other_count",
         decodeOf<calls::getCurrentMeasureValues>({1, 2, Bytes(16, 0)}, {Bytes(8, 0)}),
         "dataArray of 8 bytes for 2 measures"},
        {"data_table_not_whole_rows",
         decodeOf<calls::getDataTable>({1, 0, 1, 0, 1, 1, Bytes(8, 0)}, {Bytes(24, 0)}),
         "no whole number of rows of 2 doubles"},
    };
}

class BadReplyDecoding : public ::testing::TestWithParam<BadReply> {};

TEST_P(BadReplyDecoding, IsRefusedWithItsCause) {
    try {
        GetParam().decode();
        FAIL() << "the reply was taken";
    } catch (const FrameError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, BadReplyDecoding, ::testing::ValuesIn(badReplies()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// In each call the request asks for data, yet the reply carries empty arrays. An empty array must
// pass the count and size checks that a non-empty one of the wrong size fails.
TEST(FrameCodec, EmptyArraysOfAnUnknownCallerAreTaken) {
    // The service leaves the out-arguments of an unknown caller alone: they arrive empty.
    EXPECT_NO_THROW(decodeOf<calls::getCurrentMeasureValues>({1, 2, Bytes(16, 0)}, {})());
    EXPECT_NO_THROW(decodeOf<calls::getDataTable>({1, 0, 1, 0, 1, 3, Bytes(24, 0)}, {})());
    EXPECT_NO_THROW(decodeOf<calls::getActiveUsers>({}, {})());
    EXPECT_NO_THROW(decodeOf<calls::getAlarmList>({1}, {})());
}

// A login frame round-trips its name and password.
TEST(FrameCodec, LoginFrames) {
    calls::LoginRequest sent("alice", "secret");
    const Bytes frame = calls::encodeLogin(sent);
    calls::LoginRequest got;
    calls::decodeLogin(ByteView(frame).subspan(kFrameHeaderSize), got);
    EXPECT_EQ(got.userName, "alice");
    EXPECT_EQ(got.password, "secret");

    // A call in place of the login, or a login without a name, is no login.
    const Bytes call = calls::encodeRequest<calls::Start>({});
    // A Start request's payload is handed to the login decoder and must be refused.
    EXPECT_THROW(calls::decodeLogin(ByteView(call).subspan(kFrameHeaderSize), got), FrameError);
    const calls::LoginRequest nameless("", "secret");
    const Bytes empty = calls::encodeLogin(nameless);
    // An empty user name must be refused.
    EXPECT_THROW(calls::decodeLogin(ByteView(empty).subspan(kFrameHeaderSize), got), FrameError);
}

// Fingerprints are the same hex digits, compared without regard to case, colons or spaces.
TEST(Fingerprints, CompareWhateverTheirCaseAndSeparators) {
    const std::string a =
        "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:"
        "45:67:89";
    EXPECT_TRUE(
        sameFingerprint(a, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"));
    EXPECT_TRUE(sameFingerprint(a,
                                "ab cd ef 01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef 01 23 "
                                "45 67 89 ab cd ef 01 23 45 67 89"));
    // Only the last hex digit differs, and the pair must not match.
    EXPECT_FALSE(sameFingerprint(a, a.substr(0, a.size() - 1) + "8"));
    // Two empty strings, or two equal strings of non-hex characters, are never a match.
    EXPECT_FALSE(sameFingerprint("", ""));
    EXPECT_FALSE(sameFingerprint("xyz", "xyz"));
}

// Some names count as this machine and the rest do not.
TEST(ServerNames, LocalNamesUseTheSocket) {
    EXPECT_TRUE(isLocalServerName(""));
    EXPECT_TRUE(isLocalServerName("127.0.0.1"));
    EXPECT_TRUE(isLocalServerName("localhost"));
    EXPECT_TRUE(isLocalServerName("LocalHost"));
    char host[256] = {};
    // Passing one byte less than the buffer keeps the zeroed last byte as the terminator, even
    // when gethostname cuts the name short.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_TRUE(isLocalServerName(host));
    EXPECT_FALSE(isLocalServerName("127.0.0.2"));
    EXPECT_FALSE(isLocalServerName("server.example"));
}

TEST(ServerOptions, FromTheSettingsFile) {
    TempDir dir;
    platform::Settings settings(dir.file("settings.conf"));
    // An empty settings file yields every default.
    RpcServerOptions defaults = RpcServerOptions::fromSettings(settings);
    EXPECT_FALSE(defaults.tcpPort);  // a fresh install is reachable only locally
    EXPECT_EQ(defaults.socketMode, 0660u);
    EXPECT_EQ(defaults.maxFrameSize, kDefaultMaxFrameSize);

    // Every setting given here is read back into the options.
    settings.set_number("RpcTcpPort", 7363);
    settings.set_text("RpcSocketMode", "0666");
    settings.set_text("RpcSocketGroup", "orvane3");
    settings.set_number("RpcMaxFrameSize", 1 << 20);
    RpcServerOptions options = RpcServerOptions::fromSettings(settings);
    EXPECT_EQ(options.tcpPort, std::optional<uint16_t>(7363));
    EXPECT_EQ(options.socketMode, 0666u);
    EXPECT_EQ(options.socketGroup, "orvane3");
    EXPECT_EQ(options.maxFrameSize, 1u << 20);

    // Port 0 turns TCP off, just as leaving the setting out does.
    settings.set_number("RpcTcpPort", 0);
    EXPECT_FALSE(RpcServerOptions::fromSettings(settings).tcpPort);

    // These are the defaults of the limits not set above.
    EXPECT_EQ(defaults.loginTimeout, std::chrono::seconds(30));
    EXPECT_EQ(defaults.loginAnswerTime, std::chrono::seconds(3));
    EXPECT_EQ(defaults.maxConnectionsPerAccount, 32u);
    EXPECT_EQ(defaults.loginLimits.failures, 5u);
    EXPECT_EQ(defaults.requestBudget, uint64_t{256} << 20);
    settings.set_number("RpcRequestTimeout", 5);
    settings.set_number("RpcLoginBlockTime", 10);
    settings.set_number("RpcRequestBudget", 2 << 20);
    options = RpcServerOptions::fromSettings(settings);
    EXPECT_EQ(options.loginTimeout, std::chrono::seconds(5));
    EXPECT_EQ(options.requestTimeout, std::chrono::seconds(5));
    EXPECT_EQ(options.loginLimits.block, std::chrono::seconds(10));
    EXPECT_EQ(options.requestBudget, 2u << 20);

    // Each account's share of the budget is one largest frame unless set.
    EXPECT_EQ(defaults.requestBudgetPerCaller, 0u);
    EXPECT_EQ(defaults.maxStartupsPerAddress, 3u);
    settings.set_number("RpcRequestBudgetPerCaller", 3 << 20);
    settings.set_number("RpcMaxStartupsPerAddress", 2);
    options = RpcServerOptions::fromSettings(settings);
    EXPECT_EQ(options.requestBudgetPerCaller, 3u << 20);
    EXPECT_EQ(options.maxStartupsPerAddress, 2u);

    // A setting name paired with a value that fromSettings must refuse, whether the value is a
    // number or a text.
    struct Bad {
        const char* name;
        platform::Settings::Value value;
    };
    // Examples: 65536 does not fit a 16-bit port, "0668" has the non-octal digit 8, and a symbolic
    // mode is refused. Each of the other values must also be refused.
    for (const Bad& bad :
         {Bad{"RpcTcpPort", int64_t{65536}}, Bad{"RpcSocketMode", "0668"},
          Bad{"RpcSocketMode", "rw-rw----"}, Bad{"RpcMaxFrameSize", int64_t{10}},
          Bad{"RpcMaxConnections", int64_t{0}}, Bad{"RpcRequestTimeout", int64_t{0}},
          Bad{"RpcLoginBlockTimeMax", int64_t{30}}, Bad{"RpcRequestBudget", int64_t{1 << 20}},
          Bad{"RpcRequestBudgetPerCaller", int64_t{1 << 20}},
          Bad{"RpcMaxStartupsPerAddress", int64_t{0}}}) {
        // Each case gets a fresh settings file, so only its one bad value is present.
        TempDir other;
        platform::Settings s(other.file("settings.conf"));
        if (const auto* n = std::get_if<int64_t>(&bad.value))
            s.set_number(bad.name, *n);
        else
            s.set_text(bad.name, std::get<std::string>(bad.value));
        try {
            RpcServerOptions::fromSettings(s);
            ADD_FAILURE() << bad.name << " out of range was taken";
        } catch (const Error& e) {
            // The error must name the setting that was refused.
            EXPECT_THAT(e.what(), HasSubstr(bad.name));
        }
    }
}

}  // namespace
}  // namespace ov::rpc::test
