// Client objects: their ids, the one executor thread and its order, final releases,
// disconnects, the connection limit, the socket file and a service method that throws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>

#include "platform/unique_fd.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using ::testing::HasSubstr;

// Reads the id through getUserID; if that call fails, the test records a failure and the 0 it
// started with is returned.
int32_t idOf(Orvane3Client& client) {
    int32_t id = 0;
    EXPECT_EQ(client.getUserID(id), S_OK);
    return id;
}

// Takes one snapshot of the log and counts the releases recorded for this id, so a value of 2
// means the same client was released twice.
size_t releasesOf(const ReleaseLog& log, uint32_t id) {
    const auto entries = log.entries();
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                             [&](const auto& e) { return e.first == id; }));
}

using Connections = RpcFixture;

// Each of the 24 clients makes exactly one call, getUserID. The set only stays as large as the
// client list if no id repeats, and it must equal the server's own list of connections.
TEST_F(Connections, IdsAreRandomNonZeroAndUnique) {
    startServer();
    std::vector<std::unique_ptr<Orvane3Client>> clients;
    std::set<uint32_t> ids;
    for (int i = 0; i < 24; ++i) {
        clients.push_back(std::make_unique<Orvane3Client>(socketClient()));
        const auto id = static_cast<uint32_t>(idOf(*clients.back()));
        EXPECT_NE(id, 0u);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), clients.size());
    auto listed = m_server->connections();
    EXPECT_EQ(std::set<uint32_t>(listed.begin(), listed.end()), ids);
    // Not handed out one after another: a client cannot guess another's id from its own.
    std::vector<uint32_t> handedOut;
    for (const auto& call : m_service.calls())
        handedOut.push_back(call.caller.connectionId);
    // Counts neighbouring pairs where one id is the previous plus one. For example, ids 7, 8, 20
    // give 1 and pass, while 7, 8, 9 give 2 and fail. A single pair is allowed because random ids
    // can land next to each other by chance.
    size_t consecutive = 0;
    for (size_t i = 1; i < handedOut.size(); ++i)
        consecutive += handedOut[i] == handedOut[i - 1] + 1 ? 1 : 0;
    EXPECT_LT(consecutive, 2u);
}

TEST_F(Connections, TheUserIdIsTheConnectionIdAsASignedNumber) {
    CallerContext caller;
    // As int32_t, 0xFFFFFFFE reads as -2 in two's complement, so the top half of the id range
    // gives negative user ids.
    caller.connectionId = 0xFFFFFFFE;
    EXPECT_EQ(caller.userID(), -2);
}

