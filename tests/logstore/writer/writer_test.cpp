// The writer's queues and execute: alarm lines taken when raised or released, the written
// flag, failures that keep items queued, producers on other threads, and retention.
#include <atomic>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logstore/format/log_format.h"
#include "logstore/logstore_test_support.h"
#include "logstore/writer/qlm_snmp_writer.h"
#include "logstore/writer/retention.h"
#include "logstore/writer/writer_events.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "model/config_items.h"
#include "platform/event_log.h"
#include "platform/numbers.h"

namespace ov::test {
namespace {

using ov::logstore::parse_time_text;
using ov::logstore::time_text;
using ov::platform::CapturingSink;
using ov::platform::ScopedLogSink;

// Each file a writer starts in these tests is named after this time, such as
// Alarms20240315101112.log.
const int64_t t0 = *parse_time_text("20240315101112");

// A check alarm's origin with separate raise and release settings. The raise line carries comparer
// 2, border 30 and alarm 1020. The release line carries comparer 5, border 25 and alarm 1021.
AlarmOrigin check_origin() {
    AlarmOrigin o;
    o.device_id = 1001;
    o.device_name = "Сервер";
    o.source_id = 1011;
    o.source_kind = kind_measure_control_value;
    o.source_name = "Перегрев";
    o.measure_id = 1005;
    o.measure_name = "Температура";
    o.control_value_id = 1010;
    o.comparer = 2;
    o.border_value = 30;
    o.release_comparer = 5;
    o.release_border_value = 25;
    o.alarm_id = 1020;
    o.alarm_name = "Дежурный";
    o.release_alarm_id = 1021;
    o.release_alarm_name = "Отбой";
    return o;
}

// Without a profile the alarm fields keep their defaults. The lines below show these as -1 and
// "Unknown".
AlarmOrigin trap_origin(bool with_profile) {
    AlarmOrigin o;
    o.device_id = 1001;
    o.device_name = "Сервер";
    o.source_id = 1030;
    o.source_kind = kind_trap;
    o.source_name = "linkDown";
    if (with_profile) {
        o.alarm_id = 1020;
        o.alarm_name = "Дежурный";
    }
    return o;
}

// Every record made here is raised at t0, so its first time field is 20240315101112.
AlarmRecordPtr make_record(AlarmOrigin origin, int32_t type, double raise_value, std::string name) {
    AlarmRecordPtr r = qlm_snmp_alarm_record::create();
    r->set_raise_time(t0);
    r->set_raise_value(raise_value);
    r->set_type(type);
    r->set_origin(std::move(origin));
    r->set_name(std::move(name));
    return r;
}

AlarmRecordPtr check_alarm() {
    return make_record(check_origin(), alarm_type_check, 31, "Перегрев");
}

// The raise and the release line of a check alarm released 5 s after it was raised.
const std::string check_raise_line =
    "20240315101112\t19700101000000\t1001\t1005\t1010\t2\t30.000000\t1020\t31.000000\t"
    "Сервер\tТемпература\tДежурный\t2\n";
// The second time of the raise line is the zero time, 19700101000000, because there is no release
// yet. The last field, 2, is what the check alarms here end with; the trap lines below end with 1.
const std::string check_release_line =
    "20240315101112\t20240315101117\t1001\t1005\t1010\t5\t25.000000\t1021\t24.000000\t"
    "Сервер\tТемпература\tОтбой\t2\n";

class Writer : public ::testing::Test {
  protected:
    ScopedTimeZone zone{"UTC0"};
    TempFolder folder{"writer"};
    FakeWriterClock clock;
    std::shared_ptr<CapturingSink> events = std::make_shared<CapturingSink>();
    ScopedLogSink sink{events};
    // The writer is held through a pointer so that a test can replace it with one writing to
    // another folder.
    std::unique_ptr<qlm_snmp_writer> writer =
        std::make_unique<qlm_snmp_writer>(folder.path(), clock);

