// Alarm evaluation and the alarm list: the raise gate of each path, release through the
// release comparer, announcement and release reporting by the cycle, removal once the
// release is stored (by identity), hold-time release of trap alarms, and the list records
// clients read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "poller/engine_test_support.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;

struct PublicationCase {
    const char* name;
    Thresholds thresholds;
    std::vector<int> values;             // one publication each, a read period apart
    std::vector<std::string> callbacks;  // per publication: "" / "R" raise / "L" release
};

class Publications : public EngineTest, public ::testing::WithParamInterface<PublicationCase> {};

// The SNMP publication path: raise at the third publication in a row whose value holds the
// raise condition; release when the release condition holds, reported in the same cycle.
TEST_P(Publications, RaiseAndReleaseCallbacksPerCycle) {
    const PublicationCase& c = GetParam();
    make_engine(1, c.thresholds);
    create_readers(c.values.front());
    std::vector<std::string> seen;
    for (int value : c.values) {
        feed_all(value);
        recorder.clear();
        next_poll();
        std::string cycle;
        for (const auto& event : recorder.events()) {
            if (event.kind == Recorded::raise)
                cycle += "R";
            if (event.kind == Recorded::release)
                cycle += "L";
        }
        seen.push_back(cycle);
    }
    EXPECT_EQ(seen, c.callbacks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Publications,
    ::testing::Values(
        PublicationCase{"ThirdHitRaises", {}, {12, 12, 12, 12}, {"", "", "R", ""}},
        PublicationCase{"MissBetweenStartsAgain", {}, {12, 12, 3, 12, 12}, {"", "", "", "", ""}},
        PublicationCase{"ReleaseComparerReleases", {}, {12, 12, 12, 12, 4}, {"", "", "R", "", "L"}},
        // Below the raise threshold but not below the release threshold: still open.
        PublicationCase{"OnlyTheReleaseConditionReleases",
                        {},
                        {12, 12, 12, 8, 8, 4},
                        {"", "", "R", "", "", "L"}},
        // Raise and release condition hold at once: both callbacks in one cycle, in order.
        PublicationCase{"RaisedAndReleasedInOneStep",
                        {comparer_greater, 10.0, comparer_greater, 0.0},
                        {12, 12, 12},
                        {"", "", "RL"}},
        // After the release is stored the check may raise again (three hits again).
        PublicationCase{"RaisesAgainAfterRelease",
                        {},
                        {12, 12, 12, 4, 12, 12, 12},
                        {"", "", "R", "L", "", "", "R"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EngineTest, RaisedRecordDescribesTheCheck) {
    make_engine(1);
    create_readers(12);
    for (int i = 0; i < 3; ++i)
        next_poll();
    const auto raise = recorder.events_of(Recorded::raise);
    ASSERT_EQ(raise.size(), 1u);
    const qlm_snmp_alarm_record& record = *raise[0].record;
    EXPECT_EQ(record.type(), alarm_type_check);
    EXPECT_EQ(record.raise_time(), clock.wallSeconds());
    EXPECT_EQ(record.raise_value(), 12.0);
    EXPECT_EQ(record.name(), "Перегрев t0");
    EXPECT_EQ(record.device_id(), 100);
    EXPECT_EQ(record.source_id(), 102);

    ASSERT_EQ(listed(), 1);
    const qlm_snmp_alarm_list_record list = ov::poller::alarm_record_at(snapshot().get(), 0);
    EXPECT_EQ(list, alarm_list_record_of(record));
    EXPECT_EQ(list.alarm_name(), "Дежурный");
}

TEST_F(EngineTest, AlarmWithoutProfileListsUnknow) {
    make_engine(1, {}, /*with_profile=*/false);
    create_readers(12);
    for (int i = 0; i < 3; ++i)
        next_poll();
    const qlm_snmp_alarm_list_record list = ov::poller::alarm_record_at(snapshot().get(), 0);
    EXPECT_EQ(list.alarm_id(), -1);
    EXPECT_EQ(list.alarm_name(), "Unknow");
}

TEST_F(EngineTest, IndexOutsideTheListGivesTheUnknownRecord) {
    EXPECT_EQ(ov::poller::alarm_record_at(nullptr, 0), qlm_snmp_alarm_list_record::unknown());
    EXPECT_EQ(ov::poller::alarm_count(nullptr), 0);
    make_engine(1);
    create_readers(12);
    for (int i = 0; i < 3; ++i)
        next_poll();
    ASSERT_EQ(listed(), 1);
    for (int32_t index : {-1, 1, std::numeric_limits<int32_t>::max()}) {
        const auto record = ov::poller::alarm_record_at(snapshot().get(), index);
        EXPECT_EQ(record, qlm_snmp_alarm_list_record::unknown()) << index;
        EXPECT_EQ(record.measure_caption(), "Unknow");
    }
}

// The written flag moves a released alarm out of the engine's lists; until the writer has
// stored the release it stays there (not reported twice), but clients no longer see it as
// active.
TEST_F(EngineTest, ReleasedAlarmWaitsForItsWriterButIsNoLongerActive) {
    recorder.set_auto_write(false);
    make_engine(1);
    create_readers(12);
    for (int i = 0; i < 3; ++i)
        next_poll();
    ASSERT_EQ(listed(), 1);
    AlarmRecordPtr record = recorder.events_of(Recorded::raise).at(0).record;
    record->set_written(1);  // the writer stored the raise

    feed_all(4);
    next_poll();
    ASSERT_EQ(recorder.events_of(Recorded::release).size(), 1u);
    EXPECT_EQ(record->release_reported(), 1);
    EXPECT_EQ(record->written(), 0);
    EXPECT_EQ(engine->alarm_list().size(), 1u);
    EXPECT_EQ(listed(), 0);

    next_poll();  // still not stored: kept, and not reported again
    EXPECT_EQ(engine->alarm_list().size(), 1u);
    EXPECT_EQ(recorder.events_of(Recorded::release).size(), 1u);

    record->set_written(1);  // the writer stored the release
    clock.advance(1s);
    engine->run_cycle();
    EXPECT_EQ(listed(), 0);
    EXPECT_TRUE(stub(0).open_alarms().empty());
    EXPECT_TRUE(engine->alarm_list().empty());
    // The receiver still holds a whole record.
    EXPECT_EQ(record->reference_count(), 3);  // the test and the two recorded events
    EXPECT_EQ(record->name(), "Перегрев t0");
}

// A writer that cannot store (a database away) does not hold the check back: it raises
// again while its released record still waits, and each record leaves on its own write.
TEST_F(EngineTest, CheckRaisesAgainWhileItsReleaseWaitsForTheWriter) {
    recorder.set_auto_write(false);
    make_engine(1);
    create_readers(12);
    for (int i = 0; i < 3; ++i)
        next_poll();
    AlarmRecordPtr first = recorder.events_of(Recorded::raise).at(0).record;
    feed_all(4);
    next_poll();
    ASSERT_TRUE(first->is_released());

    feed_all(12);
    for (int i = 0; i < 3; ++i)
        next_poll();
    const auto raises = recorder.events_of(Recorded::raise);
    ASSERT_EQ(raises.size(), 2u);
    AlarmRecordPtr second = raises[1].record;
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->is_released());
    EXPECT_EQ(engine->alarm_list().size(), 2u);
    ASSERT_EQ(listed(), 1);
    EXPECT_EQ(ov::poller::alarm_record_at(snapshot().get(), 0).raise_time(), second->raise_time());

    first->set_written(1);
    next_poll();
    ASSERT_EQ(stub(0).open_alarms().size(), 1u);
    EXPECT_EQ(stub(0).open_alarms()[0], second);
    EXPECT_EQ(listed(), 1);
}

// Lists drop records by identity: a record whose values equal another's (or whose values
// are NaN, which equal nothing) leaves exactly when it is released and stored.
TEST_F(EngineTest, RemovalIsByIdentityNotByValue) {
    make_engine(1);
    create_readers(7);  // neither raises nor releases
    StubDeviceReader& reader = stub(0);
    const qlm_snmp_device& device = *engine->device_at(0);
    const auto& check = *dynamic_cast<qlm_snmp_measure*>(device.measure_at(0))->check_at(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AlarmRecordPtr first = qlm_snmp_alarm_record::for_check(device, check, 1000, nan);
    AlarmRecordPtr twin = qlm_snmp_alarm_record::for_check(device, check, 1000, nan);
    reader.append_open_alarm(first);
    reader.append_open_alarm(twin);
    engine->run_cycle();
    ASSERT_EQ(listed(), 2);

    twin->release(1001, nan);
    clock.advance(1s);
    engine->run_cycle();  // reported; the recorder stored it at once
    ASSERT_EQ(listed(), 1);
    EXPECT_EQ(engine->alarm_list().at(0).record, first);
    ASSERT_EQ(reader.open_alarms().size(), 1u);
    EXPECT_EQ(reader.open_alarms()[0], first);

    first->release(1002, nan);
    clock.advance(1s);
    engine->run_cycle();
    EXPECT_EQ(listed(), 0);
    EXPECT_TRUE(reader.open_alarms().empty());
}

TEST_F(EngineTest, RecordWithoutSourceNeverReachesTheList) {
    make_engine(1);
    create_readers(1);
    AlarmRecordPtr orphan = qlm_snmp_alarm_record::create();
    orphan->set_type(alarm_type_check);
    stub(0).append_open_alarm(orphan);
    engine->run_cycle();
    EXPECT_EQ(listed(), 0);
    EXPECT_TRUE(stub(0).open_alarms().empty());
    EXPECT_TRUE(recorder.events_of(Recorded::raise).empty());
}

// The 1-Wire and trap paths raise the first time the condition holds.
TEST_F(EngineTest, UngatedPathRaisesAtOnceAndReleasesByItsOwnCondition) {
    make_engine(1);
    create_readers(1);
    engine->run_cycle();  // the measure's value is 1
    StubDeviceReader& reader = stub(0);
    reader.evaluate_checks(0, 500, 12.0, 12.0, qlm_snmp_device_reader::RaiseGate::none);
    ASSERT_EQ(reader.open_alarms().size(), 1u);
    EXPECT_EQ(reader.check_counter(0, 0), 0);
    reader.evaluate_checks(0, 501, 12.0, 12.0, qlm_snmp_device_reader::RaiseGate::none);
    EXPECT_EQ(reader.open_alarms().size(), 1u);  // one open alarm per check
    reader.evaluate_checks(0, 502, 7.0, 7.0, qlm_snmp_device_reader::RaiseGate::none);
    EXPECT_FALSE(reader.open_alarms()[0]->is_released());
    reader.evaluate_checks(0, 503, 4.0, 4.0, qlm_snmp_device_reader::RaiseGate::none);
    EXPECT_EQ(reader.open_alarms()[0]->release_time(), 503);
    EXPECT_EQ(reader.open_alarms()[0]->release_value(), 1.0);  // the measure's own value
}

// --- Trap alarms -------------------------------------------------------------------------

struct HoldCase {
    const char* name;
    int written_after_ms;  // the writer stores the raise this long after it (-1: never)
    int cycle_after_ms;    // a cycle runs this long after the raise
    bool released;
};

class TrapHold : public EngineTest, public ::testing::WithParamInterface<HoldCase> {};

// A trap alarm is released by the cycle once 30 s have passed: release value := raise
// value, the release callback, out of the list at once. A raise the writer has not stored
// yet (its database is away) holds the release back, not its time: clients no longer see
// the alarm, and the release that follows the stored raise carries the time the hold
// ended.
TEST_P(TrapHold, ReleasesAfterItsHoldTimeWithTheTimeItEnded) {
    const HoldCase& c = GetParam();
    recorder.set_auto_write(false);
    make_engine(1);
    create_readers(1);
    const qlm_snmp_device& device = *engine->device_at(0);
    const auto& trap = *dynamic_cast<qlm_snmp_trap*>(device.trap_at(0));
    const auto raised_at = ov::poller::CycleTime::now(clock);
    AlarmRecordPtr record = qlm_snmp_alarm_record::for_trap(device, trap, raised_at.wall);
    engine->announce_trap_alarm(record, raised_at);
    ASSERT_EQ(recorder.events_of(Recorded::raise).size(), 1u);
    EXPECT_EQ(record->hold_seconds(), 30);

    const bool stored = c.written_after_ms >= 0 && c.written_after_ms <= c.cycle_after_ms;
    if (stored)
        record->set_written(1);
    clock.advance(std::chrono::milliseconds(c.cycle_after_ms));
    engine->run_cycle();
    const int64_t cycle_wall = clock.wallSeconds();
    if (!c.released) {
        EXPECT_TRUE(recorder.events_of(Recorded::release).empty());
        EXPECT_FALSE(record->is_released());
        EXPECT_EQ(listed(), c.cycle_after_ms > 30'000 ? 0 : 1);
        if (c.written_after_ms <= c.cycle_after_ms)
            return;
        // The raise is stored later: the release follows, with its own time.
        clock.advance(std::chrono::milliseconds(c.written_after_ms - c.cycle_after_ms));
        record->set_written(1);
        engine->run_cycle();
    }
    ASSERT_EQ(recorder.events_of(Recorded::release).size(), 1u);
    EXPECT_EQ(listed(), 0);
    EXPECT_TRUE(engine->alarm_list().empty());
    EXPECT_EQ(record->release_time(), cycle_wall);
    EXPECT_EQ(record->release_value(), record->raise_value());
    EXPECT_EQ(record->written(), 0);
    EXPECT_EQ(record->release_reported(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrapHold,
                         ::testing::Values(HoldCase{"StoredAndOver", 0, 30'001, true},
                                           HoldCase{"ExactlyThirtySeconds", 0, 30'000, false},
                                           HoldCase{"NeverStored", -1, 60'000, false},
                                           HoldCase{"StoredAfterTheHold", 75'000, 31'000, false},
                                           HoldCase{"StoredLate", 45'000, 45'000, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A check the measure gained after its reader was made is gated and counted like the
// others.
TEST_F(EngineTest, CheckAddedAfterTheReaderCountsItsOwnHits) {
    make_engine(1);
    create_readers(1);
    engine->run_cycle();
    StubDeviceReader& reader = stub(0);
    qlm_snmp_measure* measure = reader.measure_at(0);
    ASSERT_NE(measure, nullptr);
    const qlm_snmp_measure_control_value* first = measure->check_at(0);
    ASSERT_NE(first, nullptr);
    measure->append_check(std::make_unique<qlm_snmp_measure_control_value>(
        first->id() + 1000, "Перегрев, второй", 0, measure, first->control_value()));
    ASSERT_EQ(measure->check_count(), 2);
    const auto gated = qlm_snmp_device_reader::RaiseGate::three_in_a_row;
    reader.evaluate_checks(0, 500, 12.0, 12.0, gated);
    reader.evaluate_checks(0, 501, 12.0, 12.0, gated);
    EXPECT_EQ(reader.check_counter(0, 0), 2);
    EXPECT_EQ(reader.check_counter(0, 1), 2);
    EXPECT_TRUE(reader.open_alarms().empty());
    reader.evaluate_checks(0, 502, 12.0, 12.0, gated);
    ASSERT_EQ(reader.open_alarms().size(), 2u);
    EXPECT_EQ(reader.open_alarms()[1]->source_id(), first->id() + 1000);
    reader.evaluate_checks(0, 503, 7.0, 7.0, gated);  // no hit: both counters start again
    EXPECT_EQ(reader.check_counter(0, 0), 0);
    EXPECT_EQ(reader.check_counter(0, 1), 0);
}

TEST_F(EngineTest, TwoTrapAlarmsExpiringTogetherAreBothReleased) {
    make_engine(2);
    create_readers(1);
    const auto now = ov::poller::CycleTime::now(clock);
    for (int n = 0; n < 2; ++n) {
        const qlm_snmp_device& device = *engine->device_at(n);
        engine->announce_trap_alarm(
            qlm_snmp_alarm_record::for_trap(
                device, *dynamic_cast<qlm_snmp_trap*>(device.trap_at(0)), now.wall),
            now);
    }
    ASSERT_EQ(engine->alarm_list().size(), 2u);  // the recorder stored both raises
    clock.advance(31s);
    engine->run_cycle();
    EXPECT_EQ(recorder.events_of(Recorded::release).size(), 2u);
    EXPECT_TRUE(engine->alarm_list().empty());
}

}  // namespace
}  // namespace ov::test
