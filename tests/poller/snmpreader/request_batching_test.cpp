// A device's measures in GetRequests of several variables: how agents answer batches
// (mixed answers, a missing OID among present ones, tooBig, error statuses of agents that
// cannot take batches), replies matched to measures by OID, and the bound on requests
// waiting for an answer at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/snmp/fake_snmp_agent.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "platform/event_log.h"
#include "poller/engine_events.h"
#include "poller/snmpreader/reader_test_support.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t device_id = 100;
constexpr uint32_t missing_oid = 4;  // the agent has no value for measure 4

struct BatchCase {
    const char* name;
    size_t request_variables;  // the setting
    size_t agent_max = SIZE_MAX;
    int32_t batch_error = 0;
    // Variables per request the agent received in the first poll, in order of arrival
    // (retries included), and in the second poll.
    std::vector<size_t> first_poll;
    std::vector<size_t> second_poll;
    size_t variables_after;  // the reader's request size after the first poll
    int refusal_reports;     // warnings about refused batches over both polls
};

class Batching : public ReaderEngineTest, public ::testing::WithParamInterface<BatchCase> {
  protected:
    std::vector<size_t> request_sizes(const FakeSnmpAgent& agent, size_t from) const {
        std::vector<size_t> sizes;
        const auto received = agent.received();
        for (size_t i = from; i < received.size(); ++i)
            sizes.push_back(received[i].varbinds.size());
        return sizes;
    }
};

// Seven measures, one of them (4) unknown to the agent: every poll publishes the six
// values and no answer for the missing one, however the agent takes the batches.
TEST_P(Batching, EveryPollPublishesEachAnswerByOid) {
    const BatchCase& c = GetParam();
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    FakeSnmpAgent agent;
    for (uint32_t m = 1; m <= 7; ++m) {
        if (m != missing_oid)
            agent.set(test_oid(m), snmp_value::integer(static_cast<int32_t>(10 * m)));
    }
    agent.set_max_variables(c.agent_max);
    agent.set_batch_error(c.batch_error);
    request_variables = c.request_variables;
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, agent.endpoint());
    for (uint32_t m = 1; m <= 7; ++m)
        builder().measure(device, static_cast<int32_t>(100 + m), test_oid(m), builder().float_type);
    create_readers();

    ASSERT_TRUE(cycle_until_published(device_id, 1));
    EXPECT_EQ(request_sizes(agent, 0), c.first_poll);
    EXPECT_EQ(snmp_reader(device_id).request_variables(), c.variables_after);
    const size_t first_requests = agent.received_count();
    advance(60s);
    ASSERT_TRUE(cycle_until_published(device_id, 2));
    EXPECT_EQ(request_sizes(agent, first_requests), c.second_poll);

    for (const Recorded& data : data_of(device_id)) {
        for (uint32_t m = 1; m <= 7; ++m) {
            const double expected = m == missing_oid ? missing_value : 10.0 * m;
            EXPECT_EQ(published_value(data, m - 1), expected) << "measure " << m;
        }
    }
    int refusals = 0;
    for (const auto& event : sink->events()) {
        if (event.event_id == ov::poller::event_poll_failed &&
            event.text.find("one variable per request") != std::string::npos)
            ++refusals;
    }
    EXPECT_EQ(refusals, c.refusal_reports);
}

