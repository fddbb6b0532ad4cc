// Which remote connection gives way when the bounds are reached, on an injected clock and
// without sockets: floods that stop after nothing, after a ClientHello or after part of one,
// from many addresses, against a client that logs in at once.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rpc/admission.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using namespace std::chrono_literals;
using Refusal = Admission::Refusal;

// One event of a case, and what the admission must answer to it.
struct Step {
    enum class Op {
        accept,      // accepted from the address
        firstBytes,  // its first bytes came (a ClientHello, whole or not)
        progress,    // its handshake or login moved forward, to the stage
        loggedIn,    // it logged in
        unread,      // its first bytes wait unread (the accept thread has not seen them)
        wait,        // the clock moves
    };
    Op op;
    uint64_t key = 0;
    std::string address;
    LoginStage stage = LoginStage::silent;
    std::chrono::milliseconds wait{0};
    // Answers of accept and firstBytes.
    Refusal refusal = Refusal::none;
    uint64_t victim = 0;  // 0: none
};

Step accept(uint64_t key, std::string address, uint64_t victim = 0,
            Refusal refusal = Refusal::none) {
    return {Step::Op::accept, key, std::move(address), {}, {}, refusal, victim};
}
Step hello(uint64_t key, uint64_t victim = 0, Refusal refusal = Refusal::none) {
    return {Step::Op::firstBytes, key, {}, {}, {}, refusal, victim};
}
Step progress(uint64_t key, LoginStage stage = LoginStage::handshake) {
    return {Step::Op::progress, key, {}, stage, {}, {}, 0};
}
Step loggedIn(uint64_t key) {
    return {Step::Op::loggedIn, key, {}, {}, {}, {}, 0};
}
Step unread(uint64_t key) {
    return {Step::Op::unread, key, {}, {}, {}, {}, 0};
}
Step after(std::chrono::milliseconds by) {
    return {Step::Op::wait, 0, {}, {}, by, {}, 0};
}