    std::string alarm_file() { return read_text(folder.path() + "Alarms20240315101112.log"); }
    std::string alarm_lines() {
        std::string text = alarm_file();
        // With std::min, a missing or shorter file yields an empty string instead of throwing in
        // substr.
        return text.substr(std::min(text.size(), ov::logstore::alarm_file_header.size()));
    }
    size_t events_with(uint32_t id) {
        size_t n = 0;
        for (const auto& e : events->events())
            n += e.event_id == id ? 1 : 0;
        return n;
    }
    // Converts each double to an snmp_value and queues them as one row of the device. Any nonzero
    // return fails the test.
    void add_values(int32_t device, int64_t time, std::vector<int32_t> ids,
                    std::vector<double> values) {
        std::vector<snmp_value> v;
        for (double d : values)
            v.push_back(snmp_value::from_double(d));
        ASSERT_EQ(
            writer->add_data(time, device, static_cast<int32_t>(ids.size()), v.data(), ids.data()),
            0);
    }
};

// Both lines are taken from queue items, so one execute writes the raise and then the release.
// Only then is the record's current state stored.
TEST_F(Writer, RaiseAndReleaseBeforeOneExecuteGiveARaiseLineAndAReleaseLine) {
    AlarmRecordPtr r = check_alarm();
    ASSERT_EQ(writer->add_alarm(r.get()), 0);
    ASSERT_TRUE(r->release(t0 + 5, 24));
    ASSERT_EQ(writer->release_alarm(r.get()), 0);
    EXPECT_EQ(r->written(), 0);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(alarm_lines(), check_raise_line + check_release_line);
    EXPECT_EQ(r->written(), 1);
    EXPECT_EQ(writer->queued_count(), 0u);
}

TEST_F(Writer, TheWrittenFlagSaysOnlyThatTheRecordsCurrentStateIsStored) {
    AlarmRecordPtr r = check_alarm();
    ASSERT_EQ(writer->add_alarm(r.get()), 0);
    ASSERT_TRUE(r->release(t0 + 5, 24));
    // The raise reaches the file after the record was released: its release is not stored.
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(alarm_lines(), check_raise_line);
    // The raise line is stored, but the record is already released, so its current state is not:
    // the flag stays 0.
    EXPECT_EQ(r->written(), 0);
    ASSERT_EQ(writer->release_alarm(r.get()), 0);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(alarm_lines(), check_raise_line + check_release_line);
    EXPECT_EQ(r->written(), 1);
}

TEST_F(Writer, ARaiseStoredBeforeTheReleaseMarksTheRecordUntilItIsReleased) {
    AlarmRecordPtr r = check_alarm();
    ASSERT_EQ(writer->add_alarm(r.get()), 0);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(r->written(), 1);
    ASSERT_TRUE(r->release(t0 + 5, 24));
    // Releasing the record clears its written flag, because the stored raise no longer describes
    // its state.
    EXPECT_EQ(r->written(), 0);
    ASSERT_EQ(writer->release_alarm(r.get()), 0);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(r->written(), 1);
    EXPECT_EQ(alarm_lines(), check_raise_line + check_release_line);
}

TEST_F(Writer, AnAlarmAnnouncedAfterItsReleaseStillLogsItsRaise) {
    // Raised and released within one evaluation, announced afterwards.
    AlarmRecordPtr r = check_alarm();
    ASSERT_TRUE(r->release(t0 + 5, 24));
    ASSERT_EQ(writer->add_alarm(r.get()), 0);
    ASSERT_EQ(writer->release_alarm(r.get()), 0);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(alarm_lines(), check_raise_line + check_release_line);
    EXPECT_EQ(r->written(), 1);
}

TEST_F(Writer, ARestoredAlarmWhoseStateWasStoredIsNotLoggedAgain) {
    // Restored after a restart with its raise stored: announced again, logged once only.
    AlarmRecordPtr open = check_alarm();
    // The written flag set before add_alarm is read as "raise already stored": nothing is queued,
    // and execute creates no file at all.
    open->set_written(1);
    ASSERT_EQ(writer->add_alarm(open.get()), 0);
    EXPECT_EQ(writer->queued_count(), 0u);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    // Its release later is new, and logged (in a file that starts with it).
    const std::string release_file =
        folder.path() + "Alarms" + ov::logstore::time_text(t0 + 5) + ".log";
    ASSERT_TRUE(open->release(t0 + 5, 24));
    ASSERT_EQ(writer->release_alarm(open.get()), 0);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(read_text(release_file),
              std::string(ov::logstore::alarm_file_header) + check_release_line);
    EXPECT_EQ(open->written(), 1);

    // Restored with its release stored as well: neither line again.
    AlarmRecordPtr released = check_alarm();
    ASSERT_TRUE(released->release(t0 + 5, 24));
    // Released and marked written before either call, so neither add_alarm nor release_alarm
    // queues anything.
    released->set_written(1);
    ASSERT_EQ(writer->add_alarm(released.get()), 0);
    ASSERT_EQ(writer->release_alarm(released.get()), 0);
    EXPECT_EQ(writer->queued_count(), 0u);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(read_text(release_file),
              std::string(ov::logstore::alarm_file_header) + check_release_line);
}

// A service killed right after a trap alarm's raise leaves its raise line open, and the
// counter state that would restore the alarm was written before it. The next writer releases
// such an alarm when its hold time ends; an alarm the engine restored and handed over (held),
// a check alarm and an alarm released already are left as they are.
TEST_F(Writer, AnOpenTrapAlarmNobodyHoldsIsReleasedWhenItsHoldTimeEnds) {
    namespace fs = std::filesystem;
    // Every time below is counted from the fake clock's wall time, so the hold end is set by
    // clock.advance alone.
    const int64_t raised = clock.wall_seconds();
    auto trap_alarm = [&](int32_t trap_id, int64_t at) {
        AlarmOrigin origin = trap_origin(true);
        origin.source_id = trap_id;
        AlarmRecordPtr r = make_record(origin, alarm_type_trap, 0, "linkDown");
        r->set_raise_time(at);
        // The hold time makes the alarm eligible for release by the next writer if no one hands it
        // over.
        r->set_hold_seconds(trap_alarm_hold_seconds);
        return r;
    };
    // The alarm lines of every file, without their headers.
    auto all_lines = [&] {
        std::string text;
        for (const std::string& name : file_names(folder.path()))
            if (name.starts_with("Alarms"))
                text +=
                    read_text(folder.path() + name).substr(ov::logstore::alarm_file_header.size());
        return text;
    };
    {
        // The run that was killed.
        qlm_snmp_writer killed(folder.path(), clock);
        // Raised 100 s ago and released 70 s ago, so its release line is already stored and it is
        // not released again.
        AlarmRecordPtr released = trap_alarm(1032, raised - 100);
        ASSERT_TRUE(released->release(raised - 70, 0));
        AlarmRecordPtr check = check_alarm();
        check->set_raise_time(raised);
        // Three open trap alarms, an open check alarm and the already released trap go into the
        // killed writer's files. Only 1030 is neither handed over later nor excluded by kind.
        for (const AlarmRecordPtr& r : {trap_alarm(1030, raised), trap_alarm(1031, raised),
                                        trap_alarm(1033, raised), check, released})
            ASSERT_EQ(killed.add_alarm(r.get()), 0);
        ASSERT_EQ(killed.release_alarm(released.get()), 0);
        ASSERT_EQ(killed.execute(), 0);
    }
    const std::string before = all_lines();

    // The engine restored two of the alarms: 1031 with its raise stored, 1033 with its raise
    // stored but its written flag not (the state was written before the writer wrote it).
    clock.advance(std::chrono::seconds(3));
    AlarmRecordPtr held = trap_alarm(1031, raised);
    held->set_written(1);
    AlarmRecordPtr unmarked = trap_alarm(1033, raised);
    ASSERT_EQ(writer->add_alarm(held.get()), 0);
    ASSERT_EQ(writer->add_alarm(unmarked.get()), 0);
    ASSERT_EQ(writer->execute(), 0);
    // Its hold time has not ended: nothing is stored ahead of its time.
    EXPECT_EQ(writer->unheld_alarm_count(), 1u);
    EXPECT_EQ(all_lines(), before);
    // Handing over an alarm whose raise line is in the files sets its written flag.
    EXPECT_EQ(unmarked->written(), 1);

    // 3 + 26 = 29 s after the raise: still no line. At the 30th second, 1030's release line is
    // added.
    clock.advance(std::chrono::seconds(26));
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(all_lines(), before);
    clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(writer->execute(), 0);
    // The second execute must not write a second release for the same alarm.
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(writer->unheld_alarm_count(), 0u);
    // Released at raise time plus hold. Device 1001, with source 1030 in both the measure and the
    // control value fields.
    const std::string release_line = time_text(raised) + "\t" +
                                     time_text(raised + trap_alarm_hold_seconds) +
                                     "\t1001\t1030\t1030\t0\t0.000000\t";
    const std::string after = all_lines();
    // If no line was added, the empty string fails this comparison instead of substr throwing.
    ASSERT_EQ(after.size() > before.size() ? after.substr(0, before.size()) : "", before);
    const std::vector<std::string> added = lines_of(after.substr(before.size()));
    ASSERT_EQ(added.size(), 1u) << after;
    EXPECT_TRUE(added[0].starts_with(release_line)) << added[0];

    // A later writer finds every alarm of the files ended or held.
    qlm_snmp_writer next(folder.path(), clock);
    ASSERT_EQ(next.add_alarm(held.get()), 0);
    ASSERT_EQ(next.add_alarm(unmarked.get()), 0);
    ASSERT_EQ(next.execute(), 0);
    EXPECT_EQ(next.unheld_alarm_count(), 0u);
    clock.advance(std::chrono::seconds(60));
    ASSERT_EQ(next.execute(), 0);
    EXPECT_EQ(all_lines(), after);
}

TEST_F(Writer, KeepsTheRecordAliveUntilItsLineIsWritten) {
    qlm_snmp_alarm_record* raw;
    {
        AlarmRecordPtr r = check_alarm();
        raw = r.get();
        ASSERT_EQ(writer->add_alarm(raw), 0);
        // The queue holds its own reference, so leaving the scope drops the count to 1 without
        // freeing the record.
        EXPECT_EQ(raw->reference_count(), 2);
    }
    EXPECT_EQ(raw->reference_count(), 1);
    ASSERT_EQ(writer->execute(), 0);
    // The raise line is written from the record kept alive by the queue.
    EXPECT_EQ(alarm_lines(), check_raise_line);
}

struct AlarmLineCase {
    const char* name;
    AlarmRecordPtr (*make)();
    bool released;
    // Each field after the two times is tab-separated, through the trailing type and newline.
    const char* fields;  // after the two times
};

class AlarmLines : public ::testing::TestWithParam<AlarmLineCase> {};

TEST_P(AlarmLines, CarryWhatTheFileLogs) {
    AlarmRecordPtr r = GetParam().make();
    if (GetParam().released)
        r->release(t0 + 30, 0);
    const ov::logstore::alarm_line line = alarm_line_of(*r, GetParam().released);
    const std::string text = ov::logstore::alarm_line_text(line);
    const std::string times =
        "20240315101112\t" + std::string(GetParam().released ? "20240315101142" : "19700101000000");
    EXPECT_EQ(text, times + GetParam().fields);
}

// "%f" of the missing value: every digit of the double.
const std::string full_missing = ov::platform::c_format("%f", 1.7E+308);

INSTANTIATE_TEST_SUITE_P(
    Records, AlarmLines,
    ::testing::Values(
        AlarmLineCase{
            "trap_raise",
            [] {
                // The tab and the newline in the name come out as spaces, so the line keeps its
                // field count and stays on one line.
                return make_record(trap_origin(true), alarm_type_trap, 0,
                                   "linkDown\tfrom\n10.0.0.1");
            },
            false,
            "\t1001\t1030\t1030\t0\t0.000000\t-1\t0.000000\tСервер\tlinkDown from 10.0.0.1\t\t1\n"},
        AlarmLineCase{
            "trap_release",
            [] { return make_record(trap_origin(true), alarm_type_trap, 0, "linkDown"); }, true,
            "\t1001\t1030\t1030\t0\t0.000000\t1020\t0.000000\tСервер\tlinkDown\tДежурный\t1\n"},
        AlarmLineCase{
            "trap_without_profile",
            [] { return make_record(trap_origin(false), alarm_type_trap, 0, "linkDown"); }, false,
            "\t1001\t1030\t1030\t0\t0.000000\t-1\t0.000000\tСервер\tlinkDown\tUnknown\t1\n"},
        AlarmLineCase{
            "check_without_profile_or_measure",
            [] {
                AlarmOrigin o = check_origin();
                o.measure_id = -1;
                o.measure_name.clear();
                o.alarm_id = -1;
                o.alarm_name.clear();
                // A check alarm without a measure logs -1 and "Unknown" for the measure. The same
                // holds for a missing profile.
                return make_record(o, alarm_type_check, 31, "x");
            },
            false, "\t1001\t-1\t1010\t2\t30.000000\t-1\t31.000000\tСервер\tUnknown\tUnknown\t2\n"}),
    [](const ::testing::TestParamInfo<AlarmLineCase>& p) { return std::string(p.param.name); });

// A default origin gives -1 for the ids, comparer 0, and the missing value written in full for
// both values.
TEST(AlarmLinesWithoutSource, LogMinusOneAndTheMissingValue) {
    AlarmOrigin o;
    o.device_name = "Сервер";
    AlarmRecordPtr r = make_record(o, alarm_type_check, 31, "x");
    EXPECT_EQ(ov::logstore::alarm_line_text(alarm_line_of(*r, false)),
              "20240315101112\t19700101000000\t-1\t-1\t-1\t0\t" + full_missing + "\t-1\t" +
                  full_missing + "\tСервер\tUnknown\tUnknown\t2\n");
}

TEST_F(Writer, WritesDataAndTrapsToTheirFiles) {
    add_values(163, t0, {5, 7}, {21.5, -12.5});
    // A null OID is written as an empty field in its VAR line.
    const char* oids[] = {"1.3.6.1.6.3.1.1.5.3", nullptr};
    const char* values[] = {"down", "x"};
    ASSERT_EQ(writer->add_trap(t0, -1, -1, 2, oids, values), 0);
    ASSERT_EQ(writer->execute(), 0);
    // Values are written in a quoted 15-digit exponent form: 21.5 becomes
    // "2.150000000000000E+001".
    EXPECT_EQ(read_text(folder.path() + "dev00A3_20240315101112.log"),
              "StartDateTime\tMVal_5\tMVal_7\n"
              "20240315101112\t\"2.150000000000000E+001\"\t\"-1.250000000000000E+001\"\n");
    EXPECT_EQ(read_text(folder.path() + "Traps20240315101112.log"),
              "RecordType\tStartDateTime\n"
              "TRAP\t20240315101112\t-1\t-1\n"
              "VAR\t20240315101112\t1.3.6.1.6.3.1.1.5.3\tdown\n"
              "VAR\t20240315101112\t\tx\n");
}

// Only the state at the time of the add call is written: the later changes to ids, values and text
// must not show.
TEST_F(Writer, QueuesCopiesOfWhatTheCallerLends) {
    std::vector<int32_t> ids{5};
    // An octet string holding a number is written as a number: "12.5" becomes
    // 1.250000000000000E+001.
    std::vector<snmp_value> values{snmp_value::octets("12.5")};
    ASSERT_EQ(writer->add_data(t0, 1, 1, values.data(), ids.data()), 0);
    std::string oid = "1.3.6.1", text = "before";
    const char* oids[] = {oid.c_str()};
    const char* texts[] = {text.c_str()};
    ASSERT_EQ(writer->add_trap(t0, -1, -1, 1, oids, texts), 0);
    ids[0] = 99;
    values[0] = snmp_value::octets("77");
    text.assign("after!");
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(read_text(folder.path() + "dev0001_20240315101112.log"),
              "StartDateTime\tMVal_5\n20240315101112\t\"1.250000000000000E+001\"\n");
    EXPECT_NE(read_text(folder.path() + "Traps20240315101112.log").find("\tbefore\n"),
              std::string::npos);
}

// A negative count, or a null array with a positive count, gives -1. A count of 0 with null arrays
// is accepted but queues nothing.
TEST_F(Writer, RefusesArgumentsThatHoldNothingToStore) {
    int32_t id = 5;
    snmp_value value = snmp_value::from_double(1);
    EXPECT_EQ(writer->add_data(t0, 1, -1, &value, &id), -1);
    EXPECT_EQ(writer->add_data(t0, 1, 1, nullptr, &id), -1);
    EXPECT_EQ(writer->add_data(t0, 1, 1, &value, nullptr), -1);
    EXPECT_EQ(writer->add_data(t0, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(writer->add_trap(t0, -1, -1, -2, nullptr, nullptr), -1);
    EXPECT_EQ(writer->add_alarm(nullptr), -1);
    EXPECT_EQ(writer->release_alarm(nullptr), -1);
    EXPECT_EQ(writer->queued_count(), 0u);
}

TEST_F(Writer, AFailedWriteKeepsItsItemsQueuedAndIsReportedOnce) {
    // "LOG" is a file, not a folder: nothing can be opened in it.
    write_text(folder.path() + "LOG", "not a folder");
    // This writer's folder is LOG/, under a plain file, so every open fails.
    writer = std::make_unique<qlm_snmp_writer>(folder.path() + "LOG/", clock);
    AlarmRecordPtr r = check_alarm();
    ASSERT_EQ(writer->add_alarm(r.get()), 0);
    // Three items are queued in all: the alarm raise and two data rows.
    add_values(1, t0, {5}, {1.0});
    add_values(1, t0 + 1, {5}, {2.0});
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass fails with the same code and keeps all three items. Only the first failure is
        // logged.
        EXPECT_EQ(writer->execute(), file_write_open_failed);
        EXPECT_EQ(writer->queued_count(), 3u);
        clock.advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(r->written(), 0);
    ASSERT_EQ(events_with(ov::logstore::event_log_write_failed), 1u);
    // The first event names the alarm file, so the alarm is the item the writer tried first.
    EXPECT_NE(events->events()[0].text.find(folder.path() + "LOG/Alarms20240315101112.log"),
              std::string::npos)
        << events->events()[0].text;

    fs::remove(folder.path() + "LOG");
    fs::create_directory(folder.path() + "LOG");
    EXPECT_EQ(writer->execute(), 0);
    EXPECT_EQ(writer->queued_count(), 0u);
    EXPECT_EQ(r->written(), 1);
    EXPECT_EQ(events_with(ov::logstore::event_log_write_recovered), 1u);
    // Header plus both rows: nothing queued during the failures was lost.
    EXPECT_EQ(lines_of(read_text(folder.path() + "LOG/dev0001_20240315101112.log")).size(), 3u);
}

TEST_F(Writer, ProducersOnOtherThreadsLoseNothing) {
    // Each producer adds an alarm whenever i is a multiple of 500: i = 0, 500, …, 2500, which is 6
    // alarms.
    constexpr int producers = 4;
    constexpr int per_producer = 3000;
    std::atomic<int> running{producers};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            const int32_t id = 5;
            for (int i = 0; i < per_producer; ++i) {
                const snmp_value value = snmp_value::from_double(i);
                writer->add_data(t0 + i, 100 + p, 1, &value, &id);
                if (i % 500 == 0) {
                    AlarmRecordPtr r = check_alarm();
                    writer->add_alarm(r.get());
                }
            }
            --running;
        });
    }
    int failures = 0;
    // Executes run while the producers add, then one more runs after the joins to write what came
    // last.
    while (running > 0)
        failures += writer->execute() != 0 ? 1 : 0;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(writer->queued_count(), 0u);
    for (int p = 0; p < producers; ++p) {
        const auto lines =
            lines_of(read_text(folder.path() + ov::logstore::data_file_name(100 + p, t0)));
        // Header plus 3000 rows per device, in the order each producer added them.
        ASSERT_EQ(lines.size(), static_cast<size_t>(per_producer) + 1) << p;
        for (int i = 0; i < per_producer; ++i)
            ASSERT_TRUE(lines[static_cast<size_t>(i) + 1].starts_with(time_text(t0 + i)))
                << p << " " << i;
    }
    // 1 header + 4 producers × 6 alarms = 25 lines.
    EXPECT_EQ(lines_of(alarm_file()).size(), 1u + producers * (per_producer / 500));
}

// --- Retention -------------------------------------------------------------------------

TEST(RetentionSeconds, FollowsTheStoragePeriodCodes) {
    // Code 5 gives 86400 s, one day. Codes 0, 18 and -1, outside 1 to 17, all give 3600 s.
    const std::vector<std::pair<int32_t, int32_t>> table{
        {1, 7200},       {2, 10800},      {3, 21600},     {4, 43200},     {5, 86400},
        {6, 172800},     {7, 259200},     {8, 604800},    {9, 1209600},   {10, 2678400},
        {11, 8035200},   {12, 16070400},  {13, 31622400}, {14, 63244800}, {15, 94867200},
        {16, 158112000}, {17, 316224000}, {0, 3600},      {18, 3600},     {-1, 3600}};
    for (const auto& [code, seconds] : table)
        EXPECT_EQ(retention_seconds(code), seconds) << code;
}

class Retention : public Writer {
  protected:
    // A file in the log folder, last changed age seconds before the clock's wall time.
    std::string old_file(const std::string& name, int64_t age, const std::string& text = "x\n") {
        const std::string path = folder.path() + name;
        write_text(path, text);
        // The age is measured against the fake clock's wall time, not the real time.
        set_modified(path, clock.wall_seconds() - age);
        return path;
    }
    void prepare(int32_t code, int32_t delete_files, const std::string& archive = {}) {
        qlm_snmp_config config;
        config.set_storage_period_code(code);
        config.set_delete_obsolete_files(delete_files);
        config.set_obsolete_files_folder(archive);
        // Prepare is where the writer takes its storage period code, delete flag and archive
        // folder.
        ASSERT_EQ(writer->prepare(config), 0);
    }
};

TEST_F(Retention, RetiresOldClosedDataFilesOnly) {
    // One day is 86400 s, so files aged 90000 s are old and one aged 3600 s is not.
    prepare(5, 1);  // one day
    // A device whose file is open, and written long ago as far as the clock knows.
    add_values(3, clock.wall_seconds(), {5}, {1.0});
    ASSERT_EQ(writer->execute(), 0);
    const std::string open_file =
        folder.path() + ov::logstore::data_file_name(3, clock.wall_seconds());
    // Device 3's file is open, so it must survive even though its time says it is old.
    set_modified(open_file, clock.wall_seconds() - 90000);
    old_file("dev0001_20200101000000.log", 90000);
    old_file("dev0002_20240609000000.log", 3600);
    old_file("Alarms20200101000000.log", 90000);
    old_file("Traps20200101000000.log", 90000);
    old_file("notes.txt", 90000);
    // Advancing 61 s lets the next execute run a new scan, since scans run at most once a minute.
    clock.advance(std::chrono::seconds(61));
    ASSERT_EQ(writer->execute(), 0);
    const auto names = file_names(folder.path());
    // Only dev0001 is gone. Alarm, trap and other files are never retired, however old.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Alarms20200101000000.log", "Traps20200101000000.log",
                                        "dev0002_20240609000000.log",
                                        fs::path(open_file).filename().string(), "notes.txt"}));
}

