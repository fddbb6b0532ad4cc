// The per-file writers: the files of the documented examples byte for byte, rotation, new
// columns, names within one second, restarts, and paths the system cannot take.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logstore/format/log_format.h"
#include "logstore/logstore_test_support.h"
#include "logstore/writer/file_writers.h"
#include "model/snmp_value.h"

namespace ov::test {
namespace {

using ov::logstore::parse_log_file_name;
using ov::logstore::parse_time_text;
using ov::platform::ZoneShift;

// Every test writes at this time, and the dereference relies on the text parsing.
const int64_t t0 = *parse_time_text("20240315101112");
// No shift: names and lines carry the UTC text of each time, 20240315101112 for t0.
constexpr ZoneShift utc{0, false};
constexpr ZoneShift cet{3600, true};  // data files two hours ahead of UTC

// Keeps the order of the given doubles, so value i goes with id i of the record.
std::vector<snmp_value> doubles(std::initializer_list<double> values) {
    std::vector<snmp_value> out;
    for (double v : values)
        out.push_back(snmp_value::from_double(v));
    return out;
}

// Each test gets its own temporary folder, and file() returns the whole text of one file in it.
class DataWriter : public ::testing::Test {
  protected:
    TempFolder folder{"datawriter"};

    std::string file(const std::string& name) { return read_text(folder.path() + name); }
};

TEST_F(DataWriter, FirstRecordOfTwoMeasuresStartsAFileWithTheirColumns) {
    // Device 163 is 0xA3, written as four hex digits, hence "dev00A3".
    qlm_snmp_data_writer writer(folder.path(), log_file_period_seconds, 163);
    writer.set_zone_shift(utc);
    const std::vector<int32_t> ids{5, 7};
    // The first record opens the file, named by its time, with a header of its ids in the order
    // given. A zero return is success.
    ASSERT_EQ(writer.add_record(t0, ids, doubles({21.5, -12.5})), 0);
    EXPECT_EQ(file_names(folder.path()), std::vector<std::string>{"dev00A3_20240315101112.log"});
    // Each value is "%.15E" with a three-digit exponent inside quotes: 21.5 becomes
    // 2.150000000000000E+001.
    EXPECT_EQ(file("dev00A3_20240315101112.log"),
              "StartDateTime\tMVal_5\tMVal_7\n"
              "20240315101112\t\"2.150000000000000E+001\"\t\"-1.250000000000000E+001\"\n");
}

TEST_F(DataWriter, NameAndLinesCarryTheZoneShift) {
    qlm_snmp_data_writer writer(folder.path(), log_file_period_seconds, 163);
    writer.set_zone_shift(cet);
    const std::vector<int32_t> ids{5};
    // With the two-hour shift, both the file name and the line read 12:11:12 for a t0 of 10:11:12.
    ASSERT_EQ(writer.add_record(t0, ids, doubles({0.0})), 0);
    EXPECT_EQ(file("dev00A3_20240315121112.log"),
              "StartDateTime\tMVal_5\n20240315121112\t\"0.000000000000000E+000\"\n");
}

TEST_F(DataWriter, DeviceIdAboveFFFFGetsAllItsDigits) {
    // Four digits is a minimum width, so 0x1ABCD keeps all five.
    qlm_snmp_data_writer writer(folder.path(), log_file_period_seconds, 0x1ABCD);
    writer.set_zone_shift(utc);
    const std::vector<int32_t> ids{5};
    ASSERT_EQ(writer.add_record(t0, ids, doubles({1.0})), 0);
    EXPECT_EQ(file_names(folder.path()), std::vector<std::string>{"dev1ABCD_20240315101112.log"});
}

TEST_F(DataWriter, StaysInItsFileForAPeriodThenStartsANewOne) {
    qlm_snmp_data_writer writer(folder.path(), log_file_period_seconds, 1);
    writer.set_zone_shift(utc);
    const std::vector<int32_t> ids{5, 7};
    ASSERT_EQ(writer.add_record(t0, ids, doubles({1, 2})), 0);
    // A record exactly 86400 seconds after the start still goes into the first file.
    ASSERT_EQ(writer.add_record(t0 + 86400, ids, doubles({3, 4})), 0);
    EXPECT_EQ(file_names(folder.path()).size(), 1u);
    // One second later a second file starts with a fresh header, named by this record's time,
    // 20240316101113.
    ASSERT_EQ(writer.add_record(t0 + 86401, ids, doubles({5, 6})), 0);
    const auto names = file_names(folder.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "dev0001_20240316101113.log");
    // The header plus the two records of the first day.
    EXPECT_EQ(lines_of(file(names[0])).size(), 3u);
    EXPECT_EQ(file(names[1]),
              "StartDateTime\tMVal_5\tMVal_7\n"
              "20240316101113\t\"5.000000000000000E+000\"\t\"6.000000000000000E+000\"\n");
}

TEST_F(DataWriter, ANewMeasureStartsAFileWithTheRecordsColumns) {
    qlm_snmp_data_writer writer(folder.path(), log_file_period_seconds, 1);
    writer.set_zone_shift(utc);
    ASSERT_EQ(writer.add_record(t0, std::vector<int32_t>{5, 7}, doubles({1, 2})), 0);
    // Measure 9 has no column in the open file, so a new file starts with the record's own order,
    // 9 then 5, and columns() now reports that order.
    ASSERT_EQ(writer.add_record(t0 + 60, std::vector<int32_t>{9, 5}, doubles({3, 4})), 0);
    const auto names = file_names(folder.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(file(names[1]),
              "StartDateTime\tMVal_9\tMVal_5\n"
              "20240315101212\t\"3.000000000000000E+000\"\t\"4.000000000000000E+000\"\n");
    EXPECT_EQ(writer.columns(), (std::vector<int32_t>{9, 5}));
}

TEST_F(DataWriter, ValuesGoUnderTheirOwnColumns) {
    // A record in another order, or with fewer measures, must not shift values under the
    // wrong heading: each value goes to its column, an absent one is the missing value.
    qlm_snmp_data_writer writer(folder.path(), log_file_period_seconds, 1);
    writer.set_zone_shift(utc);
    ASSERT_EQ(writer.add_record(t0, std::vector<int32_t>{5, 7}, doubles({1, 2})), 0);
    // The ids are reversed, but values are placed by id, so 10 lands under MVal_5 and 20 under
    // MVal_7.
    ASSERT_EQ(writer.add_record(t0 + 1, std::vector<int32_t>{7, 5}, doubles({20, 10})), 0);
    // Measure 5 is absent, so its column gets 1.700000000000000E+308, the missing value.
    ASSERT_EQ(writer.add_record(t0 + 2, std::vector<int32_t>{7}, doubles({30})), 0);
    // Groups and unscheduled items come with id -1: no column, no value.
    ASSERT_EQ(writer.add_record(t0 + 3, std::vector<int32_t>{-1, 5, -1}, doubles({99, 40, 98})), 0);
    const auto names = file_names(folder.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(file(names[0]),
              "StartDateTime\tMVal_5\tMVal_7\n"
              "20240315101112\t\"1.000000000000000E+000\"\t\"2.000000000000000E+000\"\n"
              "20240315101113\t\"1.000000000000000E+001\"\t\"2.000000000000000E+001\"\n"
              "20240315101114\t\"1.700000000000000E+308\"\t\"3.000000000000000E+001\"\n"
              "20240315101115\t\"4.000000000000000E+001\"\t\"1.700000000000000E+308\"\n");
}

TEST_F(DataWriter, AFileStartedWithinTheSameSecondGetsADistinctName) {
    qlm_snmp_data_writer writer(folder.path(), log_file_period_seconds, 163);
    writer.set_zone_shift(utc);
    // Three records in one second, each with a measure the open file lacks, give three files. The
    // first has no suffix and the others get _1 and _2.
    ASSERT_EQ(writer.add_record(t0, std::vector<int32_t>{5}, doubles({1})), 0);
    ASSERT_EQ(writer.add_record(t0, std::vector<int32_t>{6}, doubles({2})), 0);
    ASSERT_EQ(writer.add_record(t0, std::vector<int32_t>{7}, doubles({3})), 0);
    const auto names = file_names(folder.path());
    ASSERT_EQ(names, (std::vector<std::string>{"dev00A3_20240315101112.log",
                                               "dev00A3_20240315101112_1.log",
                                               "dev00A3_20240315101112_2.log"}));
    EXPECT_EQ(file(names[0]),
              "StartDateTime\tMVal_5\n20240315101112\t\"1.000000000000000E+000\"\n");
    EXPECT_EQ(file(names[1]),
              "StartDateTime\tMVal_6\n20240315101112\t\"2.000000000000000E+000\"\n");
    EXPECT_EQ(file(names[2]),
              "StartDateTime\tMVal_7\n20240315101112\t\"3.000000000000000E+000\"\n");
    // A reader finds the device and the same start time in each, in the order written.
    for (int32_t i = 0; i < 3; ++i) {
        // The unsuffixed name parses as sequence 0, so sequence i matches the write order.
        const auto parsed = parse_log_file_name(names[static_cast<size_t>(i)]);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->device_id, 163);
        EXPECT_EQ(parsed->start, t0);
        EXPECT_EQ(parsed->sequence, i);
    }
}

TEST_F(DataWriter, AfterARestartAppendsOnlyUnderTheSameHeader) {
    {
        // The enclosing block ends this writer before the other writers open the folder.
        qlm_snmp_data_writer first(folder.path(), log_file_period_seconds, 2);
        first.set_zone_shift(utc);
        ASSERT_EQ(first.add_record(t0, std::vector<int32_t>{5}, doubles({1})), 0);
    }
    qlm_snmp_data_writer same(folder.path(), log_file_period_seconds, 2);
    same.set_zone_shift(utc);
    // A new writer with the same single column appends to the existing file without writing the
    // header again.
    ASSERT_EQ(same.add_record(t0, std::vector<int32_t>{5}, doubles({2})), 0);
    qlm_snmp_data_writer other(folder.path(), log_file_period_seconds, 2);
    other.set_zone_shift(utc);
    // A different column set cannot share that file, so a second file with its own header appears.
    ASSERT_EQ(other.add_record(t0, std::vector<int32_t>{8}, doubles({3})), 0);
    const auto names = file_names(folder.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(file(names[0]),
              "StartDateTime\tMVal_5\n"
              "20240315101112\t\"1.000000000000000E+000\"\n"
              "20240315101112\t\"2.000000000000000E+000\"\n");
    EXPECT_EQ(file(names[1]),
              "StartDateTime\tMVal_8\n20240315101112\t\"3.000000000000000E+000\"\n");
}

TEST_F(DataWriter, AFolderThatCannotTakeFilesFailsWithItsPath) {
    struct Case {
        std::string folder;
        const char* cause;
    };
    const std::string missing = folder.path() + "missing/";
    // A folder name of PATH_MAX characters makes the path longer than the system accepts.
    const std::string too_long = folder.path() + std::string(PATH_MAX, 'x') + "/";
    // Each case must fail on opening with file_write_open_failed, put the system's cause text into
    // last_error, and leave the writer closed.
    for (const Case& c : {Case{missing, "No such file"}, Case{too_long, "too long"}}) {
        qlm_snmp_data_writer writer(c.folder, log_file_period_seconds, 1);
        writer.set_zone_shift(utc);
        EXPECT_EQ(writer.add_record(t0, std::vector<int32_t>{5}, doubles({1})),
                  file_write_open_failed);
        EXPECT_NE(writer.last_error().find(c.cause), std::string::npos) << writer.last_error();
        EXPECT_FALSE(writer.is_open());
    }
}

TEST(AlarmWriter, WritesARaiseAndItsReleaseUnderOneHeader) {
    TempFolder folder("alarmwriter");
    qlm_snmp_alarm_writer writer(folder.path(), log_file_period_seconds);
    ov::logstore::alarm_line line;
    line.raise_time = t0;
    line.device_id = 7;
    line.measure_id = 8;
    line.control_value_id = 9;
    line.comparer = 2;
    line.border_value = 30;
    line.alarm_id = 10;
    line.value = 31;
    line.device_caption = "D";
    line.measure_caption = "M";
    line.alarm_name = "A";
    line.alarm_type = 2;
    // The first line has no release yet. Release time 0 is written as 19700101000000, and doubles
    // take "%f" with six decimals.
    ASSERT_EQ(writer.write_alarm_line(line), 0);
    line.release_time = t0;  // released at once: a second line, equal raise times
    line.comparer = 5;
    line.border_value = 25;
    line.value = 24;
    ASSERT_EQ(writer.write_alarm_line(line), 0);
    // Both lines go to one file named by the raise time, with the header written once.
    EXPECT_EQ(
        read_text(folder.path() + "Alarms20240315101112.log"),
        std::string(ov::logstore::alarm_file_header) +
            "20240315101112\t19700101000000\t7\t8\t9\t2\t30.000000\t10\t31.000000\tD\tM\tA\t2\n"
            "20240315101112\t20240315101112\t7\t8\t9\t5\t25.000000\t10\t24.000000\tD\tM\tA\t2\n");
}

TEST(AlarmWriter, RotatesByTheReleaseTime) {
    TempFolder folder("alarmrotation");
    qlm_snmp_alarm_writer writer(folder.path(), log_file_period_seconds);
    ov::logstore::alarm_line line;
    line.raise_time = t0;
    ASSERT_EQ(writer.write_alarm_line(line), 0);
    line.release_time = t0 + 86401;
    // The release line is placed by its release time, one second past a day after the raise, so it
    // opens a file named 20240316101113.
    ASSERT_EQ(writer.write_alarm_line(line), 0);
    EXPECT_EQ(file_names(folder.path()),
              (std::vector<std::string>{"Alarms20240315101112.log", "Alarms20240316101113.log"}));
}

TEST(TrapWriter, ATrapWithoutVariablesGivesOnlyItsTrapLine) {
    TempFolder folder("trapwriter");
    qlm_snmp_trap_writer writer(folder.path(), log_file_period_seconds);
    // A trap without variables writes only its TRAP line, and the header appears once at the top
    // of the file.
    ASSERT_EQ(writer.write_trap(t0, -1, -1, {}, {}), 0);
    const std::vector<std::string> oids{"1.3.6.1.6.3.1.1.5.3"};
    // The TAB, CR and LF in the value each become one space, giving "link down  VAR forged" with
    // two spaces, so no separate VAR line appears.
    const std::vector<std::string> values{"link\tdown\r\nVAR\tforged"};
    ASSERT_EQ(writer.write_trap(t0 + 5, -1, -1, oids, values), 0);
    EXPECT_EQ(read_text(folder.path() + "Traps20240315101112.log"),
              "RecordType\tStartDateTime\n"
              "TRAP\t20240315101112\t-1\t-1\n"
              "TRAP\t20240315101117\t-1\t-1\n"
              "VAR\t20240315101117\t1.3.6.1.6.3.1.1.5.3\tlink down  VAR forged\n");
}

}  // namespace
}  // namespace ov::test
