// What one caller can hold of the service: deadlines for a login and for each request (on
// an injected clock), connections that have not logged in, connections per account, and the
// request bytes all connections receive at once and each account's share of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <future>

#include "rpc/calls.h"
#include "rpc/request_budget.h"
#include "tests/rpc/child_account.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A large call (the stub answers SetConfig with S_FALSE) that is answered within seconds,
// while other callers' frames hold the request budget.
bool promptly(std::function<HResult()> call) {
    auto result = std::async(std::launch::async, std::move(call));
    return result.wait_for(10s) == std::future_status::ready && result.get() == S_FALSE;
}

class ConnectionBounds : public RpcFixture {
  protected:
    RpcServerOptions boundedOptions(bool withTls) {
        RpcServerOptions options = serverOptions(withTls);
        options.clock = m_clock.function();
        options.loginTimeout = 30s;
        options.requestTimeout = 30s;
        return options;
    }
    std::vector<std::string> problemTexts() const {
        std::vector<std::string> texts;
        for (const auto& e : problems())
            texts.push_back(e.text);
        return texts;
    }
    // Warnings and errors that hold the text.
    size_t reported(const std::string& part) const {
        size_t count = 0;
        for (const auto& text : problemTexts())
            count += text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    // Sends the account's login over a raw connection and takes its answer.
    static ::testing::AssertionResult logsIn(RawConnection& connection,
                                             const std::string& account = "nobody") {
        connection.send(calls::encodeLogin(calls::LoginRequest(account, "any password")));
        const std::optional<Bytes> reply = connection.receive();
        if (!reply)
            return ::testing::AssertionFailure() << "the connection closed before its login";
        std::string message;
        if (calls::decodeLoginReply(*reply, message) != S_OK)
            return ::testing::AssertionFailure()
                   << "the login of " << account << " was refused: " << message;
        return ::testing::AssertionSuccess();
    }

    FakeClock m_clock;
};

TEST_F(ConnectionBounds, ATrickledLoginIsClosedAtOneDeadlineForTheWholeLogin) {
    startServer(boundedOptions(true));
    RawConnection raw = RawConnection::overTls(m_server->tcpPort());
    // A byte now and then, each well within any per-read bound: the login never ends.
    const Bytes login = calls::encodeLogin(calls::LoginRequest("nobody", "any password"));
    for (size_t i = 0; i < 2; ++i) {
        raw.send(Bytes{login[i]});
        m_clock.advance(20s);
    }
    EXPECT_TRUE(raw.closedByServer());
    ASSERT_TRUE(eventually([&] { return !problems().empty(); }));
    EXPECT_THAT(problemTexts()[0], HasSubstr("was closed: no login within 30 s"));
    EXPECT_EQ(m_service.callCount(), 0u);
}

TEST_F(ConnectionBounds, RequestsHaveADeadlineButAnIdleClientKeepsItsConnection) {
    startServer(boundedOptions(false));
    Orvane3Client idle(socketClient());
    uint8_t state = 0;
    ASSERT_EQ(idle.GetServerState(state), S_OK);

    // A local connection that never sends: its deadline runs from now, once it is served.
    RawConnection silent = RawConnection::overSocket(m_server->socketPath());
    ASSERT_TRUE(eventually([&] { return m_server->connections().size() == 2; }));
    m_clock.advance(20s);

    // One that sends its first request whole, then starts another and stops: that one's
    // deadline runs from its first byte, which the server has seen once the frame holds
    // its bytes of the request budget.
    RawConnection started = RawConnection::overSocket(m_server->socketPath());
    Bytes request = calls::encodeRequest<calls::Start>({});
    started.send(request);
    ASSERT_TRUE(started.receive());
    request.pop_back();
    started.send(request);
    ASSERT_TRUE(eventually([&] { return m_server->requestBytesHeld() != 0; }));

    // The silent one's deadline passes; the started one's is 19 s ahead.
    m_clock.advance(11s);
    EXPECT_TRUE(silent.closedByServer());
    ASSERT_TRUE(eventually([&] { return problems().size() == 1; }));
    EXPECT_THAT(problemTexts()[0],
                HasSubstr("a local connection was closed: no request within 30 s"));

    m_clock.advance(20s);
    EXPECT_TRUE(started.closedByServer());
    ASSERT_TRUE(eventually([&] { return m_server->requestBytesHeld() == 0; }));
    // The watch looked at every connection when it closed those two; the idle client stays.
    EXPECT_EQ(idle.GetServerState(state), S_OK);

    // The second report fell within the first's interval: it is counted and told with the
    // next one, a minute after the first.
    RawConnection later = RawConnection::overSocket(m_server->socketPath());
    ASSERT_TRUE(eventually([&] { return m_server->connections().size() == 2; }));
    m_clock.advance(41s);
    EXPECT_TRUE(later.closedByServer());
    ASSERT_TRUE(eventually([&] { return problems().size() == 2; }));
    EXPECT_THAT(problemTexts()[1],
                HasSubstr("no request within 30 s (1 more since the last report)"));
    EXPECT_EQ(idle.GetServerState(state), S_OK);
}

// On the steady clock the watch thread sleeps until the earliest deadline it knows: a request
// that starts with an earlier one must wake it, and one that starts with a later one must be
// seen when it wakes.
TEST_F(ConnectionBounds, RequestDeadlinesOnTheSteadyClockAreKeptWhicheverComesFirst) {
    RpcServerOptions options = serverOptions(false);
    options.loginTimeout = 30s;
    options.requestTimeout = 300ms;
    startServer(options);
    // Its first request is due within the login's time: the watch sleeps until then.
    RawConnection holder = RawConnection::overSocket(m_server->socketPath());
    std::vector<RawConnection> stalled;
    for (int i = 0; i < 2; ++i)
        stalled.push_back(RawConnection::overSocket(m_server->socketPath()));
    ASSERT_TRUE(eventually([&] { return m_server->connections().size() == 3; }));

    // Each sends a request whole, so the next one has a deadline of its own, then starts one
    // and stops.
    const Bytes request = calls::encodeRequest<calls::Start>({});
    for (RawConnection& c : stalled) {
        c.send(request);
        ASSERT_TRUE(c.receive());
    }
    const Bytes part(request.begin(), request.end() - 1);
    for (RawConnection& c : stalled)
        c.send(part);
    for (RawConnection& c : stalled)
        EXPECT_TRUE(c.closedByServer());
    ASSERT_TRUE(eventually([&] { return !problems().empty(); }));
    EXPECT_THAT(problemTexts()[0], HasSubstr("a request did not arrive whole within"));
    ASSERT_TRUE(eventually([&] { return m_server->connections().size() == 1; }));
    EXPECT_EQ(m_service.callCount(), 2u);
}

TEST_F(ConnectionBounds, ConnectionsThatHaveNotLoggedInHaveTheirOwnBound) {
    RpcServerOptions options = boundedOptions(true);
    options.maxStartups = 2;
    startServer(options);
    RawConnection a = RawConnection::overTls(m_server->tcpPort());
    RawConnection b = RawConnection::overTls(m_server->tcpPort());
    ClientOptions remote = tlsClient();
    EXPECT_THROW(Orvane3Client{remote}, Error);
    // Local callers and, once a slot is free, remote ones connect.
    Orvane3Client local(socketClient());
    uint8_t state = 0;
    EXPECT_EQ(local.GetServerState(state), S_OK);
    a.send(Bytes{0xFF, 0xFF, 0xFF, 0xFF});  // over the login frame's bound: closed
    EXPECT_TRUE(a.closedByServer());
    ASSERT_TRUE(eventually([&] {
        try {
            Orvane3Client later(remote);
            return later.GetServerState(state) == S_OK;
        } catch (const Error&) {
            return false;
        }
    }));
    EXPECT_GE(reported("2 remote connections have not logged in yet, the limit"), 1u);
}

TEST_F(ConnectionBounds, OneAccountCannotTakeEveryConnection) {
    RpcServerOptions options = boundedOptions(false);
    options.maxConnectionsPerAccount = 3;
    startServer(options);
    std::vector<std::unique_ptr<Orvane3Client>> clients;
    uint8_t state = 0;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Orvane3Client>(socketClient()));
        ASSERT_EQ(clients.back()->GetServerState(state), S_OK);
    }
    for (int i = 0; i < 2; ++i) {
        Orvane3Client extra(socketClient());
        EXPECT_THROW(extra.GetServerState(state), Error);
    }
    const auto texts = problemTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0], HasSubstr("the account has 3 connections open, the limit"));

    int32_t id = 0;
    ASSERT_EQ(clients.back()->getUserID(id), S_OK);
    clients.pop_back();
    ASSERT_TRUE(m_released.waitFor(static_cast<uint32_t>(id)));
    Orvane3Client again(socketClient());
    EXPECT_EQ(again.GetServerState(state), S_OK);
}