TEST_F(Retention, ScansAtMostOnceAMinute) {
    // Code 1 is 7200 s, so a file aged 8000 s is old. The first execute's scan runs before the
    // file exists.
    prepare(1, 1);  // two hours
    ASSERT_EQ(writer->execute(), 0);
    old_file("dev0001_20200101000000.log", 8000);
    clock.advance(std::chrono::seconds(59));
    ASSERT_EQ(writer->execute(), 0);
    // At 59 s the scan is skipped; at 60 s it runs and deletes the file.
    EXPECT_EQ(file_names(folder.path()).size(), 1u);
    clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_TRUE(file_names(folder.path()).empty());
}

TEST_F(Retention, ACodeOutsideTheTableKeepsOneHour) {
    // Code 0 gives 3600 s: the file aged 3700 s goes and the one aged 1800 s stays.
    prepare(0, 1);
    old_file("dev0001_20200101000000.log", 3700);
    old_file("dev0001_20200101010000.log", 1800);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(file_names(folder.path()), std::vector<std::string>{"dev0001_20200101010000.log"});
}

TEST_F(Retention, MovesOldFilesIntoTheArchiveFolderUnderTheirNames) {
    TempFolder archive("archive");
    // The delete flag is 0, so old data files are moved into the archive instead of deleted.
    prepare(1, 0, archive.path());
    old_file("dev0001_20200101000000.log", 8000, "moved\n");
    old_file("Alarms20200101000000.log", 8000);
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(file_names(archive.path()), std::vector<std::string>{"dev0001_20200101000000.log"});
    EXPECT_EQ(read_text(archive.path() + "dev0001_20200101000000.log"), "moved\n");
    // The alarm file is older than 7200 s but is not a data file, so it stays where it is.
    EXPECT_EQ(file_names(folder.path()), std::vector<std::string>{"Alarms20200101000000.log"});
    EXPECT_EQ(events_with(ov::logstore::event_log_retention_failed), 0u);
}

