// Every method's in-arguments reach the service and its out-arguments and result reach the
// client, over the local socket and over TLS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

// Stands for the caller's own id among expected out-arguments.
const Value kCallerId = std::string("<the caller's connection id>");

// One row of the round-trip table. `in` is compared with the arguments RecordingService recorded.
// `out` is compared with what `call` returns, after each kCallerId is replaced by the caller's
// user id. `call` passes the same literal values that `in` lists.
struct MethodCase {
    const char* method;
    HResult result;
    std::vector<Value> in;   // as the service must see them
    std::vector<Value> out;  // as the client must get them
    std::function<std::pair<HResult, std::vector<Value>>(Orvane3Client&)> call;
};

// Returns count * 8 bytes counting up from 1, wrapping past 255; for example, pairs(2) is the 16
// bytes 1, 2, …, 16.
Bytes pairs(int count) {
    Bytes b;
    for (int i = 0; i < count * 8; ++i)
        b.push_back(static_cast<uint8_t>(i + 1));
    return b;
}

// Byte i is (i * 31 + 7) mod 256, giving 7, 38, 69, … The content varies along the buffer, so
// bytes that are reordered or dropped do not compare equal.
Bytes pattern(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
}

// The order must follow the dispatch ids: cases[id - 1] is the method whose id is id, as
// HoldsEveryMethodInDispatchOrder checks. The S_FALSE results are the ones stubResult gives for
// SetConfig and getDataTable.
std::vector<MethodCase> methodCases() {
    using R = std::pair<HResult, std::vector<Value>>;
    const Bytes blob = answers::blob();
    return {
        {"GetConfig",
         S_OK,
         {std::string("PC-Ёлка"), int64_t{-2}},
         {blob, Bytes{}, blob, kCallerId},
         [](Orvane3Client& c) {
             // The expected config is answers::blob(), which the service returns while its
             // configSize is zero. The empty icon checks that an empty byte array survives the
             // trip.
             Bytes config, icn, big;
             int32_t userID = 0;
             const HResult hr = c.GetConfig("PC-Ёлка", -2, config, icn, big, userID);
             return R{hr, {config, icn, big, int64_t{userID}}};
         }},
        {"SetConfig",
         S_FALSE,
         {pattern(100000), Bytes{}, blob},
         {},
         [blob](Orvane3Client& c) {
             // 100000 bytes fit within the 1 MiB frame limit the fixture gives the server.
             return R{c.SetConfig(pattern(100000), {}, blob), {}};
         }},
        {"GetServerState",
         S_OK,
         {},
         {int64_t{answers::u8}},
         [](Orvane3Client& c) {
             // Widened to int64_t because Value holds every integer that way.
             uint8_t state = 0;
             const HResult hr = c.GetServerState(state);
             return R{hr, {int64_t{state}}};
         }},
        {"Start",
         S_OK,
         {},
         {},
         [](Orvane3Client& c) {
             return R{c.Start(), {}};
         }},
        {"Stop",
         S_OK,
         {},
         {},
         [](Orvane3Client& c) {
             return R{c.Stop(), {}};
         }},
        {"GetDeviceTypeIDbyHost",
         S_OK,
         {int64_t{INT32_MIN}, std::string("10.0.0.1"), std::string("pub\"lic")},
         {int64_t{answers::i16}, int64_t{answers::i16b}},
         [](Orvane3Client& c) {
             // INT32_MIN and a double quote inside the community string must reach the service
             // unchanged.
             int16_t type = 0, result = 0;
             const HResult hr =
                 c.GetDeviceTypeIDbyHost(INT32_MIN, "10.0.0.1", "pub\"lic", type, result);
             return R{hr, {int64_t{type}, int64_t{result}}};
         }},
        {"defineDeviceMeasureAndTrap",
         S_OK,
         {int64_t{INT32_MAX}, std::string(), std::string("c"), int64_t{32767}, int64_t{0xFFFFFFFE}},
         {int64_t{0xFFFFFFFF}, blob, int64_t{answers::i16}},
         [](Orvane3Client& c) {
             // This is an in-and-out argument. The service records 0xFFFFFFFE and returns it plus
             // one, 0xFFFFFFFF, the largest uint32_t. Held in int64_t, it stays positive in the
             // comparison.
             uint32_t sequence = 0xFFFFFFFE;
             Bytes data;
             int16_t result = 0;
             const HResult hr =
                 c.defineDeviceMeasureAndTrap(INT32_MAX, "", "c", 32767, sequence, data, result);
             return R{hr, {int64_t{sequence}, data, int64_t{result}}};
         }},
        {"getDataTable",
         S_FALSE,
         {int64_t{5}, 738000.25, 738001.5, int64_t{6}, int64_t{1}, int64_t{2}, pairs(2)},
         {Bytes(3 * 3 * 8, 0x3F)},
         [](Orvane3Client& c) {
             // With measureCount 2, the service fills 3 * (2 + 1) * 8 = 72 bytes of 0x3F, which is
             // exactly Bytes(3 * 3 * 8, 0x3F).
             Bytes data;
             const HResult hr = c.getDataTable(5, 738000.25, 738001.5, 6, 1, 2, pairs(2), data);
             return R{hr, {data}};
         }},
        {"getAlarmList",
         S_OK,
         {int64_t{7}},
         {int64_t{2}, answers::alarmRecords(2)},
         [](Orvane3Client& c) {
             // The service sends a count of 2 with two records while its badAlarmCount is off.
             int32_t count = 0;
             Bytes records;
             const HResult hr = c.getAlarmList(7, count, records);
             return R{hr, {int64_t{count}, records}};
         }},
        {"getDataTableNext",
         S_OK,
         {blob, int64_t{-1}, int64_t{1 << 30}},
         {},
         [blob](Orvane3Client& c) {
             // -1 and 1 << 30 (1073741824) only travel in; nothing but the result comes back.
             return R{c.getDataTableNext(blob, -1, 1 << 30), {}};
         }},
        {"getDataArray",
         S_OK,
         {1e-300, -1.5, int64_t{-32768}, int64_t{-5}, int64_t{1}, pairs(1)},
         {int64_t{answers::i32}},
         [](Orvane3Client& c) {
             // Value compares doubles with ==, so 1e-300 and -1.5 must arrive bit for bit. -32768
             // is the smallest int16_t.
             int32_t size = 0;
             const HResult hr = c.getDataArray(1e-300, -1.5, -32768, -5, 1, pairs(1), size);
             return R{hr, {int64_t{size}}};
         }},
        {"getCurrentMeasureData",
         S_OK,
         {int64_t{9}, int64_t{-1}, int64_t{300}},
         {answers::f64},
         [](Orvane3Client& c) {
             // The out value sits between userID and the device arguments, but the service records
             // userID, deviceID, measureID in that order.
             double value = 0;
             const HResult hr = c.getCurrentMeasureData(9, value, -1, 300);
             return R{hr, {value}};
         }},
        {"getActiveAlarmList",
         S_OK,
         {int64_t{11}},
         {int64_t{1}, answers::alarmRecords(1)},
         [](Orvane3Client& c) {
             int32_t count = 0;
             Bytes records;
             const HResult hr = c.getActiveAlarmList(11, count, records);
             return R{hr, {int64_t{count}, records}};
         }},
        {"testAlarm",
         S_OK,
         {blob, int64_t{1}, int64_t{0}, int64_t{255}, int64_t{2}, int64_t{0}, int64_t{1},
          int64_t{-7}},
         {int64_t{answers::i16}, int64_t{answers::i16b}, answers::text()},
         [blob](Orvane3Client& c) {
             // Flag bytes 0, 1 and 255 cover the ends of uint8_t. answers::text() holds an
             // embedded NUL, so the string must travel with its length.
             int16_t source = 0, code = 0;
             std::string text;
             const HResult hr = c.testAlarm(blob, 1, 0, 255, 2, 0, 1, -7, source, code, text);
             return R{hr, {int64_t{source}, int64_t{code}, text}};
         }},
        {"testStorage",
         S_OK,
         {std::string("db.local"), std::string("Orvane"), int64_t{1}, std::string("sa"),
          std::string("пароль")},
         {int64_t{answers::i32}, answers::text()},
         [](Orvane3Client& c) {
             // The non-ASCII password must arrive as the same UTF-8 bytes.
             int32_t code = 0;
             std::string text;
             const HResult hr = c.testStorage("db.local", "Orvane", 1, "sa", "пароль", code, text);
             return R{hr, {int64_t{code}, text}};
         }},
        {"getCurrentMeasureValues",
         S_OK,
         {int64_t{13}, int64_t{3}, pairs(3)},
         {Bytes(3 * 8, 0x40)},
         [](Orvane3Client& c) {
             // Three measures give 3 * 8 = 24 bytes of 0x40; unlike getDataTable, there is no time
             // column.
             Bytes data;
             const HResult hr = c.getCurrentMeasureValues(13, 3, pairs(3), data);
             return R{hr, {data}};
         }},
        {"setClientInfo",
         S_OK,
         {std::string("PC"), std::string("Иван"), std::string()},
         {},
         [](Orvane3Client& c) {
             // An empty params string must arrive empty, not be dropped.
             return R{c.setClientInfo("PC", "Иван", ""), {}};
         }},
        {"getActiveUsers",
         S_OK,
         {},
         {int64_t{1}, answers::userList()},
         [](Orvane3Client& c) {
             int16_t count = 0;
             Bytes list;
             const HResult hr = c.getActiveUsers(count, list);
             return R{hr, {int64_t{count}, list}};
         }},
        {"DisconnectUser",
         S_OK,
         {int64_t{0x12345678}},
         {},
         [](Orvane3Client& c) {
             // The service passes this id to server->disconnect. The later connected() check needs
             // the caller's own connection to stay open afterwards.
             return R{c.DisconnectUser(0x12345678), {}};
         }},
        {"getUserID",
         S_OK,
         {},
         {kCallerId},
         [](Orvane3Client& c) {
             // The expected id is known only once the connection exists; the test fills it in from
             // the recorded caller.
             int32_t id = 0;
             const HResult hr = c.getUserID(id);
             return R{hr, {int64_t{id}}};
         }},
        {"getConfigChangeLog",
         S_OK,
         {},
         {blob},
         [](Orvane3Client& c) {
             Bytes log;
             const HResult hr = c.getConfigChangeLog(log);
             return R{hr, {log}};
         }},
    };
}

