// The reply queue against the fake agent: late, missing, foreign and broken replies.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/snmp/fake_snmp_agent.h"
#include "poller/snmp/qlm_snmp_session.h"
#include "poller/snmp_test_support.h"

namespace {

using namespace std::chrono_literals;
using ov::test::FakeAnswer;
using ov::test::oid_of;

const snmp_oid first_name = oid_of("1.3.6.1.4.1.99999.2.1.0");
const snmp_oid second_name = oid_of("1.3.6.1.4.1.99999.2.2.0");

// Each test gets a new fake agent holding 1 and 2 under the two names, and a session connected to
// it. The ASSERT in SetUp stops the test if connect fails.
class ReplyQueue : public testing::Test {
  protected:
    void SetUp() override {
        agent.set(first_name, ov::test::int_value(1));
        agent.set(second_name, ov::test::int_value(2));
        ASSERT_EQ(session.connect(agent.endpoint(), "public"), 0) << session.last_error_text();
    }

    // Scans the whole queue, not just its head, since foreign or late replies can sit ahead of the
    // one sought.
    bool queued_with_id(int32_t request_id) {
        for (const auto& reply : session.replies()) {
            if (reply.request_id == request_id) {
                return true;
            }
        }
        return false;
    }

    ov::test::FakeSnmpAgent agent;
    qlm_snmp_session session;
};

TEST_F(ReplyQueue, AReplyAfterTheWaitIsStillQueuedForTheNextReader) {
    // The answer comes after the caller stopped waiting and after net-snmp has given the
    // request up (a third of 150 ms, one retry).
    agent.set_answer(FakeAnswer::late);
    agent.set_delay(600ms);
    session.set_timeout(150);
    session.new_request(snmp_pdu_get).add_variable(first_name);
    const int32_t request_id = session.request(0).request_id();

    // The 150 ms wait ends long before the 600 ms delay, so it returns 1 with nothing yet queued
    // for the request.
    EXPECT_EQ(session.send_and_wait(0), 1);
    EXPECT_FALSE(queued_with_id(request_id));

    // Pumping afterwards still takes in the late datagram and queues it under the abandoned
    // request's id.
    ASSERT_TRUE(ov::test::pump_until(session, [&] { return queued_with_id(request_id); }));
    const auto reply = session.reply(0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->variables.at(0).value(), ov::test::int_value(1));
}

TEST_F(ReplyQueue, SendAndWaitWithOnlyTheSecondRequestAnsweredReturnsOne) {
    agent.set_answer_for(first_name, FakeAnswer::silent);
    session.set_timeout(200);
    session.new_request(snmp_pdu_get).add_variable(first_name);
    session.new_request(snmp_pdu_get).add_variable(second_name);

    // With one request unanswered, send_and_wait returns 1, yet the answer that did come stays
    // queued.
    EXPECT_EQ(session.send_and_wait(0), 1);
    ASSERT_EQ(session.reply_count(), 1u);
    EXPECT_EQ(session.reply(0)->request_id, session.request(1).request_id());
    EXPECT_EQ(session.reply(0)->variables.at(0).name(), second_name);
}

TEST_F(ReplyQueue, SendAndWaitWithBothAnsweredReturnsZero) {
    session.set_timeout(2000);
    session.new_request(snmp_pdu_get).add_variable(first_name);
    session.new_request(snmp_pdu_get).add_variable(second_name);

    EXPECT_EQ(session.send_and_wait(0), 0);
    EXPECT_EQ(session.reply_count(), 2u);
}

TEST_F(ReplyQueue, SendAllDoesNotWaitAndPumpCollectsEveryAnswer) {
    for (int i = 0; i < 5; ++i) {
        // i % 2 alternates the names: i=0 asks for second_name and i=1 for first_name, giving
        // three of the second and two of the first.
        session.new_request(snmp_pdu_get).add_variable(i % 2 ? first_name : second_name);
    }
    EXPECT_EQ(session.send_all(), 0);
    ASSERT_TRUE(ov::test::pump_until(session, [&] { return session.reply_count() == 5; }));

    const auto replies = session.replies();
    // remove_replies(2) drops the two oldest, so the former third reply moves to index 0.
    session.remove_replies(2);
    EXPECT_EQ(session.reply_count(), 3u);
    EXPECT_EQ(session.reply(0)->request_id, replies[2].request_id);
    EXPECT_EQ(session.take_replies().size(), 3u);
    EXPECT_EQ(session.reply_count(), 0u);
}

TEST_F(ReplyQueue, GetIgnoresAReplyWithAnotherRequestId) {
    agent.set_answer(FakeAnswer::wrong_request_id);
    session.set_timeout(200);

    qlm_snmp_reply answer;
    EXPECT_EQ(session.get(first_name, &answer), 1);
    EXPECT_TRUE(answer.variables.empty());
    // The foreign reply is queued like any other; it just does not answer this GET.
    EXPECT_GE(session.reply_count(), 1u);
    EXPECT_NE(session.reply(0)->request_id, session.request(0).request_id());

    // Once answers are normal again, the next get succeeds even though the foreign reply is still
    // queued.
    agent.set_answer(FakeAnswer::normal);
    EXPECT_EQ(session.get(second_name, &answer), 0);
    EXPECT_EQ(answer.variables.at(0).value(), ov::test::int_value(2));
}

TEST_F(ReplyQueue, GarbageIsRefusedAndTheRealAnswerStillTaken) {
    agent.set_answer(FakeAnswer::garbage_then_normal);
    session.set_timeout(2000);

    qlm_snmp_reply answer;
    EXPECT_EQ(session.get(first_name, &answer), 0);
    EXPECT_EQ(answer.variables.at(0).value(), ov::test::int_value(1));
    // Exactly one refusal, the garbage datagram, while the real answer after it is still taken.
    // The refusal text names the agent's endpoint.
    EXPECT_EQ(session.refused_count(), 1u);
    EXPECT_NE(session.last_refusal().find(agent.endpoint()), std::string::npos)
        << session.last_refusal();
}

TEST_F(ReplyQueue, GarbageAloneIsNoAnswer) {
    agent.set_answer(FakeAnswer::garbage);
    session.set_timeout(200);

    EXPECT_EQ(session.get(first_name), 1);
    EXPECT_EQ(session.reply_count(), 0u);
    EXPECT_GE(session.refused_count(), 1u);
}

TEST_F(ReplyQueue, AValueThatBreaksItsSyntaxRefusesTheMessage) {
    // An IpAddress value one byte long breaks its syntax, so the whole message is refused and
    // nothing is queued.
    agent.set(first_name, ov::test::bytes_value(SNMP_SYNTAX_IPADDR, "\x0A"));  // one byte
    session.set_timeout(200);

    EXPECT_EQ(session.get(first_name), 1);
    EXPECT_EQ(session.reply_count(), 0u);
    EXPECT_GE(session.refused_count(), 1u);
}

TEST_F(ReplyQueue, AFullQueueDropsNewArrivalsAndCountsThem) {
    session.set_queue_cap(2);
    for (int i = 0; i < 4; ++i) {
        session.new_request(snmp_pdu_get).add_variable(first_name);
    }
    EXPECT_EQ(session.send_all(), 0);
    // Four answers against a cap of two: once two are queued, the later two are counted as dropped
    // instead.
    ASSERT_TRUE(ov::test::pump_until(session, [&] { return session.dropped_count() == 2; }));
    EXPECT_EQ(session.reply_count(), 2u);
}

// One thread takes replies every millisecond while this one sends and pumps for twenty rounds.
// Each reply must end either taken or still queued, never lost or counted twice.
TEST_F(ReplyQueue, AnotherThreadMayEmptyTheQueueWhileThePollThreadPumps) {
    std::atomic<bool> done{false};
    std::atomic<size_t> taken{0};
    std::thread reader([&] {
        while (!done) {
            taken += session.take_replies().size();
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Clearing the requests first leaves one request in the list per round, so each send_all
        // sends one GET.
        session.remove_all_requests();
        session.new_request(snmp_pdu_get).add_variable(first_name);
        session.send_all();
        session.pump(20);
    }
    // The result of this wait is not checked; the total below decides the test.
    ov::test::pump_until(session, [&] { return taken + session.reply_count() >= 20; });
    done = true;
    reader.join();
    EXPECT_EQ(taken + session.reply_count(), 20u);
}

// close keeps the queue: the first get's reply stays, pump takes in nothing and returns 0, and a
// later get fails with 1.
TEST_F(ReplyQueue, ClosedSessionPumpsNothingAndKeepsItsQueue) {
    session.set_timeout(2000);
    ASSERT_EQ(session.get(first_name), 0);
    session.close();
    EXPECT_FALSE(session.is_open());
    EXPECT_EQ(session.pump(50), 0u);
    EXPECT_EQ(session.reply_count(), 1u);
    EXPECT_EQ(session.get(first_name), 1);
}

}  // namespace