struct ArchiveCase {
    const char* name;
    std::string (*archive)(const TempFolder& other);
    const char* cause;
};

class RetentionArchive : public Retention, public ::testing::WithParamInterface<ArchiveCase> {};

// The file stays in place through three scans 60 s apart, and the failure is logged only once.
TEST_P(RetentionArchive, KeepsTheFilesAndReportsOnce) {
    TempFolder other("other");
    const std::string archive = GetParam().archive(other);
    prepare(1, 0, archive);
    old_file("dev0001_20200101000000.log", 8000, "mine\n");
    for (int scan = 0; scan < 3; ++scan) {
        ASSERT_EQ(writer->execute(), 0);
        clock.advance(std::chrono::seconds(60));
    }
    EXPECT_EQ(read_text(folder.path() + "dev0001_20200101000000.log"), "mine\n");
    ASSERT_EQ(events_with(ov::logstore::event_log_retention_failed), 1u);
    EXPECT_NE(events->events()[0].text.find(GetParam().cause), std::string::npos)
        << events->events()[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RetentionArchive,
    ::testing::Values(
        ArchiveCase{"relative", [](const TempFolder&) { return std::string("archive"); },
                    "not an absolute path"},
        ArchiveCase{"windows", [](const TempFolder&) { return std::string("D:\\Archive"); },
                    "not an absolute path"},
        ArchiveCase{"missing", [](const TempFolder& o) { return o.path() + "missing"; },
                    "No such file"},
        ArchiveCase{"a_file",
                    [](const TempFolder& o) {
                        write_text(o.path() + "plain", "x");
                        return o.path() + "plain";
                    },
                    "is not a folder"},
        ArchiveCase{"name_taken",
                    [](const TempFolder& o) {
                        write_text(o.path() + "dev0001_20200101000000.log", "theirs\n");
                        return o.path();
                    },
                    "a file of the same name is there"},
        ArchiveCase{"too_long", [](const TempFolder&) { return "/" + std::string(PATH_MAX, 'a'); },
                    "too long"}),
    [](const ::testing::TestParamInfo<ArchiveCase>& p) { return std::string(p.param.name); });

TEST_F(Retention, TakesTheArchiveFolderOnlyWhenFilesAreNotDeleted) {
    prepare(3, 0, "/srv/old");
    // Code 3 gives 21600 s. With the delete flag 0, the archive folder is taken.
    EXPECT_EQ(writer->retention_settings(),
              (ov::logstore::RetentionSettings{21600, false, "/srv/old"}));
    prepare(4, 1, "/srv/other");
    // With the delete flag 1 the new folder is ignored and "/srv/old" is kept, while the period
    // follows code 4, 43200 s.
    EXPECT_EQ(writer->retention_settings(),
              (ov::logstore::RetentionSettings{43200, true, "/srv/old"}));
}

}  // namespace
}  // namespace ov::test
