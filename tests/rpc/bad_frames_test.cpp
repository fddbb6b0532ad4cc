// Frames that break the rules close their own connection, are reported once, and leave the
// service serving everyone else; a reply that breaks them closes the client's connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rpc/calls.h"
#include "tests/rpc/bad_requests.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using ::testing::HasSubstr;

Bytes frameOf(const Bytes& payload) {
    Bytes frame(kFrameHeaderSize);
    for (size_t i = 0; i < kFrameHeaderSize; ++i)
        frame[i] = static_cast<uint8_t>(payload.size() >> (8 * i));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

class BadFrames : public RpcFixture {
  protected:
    // Sends the bytes on a connection of their own next to a working client, and checks that
    // only that connection ends, with one report naming the cause.
    void expectRefused(const Bytes& bytes, const std::string& cause) {
        startServer();
        Orvane3Client good(socketClient());
        int32_t id = 0;
        ASSERT_EQ(good.getUserID(id), S_OK);

        RawConnection bad = RawConnection::overSocket(m_server->socketPath());
        bad.send(bytes);
        EXPECT_TRUE(bad.closedByServer());

        uint8_t state = 0;
        EXPECT_EQ(good.GetServerState(state), S_OK);
        Orvane3Client later(socketClient());
        EXPECT_EQ(later.Start(), S_OK);
        EXPECT_EQ(m_service.callCount(), 3u) << "the bad frame reached the service";

        // The report may follow the close by a little on a busy machine.
        EXPECT_TRUE(eventually([&] { return !problems().empty(); }));
        const auto reported = problems();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].event_id, kRpcWarningEvent);
        EXPECT_THAT(reported[0].text, HasSubstr(cause));
        EXPECT_THAT(reported[0].text, HasSubstr("the connection is closed"));
    }
};

class BadRequestFrames : public BadFrames, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequestFrames, CloseOnlyTheirConnection) {
    expectRefused(frameOf(GetParam().payload), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Requests, BadRequestFrames, ::testing::ValuesIn(badRequests()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(BadFrames, OverTheSizeLimitIsRefusedOnItsHeader) {
    // 1 MiB + 1 announced; nothing more is sent, nothing is waited for.
    expectRefused(Bytes{0x01, 0x00, 0x10, 0x00}, "1048577 bytes is over the limit");
}

TEST_F(BadFrames, AFourGigabyteHeaderIsRefused) {
    expectRefused(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, "4294967295 bytes is over the limit");
}

TEST_F(BadFrames, AReplyWhoseCountDisagreesClosesTheClientsConnection) {
    startServer();
    m_service.badAlarmCount = true;
    Orvane3Client client(socketClient());
    int32_t count = 0;
    Bytes records;
    try {
        client.getAlarmList(1, count, records);
        FAIL() << "the reply was taken";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("RPC call getAlarmList to the service on '" +
                                        m_server->socketPath() + "' failed"));
        EXPECT_THAT(e.what(), HasSubstr("recordCount 1 disagrees with alarmRecords of 2240 bytes"));
    }
    EXPECT_EQ(count, 0);  // nothing of the refused reply reaches the caller
    EXPECT_FALSE(client.connected());
    uint8_t state = 0;
    EXPECT_THROW(client.GetServerState(state), Error);
}

}  // namespace
}  // namespace ov::rpc::test