TEST_F(ConnectionBounds, AFrameWaitsForTheRequestBudgetAndTheWholeIsNeverExceeded) {
    RpcServerOptions options = boundedOptions(false);
    options.requestBudget = options.maxFrameSize + 1000;     // room for one large frame
    options.requestBudgetPerCaller = options.requestBudget;  // the whole alone bounds here
    startServer(options);
    // One caller announces a large request and sends part of it.
    RawConnection large = RawConnection::overSocket(m_server->socketPath());
    const Bytes big = calls::encodeRequest<calls::SetConfig>({Bytes(900000, 7), {}, {}});
    large.send(Bytes(big.begin(), big.begin() + 1000));
    // Its frame holds the budget before the other one comes; on a busy machine the server may
    // not yet have read the part sent when the next caller's frame arrives.
    ASSERT_TRUE(
        eventually([&] { return m_server->requestBytesHeld() == big.size() - kFrameHeaderSize; }));

    // Another caller's large request waits for it, while small ones go on.
    Orvane3Client other(socketClient());
    uint8_t state = 0;
    ASSERT_EQ(other.GetServerState(state), S_OK);
    std::atomic<bool> done{false};
    std::thread second([&] {
        Orvane3Client client(socketClient());
        client.SetConfig(Bytes(900000, 8), {}, {});
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return m_server->connections().size() == 3; }));
    ASSERT_TRUE(eventually([&] { return m_server->framesWaitingForBudget() == 1; }));
    ASSERT_EQ(other.GetServerState(state), S_OK);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(m_service.callCount(), 2u);

    large.send(Bytes(big.begin() + 1000, big.end()));
    second.join();
    EXPECT_TRUE(done.load());
    const auto calls = m_service.calls();
    ASSERT_EQ(calls.size(), 4u);
    // The first frame to take the budget is served first, the waiting one after it.
    EXPECT_EQ(calls[2].method, "SetConfig");
    EXPECT_EQ(calls[3].method, "SetConfig");
    EXPECT_EQ(std::get<Bytes>(calls[2].in[0]), Bytes(900000, 7));
}

