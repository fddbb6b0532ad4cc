// A client's call that the service does not answer in time: a service whose calls hang (its
// executor held by a call that does not end) and a peer that takes requests and never
// answers. The call fails as "did not answer", the connection is closed so the late answer is
// never taken for another call, and the default bound is half a minute. A bounded state read
// (a watch sharing the program's connection) gives up without closing the connection instead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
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

TEST_P(CallTimeout, ABoundedStateReadKeepsTheConnectionAndItsLateAnswerGoesToNoCall) {
    const bool overTls = GetParam();
    startServer(overTls);
    // Shared, as the service's threads may still be leaving them when the test ends.
    // Which gate holds the service's state reads: none, the first, the second.
    auto holdState = std::make_shared<std::atomic<int>>(0);
    auto stateGate = std::make_shared<Gate>();
    auto laterGate = std::make_shared<Gate>();
    auto startGate = std::make_shared<Gate>();
    m_service.onCall = [holdState, stateGate, laterGate, startGate](const std::string& method,
                                                                    const CallerContext&) {
        if (method == "GetServerState" && *holdState != 0)
            (*holdState == 1 ? stateGate : laterGate)->wait();
        if (method == "Start")
            startGate->wait();
    };
    const auto stateReads = [this] {
        const auto calls = m_service.calls();
        return std::count_if(calls.begin(), calls.end(), [](const RecordedCall& call) {
            return call.method == "GetServerState";
        });
    };
    ClientOptions options = overTls ? tlsClient() : socketClient();
    options.callTimeout = 10s;
    Orvane3Client client(options);

    StateReading reading = client.readServerStateWithin(10s);
    ASSERT_EQ(reading.outcome, BoundedRead::answered);
    EXPECT_EQ(reading.hr, S_OK);
    EXPECT_EQ(reading.running, answers::u8);

    // The service holds the read: the read gives up at its own bound, far below the call
    // time-out, and the connection stays.
    *holdState = 1;
    reading = client.readServerStateWithin(100ms);
    EXPECT_EQ(reading.outcome, BoundedRead::notAnswered);
    EXPECT_THAT(reading.why, HasSubstr("RPC call GetServerState to "));
    EXPECT_THAT(reading.why, HasSubstr("failed: the service did not answer within 100 ms"));
    EXPECT_TRUE(client.connected());
    ASSERT_TRUE(eventually([&] { return stateGate->waiting(); }));
    // Its answer still owed, the next read sends nothing behind it.
    EXPECT_EQ(client.readServerStateWithin(50ms).outcome, BoundedRead::notAnswered);

    // The service answers at last: the next call gets its own answer, not the late one.
    *holdState = 0;
    stateGate->open();
    Bytes log;
    ASSERT_NO_THROW(EXPECT_EQ(client.getConfigChangeLog(log), S_OK));
    EXPECT_EQ(log, answers::blob());
    EXPECT_EQ(stateReads(), 2);
    reading = client.readServerStateWithin(10s);
    EXPECT_EQ(reading.outcome, BoundedRead::answered);
    EXPECT_EQ(reading.running, answers::u8);

    // A call under way: the read asks nothing rather than wait behind it, and whether the
    // connection is open is told without waiting either.
    std::thread caller([&client] { EXPECT_NO_THROW(client.Start()); });
    ASSERT_TRUE(eventually([&] { return startGate->waiting(); }));
    EXPECT_EQ(client.readServerStateWithin(10s).outcome, BoundedRead::busy);
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(startGate->waiting()) << "the reads above waited for the held call";
    startGate->open();
    caller.join();
    EXPECT_EQ(stateReads(), 3);

    // A call that comes while a read waits for its held answer does not wait behind the read:
    // the read gives way, and the call takes the late answer off before its own.
    *holdState = 2;
    StateReading gaveWay;
    std::thread reader([&] { gaveWay = client.readServerStateWithin(10s); });
    ASSERT_TRUE(eventually([&] { return laterGate->waiting(); }));
    std::thread logReader([&client] {
        Bytes late;
        EXPECT_NO_THROW(EXPECT_EQ(client.getConfigChangeLog(late), S_OK));
        EXPECT_EQ(late, answers::blob());
    });
    reader.join();
    EXPECT_EQ(gaveWay.outcome, BoundedRead::busy);
    EXPECT_TRUE(laterGate->waiting()) << "the read waited until the service answered";
    *holdState = 0;
    laterGate->open();
    logReader.join();

    // A connection that is gone fails the read as a call fails.
    client.close();
    try {
        client.readServerStateWithin(10s);
        FAIL() << "a closed connection was read";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), Failure::connectionLost);
        EXPECT_THAT(e.what(), HasSubstr("the connection is closed"));
    }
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
        EXPECT_EQ(::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr),
                  0);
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
