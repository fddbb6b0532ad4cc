// Traps through the engine: sent by snmptrap from chosen loopback sources (--clientaddr) to
// the engine's trap session, SNMPv1 and SNMPv2c. Prefix matching of configured traps, the
// alarm text complete when the raise is announced, a sender that is no device, the same
// trap twice with two alarms each released on its own schedule, SNMPv1 traps in SNMPv2
// form, re-evaluation and the immediate poll, the variable cap and the receive buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/snmp/fake_snmp_agent.h"
#include "fakes/snmp/snmp_trap_sender.h"
#include "fakes/snmp/udp_port.h"
#include "platform/event_log.h"
#include "poller/engine_events.h"
#include "poller/snmpreader/reader_test_support.h"
#include "poller/trap_handler.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t device_id = 100;
const std::string device_source = "127.0.0.5";
const std::string stranger_source = "127.0.0.9";
const std::string received_trap_oid = ".1.3.6.1.4.1.99999.6.0.2";

snmp_oid oid_from(const std::string& text) {
    snmp_oid oid;
    oid_from_text(text, oid);
    return oid;
}

// The names the raise callback saw at the moment it was called.
std::mutex g_names_mutex;
std::vector<std::string> g_names_at_raise;

int32_t raise_keeping_name(qlm_snmp_alarm_record* record) {
    {
        std::lock_guard lock(g_names_mutex);
        g_names_at_raise.push_back(record->name());
    }
    return CallbackRecorder::callbacks().raise_alarm(record);
}

class TrapTest : public ReaderEngineTest {
  protected:
    void SetUp() override {
        port = free_udp_port("127.0.0.1");
        std::lock_guard lock(g_names_mutex);
        g_names_at_raise.clear();
    }

    // The engine with its trap session, and device 100 on the agent at 127.0.0.5 (an
    // address with a port); the test adds traps and measures before create_readers().
    qlm_snmp_device* make_trap_engine() {
        make_engine(nullptr, port);
        ov::poller::CallbackSet callbacks = CallbackRecorder::callbacks();
        callbacks.raise_alarm = raise_keeping_name;
        engine->set_callbacks(callbacks);
        engine->set_trap_handler(std::make_unique<ov::poller::SnmpTrapHandler>());
        return builder().device(device_id, agent.endpoint());
    }

    std::string target() const { return "127.0.0.1:" + std::to_string(port); }

    void send_v2c(const std::string& source, const std::string& trap_oid,
                  std::vector<std::string> variables = {}) {
        std::vector<std::string> arguments{
            "-v", "2c", "-c", "public", "--clientaddr=" + source, target(), "1234", trap_oid};
        arguments.insert(arguments.end(), variables.begin(), variables.end());
        ASSERT_EQ(send_trap(arguments), 0);
    }

    // Cycles until the trap callback has been called `count` times in all (bounded). The
    // engine's receiver reads the trap socket meanwhile.
    void take_traps(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (recorder.events_of(Recorded::trap).size() < count) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no trap came";
            std::this_thread::sleep_for(10ms);
            cycle();
        }
    }

    // Waits (bounded) until the trap session's queue holds count traps, no cycle running.
    bool wait_queued(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (engine->trap_session()->reply_count() < count) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // The loss reports and the end-of-loss reports of the trap reception, in order.
    static std::vector<std::string> loss_reports(const ov::platform::CapturingSink& sink) {
        std::vector<std::string> found;
        for (const auto& event : sink.events()) {
            if (event.text.find("Trap reception on") != std::string::npos)
                found.push_back(event.text);
        }
        return found;
    }

    std::vector<std::string> names_at_raise() const {
        std::lock_guard lock(g_names_mutex);
        return g_names_at_raise;
    }

    FakeSnmpAgent agent{device_source};
    uint16_t port = 0;
};

struct ConfiguredTrap {
    std::string oid;  // dotted, "" for none
    bool active = true;
};

struct PrefixCase {
    const char* name;
    std::vector<ConfiguredTrap> traps;
    size_t alarms;
};

class TrapPrefix : public TrapTest, public ::testing::WithParamInterface<PrefixCase> {};