// One account that announces large requests on many connections and sends a little of each
// holds only its own share; everyone else's calls go on.
TEST_F(ConnectionBounds, OneAccountHoldsOnlyItsShareOfTheRequestBudget) {
    RpcServerOptions options = boundedOptions(true);
    options.requestBudget = 2 * options.maxFrameSize;  // two large frames in all
    startServer(options);
    const Bytes big = calls::encodeRequest<calls::SetConfig>({Bytes(900000, 7), {}, {}});
    const uint64_t frame = big.size() - kFrameHeaderSize;
    std::vector<RawConnection> hog;
    for (int i = 0; i < 4; ++i) {
        hog.push_back(RawConnection::overTls(m_server->tcpPort()));
        ASSERT_TRUE(logsIn(hog.back()));
    }
    // The first frame takes the account's share; its other three wait for it.
    const Bytes start(big.begin(), big.begin() + 16);
    hog[0].send(start);
    ASSERT_TRUE(eventually([&] { return m_server->requestBytesHeld() == frame; }));
    for (size_t i = 1; i < hog.size(); ++i)
        hog[i].send(start);
    ASSERT_TRUE(eventually([&] {
        return m_server->requestBytesHeld() == frame && m_server->framesWaitingForBudget() == 3;
    }));

    // Root's large calls, local and over TLS, pass them.
    Orvane3Client local(socketClient());
    EXPECT_TRUE(promptly([&] { return local.SetConfig(Bytes(900000, 8), {}, {}); }));
    Orvane3Client remote(tlsClient("root"));
    EXPECT_TRUE(promptly([&] { return remote.SetConfig(Bytes(900000, 9), {}, {}); }));

    // The hog's own frames take turns in its share.
    hog[0].send(Bytes(big.begin() + 16, big.end()));
    ASSERT_TRUE(hog[0].receive());
    ASSERT_TRUE(eventually([&] {
        return m_server->requestBytesHeld() == frame && m_server->framesWaitingForBudget() == 2;
    }));
    const auto calls = m_service.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].caller.uid, kNobodyUid);
}

