// A client's call that the service does not answer in time: a service whose calls hang (its
// executor held by a call that does not end) and a peer that takes requests and never
// answers. The call fails as "did not answer", the connection is closed so the late answer is
// never taken for another call, and the default bound is half a minute.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

class CallTimeout : public RpcFixture, public ::testing::WithParamInterface<bool> {
  protected:
    ~CallTimeout() override { m_gate.open(); }
    Gate m_gate;
};

TEST(CallTimeoutDefault, IsHalfAMinuteAndTenForTheServicesOutsideWork) {
    EXPECT_EQ(ClientOptions{}.callTimeout, 30s);
    EXPECT_EQ(ClientOptions{}.longCallTimeout, 10min);
}

TEST_P(CallTimeout, AHungServiceFailsTheCallAndItsLateAnswerIsNeverTaken) {
    const bool overTls = GetParam();
    startServer(overTls);
    m_service.onCall = [this](const std::string& method, const CallerContext&) {
        if (method == "Start")
            m_gate.wait();
    };
    ClientOptions options = overTls ? tlsClient() : socketClient();
    options.callTimeout = 200ms;
    Orvane3Client client(options);
    uint8_t state = 0;
    ASSERT_EQ(client.GetServerState(state), S_OK);

    try {
        client.Start();
        FAIL() << "the call returned only when the service answered (after holding it up to "
                  "10 s): the client's bound of 200 ms did not end it";
    } catch (const ServiceNotAnswering& e) {
        EXPECT_THAT(e.what(), HasSubstr("RPC call Start to "));
        EXPECT_THAT(e.what(), HasSubstr("failed: the service did not answer within 200 ms"));
    }
    EXPECT_FALSE(client.connected());
    ASSERT_TRUE(eventually([&] { return m_gate.waiting(); }));

    // The service answers at last, to a connection the client has closed: the next call
    // fails as a closed connection, not with the late answer of another call.
    m_gate.open();
    try {
        client.GetServerState(state);
        FAIL() << "a closed client answered";
    } catch (const ServiceNotAnswering&) {
        FAIL() << "a closed connection was taken for a hung service";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("the connection is closed"));
    }
    // The service itself is well again.
    Orvane3Client again(options);
    EXPECT_EQ(again.GetServerState(state), S_OK);
}

// Detection and the notification and storage tests wait for devices, modems and servers: they
// have the longer bound, and the calls after them the short one again.
TEST_P(CallTimeout, CallsThatWorkWithTheOutsideHaveTheLongerBound) {
    const bool overTls = GetParam();
    startServer(overTls);
    m_service.onCall = [this](const std::string& method, const CallerContext&) {
        if (method == "testStorage")
            m_gate.wait();
    };
    ClientOptions options = overTls ? tlsClient() : socketClient();
    options.callTimeout = 100ms;
    options.longCallTimeout = 1h;
    Orvane3Client client(options);
    std::thread opener([this] {
        // The test call is held well past the short bound before it may answer.
        ASSERT_TRUE(eventually([&] { return m_gate.waiting(); }));
        const auto held = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - held < 400ms)
            std::this_thread::yield();
        m_gate.open();
    });
    int32_t code = 0;
    std::string text;
    EXPECT_NO_THROW(client.testStorage("db", "name", 0, "user", "password", code, text));
    opener.join();
    ASSERT_TRUE(client.connected());

    // The next call has the short bound again; a long bound of its own runs out like it.
    // Shared, as the service's threads may still be leaving it when the test ends.
    auto held = std::make_shared<Gate>();
    m_service.onCall = [held](const std::string& method, const CallerContext&) {
        if (method == "testStorage" || method == "Start")
            held->wait();
    };
    try {
        client.Start();
        FAIL() << "the call returned only when the service answered (after holding it up to "
                  "10 s): the client's bound of 100 ms did not end it";
    } catch (const ServiceNotAnswering& e) {
        EXPECT_THAT(e.what(), HasSubstr("the service did not answer within 100 ms"));
    }
    options.longCallTimeout = 150ms;
    Orvane3Client shorter(options);
    try {
        shorter.testStorage("db", "name", 0, "user", "password", code, text);
        FAIL() << "the test call returned only when the service answered (after holding it "
                  "up to 10 s): the client's long bound of 150 ms did not end it";
    } catch (const ServiceNotAnswering& e) {
        EXPECT_THAT(e.what(), HasSubstr("the service did not answer within 150 ms"));
    }
    held->open();
}

INSTANTIATE_TEST_SUITE_P(Transports, CallTimeout, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Tls") : std::string("Socket");
                         });

// A peer that takes connections into its queue and never accepts, reads or answers one, as
// a stopped service's socket.
class SilentPeer : public RpcFixture {
  protected:
    // Listening at the folder's `name` with a queue of `backlog`.
    std::string listen(const std::string& name, int backlog) {
        const std::string path = m_dir.file(name);
        m_listener = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        EXPECT_EQ(
            ::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listener.get(), backlog), 0);
        return path;
    }

    platform::UniqueFd m_listener;
};

TEST_F(SilentPeer, ACallItNeverAnswersFailsAsNotAnswering) {
    const std::string path = listen("silent.sock", 4);

    ClientOptions options;
    options.socketPath = path;
    options.callTimeout = 150ms;
    Orvane3Client client(options);
    // Nothing is ever accepted: the request sits in the socket's queue unread.
    Bytes config;
    Bytes icons;
    Bytes bigIcons;
    int32_t userID = 0;
    EXPECT_THROW(client.GetConfig("host", 1, config, icons, bigIcons, userID), ServiceNotAnswering);
    EXPECT_FALSE(client.connected());
}

// A stopped service takes no connections: once its socket's queue is full, a connect waits
// for room. It waits no longer than the connect time-out and fails as "did not answer".
TEST_F(SilentPeer, AConnectItsFullQueueNeverTakesFailsAsNotAnswering) {
    const std::string path = listen("full.sock", 0);

    ClientOptions options;
    options.socketPath = path;
    options.connectTimeout = 150ms;
    // Connections nobody accepts, until the queue is full.
    std::vector<std::unique_ptr<Orvane3Client>> queued;
    try {
        for (int i = 0; i < 8; ++i)
            queued.push_back(std::make_unique<Orvane3Client>(options));
        FAIL() << "a socket that accepts nothing took eight connections";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), Failure::noAnswer);
        EXPECT_THAT(e.what(), HasSubstr("RPC connection to the service on '"));
        EXPECT_THAT(e.what(), HasSubstr("did not take the connection within 150 ms"));
    }
    EXPECT_FALSE(queued.empty());
}

}  // namespace
}  // namespace ov::rpc::test
