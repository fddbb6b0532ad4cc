// The SNMP device reader against agents on loopback: the raise gate of three publications
// in a row, a raise and a release in one cycle, a late answer published by the next poll,
// two measures on one OID, an address that cannot be used, and the counter state carried
// across a stop and a start of the built plug-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "fakes/snmp/fake_snmp_agent.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "fakes/snmp/udp_port.h"
#include "platform/event_log.h"
#include "platform/settings.h"
#include "poller/engine_events.h"
#include "poller/snmpreader/reader_test_support.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;

constexpr int32_t device_id = 100;

struct GateCase {
    const char* name;
    std::vector<int32_t> answers;   // the agent's value at each poll
    std::vector<int> raised_after;  // raises counted after each publication
};

class RaiseGate : public ReaderEngineTest, public ::testing::WithParamInterface<GateCase> {};

// An alarm is raised at the third publication in a row whose value holds the raise
// condition; a publication that does not hold it starts the count again.
TEST_P(RaiseGate, CountsPublicationsInARow) {
    const GateCase& c = GetParam();
    FakeSnmpAgent agent;
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, agent.endpoint());
    qlm_snmp_measure* measure = builder().measure(device, 101, test_oid(1), builder().float_type);
    builder().check(measure, 102, builder().control(60, Thresholds{}));
    create_readers();

    std::vector<int> raised_after;
    for (size_t poll = 0; poll < c.answers.size(); ++poll) {
        agent.set(test_oid(1), snmp_value::integer(c.answers[poll]));
        if (poll > 0)
            advance(60s);
        ASSERT_TRUE(cycle_until_published(device_id, poll + 1)) << "poll " << poll;
        raised_after.push_back(static_cast<int>(recorder.events_of(Recorded::raise).size()));
    }
    EXPECT_EQ(raised_after, c.raised_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RaiseGate,
    ::testing::Values(GateCase{"ThreeAbove", {11, 11, 11}, {0, 0, 1}},
                      GateCase{"TwoThenOneBelow", {11, 11, 4}, {0, 0, 0}},
                      GateCase{"CountStartsAgain", {11, 11, 4, 11, 11, 11}, {0, 0, 0, 0, 0, 1}},
                      GateCase{"OneAlarmWhileOpen", {11, 11, 11, 11, 11}, {0, 0, 1, 1, 1}}),
    [](const auto& row) { return std::string(row.param.name); });

// When the release condition already holds at the publication that raises the alarm, the
// raise and the release are both reported in that cycle, in that order, and the stored
// release takes the alarm out of the list.
TEST_F(ReaderEngineTest, RaiseAndReleaseInOneCycle) {
    FakeSnmpAgent agent;
    agent.set(test_oid(1), snmp_value::integer(12));
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, agent.endpoint());
    qlm_snmp_measure* measure = builder().measure(device, 101, test_oid(1), builder().float_type);
    builder().check(
        measure, 102,
        builder().control(60, Thresholds{comparer_greater, 10.0, comparer_greater, 5.0}));
    create_readers();

    for (size_t poll = 0; poll < 2; ++poll) {
        if (poll > 0)
            advance(60s);
        ASSERT_TRUE(cycle_until_published(device_id, poll + 1));
    }
    recorder.clear();
    advance(60s);
    // The third publication, and with it the raise and the release, in one cycle.
    ASSERT_TRUE(cycle_until_published(device_id, 1));
    const auto events = recorder.events();
    std::vector<Recorded::Kind> alarm_kinds;
    for (const auto& event : events) {
        if (event.kind == Recorded::raise || event.kind == Recorded::release)
            alarm_kinds.push_back(event.kind);
    }
    ASSERT_EQ(alarm_kinds, (std::vector<Recorded::Kind>{Recorded::raise, Recorded::release}));
    const AlarmRecordPtr record = recorder.events_of(Recorded::raise)[0].record;
    EXPECT_EQ(record->raise_value(), 12.0);
    EXPECT_EQ(record->release_value(), 12.0);
    EXPECT_EQ(record->raise_time(), record->release_time());
    EXPECT_TRUE(engine->alarm_list().empty());
}