// A port that is scanned (plain TCP connections opened and closed) from an address whose
// connections that have not logged in are at their bound: the first refusal is reported and
// the rest counted, and connections are told taken again once, when the refusals have
// stopped.
TEST_F(ConnectionBounds, RepeatedRefusalsAreReportedOnceAndCounted) {
    RpcServerOptions options = boundedOptions(true);
    options.maxStartupsPerAddress = 1;
    startServer(options);
    const uint16_t port = m_server->tcpPort();
    auto takeTheSlot = [&] {
        std::unique_ptr<RawConnection> holder;
        EXPECT_TRUE(eventually([&] {
            try {
                holder = std::make_unique<RawConnection>(RawConnection::overTls(port));
                return true;
            } catch (const Error&) {
                return false;  // the old holder's slot is not free yet: one more refusal
            }
        }));
        return holder;
    };
    std::unique_ptr<RawConnection> holder = takeTheSlot();
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3; ++i) {
            RawConnection scan = RawConnection::overTcp(port);
            EXPECT_TRUE(scan.closedByServer());
        }
        holder.reset();
        holder = takeTheSlot();
        ASSERT_TRUE(holder);
    }
    auto count = [&](const std::string& part) {
        size_t n = 0;
        for (const auto& e : m_events->events())
            n += e.text.find(part) != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count("was refused"), 1u);
    EXPECT_EQ(count("taken again"), 0u);

    // Quiet for a minute: the next connection taken says so, with what went unreported. The
    // holder logs in first (before its own login deadline passes), which frees its slot
    // before anyone knocks again.
    holder->send(calls::encodeLogin(calls::LoginRequest("nobody", "any password")));
    ASSERT_TRUE(holder->receive());
    m_clock.advance(61s);
    RawConnection next = RawConnection::overTls(port);
    const auto events = m_events->events();
    std::vector<std::string> again;
    for (const auto& e : events) {
        if (e.text.find("taken again") != std::string::npos)
            again.push_back(e.text);
    }
    ASSERT_EQ(again.size(), 1u);
    EXPECT_THAT(again[0], HasSubstr("remote connections are taken again ("));
    EXPECT_THAT(again[0], HasSubstr("more refused since the last report)"));
    EXPECT_EQ(count("was refused"), 1u);
}

// Plain TCP connections opened and closed (a port scan) fail their TLS handshakes; the
// handshakes of the clients that log in between them do not start the reports afresh.
TEST_F(ConnectionBounds, FailedHandshakesBetweenGoodOnesAreReportedOnceAndCounted) {
    startServer(boundedOptions(true));
    auto failures = [&] {
        std::vector<std::string> texts;
        for (const auto& text : problemTexts()) {
            if (text.find("TLS handshake failed") != std::string::npos)
                texts.push_back(text);
        }
        return texts;
    };
    uint8_t state = 0;
    for (int round = 0; round < 10; ++round) {
        RawConnection scan = RawConnection::overTcp(m_server->tcpPort());
        ASSERT_TRUE(scan.finishedByServer());
        Orvane3Client client(tlsClient());
        ASSERT_EQ(client.GetServerState(state), S_OK);
    }
    EXPECT_EQ(failures().size(), 1u);

    // A scan after a quiet minute is reported again, with the count of those not reported.
    m_clock.advance(61s);
    RawConnection scan = RawConnection::overTcp(m_server->tcpPort());
    ASSERT_TRUE(scan.finishedByServer());
    ASSERT_TRUE(eventually([&] { return failures().size() == 2; }));
    EXPECT_THAT(failures()[1], HasSubstr("(9 more since the last report)"));
}

// Connections that have not logged in are bound per address, and when all are taken a
// caller from an address that holds fewer takes the slot of the oldest connection of the
// address that holds the most.
TEST_F(ConnectionBounds, PendingLoginsAreBoundPerAddressAndTheBusiestAddressGivesWay) {
    RpcServerOptions options = boundedOptions(true);
    options.maxStartups = 4;
    options.maxStartupsPerAddress = 3;
    startServer(options);
    const uint16_t port = m_server->tcpPort();
    std::vector<RawConnection> crowd;
    for (int i = 0; i < 3; ++i)
        crowd.push_back(RawConnection::overTls(port, "127.0.0.2"));
    EXPECT_THROW(RawConnection::overTls(port, "127.0.0.2"), Error);
    RawConnection third = RawConnection::overTls(port, "127.0.0.3");  // every slot taken

    // The administrator, from 127.0.0.1, logs in: 127.0.0.2's oldest makes room.
    Orvane3Client admin(tlsClient("root"));
    uint8_t state = 0;
    EXPECT_EQ(admin.GetServerState(state), S_OK);
    EXPECT_TRUE(crowd[0].closedByServer());

    // 127.0.0.3 (one) and 127.0.0.4 (none) against 127.0.0.2 (two): the slots fill, then
    // 127.0.0.3 takes 127.0.0.2's next oldest.
    RawConnection fourth = RawConnection::overTls(port, "127.0.0.4");
    RawConnection again = RawConnection::overTls(port, "127.0.0.3");
    EXPECT_TRUE(crowd[1].closedByServer());
    // 127.0.0.2 and 127.0.0.3 now hold as many: neither gives way to the other.
    EXPECT_THROW(RawConnection::overTls(port, "127.0.0.3"), Error);

    // Those left are still waiting for their logins.
    for (RawConnection* c : {&crowd[2], &third, &fourth, &again})
        EXPECT_TRUE(logsIn(*c));
    EXPECT_GE(reported("RPC: a remote connection from '127.0.0.2' that had not logged in yet was "
                       "closed to make room for one from '127.0.0.1'"),
              1u);
    EXPECT_GE(reported("from '127.0.0.2' was refused: 3 connections from that address have not "
                       "logged in yet"),
              1u);
}