// A received snmpTrapOID.0 raises the alarm of every active configured trap whose OID
// equals it or begins it.
TEST_P(TrapPrefix, RaisesTheTrapsWhoseOidBeginsTheReceivedOne) {
    qlm_snmp_device* device = make_trap_engine();
    int32_t id = 200;
    for (const ConfiguredTrap& configured : GetParam().traps) {
        snmp_oid oid;
        if (!configured.oid.empty()) {
            ASSERT_TRUE(oid_from_text(configured.oid, oid));
        }
        builder().trap(device, id++, "Ловушка " + configured.oid, oid, configured.active);
    }
    create_readers();
    send_v2c(device_source, received_trap_oid);
    take_traps(1);
    EXPECT_EQ(recorder.events_of(Recorded::raise).size(), GetParam().alarms);
    EXPECT_EQ(engine->alarm_list().size(), GetParam().alarms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrapPrefix,
    ::testing::Values(
        PrefixCase{"Equal", {{"1.3.6.1.4.1.99999.6.0.2"}}, 1},
        PrefixCase{"Prefix", {{"1.3.6.1.4.1.99999.6"}}, 1},
        PrefixCase{"LongerThanReceived", {{"1.3.6.1.4.1.99999.6.0.2.1"}}, 0},
        PrefixCase{"Sibling", {{"1.3.6.1.4.1.99999.7"}}, 0},
        PrefixCase{"EmptyMatchesAll", {{""}}, 1},
        PrefixCase{"Inactive", {{"1.3.6.1.4.1.99999.6.0.2", false}}, 0},
        PrefixCase{"TwoMatchTwoAlarms", {{"1.3.6.1.4.1.99999.6"}, {"1.3.6.1.4.1.99999.6.0"}}, 2}),
    [](const auto& row) { return std::string(row.param.name); });

// The trap reaches storage with every variable as text and the local standard time; its
// alarm carries the full text already when the raise callback hands it on.
TEST_F(TrapTest, TheAlarmTextIsCompleteWhenTheRaiseIsAnnounced) {
    qlm_snmp_device* device = make_trap_engine();
    qlm_snmp_trap* trap =
        builder().trap(device, 200, "Дверь открыта", snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6});
    auto by_value = std::make_unique<qlm_snmp_trap_value>(201, "Текст", 0,
                                                          snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6, 1});
    by_value->set_value_source_code(value_source_value);
    trap->append_value(std::move(by_value));
    auto by_oid = std::make_unique<qlm_snmp_trap_value>(202, "Имя", 0,
                                                        snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6, 1});
    by_oid->set_value_source_code(value_source_oid);
    trap->append_value(std::move(by_oid));
    create_readers();

    send_v2c(device_source, received_trap_oid, {".1.3.6.1.4.1.99999.6.1.0", "s", "door open"});
    take_traps(1);

    const Recorded stored = recorder.events_of(Recorded::trap).at(0);
    EXPECT_EQ(stored.oid_texts,
              (std::vector<std::string>{"1.3.6.1.2.1.1.3.0", "1.3.6.1.6.3.1.1.4.1.0",
                                        "1.3.6.1.4.1.99999.6.1.0"}));
    EXPECT_EQ(stored.value_texts,
              (std::vector<std::string>{"1234", "1.3.6.1.4.1.99999.6.0.2", "door open"}));
    EXPECT_EQ(stored.time, ov::poller::trap_callback_time(clock.wallSeconds()));

    const std::string expected = "Дверь открыта door open 1.3.6.1.4.1.99999.6.1.0";
    EXPECT_EQ(names_at_raise(), (std::vector<std::string>{expected}));
    const auto raised = recorder.events_of(Recorded::raise);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].record->type(), alarm_type_trap);
    EXPECT_EQ(raised[0].record->hold_seconds(), trap_alarm_hold_seconds);
    EXPECT_EQ(raised[0].record->source_id(), 200);
    const qlm_snmp_alarm_list_record listed = alarm_list_record_of(*raised[0].record);
    EXPECT_EQ(listed.measure_caption(), expected);
    EXPECT_EQ(listed.alarm_id(), profile_id);
}

// A trap from an address that belongs to no device is stored and nothing else happens.
TEST_F(TrapTest, ATrapFromNoDeviceIsOnlyStored) {
    qlm_snmp_device* device = make_trap_engine();
    builder().trap(device, 200, "Любая", {});
    builder().measure(device, 101, test_oid(1), builder().float_type);
    create_readers();
    cycle();  // the first poll
    const auto next_poll = snmp_reader(device_id).next_poll();

    advance(10s);
    send_v2c(stranger_source, received_trap_oid);
    take_traps(1);
    EXPECT_TRUE(recorder.events_of(Recorded::raise).empty());
    EXPECT_TRUE(engine->alarm_list().empty());
    EXPECT_EQ(snmp_reader(device_id).next_poll(), next_poll) << "the device was not polled";
}

