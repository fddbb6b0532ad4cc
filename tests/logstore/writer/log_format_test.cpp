// The pieces of the log files: time texts, file names (and what a reader makes of them),
// headers, value texts, and texts from outside that must not forge a line or a field.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "logstore/format/log_format.h"
#include "logstore/writer/file_writers.h"
#include "model/snmp_value.h"
#include "platform/numbers.h"

namespace ov::test {
namespace {

using namespace ov::logstore;

// The TAB-separated fields of one line (its LF dropped).
std::vector<std::string> lines_of_fields(std::string line) {
    // Only one trailing LF is dropped. A missing TAB gives npos, and substr then takes the rest of
    // the line. So an empty line yields one empty field, and two TABs in a row give an empty field
    // between them.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    std::vector<std::string> fields;
    size_t begin = 0;
    while (true) {
        const size_t tab = line.find('\t', begin);
        fields.push_back(line.substr(begin, tab - begin));
        if (tab == std::string::npos)
            break;
        begin = tab + 1;
    }
    return fields;
}

struct TimeCase {
    int64_t seconds;
    const char* text;
};

class TimeText : public ::testing::TestWithParam<TimeCase> {};

// Each case must hold both ways: seconds to text, and text back to the same seconds.
TEST_P(TimeText, FormatsAndParsesBack) {
    EXPECT_EQ(time_text(GetParam().seconds), GetParam().text);
    EXPECT_EQ(parse_time_text(GetParam().text), GetParam().seconds);
}

// The cases are the epoch, an ordinary time, two leap days, one second before the epoch, and the
// last second of year 9999.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeText,
    ::testing::Values(TimeCase{0, "19700101000000"}, TimeCase{1700000000, "20231114221320"},
                      TimeCase{951782400, "20000229000000"}, TimeCase{1709251199, "20240229235959"},
                      TimeCase{-1, "19691231235959"}, TimeCase{253402300799, "99991231235959"}));

TEST(TimeText, RefusesWhatIsNoTimeText) {
    // Refused in turn: no text, 13 and 15 digits, a letter, month 13, month 00, day 00, hour 24,
    // minute 60, and a leading space.
    for (const char* text : {"", "2024010112000", "202401011200000", "2024010112000a",
                             "20241301000000", "20240001000000", "20240100000000", "20240101240000",
                             "20240101126000", " 2024010112000"}) {
        EXPECT_FALSE(parse_time_text(text).has_value()) << text;
    }
}

struct NameCase {
    std::string name;
    log_file_name parsed;
};

class LogFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LogFileName, ParsesWhatTheWriterNames) {
    EXPECT_EQ(parse_log_file_name(GetParam().name), GetParam().parsed);
}

const int64_t t0 = *parse_time_text("20240315101112");

// Device -1 is written as FFFFFFFF and parses back as -1, while alarm and trap names parse with
// device 0.
INSTANTIATE_TEST_SUITE_P(
    Names, LogFileName,
    ::testing::Values(NameCase{data_file_name(163, t0), {log_file_kind::data, 163, t0, 0}},
                      NameCase{data_file_name(0x1ABCD, t0), {log_file_kind::data, 0x1ABCD, t0, 0}},
                      NameCase{data_file_name(-1, t0, 3), {log_file_kind::data, -1, t0, 3}},
                      NameCase{alarm_file_name(t0), {log_file_kind::alarm, 0, t0, 0}},
                      NameCase{alarm_file_name(t0, 12), {log_file_kind::alarm, 0, t0, 12}},
                      NameCase{trap_file_name(t0, 1), {log_file_kind::trap, 0, t0, 1}}));

TEST(LogFileName, HasTheSeriesForm) {
    EXPECT_EQ(data_file_name(163, t0), "dev00A3_20240315101112.log");
    EXPECT_EQ(data_file_name(0x1ABCD, t0), "dev1ABCD_20240315101112.log");
    EXPECT_EQ(data_file_name(-1, t0), "devFFFFFFFF_20240315101112.log");
    EXPECT_EQ(data_file_name(163, t0, 2), "dev00A3_20240315101112_2.log");
    EXPECT_EQ(alarm_file_name(t0), "Alarms20240315101112.log");
    EXPECT_EQ(trap_file_name(t0), "Traps20240315101112.log");
    // A second file of one second keeps the 14 digits right after the prefix.
    const std::string second = data_file_name(163, t0, 1);
    EXPECT_TRUE(second.starts_with(data_file_prefix(163)));
    EXPECT_EQ(second.substr(data_file_prefix(163).size(), 14), "20240315101112");
}