// Remote connections, however many, never take a local caller's slot: each kind has its own
// bound.
TEST_F(ConnectionBounds, LocalConnectionsHaveABoundOfTheirOwnThatRemoteOnesNeverTake) {
    RpcServerOptions options = boundedOptions(true);
    options.maxConnections = 3;
    options.maxLocalConnections = 2;
    startServer(options);
    uint8_t state = 0;
    std::vector<std::unique_ptr<Orvane3Client>> remote;
    for (int i = 0; i < 3; ++i) {
        remote.push_back(std::make_unique<Orvane3Client>(tlsClient()));
        ASSERT_EQ(remote.back()->GetServerState(state), S_OK) << "remote client " << i + 1;
    }
    // Every remote slot is taken by a client that logged in: no room is made.
    EXPECT_THROW(RawConnection::overTls(m_server->tcpPort(), "127.0.0.5"), Error);
    EXPECT_EQ(m_server->openConnections(true), 3u);

    std::vector<std::unique_ptr<Orvane3Client>> local;
    for (int i = 0; i < 2; ++i) {
        local.push_back(std::make_unique<Orvane3Client>(socketClient()));
        ASSERT_EQ(local.back()->GetServerState(state), S_OK) << "local client " << i + 1;
    }
    Orvane3Client third(socketClient());
    EXPECT_THROW(third.GetServerState(state), Error);
    EXPECT_EQ(m_server->openConnections(false), 2u);

    EXPECT_EQ(reported("from '127.0.0.5' was refused: 3 remote connections are open, the limit"),
              1u);
    EXPECT_EQ(reported("a local connection was refused: 2 local connections are open, the limit"),
              1u);
}

size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A connection closed to make room gives its slot and its descriptor back at once, even
// while the executor is held by a long call (its finishing must not wait for it).
TEST_F(ConnectionBounds, AConnectionClosedToMakeRoomIsGoneAtOnceWhateverTheExecutorDoes) {
    RpcServerOptions options = boundedOptions(true);
    options.maxConnections = 3;
    options.maxStartups = 2;
    options.maxStartupsPerAddress = 1;
    startServer(options);
    const uint16_t port = m_server->tcpPort();
    Orvane3Client holder(socketClient());
    // A call held on the executor until the test ends, however it ends.
    struct HeldCall {
        std::shared_ptr<Gate> gate = std::make_shared<Gate>(20s);
        std::thread thread;
        ~HeldCall() {
            gate->open();
            if (thread.joinable())
                thread.join();
        }
    } held;
    m_service.onCall = [gate = held.gate](const std::string& method, const CallerContext&) {
        if (method == "Start")
            gate->wait();
    };
    held.thread = std::thread([&] { holder.Start(); });
    ASSERT_TRUE(eventually([&] { return held.gate->waiting(); }));
    const size_t before = openDescriptors();

    std::deque<RawConnection> live;
    for (int i = 0; i < 8; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i);
        ASSERT_NO_THROW(live.push_back(RawConnection::overTls(port, from)))
            << "the connection from " << from << " was refused";
        if (live.size() > 2) {
            EXPECT_TRUE(live.front().closedByServer()) << "the oldest was not closed for " << from;
            live.pop_front();
        }
    }
    EXPECT_EQ(m_server->openConnections(true), 2u);
    // Each end of the two that are left; none of the six closed ones.
    EXPECT_TRUE(eventually([&] { return openDescriptors() <= before + 4; }))
        << openDescriptors() - before << " descriptors more than before the connections came";
    EXPECT_EQ(m_service.callCount(), 0u);
}