INSTANTIATE_TEST_SUITE_P(
    Agents, Batching,
    ::testing::Values(
        BatchCase{"AllInOneRequest", 50, SIZE_MAX, 0, {7}, {7}, 50, 0},
        BatchCase{"SplitBySetting", 3, SIZE_MAX, 0, {3, 3, 1}, {3, 3, 1}, 3, 0},
        // The answer to 7 would not fit: asked again 3 at a time at once, and from then on.
        BatchCase{"TooBigHalves", 50, 3, 0, {7, 3, 3, 1}, {3, 3, 1}, 3, 0},
        // 3 does not fit either: each too big request is asked again one by one.
        BatchCase{
            "TooBigTwice", 50, 2, 0, {7, 3, 3, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, 1, 0},
        // genErr and (SNMPv1 style) noSuchName for a batch: one variable per request.
        BatchCase{"GenErrForBatches",
                  50,
                  SIZE_MAX,
                  5,
                  {7, 1, 1, 1, 1, 1, 1, 1},
                  {1, 1, 1, 1, 1, 1, 1},
                  1,
                  1},
        BatchCase{"NoSuchNameForBatches",
                  4,
                  SIZE_MAX,
                  2,
                  {4, 3, 1, 1, 1, 1, 1, 1, 1},
                  {1, 1, 1, 1, 1, 1, 1},
                  1,
                  1}),
    [](const auto& row) { return std::string(row.param.name); });

// Each OID is asked for once a poll, also when two measures share it, and every binding of
// an answer reaches the measures of its name, also from an agent that does not keep the
// order of the request.
class AnswerOrder : public ReaderEngineTest, public ::testing::WithParamInterface<FakeAnswer> {};

TEST_P(AnswerOrder, BindingsReachTheMeasuresOfTheirName) {
    FakeSnmpAgent agent;
    for (uint32_t m = 1; m <= 5; ++m)
        agent.set(test_oid(m), snmp_value::integer(static_cast<int32_t>(10 * m)));
    agent.set_answer(GetParam());
    request_variables = 3;
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, agent.endpoint());
    // Positions 0-5; positions 1 and 4 share OID 2.
    const uint32_t oid_at[] = {1, 2, 3, 5, 2, 4};
    for (int position = 0; position < 6; ++position)
        builder().measure(device, 101 + position, test_oid(oid_at[position]), builder().float_type);
    create_readers();

    ASSERT_TRUE(cycle_until_published(device_id, 1));
    advance(60s);
    ASSERT_TRUE(cycle_until_published(device_id, 2));
    std::vector<snmp_oid> asked;
    for (const BerMessage& request : agent.received()) {
        for (const auto& varbind : request.varbinds)
            asked.push_back(varbind.name);
    }
    const std::vector<snmp_oid> once_each = {test_oid(1), test_oid(2), test_oid(3), test_oid(5),
                                             test_oid(4)};
    std::vector<snmp_oid> twice = once_each;
    twice.insert(twice.end(), once_each.begin(), once_each.end());
    EXPECT_EQ(asked, twice);
    for (const Recorded& data : data_of(device_id)) {
        for (int position = 0; position < 6; ++position)
            EXPECT_EQ(published_value(data, static_cast<size_t>(position)), 10.0 * oid_at[position])
                << "position " << position;
    }
}

INSTANTIATE_TEST_SUITE_P(Agents, AnswerOrder,
                         ::testing::Values(FakeAnswer::normal, FakeAnswer::reversed),
                         [](const auto& row) {
                             return std::string(row.param == FakeAnswer::normal ? "InOrder"
                                                                                : "Reversed");
                         });

// A real agent answers a batch with a missing OID among present ones by an exception for
// that one variable: the others take their values.
TEST_F(ReaderEngineTest, SnmpdAnswersABatchWithAMissingOid) {
    SnmpdFixture snmpd(SnmpdOptions{"127.0.0.1",
                                    "public",
                                    {{".1.3.6.1.4.1.99999.1.1.0", "integer", "11"},
                                     {".1.3.6.1.4.1.99999.1.3.0", "integer", "33"}},
                                    {},
                                    {}});
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, snmpd.endpoint());
    for (uint32_t m = 1; m <= 3; ++m)
        builder().measure(device, static_cast<int32_t>(100 + m), test_oid(m), builder().float_type);
    create_readers();
    ASSERT_TRUE(cycle_until_published(device_id, 1)) << snmpd.output();
    const Recorded data = data_of(device_id).at(0);
    EXPECT_EQ(published_value(data, 0), 11.0);
    EXPECT_EQ(published_value(data, 1), missing_value);
    EXPECT_EQ(published_value(data, 2), 33.0);
    EXPECT_EQ(snmp_reader(device_id).request_variables(), 50u);
}

// Sends are paced: a silent agent never has more than the bound of requests waiting; the
// next poll drops what its predecessor had not sent, and a time-out frees the places.
TEST_F(ReaderEngineTest, RequestsWaitingAtOnceAreBounded) {
    FakeSnmpAgent agent;
    agent.set_answer(FakeAnswer::silent);
    request_variables = 2;
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, agent.endpoint());
    for (uint32_t m = 1; m <= 20; ++m)
        builder().measure(device, static_cast<int32_t>(100 + m), test_oid(m), builder().float_type);
    create_readers();
    constexpr size_t bound = qlm_snmp_device_reader_SNMP::outstanding_limit;
    qlm_snmp_device_reader_SNMP& reader = snmp_reader(device_id);
    for (int i = 0; i < 5; ++i)
        cycle();
    EXPECT_EQ(reader.requests_outstanding(), bound);
    EXPECT_EQ(reader.requests_unsent(), 10 - bound);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (agent.received_count() < bound && std::chrono::steady_clock::now() < deadline)
        reader.session().pump(20);
    EXPECT_EQ(agent.received_count(), bound);

    // One read period on, the requests have timed out: the new poll sends its first four.
    advance(60s);
    cycle();
    EXPECT_EQ(reader.requests_outstanding(), bound);
    EXPECT_EQ(reader.requests_unsent(), 10 - bound);
}

}  // namespace
}  // namespace ov::test
