// What one caller can hold of the service: deadlines for a login and for each request (on
// an injected clock), connections that have not logged in, connections per account, and the
// request bytes all connections receive at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rpc/calls.h"
#include "rpc/request_budget.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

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

    // A local connection that never sends, and one that starts a request and stops.
    RawConnection silent = RawConnection::overSocket(m_server->socketPath());
    RawConnection started = RawConnection::overSocket(m_server->socketPath());
    Bytes request = calls::encodeRequest<calls::Start>({});
    started.send(request);  // its first request, whole
    ASSERT_TRUE(started.receive());
    request.pop_back();
    started.send(request);

    m_clock.advance(31s);
    EXPECT_TRUE(silent.closedByServer());
    // However late the server saw the request begin, its deadline has passed now.
    m_clock.advance(31s);
    EXPECT_TRUE(started.closedByServer());
    // The watch looked at every connection when it closed those two; the idle client stays.
    EXPECT_EQ(idle.GetServerState(state), S_OK);
    const auto texts = problemTexts();
    ASSERT_EQ(texts.size(), 1u) << "repeats are backed off";
    EXPECT_THAT(texts[0], HasSubstr("a local connection was closed: no request within 30 s"));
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
    bool reported = false;
    for (const auto& text : problemTexts())
        reported |= text.find("2 remote connections have not logged in yet, the limit") !=
                    std::string::npos;
    EXPECT_TRUE(reported);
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
    options.requestBudget = options.maxFrameSize + 1000;  // room for one large frame
    startServer(options);
    // One caller announces a large request and sends part of it.
    RawConnection large = RawConnection::overSocket(m_server->socketPath());
    const Bytes big = calls::encodeRequest<calls::SetConfig>({Bytes(900000, 7), {}, {}});
    large.send(Bytes(big.begin(), big.begin() + 1000));
    ASSERT_TRUE(eventually([&] { return m_server->connections().size() == 1; }));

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
    ASSERT_EQ(other.GetServerState(state), S_OK);
    EXPECT_FALSE(eventually([&] { return done.load(); }, 300ms));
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

TEST(RequestBudget, TakesWaitsAndRefuses) {
    RequestBudget budget(100);
    RequestBudget::Lease a;
    ASSERT_EQ(budget.acquire(60, a, {}), RequestBudget::Outcome::taken);
    RequestBudget::Lease b;
    EXPECT_EQ(budget.acquire(101, b, {}), RequestBudget::Outcome::tooBig);
    EXPECT_EQ(budget.acquire(41, b, [] { return true; }), RequestBudget::Outcome::cancelled);
    EXPECT_EQ(budget.inUse(), 60u);
    std::thread freeing([&] { a = RequestBudget::Lease(); });
    EXPECT_EQ(budget.acquire(100, b, {}), RequestBudget::Outcome::taken);
    freeing.join();
    EXPECT_EQ(budget.inUse(), 100u);
    b = RequestBudget::Lease();
    EXPECT_EQ(budget.inUse(), 0u);
}

}  // namespace
}  // namespace ov::rpc::test