struct Case {
    const char* name;
    AdmissionLimits limits;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// Keys: 1 is the administrator (from 127.0.0.1), the others a flood.
const Case kCases[] = {
    {"WholeHellosThenSilenceNeverPushOutALoginThatGetsOn",
     {256, 3, 3},
     {accept(2, "127.0.2.3"), hello(2), accept(3, "127.0.2.4"), hello(3), after(1s),
      accept(1, "127.0.0.1"), hello(1), after(1s),
      // Each newcomer takes the place of the one silent the longest: the flood's own.
      accept(4, "127.0.2.5"), hello(4, 2), after(1s), progress(1), after(1s),
      accept(5, "127.0.2.6"), hello(5, 3), after(1s), accept(6, "127.0.2.7"), hello(6, 4),
      after(1s), progress(1, LoginStage::login), accept(7, "127.0.2.8"), hello(7, 5),
      progress(1, LoginStage::checking), after(10s),
      // Its login is being checked: it is never the silent one, however long that takes.
      accept(8, "127.0.2.9"), hello(8, 6), accept(9, "127.0.2.10"), hello(9, 7),
      accept(10, "127.0.2.11"), hello(10, 8), loggedIn(1), accept(11, "127.0.2.12"), hello(11)}},
    {"ALoginThatStopsGivesWayLikeAnyOther",
     {256, 2, 3},
     {accept(1, "127.0.0.1"), hello(1), after(1s), accept(2, "127.0.2.3"), hello(2), after(1s),
      accept(3, "127.0.2.4"), hello(3, 1)}},
    {"IdleConnectionsAtTheConnectionBoundGiveWayToAClientThatSends",
     {3, 10, 3},
     {accept(2, "127.0.2.3"), accept(3, "127.0.2.4"), accept(4, "127.0.2.5"), after(1s),
      accept(1, "127.0.0.1", 2), hello(1), accept(5, "127.0.2.6", 3), accept(6, "127.0.2.7", 4),
      // Silent as long as the administrator: one that has sent nothing gives way first.
      accept(7, "127.0.2.8", 5), after(2s), progress(1), accept(8, "127.0.2.9", 6)}},
    {"AProgressingConnectionOutlastsOneSilentLongerFromAnAddressWithFewer",
     {256, 5, 3},
     {accept(1, "127.0.2.9"), hello(1), after(1s), accept(2, "127.0.2.3"), hello(2),
      accept(3, "127.0.2.3"), hello(3), accept(4, "127.0.2.3"), hello(4), accept(5, "127.0.2.9"),
      hello(5), after(1s), progress(2), progress(3), progress(4), progress(5),
      accept(6, "127.0.2.4"), hello(6, 1)}},
    {"AmongThoseGettingOnTheAddressHoldingTheMostGivesItsLongestSilent",
     {256, 3, 3},
     {accept(1, "127.0.2.4"), hello(1), after(300ms), accept(2, "127.0.2.3"), hello(2),
      after(300ms), accept(3, "127.0.2.3"), hello(3), accept(4, "127.0.2.5"), hello(4, 2)}},
    {"AnAddressWhoseConnectionsGaveWayGivesWayFirst",
     {256, 3, 3},
     {accept(2, "127.0.2.3"), hello(2), accept(3, "127.0.2.4"), hello(3), accept(4, "127.0.2.5"),
      hello(4), after(1s), accept(5, "127.0.2.6"), hello(5, 2), after(100ms),
      accept(6, "127.0.2.3"), hello(6, 3), after(100ms), accept(1, "127.0.0.1"), hello(1, 4),
      after(100ms),
      // All are getting on; 127.0.2.3 gave way before, however fast it came back.
      accept(7, "127.0.2.7"), hello(7, 6), after(100ms), accept(8, "127.0.2.4"), hello(8, 5),
      after(100ms),
      // The administrator is silent the longest now, but 127.0.2.4 gave way before.
      accept(9, "127.0.2.8"), hello(9, 8)}},
    {"OnATieTheAddressHoldingTheMostGivesItsOldest",
     {256, 3, 3},
     {accept(1, "127.0.2.4"), hello(1), accept(2, "127.0.2.3"), hello(2), accept(3, "127.0.2.3"),
      hello(3), accept(4, "127.0.2.5"), hello(4, 2)}},
    {"NoAddressPushesOutOneOfAnAddressHoldingNoMoreThanItself",
     {256, 2, 3},
     {accept(1, "127.0.2.3"), hello(1), accept(2, "127.0.2.4"), hello(2), after(5s),
      accept(3, "127.0.2.3"), hello(3, 0, Refusal::startups),
      // Refused, it is forgotten: its address holds one again.
      accept(4, "127.0.2.3"), hello(4, 0, Refusal::startups)}},
    {"AnAddressHoldsOnlyItsShare",
     {256, 10, 2},
     {accept(1, "127.0.2.3"), accept(2, "127.0.2.3"),
      accept(3, "127.0.2.3", 0, Refusal::perAddress), loggedIn(1), accept(4, "127.0.2.3")}},
    {"ASilentOneWhoseBytesWaitUnreadIsNoLongerSilent",
     {2, 10, 3},
     {accept(1, "127.0.2.3"), accept(2, "127.0.2.4"), after(1s), unread(1),
      accept(3, "127.0.2.5", 2)}},
    {"LoggedInClientsNeverGiveWay",
     {2, 10, 3},
     {accept(1, "127.0.2.3"), hello(1), loggedIn(1), accept(2, "127.0.2.4"), hello(2), loggedIn(2),
      after(1h), accept(3, "127.0.2.5", 0, Refusal::connections)}},
};

class AdmissionCases : public ::testing::TestWithParam<Case> {};

TEST_P(AdmissionCases, TheOneSilentTheLongestGivesWay) {
    const Case& c = GetParam();
    FakeClock clock;
    std::set<uint64_t> unreadBytes;
    Admission admission(c.limits, clock.function(),
                        [&](uint64_t key) { return unreadBytes.count(key) != 0; });
    std::set<uint64_t> open;  // remote connections that hold a place
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ", connection " + std::to_string(step.key));
        Admission::Verdict verdict;
        switch (step.op) {
            case Step::Op::accept:
                verdict = admission.accept(step.key, step.address, open.size());
                if (verdict.admitted())
                    open.insert(step.key);
                break;
            case Step::Op::firstBytes:
                ASSERT_TRUE(admission.pending(step.key));
                verdict = admission.startHandshake(step.key);
                if (!verdict.admitted())
                    open.erase(step.key);
                EXPECT_EQ(admission.pending(step.key), verdict.admitted());
                break;
            case Step::Op::progress:
                ASSERT_TRUE(admission.pending(step.key)) << "it was closed to make room";
                admission.progressed(step.key, step.stage);
                continue;
            case Step::Op::loggedIn:
                ASSERT_TRUE(admission.pending(step.key)) << "it was closed to make room";
                admission.forget(step.key);
                continue;
            case Step::Op::unread:
                unreadBytes.insert(step.key);
                continue;
            case Step::Op::wait:
                clock.advance(step.wait);
                continue;
        }
        EXPECT_EQ(verdict.refusal, step.refusal);
        EXPECT_EQ(verdict.victim.value_or(0), step.victim);
        if (verdict.victim) {
            EXPECT_FALSE(admission.pending(*verdict.victim));
            open.erase(*verdict.victim);
        }
        ASSERT_LE(admission.startups(), c.limits.maxStartups);
        ASSERT_LE(open.size(), c.limits.maxConnections);
    }
}

INSTANTIATE_TEST_SUITE_P(Admission, AdmissionCases, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Once a bound is reached, the connections not logged in have only a handshake's time: the
// admission says when, and which (a login being checked keeps the whole login time).
TEST(Admission, SaysWhenABoundIsReachedAndWhichLoginsAreNotBeingChecked) {
    FakeClock clock;
    Admission admission({3, 2, 3}, clock.function());
    EXPECT_FALSE(admission.accept(1, "127.0.2.3", 0).full);
    EXPECT_FALSE(admission.startHandshake(1).full);
    EXPECT_FALSE(admission.accept(2, "127.0.2.4", 1).full);
    EXPECT_TRUE(admission.startHandshake(2).full);
    admission.progressed(1, LoginStage::checking);
    EXPECT_TRUE(admission.accept(3, "127.0.2.5", 2).full);
    EXPECT_EQ(admission.notChecking(), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(admission.stage(1), LoginStage::checking);
    EXPECT_EQ(admission.stage(3), LoginStage::silent);
    EXPECT_EQ(admission.startups(), 2u);
}

}  // namespace
}  // namespace ov::rpc::test
