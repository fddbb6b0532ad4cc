// Decoding log-file lines: the line forms as the writer writes them, every field missing or
// damaged in turn, and random bytes (this test also runs in the sanitizer build).
#include "model/log_line_decoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::logline;

// take_line takes one line at a time, without its line end; as the second case below shows, CR LF
// ends a line like LF, and an unterminated last line is still taken.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::string_view line;
    while (take_line(text, line))
        lines.emplace_back(line);
    return lines;
}

TEST(LogLines, OnlyFinishedLinesAreTaken) {
    // complete_lines keeps everything up to and including the last LF; text without any LF gives
    // nothing.
    EXPECT_EQ(complete_lines("a\nb\nunfinis"), "a\nb\n");
    EXPECT_EQ(complete_lines("no line end"), "");
    EXPECT_EQ(complete_lines(""), "");
    EXPECT_EQ(complete_lines("\n"), "\n");
    EXPECT_EQ(lines_of("a\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lines_of("a\r\n\nc"), (std::vector<std::string>{"a", "", "c"}));
}

// N tabs give N + 1 fields, empty ones included, so an empty line is one empty field.
TEST(LogLines, FieldsAreSplitAtEveryTab) {
    auto fields = [](std::string_view line) {
        std::vector<std::string> out;
        FieldReader reader(line);
        std::string_view field;
        while (reader.next(field))
            out.emplace_back(field);
        return out;
    };
    EXPECT_EQ(fields("a\tb\tc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(fields("a\t"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(fields(""), (std::vector<std::string>{""}));
    EXPECT_EQ(fields("\t\t"), (std::vector<std::string>{"", "", ""}));
}

struct TimeCase {
    const char* text;
    std::optional<int64_t> seconds;
};

class TimeTexts : public ::testing::TestWithParam<TimeCase> {};

// time_text_seconds reads exactly fourteen digits, year to second, as UTC: 20240310123456 is 19792
// days of 86400 seconds, 1710028800, plus 12:34:56, 45296, giving 1710074096; wrong length, a
// non-digit, month 13 or 0, day 0, hour 24, minute 60 or a minus sign give nothing.
TEST_P(TimeTexts, ReadAsUtc) {
    EXPECT_EQ(time_text_seconds(GetParam().text), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeTexts,
    ::testing::Values(
        TimeCase{"19700101000000", 0}, TimeCase{"20240310123456", 1710074096},
        TimeCase{"20240229235959", 1709251199}, TimeCase{"19691231235959", -1},
        TimeCase{"2024031012345", std::nullopt}, TimeCase{"202403101234567", std::nullopt},
        TimeCase{"2024031012345x", std::nullopt}, TimeCase{"20241310123456", std::nullopt},
        TimeCase{"20240010123456", std::nullopt}, TimeCase{"20240300123456", std::nullopt},
        TimeCase{"20240310243456", std::nullopt}, TimeCase{"20240310126056", std::nullopt},
        TimeCase{"-2024031012345", std::nullopt}, TimeCase{"", std::nullopt}));

TEST(LogNumbers, TheFormsTheWriterWrites) {
    // int_field takes the whole field as a signed 32-bit number: 2147483648 overflows, and a
    // leading space or trailing letter rejects it.
    EXPECT_EQ(int_field("-1"), -1);
    EXPECT_EQ(int_field("2147483647"), 2147483647);
    EXPECT_EQ(int_field("2147483648"), std::nullopt);
    EXPECT_EQ(int_field("12x"), std::nullopt);
    EXPECT_EQ(int_field(" 5"), std::nullopt);
    EXPECT_EQ(int_field(""), std::nullopt);

    // double_field reads what %f writes, even 1.7E+308 in its 309 digits, nan, -nan and inf, but
    // no trailing junk.
    EXPECT_EQ(double_field("-12.500000"), -12.5);
    EXPECT_EQ(double_field("0.000000"), 0.0);
    char huge[400];
    std::snprintf(huge, sizeof huge, "%f", 1.7E+308);  // 309 digits, written in full
    EXPECT_EQ(double_field(huge), 1.7E+308);
    EXPECT_TRUE(std::isnan(*double_field("nan")));
    EXPECT_TRUE(std::isnan(*double_field("-nan")));
    EXPECT_EQ(double_field("inf"), INFINITY);
    EXPECT_EQ(double_field("1.5x"), std::nullopt);
    EXPECT_EQ(double_field(""), std::nullopt);

    // data_value_field needs the number between double quotes, in exponent form or NAN.
    EXPECT_EQ(data_value_field("\"1.250000000000000E+001\""), 12.5);
    EXPECT_EQ(data_value_field("\"-1.700000000000000E+308\""), -1.7E+308);
    EXPECT_EQ(data_value_field("\"1.000000000000000E-005\""), 1e-5);
    EXPECT_TRUE(std::isnan(*data_value_field("\"NAN\"")));
    // Too short to hold quotes and a number, unquoted, or no number inside.
    for (const char* field : {"", "\"", "\"\"", "1.5", "\"1.5", "1.5\"", "\"1.5x\"", "\" 1\""})
        EXPECT_EQ(data_value_field(field), std::nullopt) << field;
}

TEST(DataHeader, MeasureIdsOfTheColumns) {
    using Ids = std::vector<std::optional<int32_t>>;
    // The first column gives no entry; each further column gives the number after a case-sensitive
    // "MVal_", or nothing when the prefix differs or the digits are damaged, while -1 is taken.
    EXPECT_EQ(data_header_measure_ids("StartDateTime\tMVal_5\tMVal_7"), (Ids{5, 7}));
    EXPECT_EQ(data_header_measure_ids("StartDateTime"), Ids{});
    EXPECT_EQ(data_header_measure_ids("StartDateTime\tMVal_\tMVal\tX\tMVal_12a\tMVal_-1\tmval_3"),
              (Ids{std::nullopt, std::nullopt, std::nullopt, std::nullopt, -1, std::nullopt}));
}

// An alarm line as the writer writes it, "%f" and all.
std::string alarm_line(const char* raise, const char* release, int device, int measure, int cv,
                       int comparer, double border, int alarm, double value,
                       const char* device_name, const char* measure_name, const char* alarm_name,
                       int type) {
    // Thirteen tab-separated fields, doubles written with %f.
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, "%s\t%s\t%d\t%d\t%d\t%d\t%f\t%d\t%f\t%s\t%s\t%s\t%d",
                  raise, release, device, measure, cv, comparer, border, alarm, value, device_name,
                  measure_name, alarm_name, type);
    return buffer;
}

TEST(AlarmLine, ACheckAlarmsReleaseLine) {
    const std::string line = alarm_line("20240310123456", "20240310130000", 163, 5, 12, 2, 40.5, 3,
                                        -12.5, "Сервер", "Температура", "Перегрев", 2);
    AlarmLineFields f;
    // 0 means decoded; the release time 13:00:00 lies 1504 seconds after the raise time,
    // 1710075600.
    ASSERT_EQ(decode_alarm_line(line, f), 0);
    EXPECT_EQ(f.raise_time, 1710074096);
    EXPECT_EQ(f.release_time, 1710075600);
    EXPECT_EQ(f.device_id, 163);
    EXPECT_EQ(f.measure_id, 5);
    EXPECT_EQ(f.control_value_id, 12);
    EXPECT_EQ(f.comparer, 2);
    EXPECT_EQ(f.border_value, 40.5);
    EXPECT_EQ(f.alarm_id, 3);
    EXPECT_EQ(f.value, -12.5);
    EXPECT_EQ(f.device_caption, "Сервер");
    EXPECT_EQ(f.measure_caption, "Температура");
    EXPECT_EQ(f.alarm_name, "Перегрев");
    EXPECT_EQ(f.alarm_type, 2);
}

TEST(AlarmLine, ARaiseLineWithoutSourceAndTheOptionalTail) {
    // A record without source: -1 ids and 1.7E+308 "in full".
    const std::string line = alarm_line("20240310123456", "19700101000000", -1, -1, -1, 0, 1.7E+308,
                                        -1, 1.7E+308, "", "Unknown", "Unknown", 1);
    AlarmLineFields f;
    ASSERT_EQ(decode_alarm_line(line, f), 0);
    // The 1970 release time decodes to 0.
    EXPECT_EQ(f.release_time, 0);
    EXPECT_EQ(f.border_value, 1.7E+308);
    EXPECT_EQ(f.value, 1.7E+308);
    EXPECT_EQ(f.device_caption, "");
    EXPECT_EQ(f.alarm_type, 1);

    // The texts may be missing, the alarm type too (a check alarm's then).
    const std::string nine = "20240310123456\t19700101000000\t1\t2\t3\t0\t1.000000\t-1\t2.000000";
    ASSERT_EQ(decode_alarm_line(nine, f), 0);
    EXPECT_EQ(f.device_caption, "");
    EXPECT_EQ(f.measure_caption, "");
    EXPECT_EQ(f.alarm_name, "");
    EXPECT_EQ(f.alarm_type, 2);
    const std::string damaged_type = nine + "\tD\tM\tA\tx";  // f views into it
    // A damaged type field falls back to 2 as well, while the texts before it are kept.
    ASSERT_EQ(decode_alarm_line(damaged_type, f), 0);
    EXPECT_EQ(f.alarm_type, 2);
    EXPECT_EQ(f.alarm_name, "A");
}

// Each of the nine leading fields, missing (the line cut before it) and damaged.
TEST(AlarmLine, EachLeadingFieldMissingOrDamagedDropsTheLineByItsPosition) {
    const std::vector<std::string> good = {
        "20240310123456", "20240310130000", "7", "5", "12", "2", "40.500000", "3", "-12.500000"};
    // Each entry is malformed for the field at its own position.
    const std::vector<std::string> damaged = {"2024031012345x", "2024", "7a", "", "1 2", "two",
                                              "4O.5",           "--3",  "1e"};
    // For position p, the line cut to p fields and the full line with field p damaged both return
    // -(p + 1): an empty measure id at position 3 gives -4.
    for (size_t position = 0; position < good.size(); ++position) {
        std::string cut;
        for (size_t i = 0; i < position; ++i)
            cut += (i ? "\t" : "") + good[i];
        AlarmLineFields f;
        EXPECT_EQ(decode_alarm_line(cut, f), -static_cast<int32_t>(position + 1)) << cut;

        std::string bad;
        for (size_t i = 0; i < good.size(); ++i)
            bad += (i ? "\t" : "") + (i == position ? damaged[i] : good[i]);
        bad += "\tD\tM\tA\t2";
        EXPECT_EQ(decode_alarm_line(bad, f), -static_cast<int32_t>(position + 1)) << bad;
        // Each of these codes has its own text, not the generic one.
        EXPECT_NE(alarm_line_error_text(-static_cast<int32_t>(position + 1)), "damaged line");
    }
    EXPECT_EQ(alarm_line_error_text(-1), "missing or damaged raise time");
    EXPECT_EQ(alarm_line_error_text(-9), "missing or damaged value");
}

// Random damage: cut lines, flipped bytes, random bytes. Nothing may read outside the line
// (the sanitizer build checks), and the results stay within what the decoders promise.
TEST(LogLineFuzz, RandomBytesNeverBreakTheDecoders) {
    const std::vector<std::string> seeds = {
        alarm_line("20240310123456", "20240310130000", 163, 5, 12, 2, 40.5, 3, -12.5, "Сервер",
                   "Температура", "Перегрев", 2),
        alarm_line("20240310123456", "19700101000000", -1, -1, -1, 0, 1.7E+308, -1, 1.7E+308, "",
                   "Unknown", "Unknown", 1),
        "StartDateTime\tMVal_5\tMVal_7\tMVal_123456",
        "20240310123456\t\"1.250000000000000E+001\"\t\"-1.700000000000000E+308\"\t\"NAN\"",
    };
    // A fixed seed makes every run try the same inputs.
    std::mt19937 random(20240310);
    auto check = [](const std::string& input) {
        // The decoders get exactly the bytes of the input, in a heap block of that size, so
        // reading one byte past it is caught.
        const std::vector<char> bytes(input.begin(), input.end());
        const std::string_view text(bytes.data(), bytes.size());
        const std::string_view complete = complete_lines(text);
        ASSERT_LE(complete.size(), text.size());
        std::string_view line;
        std::string_view rest = text;
        while (take_line(rest, line)) {
            AlarmLineFields f;
            const int32_t result = decode_alarm_line(line, f);
            // A result is 0 or one of the nine field codes, -1 to -9.
            ASSERT_TRUE(result <= 0 && result >= -9) << result;
            // The results are walked or discarded only so that every decoder runs over every line
            // and field.
            for (const auto& id : data_header_measure_ids(line))
                (void)id;
            FieldReader fields(line);
            std::string_view field;
            while (fields.next(field)) {
                (void)data_value_field(field);
                (void)time_text_seconds(field);
                (void)int_field(field);
                (void)double_field(field);
            }
        }
    };
    for (int round = 0; round < 20000; ++round) {
        // Each round takes a seed line and applies one of four kinds of damage.
        std::string input = seeds[random() % seeds.size()];
        switch (random() % 4) {
            case 0:  // cut anywhere
                // The new length is anything from 0 to the full size.
                input.resize(random() % (input.size() + 1));
                break;
            case 1:  // bytes replaced by anything, TAB, LF, quote or NUL included
                for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n)
                    input[random() % input.size()] = static_cast<char>(random() % 256);
                break;
            case 2: {  // a field doubled or dropped
                // Up to 19 bytes at a random place are doubled or removed; substr and erase stop
                // at the end of the string.
                const size_t at = random() % input.size();
                const size_t len = random() % 20;
                if (random() % 2)
                    input.insert(at, input.substr(at, len));
                else
                    input.erase(at, len);
                break;
            }
            default: {  // random bytes altogether
                // From 0 to 299 random bytes.
                input.assign(random() % 300, '\0');
                for (char& c : input)
                    c = static_cast<char>(random() % 256);
            }
        }
        check(input);
        // An ASSERT inside check only returns from the lambda, so the loop is ended here after the
        // first fatal failure.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

}  // namespace
