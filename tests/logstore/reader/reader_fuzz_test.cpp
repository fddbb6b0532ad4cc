// Damaged files of every kind through the whole reader: cut, flipped and random bytes in data
// and alarm files, read under random windows, twice (the second read continues where the
// first stopped). Nothing may crash, and every value kept is a real one.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "logstore/reader/log_readers.h"
#include "logstore/reader/reader_events.h"
#include "model/measure_types.h"
#include "model/period_arithmetic.h"
#include "platform/event_log.h"
#include "reader_test_support.h"

namespace ov::test {
namespace {

constexpr int64_t T0 = 1704067200;

// Picks one of five damages from random() % 5: cutting the text to any length from 0 up to its
// whole size, overwriting 1 to 20 bytes with any byte, overwriting 1 to 5 bytes with a TAB, LF,
// quote, NUL or CR, copying up to 199 bytes from a random point back in at that point, or leaving
// it intact. The size() + 1 divisors and the !text.empty() guards keep an empty text from causing
// a modulo by zero.
std::string mutate(std::string text, std::mt19937& random) {
    switch (random() % 5) {
        case 0:
            text.resize(random() % (text.size() + 1));
            break;
        case 1:
            for (int n = 1 + static_cast<int>(random() % 20); n > 0 && !text.empty(); --n)
                text[random() % text.size()] = static_cast<char>(random() % 256);
            break;
        case 2:
            for (int n = 1 + static_cast<int>(random() % 5); n > 0 && !text.empty(); --n) {
                const char pick[] = {'\t', '\n', '"', '\0', '\r'};
                text[random() % text.size()] = pick[random() % sizeof pick];
            }
            break;
        case 3: {
            const size_t at = random() % (text.size() + 1);
            text.insert(at, text.substr(at, random() % 200));
            break;
        }
        default:
            break;  // intact
    }
    return text;
}

TEST(LogReaderFuzz, DamagedFilesNeverBreakTheReaders) {
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);  // the reports are expected; keep them quiet
    // The fixed seed makes every run damage the files the same way, so a failing round reproduces.
    std::mt19937 random(31);
    for (int round = 0; round < 60; ++round) {
        LogFolder log;
        std::vector<std::pair<std::string, std::string>> files;  // name, whole damaged text
        for (int f = 0; f < 4; ++f) {
            const int64_t start = T0 + f * 3600;
            // The third column's id is random from 0 to 9, so it may repeat 5 or 7 in the header.
            std::string data = data_header({5, 7, static_cast<int>(random() % 10)});
            std::string alarms = alarm_header;
            for (int i = 0; i < 40; ++i) {
                const int64_t t = start + i * 90;
                data += data_line(t, {std::sin(i) * 100, static_cast<double>(i), 1e300});
                // Raise times fall up to 499 seconds before the line's time, and devices cycle
                // through 0, 1 and 2. Half the lines get a release, and the rest keep release 0.
                AlarmLine a{.raise = t - static_cast<int64_t>(random() % 500), .device = i % 3};
                if (random() % 2)
                    a.release = t;
                alarms += alarm_line(a);
            }
            // Each file's 40 lines at 90-second steps span 3510 seconds of its hour. Data names
            // carry a start two hours later than the alarm names.
            const std::string data_name = data_file_name(1, start + 7200);
            const std::string alarm_name = alarm_file_name(start);
            files.emplace_back(data_name, mutate(data, random));
            files.emplace_back(alarm_name, mutate(alarms, random));
        }
        // Half of each file now, the rest after the first read.
        for (const auto& [name, text] : files)
            log.write(name, text.substr(0, text.size() / 2));
        ov::logstore::CQLMDataReader data(log.path());
        ov::logstore::CQLMSNMPAlarmReader alarms(log.path());
        const double start =
            ov::platform::to_chart_time(T0 + static_cast<int64_t>(random() % 7200) - 1800);
        // Units run from -1 to 7, the window length from 0 to 19999 and the step from 1 to 30, so
        // empty windows occur as well.
        const int32_t unit = static_cast<int32_t>(random() % 9) - 1;
        data.SetPeriod(start, start + static_cast<double>(random() % 20000), unit,
                       1 + static_cast<double>(random() % 30));
        data.AddMeasure(1, 5);
        data.AddMeasure(1, 7);
        data.AddMeasure(1, 7);
        // The second pass reads again after the second halves were appended, so Read must continue
        // from where the first pass stopped.
        for (int pass = 0; pass < 2; ++pass) {
            data.Read();
            alarms.Read();
            const int32_t rows = data.GetCount();
            ASSERT_GE(rows, 0);
            for (int32_t column = 0; column < data.GetMeasureCount(); ++column) {
                const double* values = data.GetValues(column);
                // 1e300 counts as finite; any other value kept must be a real number or the
                // missing value.
                for (int32_t row = 0; row < rows; ++row)
                    ASSERT_TRUE(std::isfinite(values[row]) || values[row] == missing_value);
            }
            // There may be no more records than the 4 × 40 alarm lines written.
            ASSERT_LE(alarms.GetCount(), 4 * 40);
            for (int32_t i = 0; i < alarms.GetCount(); ++i)
                ASSERT_NE(alarms.GetRecord(i), nullptr);
            for (const auto& [name, text] : files)
                log.append(name, text.substr(text.size() / 2));
        }
    }
}

}  // namespace
}  // namespace ov::test