TEST(LogFileName, RefusesOtherNames) {
    // Refused: a short time, three-digit, non-hex or lowercase device digits, another extension, a
    // _0 suffix, an empty or non-numeric suffix, and the names of other files.
    for (const char* name :
         {"dev00A3_2024.log", "dev0A3_20240315101112.log", "devXYZW_20240315101112.log",
          "dev00a3_20240315101112.log", "dev00A3_20240315101112.txt",
          "dev00A3_20240315101112_0.log", "dev00A3_20240315101112_.log",
          "dev00A3_20240315101112_x.log", "Alarms2024.log", "OVChgLog.log", "Orvane.cfg"}) {
        EXPECT_FALSE(parse_log_file_name(name).has_value()) << name;
    }
    EXPECT_TRUE(is_data_file_name("dev00A3_20240315101112.log"));
    EXPECT_FALSE(is_data_file_name("Alarms20240315101112.log"));
    // Anything after ".log" means the name is not a data file name.
    EXPECT_FALSE(is_data_file_name("dev00A3_20240315101112.log.bak"));
}

TEST(Headers, AreThoseOfTheFiles) {
    const std::vector<int32_t> columns{5, 7};
    EXPECT_EQ(data_file_header(columns), "StartDateTime\tMVal_5\tMVal_7\n");
    // No columns leave only the time heading.
    EXPECT_EQ(data_file_header({}), "StartDateTime\n");
    EXPECT_EQ(alarm_file_header,
              "StartDateTime\tReleaseTime\tDevice.ID\tMeasureID\tControlValueID\tComparer\t"
              "BorderValue\tAlarmID\tValue\tDeviceCaption\tMeasureCaption\tAlarmName\tAlarmType\n");
    EXPECT_EQ(trap_file_header, "RecordType\tStartDateTime\n");
}

struct ValueCase {
    const char* name;
    snmp_value value;
    const char* field;  // what the line carries after the TAB
};

class DataValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(DataValue, IsWrittenInQuotesWithAThreeDigitExponent) {
    std::string out;
    // append_data_value adds the leading TAB and the quotes around the formatted number.
    append_data_value(out, data_file_value(GetParam().value));
    EXPECT_EQ(out, std::string("\t\"") + GetParam().field + "\"");
}

// Ordinary doubles keep 16 significant digits. A NaN, an infinity, an empty answer or an SNMP
// exception all become 1.7E+308, the missing value. Integers, 64-bit counters and texts starting
// with a number are converted, so "12.5 C" gives 12.5.
INSTANTIATE_TEST_SUITE_P(
    Values, DataValue,
    ::testing::Values(
        ValueCase{"zero", snmp_value::from_double(0.0), "0.000000000000000E+000"},
        ValueCase{"missing", snmp_value::from_double(1.7E+308), "1.700000000000000E+308"},
        ValueCase{"negative", snmp_value::from_double(-12.5), "-1.250000000000000E+001"},
        ValueCase{"tenth", snmp_value::from_double(0.1), "1.000000000000000E-001"},
        ValueCase{"tiny", snmp_value::from_double(1.5e-300), "1.500000000000000E-300"},
        ValueCase{"precise", snmp_value::from_double(1234.56789012345678),
                  "1.234567890123457E+003"},
        // No number to store: the missing value, not 0 or "NAN".
        ValueCase{"nan", snmp_value::from_double(std::numeric_limits<double>::quiet_NaN()),
                  "1.700000000000000E+308"},
        ValueCase{"infinite", snmp_value::from_double(-std::numeric_limits<double>::infinity()),
                  "1.700000000000000E+308"},
        ValueCase{"no_answer", snmp_value::null(), "1.700000000000000E+308"},
        ValueCase{"no_such_object", snmp_value::exception(SNMP_SYNTAX_NOSUCHOBJECT),
                  "1.700000000000000E+308"},
        // Values of the other syntaxes through their conversion.
        ValueCase{"integer", snmp_value::integer(-42), "-4.200000000000000E+001"},
        ValueCase{"counter64", snmp_value::counter64(uint64_t{1} << 40), "1.099511627776000E+012"},
        ValueCase{"text_number", snmp_value::octets("12.5 C"), "1.250000000000000E+001"}),
    [](const ::testing::TestParamInfo<ValueCase>& p) { return std::string(p.param.name); });

TEST(DataValue, ThroughTheDoubleAsThroughItsText) {
    // The writer skips the conversion through text for doubles; the text is the same.
    for (double v : {0.1, 1.0 / 3.0, -2.5e-7, 6.02214076e23, 1e-310, 123456789.123456789}) {
        const snmp_value value = snmp_value::from_double(v);
        std::string direct, through_text;
        append_data_value(direct, data_file_value(value));
        // The other path: the value is converted by snmp_value_to_double and then written.
        append_data_value(through_text, snmp_value_to_double(value));
        EXPECT_EQ(direct, through_text) << v;
    }
}

