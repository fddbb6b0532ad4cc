// The alarm reader over alarm files written here in the stored form: raises paired with their
// releases across files (several alarms of one trap in one second each with its own release,
// also across a restart of the writer), releases without a raise, damaged and unfinished
// lines, and many alarms at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "logstore/format/log_format.h"
#include "logstore/reader/log_readers.h"
#include "logstore/reader/reader_events.h"
#include "logstore/writer/qlm_snmp_writer.h"
#include "model/alarm_record.h"
#include "model/config_items.h"
#include "model/snmp_value.h"
#include "platform/event_log.h"
#include "reader_test_support.h"

namespace ov::test {
namespace {

using ov::logstore::CQLMSNMPAlarmReader;
using ov::platform::CapturingSink;
using ov::platform::ScopedLogSink;

// Base time of the lines written below; T0 + n is n seconds later.
constexpr int64_t T0 = 1710000000;  // 2024-03-09 16:00:00 UTC

// Reads the 32-bit little-endian word at offset in the record's raw bytes, lowest byte first;
// bytes 01 00 00 00 give 1 and FF FF FF FF give -1. offset + 3 must lie inside bytes().
int32_t word_at(const qlm_snmp_alarm_list_record& r, size_t offset) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t{r.bytes()[offset + i]} << (8 * i);
    return static_cast<int32_t>(v);
}

// A trap alarm of trap 12 of device 7, whose notification profile is 60, as the trap path
// raises it with the trap's text.
AlarmRecordPtr trap_alarm(int64_t raised, const std::string& text) {
    AlarmOrigin origin;
    origin.device_id = 7;
    origin.device_name = "Коммутатор";
    origin.source_id = 12;
    origin.source_kind = kind_trap;
    origin.source_name = "linkDown";
    origin.alarm_id = 60;
    origin.alarm_name = "Дежурный";
    // Built as the trap path raises it: a trap type, the trap hold time, and an origin naming
    // device 7, trap 12 and profile 60; the name is the trap's text, which the writer stores as
    // the measure caption.
    AlarmRecordPtr record = qlm_snmp_alarm_record::create();
    record->set_raise_time(raised);
    record->set_type(alarm_type_trap);
    record->set_hold_seconds(trap_alarm_hold_seconds);
    record->set_origin(std::move(origin));
    record->set_name(text);
    return record;
}

class AlarmReaderTest : public ::testing::Test {
  protected:
    // The reader remembers which failures it has already reported; forgetting them here keeps a
    // report made by an earlier test from silencing this one's.
    void SetUp() override { ov::logstore::forget_reports(); }

