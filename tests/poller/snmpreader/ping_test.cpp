// Ping measures: the values and the publication rule with a pinger whose answers the test
// decides (an unanswered ping times out by the fake clock, without holding up another
// device), and ICMP echo to 127.0.0.1 over a raw socket.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/snmp/fake_snmp_agent.h"
#include "platform/event_log.h"
#include "poller/engine_events.h"
#include "poller/snmpreader/reader_test_support.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t ping_device = 100;
constexpr double multiplier = 2.0;
constexpr double adder = 1.0;
constexpr double no_answer_value = ping_no_answer * multiplier + adder;

class PingTest : public ReaderEngineTest {
  protected:
    // A device with one ping measure (and a group too, when two_items).
    void make_ping_device(const std::string& address, bool two_items = false) {
        make_engine(pinger);
        qlm_snmp_device* device = builder().device(ping_device, address);
        builder().measure(device, 101, {}, builder().ping_type, multiplier, adder);
        if (two_items) {
            device->append_measure_item(std::make_unique<qlm_snmp_group_item>(102, "Группа", 0));
        }
    }

    std::shared_ptr<FakePinger> pinger = std::make_shared<FakePinger>();
};

// A device with a single item publishes right after its ping has a value.
TEST_F(PingTest, AnAnsweredPingIsPublishedAtOnceOnASingleItemDevice) {
    pinger->answer_every_ping = 7;
    make_ping_device("127.0.0.1");
    create_readers();
    cycle();
    const auto data = data_of(ping_device);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(published_value(data[0], 0), 7 * multiplier + adder);
    EXPECT_EQ(pinger->sent, (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_EQ(snmp_reader(ping_device).pings_waiting(), 0u);
    EXPECT_EQ(pinger->forgotten.size(), 1u) << "an applied ticket is given back";
}

// With more than one item the ping's value waits for the start of the next poll.
TEST_F(PingTest, ADeviceWithMoreItemsPublishesAtTheNextPoll) {
    pinger->answer_every_ping = 3;
    make_ping_device("127.0.0.1", true);
    create_readers();
    cycle();
    EXPECT_TRUE(data_of(ping_device).empty());
    EXPECT_EQ(snmp_reader(ping_device).data_flag(), 1);
    advance(60s);
    cycle();
    const auto data = data_of(ping_device);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(published_value(data[0], 0), 3 * multiplier + adder);
    EXPECT_EQ(data[0].measure_ids, (std::vector<int32_t>{101, -1}));
}

// An unanswered ping gives the no-answer value once its read period has passed, and not
// before; the device's next ping goes out in the same cycle.
TEST_F(PingTest, AnUnansweredPingTimesOutAfterTheReadPeriod) {
    make_ping_device("127.0.0.1");
    create_readers();
    cycle();
    advance(59s);
    cycle();
    EXPECT_TRUE(data_of(ping_device).empty());
    EXPECT_EQ(snmp_reader(ping_device).pings_waiting(), 1u);
    advance(1s);
    cycle();
    const auto data = data_of(ping_device);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(published_value(data[0], 0), no_answer_value);
    EXPECT_EQ(pinger->sent.size(), 2u);
    EXPECT_EQ(snmp_reader(ping_device).pings_waiting(), 1u);
}

// A ping that cannot be sent (no raw socket, an address without IPv4) is no answer at once.
TEST_F(PingTest, APingThatCannotBeSentIsNoAnswer) {
    pinger->refuse = true;
    make_ping_device("127.0.0.1");
    create_readers();
    cycle();
    const auto data = data_of(ping_device);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(published_value(data[0], 0), no_answer_value);
}

// A dead host holds up nothing but its own measure: the SNMP device beside it is published
// while the ping waits, and the fake clock has not moved.
TEST_F(PingTest, AnUnansweredPingDoesNotHoldUpAnotherDevice) {
    FakeSnmpAgent agent;
    agent.set(test_oid(1), snmp_value::integer(42));
    make_ping_device("127.0.0.1");
    builder().measure(builder().device(110, agent.endpoint()), 111, test_oid(1),
                      builder().float_type);
    create_readers();
    ASSERT_TRUE(cycle_until_published(110, 1));
    const auto other = data_of(110);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(published_value(other[0], 0), 42.0);
    EXPECT_TRUE(data_of(ping_device).empty());
    EXPECT_EQ(snmp_reader(ping_device).pings_waiting(), 1u);

    advance(60s);
    cycle();
    ASSERT_EQ(data_of(ping_device).size(), 1u);
    EXPECT_EQ(published_value(data_of(ping_device)[0], 0), no_answer_value);
}

// The ping measure of an SNMP device: requested never (it has no OID), its value taken
// with the SNMP answers and published with them.
TEST_F(PingTest, APingMeasureBesideSnmpMeasuresIsPublishedWithThem) {
    FakeSnmpAgent agent;
    agent.set(test_oid(1), snmp_value::integer(42));
    pinger->answer_every_ping = 1;
    make_engine(pinger);
    qlm_snmp_device* device = builder().device(ping_device, agent.endpoint());
    builder().measure(device, 101, {}, builder().ping_type, multiplier, adder);
    builder().measure(device, 102, test_oid(1), builder().float_type);
    create_readers();
    ASSERT_TRUE(cycle_until_published(ping_device, 1));
    const auto data = data_of(ping_device);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(published_value(data[0], 0), 1 * multiplier + adder);
    EXPECT_EQ(published_value(data[0], 1), 42.0);
    EXPECT_EQ(agent.received_count(), 1u);
}

// --- ICMP echo over a raw socket -----------------------------------------------------

class IcmpEcho : public ReaderEngineTest {
  protected:
    void SetUp() override {
        if (!raw_icmp_allowed())
            GTEST_SKIP() << "raw ICMP sockets need root or CAP_NET_RAW; ICMP echo not tested";
    }
};

TEST_F(IcmpEcho, LoopbackAnswersWithARoundTripTime) {
    ov::poller::IcmpPinger pinger;
    const ov::poller::PingSent sent = pinger.send("127.0.0.1:16161");
    ASSERT_NE(sent.ticket, 0u) << sent.error;
    std::optional<uint32_t> round_trip;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!(round_trip = pinger.answer(sent.ticket)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(round_trip.has_value());
    EXPECT_LT(*round_trip, 1000u);
    pinger.forget(sent.ticket);
    EXPECT_EQ(pinger.waiting(), 0u);
}

// A ping-only device on 127.0.0.1 through the engine: the round-trip time, scaled.
TEST_F(IcmpEcho, APingOnlyDeviceOnLoopbackPublishesItsRoundTrip) {
    make_engine(std::make_shared<ov::poller::IcmpPinger>(clock));
    builder().measure(builder().device(ping_device, "127.0.0.1"), 101, {}, builder().ping_type,
                      multiplier, adder);
    create_readers();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (data_of(ping_device).empty() && std::chrono::steady_clock::now() < deadline) {
        cycle();
        std::this_thread::sleep_for(5ms);
    }
    const auto data = data_of(ping_device);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_GE(published_value(data[0], 0), adder);
    EXPECT_LT(published_value(data[0], 0), 1000 * multiplier + adder);
}

// An address that is no host name is no answer, reported once with the address; nothing is
// looked up or sent.
TEST_F(IcmpEcho, AnAddressThatIsNoHostIsNoAnswer) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    make_engine(std::make_shared<ov::poller::IcmpPinger>(clock));
    builder().measure(builder().device(ping_device, "no such host!"), 101, {}, builder().ping_type,
                      multiplier, adder);
    create_readers();
    cycle();
    advance(60s);
    cycle();
    const auto data = data_of(ping_device);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(published_value(data[0], 0), no_answer_value);
    int reports = 0;
    for (const auto& event : sink->events()) {
        if (event.event_id == ov::poller::event_poll_failed &&
            event.text.find("no such host!") != std::string::npos)
            ++reports;
    }
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace ov::test