// While the remote connections are at their bound, each that has not logged in has only a
// handshake's time from its acceptance; below that bound it has the whole login time.
// Connections that have sent nothing give way first, so a client that logs in at once gets
// in among idle ones.
TEST_F(ConnectionBounds, AtTheRemoteBoundIdleConnectionsHaveAHandshakesTimeAndGiveWayFirst) {
    RpcServerOptions options = boundedOptions(true);
    options.maxConnections = 3;
    options.handshakeTimeout = 5s;
    startServer(options);
    const uint16_t port = m_server->tcpPort();
    RawConnection first = RawConnection::overTcp(port, "127.0.0.2");
    RawConnection second = RawConnection::overTcp(port, "127.0.0.3");
    ASSERT_TRUE(eventually([&] { return m_server->openConnections(true) == 2; }));
    m_clock.advance(10s);
    // The third takes the last slot: the first two have had their handshake's time.
    RawConnection third = RawConnection::overTcp(port, "127.0.0.4");
    EXPECT_TRUE(first.closedByServer());
    EXPECT_TRUE(second.closedByServer());
    ASSERT_TRUE(eventually([&] { return m_server->openConnections(true) == 1; }));

    // Below the bound again, a new one has the whole login time; the third only its five
    // seconds.
    RawConnection patient = RawConnection::overTls(port, "127.0.0.5");
    m_clock.advance(6s);
    EXPECT_TRUE(third.closedByServer());
    EXPECT_TRUE(logsIn(patient)) << "below the bound, a connection has the whole login time";
    EXPECT_GE(reported("was closed: no login within 5 s while the connections that had not "
                       "logged in were at their limit"),
              1u);
    EXPECT_TRUE(patient.finishedByServer());
    ASSERT_TRUE(eventually([&] { return m_server->openConnections(true) == 0; }));

    // Idle connections take every slot; one in its handshake and the administrator's login
    // push idle ones out, never each other.
    std::vector<RawConnection> idle;
    for (const char* from : {"127.0.0.6", "127.0.0.7", "127.0.0.8"})
        idle.push_back(RawConnection::overTcp(port, from));
    ASSERT_TRUE(eventually([&] { return m_server->openConnections(true) == 3; }));
    RawConnection talking = RawConnection::overTls(port, "127.0.0.9");
    EXPECT_TRUE(idle[0].closedByServer());
    for (const char* from : {"127.0.0.10", "127.0.0.11"})
        idle.push_back(RawConnection::overTcp(port, from));
    EXPECT_TRUE(idle[1].closedByServer());
    EXPECT_TRUE(idle[2].closedByServer());
    Orvane3Client admin(tlsClient("root"));
    uint8_t state = 0;
    EXPECT_EQ(admin.GetServerState(state), S_OK);
    EXPECT_TRUE(idle[3].closedByServer());
    EXPECT_TRUE(logsIn(talking)) << "a connection in its handshake gave way to idle ones";
}

// Connections from many addresses that send a ClientHello and stop take their places in
// turn; the administrator, whose handshake moves on, never gives way to one that has been
// silent longer, and logs in.
TEST_F(ConnectionBounds, AHandshakeThatMovesOnNeverGivesWayToOneSilentLonger) {
    RpcServerOptions options = boundedOptions(true);
    options.maxStartups = 3;
    options.handshakeTimeout = 60s;
    startServer(options);
    const uint16_t port = m_server->tcpPort();
    // Each sends a ClientHello, takes the server's answer and stops.
    std::vector<std::unique_ptr<SteppedTlsClient>> flood;
    auto stalled = [&](const std::string& from) {
        flood.push_back(std::make_unique<SteppedTlsClient>(port, from));
        return flood.back()->hello();
    };
    ASSERT_TRUE(stalled("127.0.0.2"));
    ASSERT_TRUE(stalled("127.0.0.3"));
    m_clock.advance(1s);
    SteppedTlsClient admin(port, "127.0.0.1");
    ASSERT_TRUE(admin.hello());
    m_clock.advance(1s);
    // Every place is taken: each newcomer takes the place of the one silent the longest.
    ASSERT_TRUE(stalled("127.0.0.4"));
    EXPECT_TRUE(flood[0]->closedByServer());
    m_clock.advance(1s);
    ASSERT_TRUE(admin.finish());
    m_clock.advance(1s);
    ASSERT_TRUE(stalled("127.0.0.5"));
    EXPECT_TRUE(flood[1]->closedByServer());
    m_clock.advance(1s);
    // The administrator's accepted first of those left, but the flood's has been silent
    // longer.
    ASSERT_TRUE(stalled("127.0.0.6"));
    EXPECT_TRUE(flood[2]->closedByServer());
    EXPECT_TRUE(admin.logIn("root")) << "the administrator's login was closed to make room";
    EXPECT_TRUE(eventually([&] { return m_server->connections().size() == 1; }));
    // The two flood connections left still wait for their handshakes.
    EXPECT_EQ(m_server->openConnections(true), 3u);
}