// Answers are matched by OID: an answer to the last poll that comes after the next poll
// was sent still updates its measure, and is published by the poll after that. (One
// variable per request, so the two measures are answered apart.)
TEST_F(ReaderEngineTest, ALateAnswerIsPublishedByTheNextPoll) {
    FakeSnmpAgent agent;
    agent.set(test_oid(1), snmp_value::integer(5));
    agent.set(test_oid(2), snmp_value::integer(7));
    agent.set_delay(400ms);
    agent.set_answer_for(test_oid(2), FakeAnswer::late);
    request_variables = 1;
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, agent.endpoint());
    builder().measure(device, 101, test_oid(1), builder().float_type);
    builder().measure(device, 102, test_oid(2), builder().float_type);
    create_readers();

    // Poll 1: the first answer comes at once; the poll waits for the last one.
    qlm_snmp_device_reader_SNMP& reader = snmp_reader(device_id);
    ASSERT_TRUE(cycle_until(device_id, [&] { return reader.bindings_waiting() == 1; }));
    EXPECT_TRUE(data_of(device_id).empty());
    // The second measure's late answer is on its way (once the agent has taken its request
    // in); later requests for it go unanswered.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (agent.received_count() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(agent.received_count(), 2u);
    agent.set_answer_for(test_oid(2), FakeAnswer::silent);

    // Poll 2 publishes what poll 1 got: the second measure has no value yet.
    advance(60s);
    cycle();
    auto data = data_of(device_id);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(published_value(data[0], 0), 5.0);
    EXPECT_EQ(data[0].values[1].syntax, static_cast<uint32_t>(SNMP_SYNTAX_NULL));

    // The late answer and poll 2's first answer arrive; poll 2 is not complete.
    ASSERT_TRUE(cycle_until(device_id, [&] { return reader.bindings_waiting() == 2; }));
    EXPECT_EQ(data_of(device_id).size(), 1u);

    // Poll 3 publishes the late value.
    advance(60s);
    cycle();
    data = data_of(device_id);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(published_value(data[1], 0), 5.0);
    EXPECT_EQ(published_value(data[1], 1), 7.0);
    EXPECT_EQ(data[1].time, clock.wallSeconds());
}

// Every measure whose OID is a binding's name takes its value, each scaled by its own
// multiplier and adder.
TEST_F(ReaderEngineTest, TwoMeasuresOnOneOidBothTakeTheValue) {
    SnmpdFixture snmpd(SnmpdOptions{"127.0.0.1",
                                    "public",
                                    {{".1.3.6.1.4.1.99999.1.1.0", "integer", "12"},
                                     {".1.3.6.1.4.1.99999.1.2.0", "integer", "3"}},
                                    {},
                                    {}});
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, snmpd.endpoint());
    builder().measure(device, 101, test_oid(1), builder().float_type);
    builder().measure(device, 102, test_oid(1), builder().float_type, 10.0, 0.5);
    builder().measure(device, 103, test_oid(2), builder().float_type);
    create_readers();

    ASSERT_TRUE(cycle_until_published(device_id, 1)) << snmpd.output();
    const auto data = data_of(device_id);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].measure_ids, (std::vector<int32_t>{101, 102, 103}));
    EXPECT_EQ(published_value(data[0], 0), 12.0);
    EXPECT_EQ(published_value(data[0], 1), 120.5);
    EXPECT_EQ(published_value(data[0], 2), 3.0);
}

// A counter brings derived measures that are not requested; the poll is complete with the
// answer to its last request all the same, and the first reading gives no volume.
TEST_F(ReaderEngineTest, ACounterDeviceIsPublishedWhenItsAnswerComes) {
    constexpr uint64_t mib = 1024 * 1024;
    FakeSnmpAgent agent;
    agent.set(test_oid(1), snmp_value::counter64(10 * mib));
    make_engine();
    qlm_snmp_device* device = builder().device(device_id, agent.endpoint());
    builder().measure(device, 101, test_oid(1), builder().counter_type);
    ASSERT_EQ(device->measure_count(), 4);  // counter, calc, volume, speed
    create_readers();

    ASSERT_TRUE(cycle_until_published(device_id, 1));
    agent.set(test_oid(1), snmp_value::counter64(30 * mib));
    advance(60s);
    ASSERT_TRUE(cycle_until_published(device_id, 2));
    const auto data = data_of(device_id);
    EXPECT_EQ(published_value(data[0], 2), 0.0) << "no previous reading, no volume";
    EXPECT_EQ(published_value(data[1], 0), 30.0 * mib);
    EXPECT_EQ(published_value(data[1], 2), 20.0);
}