    // A zone with summer time, so any shift of the stored times into local time would show up in
    // the checks.
    ScopedTimeZone m_zone{"CET-1CEST,M3.5.0,M10.5.0/3"};  // alarm times are UTC whatever the zone
    LogFolder m_log;
    std::shared_ptr<CapturingSink> m_sink = std::make_shared<CapturingSink>();
    ScopedLogSink m_scoped{m_sink};
};

TEST_F(AlarmReaderTest, ARaiseAndItsReleaseInTwoFilesGiveOneRecord) {
    AlarmLine first{.raise = T0};
    AlarmLine second{.raise = T0 + 10, .device = 2, .alarm_name = "Авария"};
    // A copy of first with its release fields set, so it keeps first's raise time, device and
    // measure and pairs with first's raise line.
    AlarmLine released = first;
    released.release = T0 + 90000;
    released.comparer = 5;
    released.border = 38;
    released.alarm = 4;
    released.value = 37.5;
    released.alarm_name = "Норма";
    released.measure_caption = "Температура, новое имя";
    // The later file first: the listing order must not matter.
    m_log.write(alarm_file_name(T0 + 90000), alarm_header + alarm_line(released));
    // Only the file names tell which file is earlier; the reader must order the files by their
    // names before pairing.
    m_log.write(alarm_file_name(T0), alarm_header + alarm_line(first) + alarm_line(second));

    CQLMSNMPAlarmReader reader(m_log.path());
    EXPECT_EQ(reader.Read(), 0);
    ASSERT_EQ(reader.GetCount(), 2);
    // In the order of the last line read of each alarm.
    const qlm_snmp_alarm_list_record& open = *reader.GetRecord(0);
    EXPECT_EQ(open.raise_time(), T0 + 10);
    EXPECT_EQ(open.release_time(), 0);
    EXPECT_EQ(open.device_id(), 2);
    EXPECT_EQ(open.alarm_name(), "Авария");
    EXPECT_EQ(open.release_alarm_name(), "");
    EXPECT_EQ(open.release_value(), 0.0);

    const qlm_snmp_alarm_list_record& r = *reader.GetRecord(1);
    // The raise part (comparer 2, border 40, alarm 3, value 41.5, "Перегрев") comes from first's
    // raise line; released's own values show only in the release fields.
    EXPECT_EQ(r.raise_time(), T0);
    EXPECT_EQ(r.release_time(), T0 + 90000);
    EXPECT_EQ(r.device_id(), 1);
    EXPECT_EQ(r.measure_id(), 5);
    EXPECT_EQ(r.check_id(), 12);  // the control value's id
    EXPECT_EQ(r.comparer(), 2);
    EXPECT_EQ(r.border_value(), 40.0);
    EXPECT_EQ(r.alarm_id(), 3);
    EXPECT_EQ(r.value(), 41.5);
    EXPECT_EQ(r.alarm_name(), "Перегрев");
    EXPECT_EQ(r.device_caption(), "Сервер");
    // The caption is the one on the release line, the last line read, not the raise line's.
    EXPECT_EQ(r.measure_caption(), "Температура, новое имя");
    EXPECT_EQ(r.release_comparer(), 5);
    EXPECT_EQ(r.release_border_value(), 38.0);
    EXPECT_EQ(r.release_alarm_id(), 4);
    EXPECT_EQ(r.release_value(), 37.5);
    EXPECT_EQ(r.release_alarm_name(), "Норма");
    EXPECT_EQ(r.alarm_type(), 2);
    // These words of the raw record stay zero for a paired check alarm.
    for (size_t unset : {44u, 828u, 844u, 1116u})
        EXPECT_EQ(word_at(r, unset), 0) << unset;

    // An index below zero or at the count gives nullptr instead of a record.
    EXPECT_EQ(reader.GetRecord(-1), nullptr);
    EXPECT_EQ(reader.GetRecord(2), nullptr);
    EXPECT_TRUE(m_sink->events().empty());
}

TEST_F(AlarmReaderTest, AReleaseWithoutItsRaiseHasAnUnknownRaisePart) {
    // Only a release line: its raise field gives the raise time, but nothing else of the raise
    // part is known.
    AlarmLine released{.raise = T0, .release = T0 + 60, .type = 2};
    released.alarm_name = "Норма";
    m_log.write(alarm_file_name(T0 + 60), alarm_header + alarm_line(released));

    CQLMSNMPAlarmReader reader(m_log.path());
    reader.Read();
    ASSERT_EQ(reader.GetCount(), 1);
    const qlm_snmp_alarm_list_record& r = *reader.GetRecord(0);
    EXPECT_EQ(r.raise_time(), T0);
    EXPECT_EQ(r.release_time(), T0 + 60);
    EXPECT_EQ(r.comparer(), 0);
    // The unknown raise part is filled with -1 for the profile, the name "Unknow" as the reader
    // spells it, and missing_value for the border and the value.
    EXPECT_EQ(r.alarm_id(), -1);
    EXPECT_EQ(r.alarm_name(), "Unknow");
    EXPECT_EQ(r.border_value(), missing_value);
    EXPECT_EQ(r.value(), missing_value);
    EXPECT_EQ(r.release_alarm_name(), "Норма");
    // The release value is the value field of the release line itself.
    EXPECT_EQ(r.release_value(), 41.5);
    EXPECT_EQ(r.alarm_type(), 2);
}

// A trap alarm as the writer stores it in the alarm file (its profile only on the release
// line, the raise line with -1 and an empty name) and as the reader gives it back: released,
// with its release time, the profile its raise notified on the raise part and none on the
// release (which notifies nobody), as the service lists it and the SQL storage keeps it. A
// release whose raise line is gone is read the same way.
TEST_F(AlarmReaderTest, AReleasedTrapAlarmReadsAsReleasedWithItsProfileOnTheRaise) {
    FakeWriterClock clock;
    // The writer is driven by the fake clock, so what lands in the file depends only on the raise
    // and release times set here.
    qlm_snmp_writer writer(m_log.path(), clock);
    AlarmRecordPtr paired = trap_alarm(T0, "linkDown 2");
    AlarmRecordPtr orphan = trap_alarm(T0 + 100, "linkDown 2");
    ASSERT_EQ(writer.add_alarm(paired.get()), 0);
    ASSERT_EQ(writer.add_alarm(orphan.get()), 0);
    ASSERT_EQ(writer.execute(), 0);
    for (const AlarmRecordPtr& record : {paired, orphan}) {
        // release() must accept each alarm before the writer is told of it; both are released 30
        // seconds after their raise.
        ASSERT_TRUE(record->release(record->raise_time() + 30, 0.0));
        ASSERT_EQ(writer.release_alarm(record.get()), 0);
    }
    ASSERT_EQ(writer.execute(), 0);
    // The stored lines keep their form.
    const std::string file = read_text(m_log.path() + alarm_file_name(T0));
    // The raise line: the trap id as both measure and control value, profile -1 and an empty
    // profile name before the type field.
    EXPECT_NE(file.find("\t7\t12\t12\t0\t0.000000\t-1\t0.000000\tКоммутатор\tlinkDown 2\t\t1\n"),
              std::string::npos)
        << file;
    // The release line carries profile 60 and its name.
    EXPECT_NE(file.find("\t60\t0.000000\tКоммутатор\tlinkDown 2\tДежурный\t1\n"), std::string::npos)
        << file;
    // The orphan's raise line is gone, as when its file was retired.
    std::string without_orphan_raise;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(ov::logstore::time_text(T0 + 100) + "\t19700101", 0) != 0)
            without_orphan_raise += line + "\n";
    m_log.write(alarm_file_name(T0), without_orphan_raise);