// The same trap twice within the hold time raises two alarms; each is released 30 s after
// its own raise, once stored.
TEST_F(TrapTest, TheSameTrapTwiceGivesTwoAlarmsReleasedOnTheirOwnSchedules) {
    qlm_snmp_device* device = make_trap_engine();
    builder().trap(device, 200, "Дверь", snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6});
    create_readers();

    send_v2c(device_source, received_trap_oid);
    take_traps(1);
    advance(10s);
    send_v2c(device_source, received_trap_oid);
    take_traps(2);
    const auto raised = recorder.events_of(Recorded::raise);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_NE(raised[0].record.get(), raised[1].record.get());

    const auto released = [&] { return recorder.events_of(Recorded::release); };
    advance(20s);  // 30 s after the first: not yet over
    cycle();
    EXPECT_TRUE(released().empty());
    advance(1s);
    cycle();
    ASSERT_EQ(released().size(), 1u);
    EXPECT_EQ(released()[0].record.get(), raised[0].record.get());
    EXPECT_EQ(released()[0].record->release_value(), released()[0].record->raise_value());
    advance(10s);
    cycle();
    ASSERT_EQ(released().size(), 2u);
    EXPECT_EQ(released()[1].record.get(), raised[1].record.get());
    EXPECT_TRUE(engine->alarm_list().empty());
}

struct VersionOneCase {
    const char* name;
    std::vector<std::string> trap;  // snmptrap's SNMPv1 trap arguments after the target
    std::string configured_oid;
    std::string trap_oid_text;  // snmpTrapOID.0 as stored
};

class VersionOne : public TrapTest, public ::testing::WithParamInterface<VersionOneCase> {};

// An SNMPv1 trap is handled in its SNMPv2 form (RFC 3584): its snmpTrapOID.0 is built from
// the enterprise and the specific trap, or is the standard trap of a generic one.
TEST_P(VersionOne, IsHandledInSnmpV2Form) {
    const VersionOneCase& c = GetParam();
    qlm_snmp_device* device = make_trap_engine();
    snmp_oid configured;
    ASSERT_TRUE(oid_from_text(c.configured_oid, configured));
    builder().trap(device, 200, "v1", configured);
    create_readers();

    std::vector<std::string> arguments{
        "-v", "1", "-c", "public", "--clientaddr=" + device_source, target()};
    arguments.insert(arguments.end(), c.trap.begin(), c.trap.end());
    ASSERT_EQ(send_trap(arguments), 0);
    take_traps(1);

    const Recorded stored = recorder.events_of(Recorded::trap).at(0);
    ASSERT_GE(stored.oid_texts.size(), 2u);
    EXPECT_EQ(stored.oid_texts[1], "1.3.6.1.6.3.1.1.4.1.0");
    EXPECT_EQ(stored.value_texts[1], c.trap_oid_text);
    EXPECT_EQ(stored.oid_texts.back(), "1.3.6.1.6.3.1.1.4.3.0") << "snmpTrapEnterprise.0";
    EXPECT_EQ(recorder.events_of(Recorded::raise).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOne,
    ::testing::Values(VersionOneCase{"Specific",
                                     {".1.3.6.1.4.1.99999.6", device_source, "6", "2", "55",
                                      ".1.3.6.1.4.1.99999.6.1.0", "i", "3"},
                                     "1.3.6.1.4.1.99999.6.0.2",
                                     "1.3.6.1.4.1.99999.6.0.2"},
                      VersionOneCase{"GenericLinkDown",
                                     {".1.3.6.1.4.1.99999.6", device_source, "2", "0", "55"},
                                     "1.3.6.1.6.3.1.1.5.3",
                                     "1.3.6.1.6.3.1.1.5.3"}),
    [](const auto& row) { return std::string(row.param.name); });

// A trap re-evaluates the checks of the measures it names at once (no three-in-a-row on
// this path), and its device is polled in the same cycle.
TEST_F(TrapTest, ATrapReevaluatesNamedMeasuresAndPollsTheDeviceAtOnce) {
    agent.set(test_oid(1), snmp_value::integer(12));
    qlm_snmp_device* device = make_trap_engine();
    qlm_snmp_measure* measure = builder().measure(device, 101, test_oid(1), builder().float_type);
    builder().check(measure, 102, builder().control(60, Thresholds{}));
    create_readers();
    // The value 12 is published once: the gate holds the alarm back.
    ASSERT_TRUE(cycle_until_published(device_id, 1));
    EXPECT_TRUE(recorder.events_of(Recorded::raise).empty());

    advance(10s);
    send_v2c(device_source, received_trap_oid, {".1.3.6.1.4.1.99999.1.1.0", "i", "0"});
    take_traps(1);
    const auto raised = recorder.events_of(Recorded::raise);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].record->type(), alarm_type_check);
    EXPECT_EQ(raised[0].record->raise_value(), 12.0) << "the stored value, not the trap's";
    // Polled in the trap's cycle, the schedule starting from then.
    EXPECT_EQ(snmp_reader(device_id).next_poll(), clock.monotonicTime() + 60s);
}