// Login frames are not held back by the frames of callers that have logged in, however many
// bytes those hold: a new administrator still logs in, and uses the reserve.
TEST_F(ConnectionBounds, LoginsAreNeverStarvedByTheFramesOfCallersLoggedIn) {
    RpcServerOptions options = boundedOptions(true);
    const uint32_t largest = options.maxFrameSize;
    options.requestBudget = 4 * uint64_t{largest};  // a quarter is the reserve
    options.administrator = [](const CallerContext& caller) { return caller.userName == "daemon"; };
    startServer(options);
    // Frames of the largest size: three take every byte outside the reserve, the fourth waits.
    const size_t overhead =
        calls::encodeRequest<calls::SetConfig>({Bytes(), {}, {}}).size() - kFrameHeaderSize;
    const Bytes big =
        calls::encodeRequest<calls::SetConfig>({Bytes(largest - overhead, 7), {}, {}});
    ASSERT_EQ(big.size() - kFrameHeaderSize, largest);
    std::vector<RawConnection> others;
    for (const char* account : {"nobody", "bin", "sys", "games"}) {
        others.push_back(RawConnection::overTls(m_server->tcpPort()));
        ASSERT_TRUE(logsIn(others.back(), account));
        others.back().send(Bytes(big.begin(), big.begin() + 16));
    }
    ASSERT_TRUE(eventually([&] {
        return m_server->requestBytesHeld() == 3 * uint64_t{largest} &&
               m_server->framesWaitingForBudget() == 1;
    })) << m_server->requestBytesHeld()
        << " bytes held";

    ClientOptions daemon = tlsClient("daemon");
    daemon.connectTimeout = 5s;
    daemon.callTimeout = 5s;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_TRUE(promptly([&] {
            try {
                Orvane3Client administrator(daemon);
                return administrator.SetConfig(Bytes(1000, 9), {}, {});
            } catch (const Error& e) {
                ADD_FAILURE() << e.what();
                return S_OK;
            }
        })) << "login "
            << attempt;
    }
    EXPECT_EQ(m_server->requestBytesHeld(), 3 * uint64_t{largest});
}

// Any number of other accounts, each within its share, hold at most the budget less its
// reserve: root and the configuration's administrators still get their frames in.
TEST_F(ConnectionBounds, RootAndAdministratorsKeepAReserveOfTheRequestBudget) {
    RpcServerOptions options = boundedOptions(true);
    options.requestBudget = 4 * uint64_t{options.maxFrameSize};  // a quarter is the reserve
    std::atomic<int> asked{0};
    options.administrator = [&asked](const CallerContext& caller) {
        ++asked;
        return caller.userName == "daemon";
    };
    startServer(options);
    const Bytes big = calls::encodeRequest<calls::SetConfig>({Bytes(900000, 7), {}, {}});
    const uint64_t frame = big.size() - kFrameHeaderSize;
    std::vector<RawConnection> others;
    for (const char* account : {"nobody", "bin", "sys", "games"}) {
        others.push_back(RawConnection::overTls(m_server->tcpPort()));
        ASSERT_TRUE(logsIn(others.back(), account));
    }
    // Each announces a frame of its share and sends a little of it: three fit outside the
    // reserve, the fourth waits.
    const Bytes start(big.begin(), big.begin() + 16);
    for (RawConnection& c : others)
        c.send(start);
    ASSERT_TRUE(eventually([&] {
        return m_server->requestBytesHeld() == 3 * frame && m_server->framesWaitingForBudget() == 1;
    })) << m_server->requestBytesHeld()
        << " bytes held";

    Orvane3Client root(socketClient());
    EXPECT_TRUE(promptly([&] { return root.SetConfig(Bytes(900000, 8), {}, {}); }));
    Orvane3Client administrator(tlsClient("daemon"));
    EXPECT_TRUE(promptly([&] { return administrator.SetConfig(Bytes(900000, 9), {}, {}); }));
    // Another ordinary account waits with the fourth.
    RawConnection late = RawConnection::overTls(m_server->tcpPort());
    ASSERT_TRUE(logsIn(late, "man"));
    late.send(start);
    ASSERT_TRUE(eventually([&] { return m_server->framesWaitingForBudget() == 2; }));
    EXPECT_EQ(m_server->requestBytesHeld(), 3 * frame);

    const auto calls = m_service.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].caller.uid, 0u);
    EXPECT_EQ(calls[1].caller.userName, "daemon");
    // Root is never asked about; the others only while the reserve decided.
    EXPECT_GE(asked.load(), 1);
}