    CQLMSNMPAlarmReader reader(m_log.path());
    EXPECT_EQ(reader.Read(), 0);
    ASSERT_EQ(reader.GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const qlm_snmp_alarm_list_record& r = *reader.GetRecord(i);
        // The paired alarm is listed first, as its release line comes before the orphan's.
        const int64_t raised = i == 0 ? T0 : T0 + 100;
        EXPECT_EQ(r.raise_time(), raised);
        EXPECT_EQ(r.release_time(), raised + 30);
        EXPECT_EQ(r.alarm_type(), alarm_type_trap);
        EXPECT_EQ(r.device_id(), 7);
        EXPECT_EQ(r.measure_id(), 12);
        EXPECT_EQ(r.check_id(), 12);
        EXPECT_EQ(r.measure_caption(), "linkDown 2");
        // The profile read from the release line is put on the raise part, and the release part
        // gets -1 and an empty name, for a paired trap and an orphan alike.
        EXPECT_EQ(r.alarm_id(), 60);
        EXPECT_EQ(r.alarm_name(), "Дежурный");
        EXPECT_EQ(r.release_alarm_id(), -1);
        EXPECT_EQ(r.release_alarm_name(), "");
        EXPECT_EQ(r.release_value(), 0.0);
    }
}

TEST_F(AlarmReaderTest, ARaiseListedTwiceCountsOnceAndASameSecondFileFollows) {
    // Three raise lines of one key, two in the first file and one in the same second's next file,
    // make one alarm; the release line then ends it.
    const AlarmLine raise{.raise = T0};
    AlarmLine release = raise;
    release.release = T0 + 5;
    m_log.write(alarm_file_name(T0), alarm_header + alarm_line(raise) + alarm_line(raise));
    m_log.write(alarm_file_name(T0, 1), alarm_header + alarm_line(raise) + alarm_line(release));

    CQLMSNMPAlarmReader reader(m_log.path());
    reader.Read();
    ASSERT_EQ(reader.GetCount(), 1);
    EXPECT_EQ(reader.GetRecord(0)->release_time(), T0 + 5);
    EXPECT_EQ(reader.GetRecord(0)->alarm_name(), "Перегрев");
}