TEST_F(Connections, CallsRunOneAfterAnotherInArrivalOrderOnTheRpcThread) {
    startServer();
    std::mutex mutex;
    std::condition_variable changed;
    bool firstEntered = false;
    bool release = false;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // inside counts the handlers running right now. Finding it already non-zero on entry means two
    // calls overlapped. Start parks here until the test sets release, which keeps the executor
    // busy.
    m_service.onCall = [&](const std::string& method, const CallerContext&) {
        if (inside.fetch_add(1) != 0)
            ++overlaps;
        if (method == "Start") {
            std::unique_lock lock(mutex);
            firstEntered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        inside.fetch_sub(1);
    };

    Orvane3Client a(socketClient()), b(socketClient()), c(socketClient());
    std::thread first([&] { a.Start(); });
    {
        std::unique_lock lock(mutex);
        // Stop is sent only once Start is inside the handler, so it has to wait in the queue
        // rather than run first.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return firstEntered; }));
    }
    // While the executor is busy, two more calls arrive one after the other.
    std::thread second([&] { b.Stop(); });
    // Waiting for one pending call before sending GetServerState fixes the order in which the two
    // calls arrive. Without this, the two threads could race and the expected order would not
    // hold.
    ASSERT_TRUE(eventually([&] { return m_server->pendingCalls() == 1; }));
    std::thread third([&] {
        uint8_t state = 0;
        c.GetServerState(state);
    });
    ASSERT_TRUE(eventually([&] { return m_server->pendingCalls() == 2; }));
    {
        // release is set under the mutex so that the predicate of the waiting handler cannot miss
        // the change.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    first.join();
    second.join();
    third.join();

    const auto calls = m_service.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "Start");
    EXPECT_EQ(calls[1].method, "Stop");
    EXPECT_EQ(calls[2].method, "GetServerState");
    for (const auto& call : calls)
        EXPECT_EQ(call.threadName, "rpc");
    // A count of 0 shows that no two handlers ever ran at the same time on the executor.
    EXPECT_EQ(overlaps.load(), 0);
}

// A call the service runs apart waits on its own connection's thread: the calls of the
// other connections go on meanwhile on the executor.
TEST_F(Connections, ACallRunApartHoldsUpItsOwnConnectionOnly) {
    // Set before startServer, so the server is started with Start marked as a call run apart.
    m_service.apart = {DispatchId::Start};
    startServer();
    Gate held;
    m_service.onCall = [&](const std::string& method, const CallerContext&) {
        if (method == "Start")
            held.wait();
    };
    Orvane3Client a(socketClient()), b(socketClient());
    std::thread first([&] { a.Start(); });
    // Start is now blocked inside the gate, on a thread other than the executor.
    ASSERT_TRUE(eventually([&] { return held.waiting(); }));
    uint8_t state = 0;
    EXPECT_EQ(b.GetServerState(state), S_OK);
    EXPECT_EQ(b.Stop(), S_OK);
    // The gate is still shut, so b's two calls finished without waiting for a's Start.
    EXPECT_TRUE(held.waiting());
    held.open();
    first.join();

    const auto calls = m_service.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "GetServerState");
    EXPECT_EQ(calls[0].threadName, "rpc");
    EXPECT_EQ(calls[1].method, "Stop");
    EXPECT_EQ(calls[2].method, "Start");
    EXPECT_NE(calls[2].threadName, "rpc");
}

TEST_F(Connections, DisconnectUserClosesTheOtherConnection) {
    startServer();
    Orvane3Client a(socketClient()), b(socketClient());
    const auto idA = static_cast<uint32_t>(idOf(a));
    const auto idB = static_cast<uint32_t>(idOf(b));

    EXPECT_EQ(a.DisconnectUser(static_cast<int32_t>(idB)), S_OK);
    // The server stops counting b as connected as soon as DisconnectUser returns. Its release is
    // recorded later, and waitFor waits for that.
    EXPECT_FALSE(m_server->connected(idB));  // at once, before its final release
    ASSERT_TRUE(m_released.waitFor(idB));

    uint8_t state = 0;
    // b's connection has been closed, so its next call throws, and afterwards the client reports
    // itself as not connected.
    EXPECT_THROW(b.GetServerState(state), Error);
    EXPECT_FALSE(b.connected());
    EXPECT_EQ(a.GetServerState(state), S_OK);
    EXPECT_EQ(m_server->connections(), std::vector<uint32_t>{idA});
    EXPECT_EQ(releasesOf(m_released, idB), 1u);
    EXPECT_EQ(releasesOf(m_released, idA), 0u);
    // The only release so far is b's, and it ran on the executor thread named "rpc".
    EXPECT_EQ(m_released.entries()[0].second, "rpc");
    // An id that names nobody closes nothing.
    EXPECT_FALSE(m_server->disconnect(12345));
    // The failed disconnect of an unknown id left a still connected.
    EXPECT_TRUE(m_server->connected(idA));
}

TEST_F(Connections, AClosedClientIsReleasedOnceAfterItsLastCall) {
    startServer();
    uint32_t id = 0;
    {
        Orvane3Client client(socketClient());
        id = static_cast<uint32_t>(idOf(client));
        EXPECT_EQ(client.Start(), S_OK);
    }
    ASSERT_TRUE(m_released.waitFor(id));
    EXPECT_EQ(releasesOf(m_released, id), 1u);
    // The two calls are getUserID and Start. The release follows the client closing its end of the
    // connection.
    EXPECT_EQ(m_service.callCount(), 2u);
    EXPECT_TRUE(m_server->connections().empty());
}