// Cancels a wait for the budget after a few seconds, so a lease that is never given back
// fails the test (as "cancelled") instead of hanging it.
std::function<bool()> givenUpAfter(std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    return [deadline] { return std::chrono::steady_clock::now() > deadline; };
}

// For bytes that must fit at once: a budget that makes them wait fails the test within
// seconds (as "cancelled") instead of hanging it.
std::function<bool()> atOnce() {
    return givenUpAfter(5s);
}

TEST(RequestBudget, TakesWaitsAndRefuses) {
    RequestBudget budget(100);
    RequestBudget::Lease a;
    ASSERT_EQ(budget.acquire(60, a, atOnce()), RequestBudget::Outcome::taken);
    RequestBudget::Lease b;
    EXPECT_EQ(budget.acquire(101, b, atOnce()), RequestBudget::Outcome::tooBig);
    EXPECT_EQ(budget.acquire(41, b, [] { return true; }), RequestBudget::Outcome::cancelled);
    EXPECT_EQ(budget.inUse(), 60u);
    std::thread freeing([&] { a = RequestBudget::Lease(); });
    EXPECT_EQ(budget.acquire(100, b, givenUpAfter(10s)), RequestBudget::Outcome::taken)
        << "the bytes given back were not taken within 10 s";
    freeing.join();
    EXPECT_EQ(budget.inUse(), 100u);
    b = RequestBudget::Lease();
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(RequestBudget, ACallerBeyondItsShareWaitsOnlyForItself) {
    RequestBudget budget(100, 40);
    RequestBudget::Lease a;
    ASSERT_EQ(budget.acquire(1, 30, a, atOnce()), RequestBudget::Outcome::taken);
    RequestBudget::Lease b;
    EXPECT_EQ(budget.acquire(1, 41, b, atOnce()), RequestBudget::Outcome::tooBig);
    EXPECT_EQ(budget.acquire(1, 11, b, [] { return true; }), RequestBudget::Outcome::cancelled);
    RequestBudget::Lease c;
    EXPECT_EQ(budget.acquire(2, 40, c, atOnce()), RequestBudget::Outcome::taken);
    // A caller not known yet counts against the whole only.
    RequestBudget::Lease d;
    EXPECT_EQ(budget.acquire(30, d, atOnce()), RequestBudget::Outcome::taken);
    std::thread freeing([&] { a = RequestBudget::Lease(); });
    EXPECT_EQ(budget.acquire(1, 20, b, givenUpAfter(10s)), RequestBudget::Outcome::taken)
        << "the caller's own bytes given back were not taken within 10 s";
    freeing.join();
    EXPECT_EQ(budget.inUse(), 90u);
}

// Ordinary callers together never reach into the reserve; a privileged caller does, and is
// asked about only when that decides.
TEST(RequestBudget, TheReserveIsLeftToPrivilegedCallers) {
    RequestBudget budget(100, 40, 30);  // 70 open to everyone
    int asked = 0;
    const auto no = [&] {
        ++asked;
        return false;
    };
    const auto yes = [&] {
        ++asked;
        return true;
    };
    RequestBudget::Lease a;
    RequestBudget::Lease b;
    ASSERT_EQ(budget.acquire(1, 40, a, atOnce(), no), RequestBudget::Outcome::taken);
    ASSERT_EQ(budget.acquire(2, 30, b, atOnce(), no), RequestBudget::Outcome::taken);
    EXPECT_EQ(asked, 0);
    // The open part is spent: another account waits, even for the smallest frame.
    RequestBudget::Lease c;
    EXPECT_EQ(budget.acquire(
                  3, 1, c, [] { return true; }, no),
              RequestBudget::Outcome::cancelled);
    EXPECT_EQ(budget.acquire(3, 1, c, [] { return true; }), RequestBudget::Outcome::cancelled);
    EXPECT_EQ(asked, 1);
    // Root or an administrator takes the reserve, up to its own share.
    RequestBudget::Lease d;
    EXPECT_EQ(budget.acquire(4, 30, d, atOnce(), yes), RequestBudget::Outcome::taken);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(budget.inUse(), 100u);
    // A frame that only the reserve could hold never fits an ordinary caller.
    RequestBudget wide(100, 100, 30);
    RequestBudget::Lease e;
    EXPECT_EQ(wide.acquire(1, 80, e, atOnce(), no), RequestBudget::Outcome::tooBig);
    EXPECT_EQ(wide.acquire(1, 80, e, atOnce(), yes), RequestBudget::Outcome::taken);
}

}  // namespace
}  // namespace ov::rpc::test