// Alarm lines of one key (one second, one device, one trap or check), in the order of their
// files, and the records they read back as, in list order.
struct PairingCase {
    const char* name;
    // File f is named T0 + f, so the files sort in the order they are listed here.
    std::vector<std::vector<AlarmLine>> files;  // a file a second apart each
    struct Expected {
        int64_t release;
        std::string measure_caption;
    };
    // The records in the order GetRecord gives them.
    std::vector<Expected> records;
};

// Lets gtest print a failing case by its name rather than as bytes.
void PrintTo(const PairingCase& c, std::ostream* out) {
    *out << c.name;
}

// A trap alarm's lines as the writer stores them: the raise without profile, the release
// with it.
AlarmLine trap_raise(const char* text) {
    // The key of all these lines is T0, device 7 and trap 12; only the caption tells two alarms of
    // one second apart.
    return AlarmLine{.raise = T0,
                     .device = 7,
                     .measure = 12,
                     .control_value = 12,
                     .comparer = 0,
                     .border = 0,
                     .alarm = -1,
                     .value = 0,
                     .measure_caption = text,
                     .alarm_name = "",
                     .type = alarm_type_trap};
}
AlarmLine trap_release(const char* text, int64_t after) {
    AlarmLine line = trap_raise(text);
    // A release line keeps its key's raise time T0 and ends `after` seconds later.
    line.release = T0 + after;
    line.alarm = 60;
    line.alarm_name = "Дежурный";
    return line;
}
AlarmLine check_line(int64_t release) {
    // A release of 0 makes a raise line; any other value, a release line of the same key.
    return AlarmLine{.raise = T0, .release = release};
}

class AlarmPairing : public AlarmReaderTest, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(AlarmPairing, EachRaiseIsOneRecordEndedByTheNextReleaseOfItsKey) {
    const PairingCase& c = GetParam();
    for (size_t f = 0; f < c.files.size(); ++f) {
        std::string text = alarm_header;
        for (const AlarmLine& line : c.files[f])
            text += alarm_line(line);
        // The header starts each file, as the reader expects.
        m_log.write(alarm_file_name(T0 + static_cast<int64_t>(f)), text);
    }
    CQLMSNMPAlarmReader reader(m_log.path());
    EXPECT_EQ(reader.Read(), 0);
    ASSERT_EQ(reader.GetCount(), static_cast<int32_t>(c.records.size()));
    for (size_t i = 0; i < c.records.size(); ++i) {
        SCOPED_TRACE(i);
        const qlm_snmp_alarm_list_record& r = *reader.GetRecord(static_cast<int32_t>(i));
        EXPECT_EQ(r.raise_time(), T0);
        EXPECT_EQ(r.release_time(), c.records[i].release);
        EXPECT_EQ(r.measure_caption(), c.records[i].measure_caption);
        // A released trap alarm gets the profile from its release line on the raise part and none
        // on the release part.
        if (r.alarm_type() == alarm_type_trap && r.release_time() != 0) {
            EXPECT_EQ(r.alarm_id(), 60);
            EXPECT_EQ(r.release_alarm_id(), -1);
        }
    }
    EXPECT_TRUE(m_sink->events().empty());
}