TEST_F(Connections, StopClosesEveryClientAndReleasesIt) {
    startServer();
    Orvane3Client client(socketClient());
    const auto id = static_cast<uint32_t>(idOf(client));
    const std::string socket = m_server->socketPath();
    m_server->stop();
    // No waiting is needed here: the release is already logged once stop returns.
    EXPECT_EQ(releasesOf(m_released, id), 1u);
    EXPECT_THROW(client.Start(), Error);
    struct stat st {};
    // lstat failing means the path no longer exists after the stop.
    EXPECT_NE(::lstat(socket.c_str(), &st), 0) << "the socket file stays after the stop";
}

TEST_F(Connections, OverTheLimitAConnectionIsClosedAndReportedOnce) {
    RpcServerOptions options = serverOptions();
    // With a limit of 2, clients a and b take every slot.
    options.maxLocalConnections = 2;
    startServer(options);
    Orvane3Client a(socketClient());
    auto b = std::make_unique<Orvane3Client>(socketClient());
    // Each client makes a call first, so both connections are accepted and counted before the
    // extra ones arrive.
    idOf(a);
    const auto idB = static_cast<uint32_t>(idOf(*b));

    // Two connections are refused, yet the check below expects exactly one report.
    for (int i = 0; i < 2; ++i) {
        Orvane3Client extra(socketClient());
        EXPECT_THROW(extra.Start(), Error);
    }
    // The report may follow the close by a little on a busy machine.
    EXPECT_TRUE(eventually([&] { return !problems().empty(); }));
    const auto reported = problems();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_THAT(
        reported[0].text,
        HasSubstr("a local connection was refused: 2 local connections are open, the limit"));

    // Closing b frees a slot. The test waits for b's release before connecting again, because
    // until then b may still count toward the limit.
    b.reset();
    ASSERT_TRUE(m_released.waitFor(idB));
    Orvane3Client later(socketClient());
    EXPECT_EQ(later.Start(), S_OK);
}

TEST_F(Connections, TheSocketFileAndWhatIsInItsWay) {
    startServer();
    struct stat st {};
    ASSERT_EQ(::lstat(m_server->socketPath().c_str(), &st), 0);
    // The mask keeps the permission bits, including setuid, setgid and sticky. 0660 gives read and
    // write to the owner and group only.
    EXPECT_EQ(st.st_mode & 07777, 0660u);

    // A second service on the same path is refused while the first serves.
    RecordingService other;
    // Built with the same options, so it tries the same socket path as the running server.
    RpcServer second(other, serverOptions());
    try {
        second.start();
        FAIL() << "a second service took the socket";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("another service is listening on it"));
    }
    // The first server still serves after the refused start.
    Orvane3Client client(socketClient());
    EXPECT_EQ(client.Start(), S_OK);

    // A file of another kind is left alone.
    RpcServerOptions blocked = serverOptions();
    blocked.socketPath = m_dir.file("plain-file");
    // A regular file at the socket path. The start has to throw and leave the file's contents as
    // they were.
    std::ofstream(blocked.socketPath) << "keep me";
    RpcServer third(other, blocked);
    EXPECT_THROW(third.start(), Error);
    std::ifstream kept(blocked.socketPath);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(Connections, AStaleSocketIsReplaced) {
    RpcServerOptions options = serverOptions();
    {
        // A service that ended without removing its socket leaves a node no one listens on.
        platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copies at most one byte less than sun_path holds, so the zero left by the
        // value-initialised addr ends the path.
        options.socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(options.socketPath));
    startServer(options);
    Orvane3Client client(socketClient());
    EXPECT_EQ(client.Start(), S_OK);
}

TEST_F(Connections, AServiceMethodThatThrowsAnswersSFalseAndIsReported) {
    startServer();
    m_service.onCall = [](const std::string& method, const CallerContext&) {
        if (method == "Stop")
            throw std::runtime_error("the program thread did not stop");
    };
    Orvane3Client client(socketClient());
    // A throwing handler gives the answer S_FALSE instead of breaking the call, and the connection
    // stays open for the next call.
    EXPECT_EQ(client.Stop(), S_FALSE);
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.Start(), S_OK);
    // The single report carries kRpcErrorEvent and includes both the method name and the
    // exception's text.
    const auto reported = problems();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].event_id, kRpcErrorEvent);
    EXPECT_THAT(reported[0].text,
                HasSubstr("the call Stop failed: the program thread did not stop"));
}

}  // namespace
}  // namespace ov::rpc::test