// A device whose address cannot be used is reported once (without its community) and
// publishes nothing; the other devices are polled as usual.
TEST_F(ReaderEngineTest, AnUnusableAddressIsReportedAndTheOthersGoOn) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    FakeSnmpAgent agent;
    agent.set(test_oid(1), snmp_value::integer(5));
    make_engine();
    builder().measure(builder().device(device_id, "no such host!"), 101, test_oid(1),
                      builder().float_type);
    builder().measure(builder().device(110, agent.endpoint()), 111, test_oid(1),
                      builder().float_type);
    create_readers();
    for (size_t poll = 0; poll < 3; ++poll) {
        advance(60s);
        ASSERT_TRUE(cycle_until_published(110, poll + 1));
    }
    EXPECT_TRUE(data_of(device_id).empty());
    EXPECT_EQ(data_of(110).size(), 3u);
    int reports = 0;
    for (const auto& event : sink->events()) {
        if (event.event_id == ov::poller::event_poll_failed &&
            event.text.find("'Узел 100'") != std::string::npos) {
            ++reports;
            EXPECT_NE(event.text.find("no such host!"), std::string::npos) << event.text;
            EXPECT_EQ(event.text.find("public"), std::string::npos) << event.text;
        }
    }
    EXPECT_EQ(reports, 1);
}

// The built plug-in through its exports: counter readings carried in "Orvane.dat" across a
// stop, UnPrepare, Prepare and start continue, so the volume after the restart is the
// difference to the last reading before it.
TEST(CounterStateThroughExports, CountersContinueAcrossStopAndStart) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("ov_counter_state_" + std::to_string(getpid()));
    fs::create_directories(folder);
    setenv("ORVANE3_HOME", folder.c_str(), 1);
    setenv("ORVANE3_SETTINGS", (folder / "settings.conf").c_str(), 1);
    {
        ov::platform::Settings settings;
        settings.set_number("SnmpTrapPort", free_udp_port("127.0.0.1"));
        settings.set_text("SnmpTrapAddress", "127.0.0.1");
    }
    constexpr uint64_t mib = 1024 * 1024;
    FakeSnmpAgent agent;
    agent.set(test_oid(1), snmp_value::counter64(10 * mib));

    qlm_snmp_config config;
    ConfigBuilder builder(config);
    qlm_snmp_device* device = builder.device(device_id, agent.endpoint(), 1);
    builder.measure(device, 101, test_oid(1), builder.counter_type);
    ASSERT_EQ(device->measure_count(), 4);  // counter, calc, volume, speed
    const std::string config_path = (folder / "Orvane.cfg").string();
    ASSERT_EQ(config.write_file(config_path), 0);

    CallbackRecorder recorder;
    recorder.set_config_path(config_path);
    EngineHost host(built_binary_folder() + "OVRdr.so");
    const EngineExports& x = host.exports();
    // The volume as the last publication carries it.
    const auto volume = [&] {
        const auto data = recorder.events_of(Recorded::data);
        return data.empty() ? -1.0 : published_value(data.back(), 2);
    };
    const auto volume_becomes = [&](double expected) {
        return recorder.wait_for(
            [&](const std::vector<Recorded>& events) {
                for (auto it = events.rbegin(); it != events.rend(); ++it) {
                    if (it->kind == Recorded::data)
                        return published_value(*it, 2) == expected;
                }
                return false;
            },
            10s);
    };

    host.prepare();
    x.Start();
    // A first reading after a fresh start has nothing to take a difference from.
    ASSERT_TRUE(volume_becomes(0.0)) << volume();
    agent.set(test_oid(1), snmp_value::counter64(30 * mib));
    ASSERT_TRUE(volume_becomes(20.0)) << volume();
    // The next reading: by then the state of the 30 MiB reading is in the file (a cycle that
    // Stop cuts short writes nothing).
    ASSERT_TRUE(volume_becomes(0.0)) << volume();
    x.Stop();
    x.UnPrepare();
    ASSERT_TRUE(fs::exists(folder / "Orvane.dat"));
    EXPECT_FALSE(fs::exists(folder / "Orvane.dat.tmp"));

    // A reading in the same second as the last one would only refine that one; the
    // restart's first reading is a new one.
    const int64_t last_reading = recorder.events_of(Recorded::data).back().time;
    while (std::time(nullptr) <= last_reading)
        std::this_thread::sleep_for(50ms);
    agent.set(test_oid(1), snmp_value::counter64(35 * mib));
    recorder.clear();
    host.prepare();
    x.Start();
    ASSERT_TRUE(volume_becomes(5.0)) << "the counter continues from 30 MiB: " << volume();
    x.Stop();
    x.UnPrepare();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace ov::test