// Within one key, each release ends the oldest raise still open, so with raises a, b, c and
// releases of a and b, c stays open; an open alarm comes first in the list, since its last line
// read is its raise. A release with no open raise left becomes an alarm of its own. Raise lines of
// one key repeated at restarts, and release lines repeated after them, collapse into the one alarm
// ended at T0 + 60.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmPairing,
    ::testing::Values(PairingCase{"TwoTrapAlarmsInOneSecondBothReleased",
                                  {{trap_raise("linkDown 1"), trap_raise("linkDown 2"),
                                    trap_release("linkDown 1", 30),
                                    trap_release("linkDown 2", 31)}},
                                  {{T0 + 30, "linkDown 1"}, {T0 + 31, "linkDown 2"}}},
                      PairingCase{"OnlyTheFirstReleased",
                                  {{trap_raise("linkDown 1"), trap_raise("linkDown 2"),
                                    trap_release("linkDown 1", 30)}},
                                  {{0, "linkDown 2"}, {T0 + 30, "linkDown 1"}}},
                      PairingCase{"ReleasedInTheNextFiles",
                                  {{trap_raise("linkDown 1"), trap_raise("linkDown 2")},
                                   {trap_release("linkDown 1", 30)},
                                   {trap_release("linkDown 2", 31)}},
                                  {{T0 + 30, "linkDown 1"}, {T0 + 31, "linkDown 2"}}},
                      PairingCase{"ThreeRaisesTwoReleases",
                                  {{trap_raise("a"), trap_raise("b"), trap_raise("c"),
                                    trap_release("a", 30), trap_release("b", 30)}},
                                  {{0, "c"}, {T0 + 30, "a"}, {T0 + 30, "b"}}},
                      PairingCase{"AReleaseMoreThanRaises",
                                  {{trap_raise("a"), trap_release("a", 30), trap_release("b", 31)}},
                                  {{T0 + 30, "a"}, {T0 + 31, "b"}}},
                      // Files written before restored alarms were left out repeat an open check
                      // alarm's raise line at each restart, and a released one's lines as well.
                      PairingCase{"ACheckAlarmAnnouncedAgainAtRestarts",
                                  {{check_line(0)},
                                   {check_line(0), check_line(T0 + 60)},
                                   {check_line(0), check_line(T0 + 60)}},
                                  {{T0 + 60, "Температура"}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The log-file writer restarted while two trap alarms of one second are open (or one of them):
// the restored alarms, announced again with their written flag, add no raise line, and each
// release line ends its own alarm when read back.
class AlarmRestart : public AlarmReaderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AlarmRestart, RestoredTrapAlarmsAddNoRaiseAndEachEndsOnce) {
    // True when the first alarm is released before the restart, so only the second is open when
    // the writer starts again.
    const bool first_released_before = GetParam();
    FakeWriterClock clock;
    std::vector<AlarmRecordPtr> open;
    {
        qlm_snmp_writer writer(m_log.path(), clock);
        for (const char* text : {"linkDown 1", "linkDown 2"}) {
            open.push_back(trap_alarm(T0, text));
            ASSERT_EQ(writer.add_alarm(open.back().get()), 0);
        }
        ASSERT_EQ(writer.execute(), 0) << writer.last_error();
        if (first_released_before) {
            ASSERT_TRUE(open.front()->release(T0 + 30, 0.0));
            ASSERT_EQ(writer.release_alarm(open.front().get()), 0);
            ASSERT_EQ(writer.execute(), 0) << writer.last_error();
            open.erase(open.begin());
        }
    }
    // The next run: the engine restores the open ones from its state file.
    qlm_snmp_writer writer(m_log.path(), clock);
    std::vector<AlarmRecordPtr> restored;
    for (const AlarmRecordPtr& before : open) {
        restored.push_back(trap_alarm(T0, before->name()));
        // The written flag copied from the first run's records is what tells the writer the raise
        // line is already stored.
        restored.back()->set_written(before->written());
        ASSERT_EQ(writer.add_alarm(restored.back().get()), 0);
    }
    ASSERT_EQ(writer.execute(), 0) << writer.last_error();
    // The restored alarms are released one second apart, from T0 + 40 on.
    int64_t release = T0 + 40;
    for (const AlarmRecordPtr& record : restored) {
        ASSERT_TRUE(record->release(release++, 0.0));
        ASSERT_EQ(writer.release_alarm(record.get()), 0);
    }
    ASSERT_EQ(writer.execute(), 0) << writer.last_error();

    size_t raises = 0;
    size_t releases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_log.path())) {
        std::istringstream lines(read_text(entry.path().string()));
        std::string line;
        // Each later line is a raise when its release field is the zero time, and a release
        // otherwise; two of each mean the restart wrote no raise again.
        std::getline(lines, line);  // the header
        while (std::getline(lines, line))
            ++(line.find("\t19700101000000\t") != std::string::npos ? raises : releases);
    }
    EXPECT_EQ(raises, 2u);
    EXPECT_EQ(releases, 2u);

    CQLMSNMPAlarmReader reader(m_log.path());
    EXPECT_EQ(reader.Read(), 0);
    ASSERT_EQ(reader.GetCount(), 2);
    std::vector<std::pair<int64_t, std::string>> ends;
    for (int32_t i = 0; i < 2; ++i)
        ends.emplace_back(reader.GetRecord(i)->release_time(),
                          reader.GetRecord(i)->measure_caption());
    // With the first released before the restart, its release at T0 + 30 stays and only the second
    // ends at T0 + 40; with both open, they end at T0 + 40 and T0 + 41, in the order they were
    // released.
    const std::vector<std::pair<int64_t, std::string>> expected =
        first_released_before
            ? std::vector<std::pair<int64_t, std::string>>{{T0 + 30, "linkDown 1"},
                                                           {T0 + 40, "linkDown 2"}}
            : std::vector<std::pair<int64_t, std::string>>{{T0 + 40, "linkDown 1"},
                                                           {T0 + 41, "linkDown 2"}};
    EXPECT_EQ(ends, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmRestart, ::testing::Bool(), [](const auto& case_info) {
    return std::string(case_info.param ? "FirstReleasedBefore" : "BothOpen");
});

TEST_F(AlarmReaderTest, DamagedLinesAreDroppedAndReportedOnceWithTheirPlace) {
    const std::string good = alarm_line({.raise = T0});
    std::string text = alarm_header + good;
    text += "2024031012345\t19700101000000\t1\t5\t12\t2\t40.000000\t3\t41.500000\n";  // line 3
    text += alarm_line({.raise = T0 + 1}).substr(0, 40) + "\n";                       // cut short
    // A letter in place of one character of an id field damages the line.
    text += alarm_line({.raise = T0 + 2}).replace(30, 1, "x");                        // damaged id
    // Empty texts are not damage: this line is kept with an empty caption.
    text += alarm_line(
        {.raise = T0 + 3, .device_caption = "", .measure_caption = "", .alarm_name = ""});
    // Short numbers and no text fields at all still make a valid line, with the type left at its
    // default of 2.
    text += time_text(T0 + 4) + "\t" + time_text(0) + "\t1\t5\t12\t2\t40.0\t3\t41.5\n";  // no texts
    m_log.write(alarm_file_name(T0), text);

    // Two readers over the same file: the damage is reported by the first and not again by the
    // second, as the reports are remembered.
    for (int query = 0; query < 2; ++query) {
        CQLMSNMPAlarmReader reader(m_log.path());
        // Read returns 1 when lines were dropped; the three valid lines remain readable.
        EXPECT_EQ(reader.Read(), 1);
        ASSERT_EQ(reader.GetCount(), 3);
        EXPECT_EQ(reader.GetRecord(1)->raise_time(), T0 + 3);
        EXPECT_EQ(reader.GetRecord(1)->device_caption(), "");
        EXPECT_EQ(reader.GetRecord(2)->raise_time(), T0 + 4);
        EXPECT_EQ(reader.GetRecord(2)->alarm_type(), 2);
    }
    const auto events = m_sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_id, 0xC000011Eu);
    EXPECT_NE(events[0].text.find(alarm_file_name(T0)), std::string::npos) << events[0].text;
    // One report per file gives the number of dropped lines and the place and cause of the first.
    EXPECT_NE(events[0].text.find("3 lines"), std::string::npos) << events[0].text;
    EXPECT_NE(events[0].text.find("line 3: missing or damaged raise time"), std::string::npos)
        << events[0].text;
}