// A table that is too short, too long or out of order fails here, before any round trip indexes
// it.
TEST(MethodTable, HoldsEveryMethodInDispatchOrder) {
    const auto cases = methodCases();
    ASSERT_EQ(cases.size(), kLastDispatchId);
    for (uint32_t id = kFirstDispatchId; id <= kLastDispatchId; ++id)
        EXPECT_STREQ(cases[id - 1].method, methodName(id));
}

// The parameter is the index into methodCases() and whether to go over TLS.
class RoundTrip : public RpcFixture, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// Starts a server for the chosen transport, makes a single call, and then checks both directions
// and the caller context the service saw.
TEST_P(RoundTrip, ArgumentsTravelBothWays) {
    const MethodCase c = methodCases()[static_cast<size_t>(std::get<0>(GetParam()))];
    const bool overTls = std::get<1>(GetParam());
    startServer(overTls);
    Orvane3Client client(overTls ? tlsClient() : socketClient());
    ASSERT_EQ(client.usesTls(), overTls);

    // Exactly one client call is made; the one-call check below relies on it.
    const auto [hr, out] = c.call(client);

    const auto calls = m_service.calls();
    // A count of one means nothing but this method reached the service while the client connected
    // and called.
    ASSERT_EQ(calls.size(), 1u);
    const RecordedCall& seen = calls[0];
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.in, c.in) << "seen: " << describe(seen.in) << "\nsent: " << describe(c.in);
    EXPECT_EQ(hr, c.result);
    std::vector<Value> expected = c.out;
    // kCallerId is a string, so it cannot equal an integer result. Only the placeholders are
    // swapped for seen.caller.userID().
    for (Value& v : expected) {
        if (v == kCallerId)
            v = int64_t{seen.caller.userID()};
    }
    EXPECT_EQ(out, expected) << "got: " << describe(out) << "\nwanted: " << describe(expected);

    // Who called, as the transport tells the service.
    EXPECT_EQ(seen.threadName, "rpc");
    // The connection must still be open after the call, including after DisconnectUser.
    EXPECT_NE(seen.caller.connectionId, 0u);
    EXPECT_TRUE(m_server->connected(seen.caller.connectionId));
    // Over TLS the caller is the account that logged in through the permit-all PAM configuration.
    // Over the socket, the caller is the test process's own credentials, which the test expects to
    // be root.
    if (overTls) {
        EXPECT_FALSE(seen.caller.local);
        EXPECT_EQ(seen.caller.userName, "nobody");
        EXPECT_EQ(seen.caller.uid, 65534u);
        EXPECT_EQ(seen.caller.host, "127.0.0.1");
    } else {
        EXPECT_TRUE(seen.caller.local);
        EXPECT_EQ(seen.caller.uid, getuid());
        EXPECT_EQ(seen.caller.userName, "root");
        ASSERT_FALSE(seen.caller.gids.empty());
        EXPECT_EQ(seen.caller.gids[0], getgid());
    }
    // problems() keeps only error and warning events, so any logged complaint during the call
    // fails the case.
    EXPECT_TRUE(problems().empty());
}

// Combines every method index with both transports. Names take the form GetConfig_socket or
// GetConfig_tls.
INSTANTIATE_TEST_SUITE_P(
    EveryMethod, RoundTrip,
    ::testing::Combine(::testing::Range(0, static_cast<int>(kLastDispatchId)), ::testing::Bool()),
    [](const auto& param_info) {
        // The parameter is a zero-based index, and methodName takes the dispatch id, hence + 1.
        return std::string(methodName(static_cast<uint32_t>(std::get<0>(param_info.param)) + 1)) +
               (std::get<1>(param_info.param) ? "_tls" : "_socket");
    });

}  // namespace
}  // namespace ov::rpc::test