TEST(DataValue, IsTheTextOfTheSharedNumberFormat) {
    // A fixed seed keeps the cases the same on every run.
    std::mt19937_64 random(20240315);
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns cover every exponent, and non-finite ones are skipped.
        double v = std::bit_cast<double>(random());
        if (!std::isfinite(v))
            continue;
        // Every other round takes a moderate value instead: an integer within a million of zero,
        // scaled by 2 to a power from -40 to 39.
        if (i % 2 == 0)
            v = std::ldexp(static_cast<double>(random() % 2000000) - 1e6,
                           static_cast<int>(random() % 80) - 40);
        std::string out;
        append_data_value(out, v);
        // The written text must be exactly the shared format with 15 decimals, wrapped like every
        // field.
        ASSERT_EQ(out, "\t\"" + ov::platform::format_exponent3(v, 15) + "\"") << v;
    }
}

TEST(FieldText, ReplacesWhatWouldEndALineOrAField) {
    const std::string hostile = std::string("a\tb\rc\nd") + '\0' + "e";
    // TAB, CR, LF and NUL each become one space, and other text, including Cyrillic, is kept as it
    // is.
    EXPECT_EQ(field_text(hostile), "a b c d e");
    EXPECT_EQ(field_text("Коммутатор 1"), "Коммутатор 1");
}

TEST(AlarmLineText, WritesTheFieldsInTheirForms) {
    alarm_line line;
    line.raise_time = *parse_time_text("20240315101112");
    // Release time 0 is written as 19700101000000.
    line.release_time = 0;
    line.device_id = 1001;
    line.measure_id = 1005;
    line.control_value_id = 1010;
    line.comparer = 2;
    line.border_value = 30.5;
    line.alarm_id = 1020;
    line.value = 31.25;
    line.device_caption = "Сервер\tA";
    line.measure_caption = "Температура";
    line.alarm_name = "Дежурный\nTRAP";
    line.alarm_type = 2;
    // The TAB in the device caption and the LF in the alarm name become spaces, so the line keeps
    // its 13 fields.
    EXPECT_EQ(alarm_line_text(line),
              "20240315101112\t19700101000000\t1001\t1005\t1010\t2\t30.500000\t1020\t31.250000\t"
              "Сервер A\tТемпература\tДежурный TRAP\t2\n");

    alarm_line unknown;
    // A default line with the missing value in both double fields.
    unknown.border_value = 1.7E+308;
    unknown.value = 1.7E+308;
    const std::string text = alarm_line_text(unknown);
    // "%f" writes the missing value in full: 309 digits and six decimals, which read back
    // as the missing value itself.
    const auto fields = lines_of_fields(text);
    ASSERT_EQ(fields.size(), 13u) << text;
    for (size_t i : {size_t{6}, size_t{8}}) {
        // 309 integer digits, the point and six decimals make 316 characters.
        EXPECT_EQ(fields[i].size(), 309u + 7u) << fields[i];
        EXPECT_TRUE(fields[i].ends_with(".000000"));
        // strtod of the full text returns exactly the missing value.
        EXPECT_EQ(std::strtod(fields[i].c_str(), nullptr), 1.7E+308);
    }
}

TEST(TrapLinesText, KeepsEveryVariableOnItsOwnLine) {
    const int64_t t = *parse_time_text("20240315101112");
    // With no variables there is one TRAP line holding the time and the two -1 fields.
    EXPECT_EQ(trap_lines_text(t, -1, -1, {}, {}), "TRAP\t20240315101112\t-1\t-1\n");
    const std::vector<std::string> oids{"1.3.6.1.2.1.1.3.0", "1.3.6.1.4.1.9\tX"};
    const std::vector<std::string> values{"12345",
                                          std::string("evil\nTRAP\t20000101000000\t1\t1\r") + '\0'};
    // Each variable gets a VAR line with the trap's time. A TAB inside the OID, and the LF, TABs,
    // CR and NUL inside the value, become spaces; the CR and NUL give the two trailing spaces. So
    // the value cannot start a TRAP line of its own.
    EXPECT_EQ(trap_lines_text(t, -1, -1, oids, values),
              "TRAP\t20240315101112\t-1\t-1\n"
              "VAR\t20240315101112\t1.3.6.1.2.1.1.3.0\t12345\n"
              "VAR\t20240315101112\t1.3.6.1.4.1.9 X\tevil TRAP 20000101000000 1 1  \n");
}

}  // namespace
}  // namespace ov::test