TEST_F(AlarmReaderTest, AnUnfinishedLineWaitsForItsEnd) {
    const AlarmLine raise{.raise = T0};
    AlarmLine release = raise;
    release.release = T0 + 5;
    const std::string release_text = alarm_line(release);
    const std::string name = alarm_file_name(T0);
    // The release line is cut without its LF, as when a writer is still writing it.
    m_log.write(name, alarm_header + alarm_line(raise) + release_text.substr(0, 50));

    CQLMSNMPAlarmReader reader(m_log.path());
    reader.Read();
    ASSERT_EQ(reader.GetCount(), 1);
    // The unfinished line is not read as damage and does not end the alarm.
    EXPECT_EQ(reader.GetRecord(0)->release_time(), 0);

    // The rest of the line is appended and the same reader reads again: the finished line now ends
    // the alarm, with no report of the earlier cut.
    m_log.append(name, release_text.substr(50));
    reader.Read();
    ASSERT_EQ(reader.GetCount(), 1);
    EXPECT_EQ(reader.GetRecord(0)->release_time(), T0 + 5);
    EXPECT_TRUE(m_sink->events().empty());
}

TEST_F(AlarmReaderTest, OnlyTheAlarmSeriesIsRead) {
    const std::string lines = alarm_header + alarm_line({.raise = T0});
    m_log.write(alarm_file_name(T0), lines);
    // Each name differs from the series form, by its prefix, case, extension, suffix or time
    // field, or by being another series, so none of their lines may be read.
    for (const char* other :
         {"Alarms.log", "OldAlarms20240309160000.log", "Alarms20240309160000.log.bak",
          "alarms20240309160001.log", "Alarms20240309160002_0.log", "Alarms20241309160000.log",
          "Traps20240309160000.log"})
        m_log.write(other, alarm_header + alarm_line({.raise = T0 + 7}));

    CQLMSNMPAlarmReader reader(m_log.path());
    reader.Read();
    ASSERT_EQ(reader.GetCount(), 1);
    EXPECT_EQ(reader.GetRecord(0)->raise_time(), T0);
}