// Traps are outside input: a trap with more variables than the cap reaches storage with the
// first ones, and the cut is reported once.
TEST_F(TrapTest, VariablesBeyondTheCapAreCutAndTheCutReportedOnce) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    make_trap_engine();
    create_readers();
    std::vector<std::string> variables;
    for (int i = 0; i < 300; ++i) {
        variables.insert(variables.end(),
                         {".1.3.6.1.4.1.99999.9." + std::to_string(i), "i", std::to_string(i)});
    }
    send_v2c(device_source, received_trap_oid, variables);
    send_v2c(device_source, received_trap_oid, variables);
    take_traps(2);
    for (const auto& stored : recorder.events_of(Recorded::trap)) {
        ASSERT_EQ(stored.oid_texts.size(), ov::poller::SnmpTrapHandler::variable_cap);
        EXPECT_EQ(stored.value_texts.back(),
                  std::to_string(ov::poller::SnmpTrapHandler::variable_cap - 3));
    }
    int reports = 0;
    for (const auto& event : sink->events()) {
        if (event.event_id == ov::poller::event_poll_failed &&
            event.text.find("302 variables") != std::string::npos)
            ++reports;
    }
    EXPECT_EQ(reports, 1);
}

// A burst waits in the kernel until the next cycle: the trap socket's buffer is enlarged.
TEST_F(TrapTest, TheTrapSocketHasALargeReceiveBuffer) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may enlarge a buffer beyond the system's limit";
    make_trap_engine();
    ASSERT_NE(engine->trap_session(), nullptr);
    EXPECT_GE(engine->trap_session()->receive_buffer_bytes(),
              qlm_snmp_session::trap_receive_buffer_bytes);
}

// Traps are read while no cycle runs (the receiver queues them), and one cycle hands them
// all to storage in the order they came.
TEST_F(TrapTest, ABurstIsQueuedBetweenCyclesAndStoredInOrder) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    make_trap_engine();
    create_readers();
    constexpr size_t burst = 3000;
    ASSERT_EQ(send_trap_burst(device_source, "127.0.0.1", port, oid_from(received_trap_oid), burst),
              burst);
    ASSERT_TRUE(wait_queued(burst)) << engine->trap_session()->reply_count() << " queued";
    cycle();
    const auto stored = recorder.events_of(Recorded::trap);
    ASSERT_EQ(stored.size(), burst);
    for (size_t i = 0; i < burst; ++i) {
        ASSERT_EQ(stored[i].value_texts.at(2), std::to_string(i)) << "trap " << i;
    }
    EXPECT_TRUE(loss_reports(*sink).empty());
}

// Traps lost to a full queue are reported with their count, repeats are backed off, and the
// end of the losses is reported once.
TEST_F(TrapTest, LossesAreReportedAndTheirEndOnce) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    make_trap_engine();
    create_readers();
    qlm_snmp_session& traps = *engine->trap_session();
    traps.set_queue_cap(10);
    ASSERT_EQ(send_trap_burst(device_source, "127.0.0.1", port, oid_from(received_trap_oid), 100),
              100u);
    ASSERT_TRUE(wait_queued(10));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (traps.dropped_count() < 90 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(traps.dropped_count(), 90u);
    cycle();
    EXPECT_EQ(recorder.events_of(Recorded::trap).size(), 10u);
    auto reports = loss_reports(*sink);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("0 dropped by the kernel"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("90 dropped from the full queue"), std::string::npos) << reports[0];

    // More losses within the back-off: counted, not reported again.
    ASSERT_EQ(send_trap_burst(device_source, "127.0.0.1", port, oid_from(received_trap_oid), 20),
              20u);
    while (traps.dropped_count() < 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    cycle();
    EXPECT_EQ(loss_reports(*sink).size(), 1u);

    cycle();  // nothing lost since the last cycle
    cycle();
    reports = loss_reports(*sink);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("receives every trap again"), std::string::npos) << reports[1];
}

}  // namespace
}  // namespace ov::test