TEST_F(AlarmReaderTest, ManyAlarmsPairUpWhereverTheirLinesAre) {
    // 20,000 alarms over five files; each is released in the file after its raise.
    constexpr int files = 5;
    constexpr int per_file = 4000;
    // texts[f + 1] collects the releases of the alarms raised in file f; the last file holds only
    // releases.
    std::vector<std::string> texts(files + 1, alarm_header);
    for (int f = 0; f < files; ++f) {
        for (int i = 0; i < per_file; ++i) {
            // Raise times are one second apart within a file and 10,000 apart between files, so
            // each key holds a single alarm; the device and measure only vary the lines.
            AlarmLine a{.raise = T0 + f * 10000 + i, .device = i % 7, .measure = i % 11};
            texts[f] += alarm_line(a);
            a.release = a.raise + 15000;
            a.alarm_name = "Норма";
            texts[f + 1] += alarm_line(a);
        }
    }
    // Written last file first, so the order of writing cannot stand in for the order of the names.
    for (int f = files; f >= 0; --f)
        m_log.write(alarm_file_name(T0 + f * 10000), texts[f]);

    CQLMSNMPAlarmReader reader(m_log.path());
    reader.Read();
    // Every raise pairs with its release one file later, so all 20,000 alarms are closed and none
    // stands alone.
    ASSERT_EQ(reader.GetCount(), files * per_file);
    for (int32_t i = 0; i < reader.GetCount(); ++i) {
        const qlm_snmp_alarm_list_record& r = *reader.GetRecord(i);
        ASSERT_EQ(r.release_time(), r.raise_time() + 15000) << i;
        ASSERT_EQ(r.alarm_name(), "Перегрев") << i;
        ASSERT_EQ(r.release_alarm_name(), "Норма") << i;
    }
    // Each file's releases keep the order of their raises, so the list runs in raise order: the
    // first record is raised at T0 and the last at T0 + 4 × 10,000 + 3,999.
    EXPECT_EQ(reader.GetRecord(0)->raise_time(), T0);
    EXPECT_EQ(reader.GetRecord(files * per_file - 1)->raise_time(),
              T0 + (files - 1) * 10000 + per_file - 1);
}

}  // namespace
}  // namespace ov::test
