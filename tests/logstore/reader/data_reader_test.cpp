// The data reader over data files written here in the stored form: rows of the window's grid,
// files in any order, device ids above 0xFFFF, same-second files, damaged lines, lines added
// while the reader reads, and a daylight-saving change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "logstore/reader/log_readers.h"
#include "logstore/reader/reader_events.h"
#include "model/period_arithmetic.h"
#include "model/snmp_value.h"
#include "platform/event_log.h"
#include "reader_test_support.h"

namespace ov::test {
namespace {

using ov::logstore::CQLMDataReader;
using ov::platform::CapturingSink;
using ov::platform::ScopedLogSink;

constexpr int64_t T0 = 1704067200;  // 2024-01-01 00:00:00 UTC
constexpr double M = missing_value;

class DataReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ov::logstore::forget_reports(); }

    static double chart(int64_t utc) { return static_cast<double>(utc + 62135596800); }

    std::vector<double> values(CQLMDataReader& reader, int32_t column) {
        const double* v = reader.GetValues(column);
        if (!v)
            return {};
        return std::vector<double>(v, v + reader.GetCount());
    }

    ScopedTimeZone m_zone{"UTC0"};  // no shift: file times are UTC
    LogFolder m_log;
    std::shared_ptr<CapturingSink> m_sink = std::make_shared<CapturingSink>();
    ScopedLogSink m_scoped{m_sink};
};

TEST_F(DataReaderTest, FilesWrittenInAnyOrderAreReadInTheOrderOfTheirNames) {
    // Ten files of device 0x12345, one every five minutes, each with five one-minute lines:
    // all of them fall into one hourly row, where the latest line must win. They are written
    // in shuffled order, so the folder's listing order says nothing.
    const uint32_t device = 0x12345;
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int k : order) {
        std::string text = data_header({5});
        for (int j = 0; j < 5; ++j)
            text += data_line(T0 + k * 300 + j * 60, {k * 100.0 + j});
        m_log.write(data_file_name(device, T0 + k * 300), text);
    }
    // Neighbours whose names a cut-off id would confuse with it.
    m_log.write(data_file_name(0x2345, T0), data_header({5}) + data_line(T0 + 1, {-1}));
    m_log.write(data_file_name(0x1234, T0), data_header({5}) + data_line(T0 + 1, {-2}));
    m_log.write(data_file_name(0x123456, T0), data_header({5}) + data_line(T0 + 1, {-3}));
    ASSERT_EQ(data_file_name(device, T0), "dev12345_20240101000000.log");

    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0 - 3600), chart(T0 + 7200), period_unit_hour, 1);
    reader.AddMeasure(device, 5);
    reader.AddMeasure(0x2345, 5);
    EXPECT_EQ(reader.Read(), 2);
    ASSERT_EQ(reader.GetCount(), 4);
    const double* times = reader.GetTimes();
    EXPECT_EQ(
        std::vector<double>(times, times + 4),
        (std::vector<double>{chart(T0 - 3600), chart(T0), chart(T0 + 3600), chart(T0 + 7200)}));
    // Row 0 holds (T0 - 1 h, T0]: the first line; row 1 (T0, T0 + 1 h]: the last line read.
    EXPECT_EQ(values(reader, 0), (std::vector<double>{0, 904, M, M}));
    EXPECT_EQ(values(reader, 1), (std::vector<double>{M, -1, M, M}));
    EXPECT_TRUE(m_sink->events().empty());
}

TEST_F(DataReaderTest, ASameSecondFileKeepsItsOwnColumns) {
    // The columns changed within one second: the second file has its own header, with the
    // columns in another order.
    m_log.write(data_file_name(163, T0), data_header({5, 7}) + data_line(T0, {1, 2}));
    m_log.write(data_file_name(163, T0, 1), data_header({7, 5}) + data_line(T0 + 30, {70, 50}));
    ASSERT_EQ(data_file_name(163, T0, 1), "dev00A3_20240101000000_1.log");

    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0 - 60), chart(T0 + 60), period_unit_minute, 1);
    reader.AddMeasure(163, 5);
    reader.AddMeasure(163, 7);
    reader.Read();
    ASSERT_EQ(reader.GetCount(), 3);
    EXPECT_EQ(values(reader, 0), (std::vector<double>{1, 50, M}));
    EXPECT_EQ(values(reader, 1), (std::vector<double>{2, 70, M}));
}

TEST_F(DataReaderTest, OnlyTheWantedFieldsAreTakenWhereverTheyStand) {
    // Wanted fields with unwanted ones between and after them, one pair asked for twice, and
    // lines that end before a wanted field: what they hold is still taken.
    std::string text = data_header({1, 2, 3, 4, 5, 6});
    text += data_line(T0 + 30, {1, 2, 3, 4, 5, 6});
    text += data_line(T0 + 90, {10, 20});
    text += data_line(T0 + 150, {100, 200, 300, 400});
    m_log.write(data_file_name(1, T0), text);

    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(T0 + 180), period_unit_minute, 1);
    reader.AddMeasure(1, 4);
    reader.AddMeasure(1, 2);
    reader.AddMeasure(1, 4);
    reader.AddMeasure(1, 9);  // in no header
    reader.Read();
    EXPECT_EQ(values(reader, 0), (std::vector<double>{4, M, 400, M}));
    EXPECT_EQ(values(reader, 1), (std::vector<double>{2, 20, 200, M}));
    EXPECT_EQ(values(reader, 2), (std::vector<double>{4, M, 400, M}));
    EXPECT_EQ(values(reader, 3), (std::vector<double>{M, M, M, M}));
    EXPECT_TRUE(m_sink->events().empty());
}

TEST_F(DataReaderTest, LinesAcrossTheEndsOfReadBlocksAreReadWhole) {
    // More than two read blocks of lines: lines straddle the block ends.
    const size_t block = ov::logstore::QLMCatalogReader::read_chunk_bytes;
    std::string text = data_header({5, 6});
    int64_t lines = 0;
    while (text.size() < 2 * block + block / 2) {
        text += data_line(T0 + 1 + lines, {static_cast<double>(lines), -1.0 * lines});
        ++lines;
    }
    m_log.write(data_file_name(1, T0), text);

    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(T0 + lines), period_unit_second, 1);
    reader.AddMeasure(1, 6);
    reader.AddMeasure(1, 5);
    reader.Read();
    ASSERT_EQ(reader.GetCount(), lines + 1);
    const std::vector<double> fives = values(reader, 1);
    const std::vector<double> sixes = values(reader, 0);
    for (int64_t i = 0; i < lines; ++i) {
        ASSERT_EQ(fives[static_cast<size_t>(i)], static_cast<double>(i)) << "line " << i;
        ASSERT_EQ(sixes[static_cast<size_t>(i)], -1.0 * i) << "line " << i;
    }
    EXPECT_TRUE(m_sink->events().empty());
}

TEST_F(DataReaderTest, LinesFallIntoTheRowThatEndsAtOrAfterThem) {
    // Header columns 5, 9 and 7; the reader has no column for 9 and two for 7.
    std::string text = data_header({5, 9, 7});
    text += data_line(T0, {1, 100, 1});        // the window's start: not inside it
    text += data_line(T0 + 30, {2, 100, 20});  // row 0 ...
    text += data_line(T0 + 60, {3, 100, 30});  // ... and the later line of the row wins
    text += data_line(T0 + 61, {4, 100, 40});  // row 1
    text += time_text(T0 + 130) + "\t\t\"1\"\t\"" + data_value(77) + "\"\n";  // row 2, no 5
    text += data_line(T0 + 200, {M, 0, M});   // row 3: "no value" hides nothing
    text += data_line(T0 + 240, {5, 0, 50});  // row 3
    text += data_line(T0 + 300, {6, 0, 60});  // row 4: the window's stop is inside
    text += data_line(T0 + 301, {7, 0, 70});  // after the stop
    m_log.write(data_file_name(1, T0), text);

    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(T0 + 300), period_unit_minute, 1);
    reader.AddMeasure(1, 5);
    reader.AddMeasure(1, 7);
    reader.AddMeasure(1, 7);
    reader.Read();
    ASSERT_EQ(reader.GetCount(), 6);
    EXPECT_EQ(values(reader, 0), (std::vector<double>{3, 4, M, 5, 6, M}));
    EXPECT_EQ(values(reader, 1), (std::vector<double>{30, 40, 77, 50, 60, M}));
    EXPECT_EQ(values(reader, 2), values(reader, 1));

    EXPECT_EQ(reader.GetDeviceCount(), 1);
    EXPECT_EQ(reader.GetMeasureCount(), 3);
    EXPECT_EQ(reader.FindColumn(1, 7), 1);
    EXPECT_EQ(reader.FindColumn(1, 9), -1);
    EXPECT_EQ(reader.FindColumn(2, 5), -1);
    EXPECT_EQ(reader.FindValues(1, 9), nullptr);
    EXPECT_EQ(reader.FindValues(1, 5), reader.GetValues(0));
    EXPECT_EQ(reader.GetValues(3), nullptr);
    EXPECT_EQ(reader.GetValues(-1), nullptr);
    EXPECT_EQ(reader.GetStart(), chart(T0));
    EXPECT_EQ(reader.GetStop(), chart(T0 + 300));
}

struct GridCase {
    const char* name;
    double start_offset;
    double stop_offset;
    int32_t interval_type;
    double interval;
};

class DataReaderGrid : public DataReaderTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(DataReaderGrid, AWindowWithoutRowsReadsNothing) {
    m_log.write(data_file_name(1, T0), data_header({5}) + data_line(T0 + 30, {1}));
    const GridCase& c = GetParam();
    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0) + c.start_offset, chart(T0) + c.stop_offset, c.interval_type,
                     c.interval);
    reader.AddMeasure(1, 5);
    EXPECT_EQ(reader.Read(), 1);
    EXPECT_EQ(reader.GetCount(), 0);
    EXPECT_EQ(reader.GetTimes(), nullptr);
    EXPECT_EQ(reader.GetMeasureCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataReaderGrid,
                         ::testing::Values(GridCase{"StopBeforeStart", 60, 0, 1, 1},
                                           GridCase{"UnitAboveSix", 0, 600, 7, 1},
                                           GridCase{"NegativeUnit", 0, 600, -1, 1},
                                           GridCase{"IntervalZero", 0, 600, 1, 0},
                                           GridCase{"IntervalBelowOne", 0, 600, 1, 0.5},
                                           GridCase{"NotANumber", std::nan(""), 600, 1, 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(DataReaderTest, WithoutDevicesThereAreNoRows) {
    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(T0 + 600), period_unit_minute, 1);
    EXPECT_EQ(reader.Read(), 0);
    EXPECT_EQ(reader.GetCount(), 0);
    EXPECT_EQ(reader.GetTimes(), nullptr);
}

TEST_F(DataReaderTest, AFolderThatCannotBeListedIsNoEmptyStore) {
    // Not made yet: an empty store.
    std::filesystem::remove_all(m_log.path());
    CQLMDataReader data(m_log.path());
    data.SetPeriod(chart(T0), chart(T0 + 600), period_unit_minute, 1);
    data.AddMeasure(1, 5);
    ov::logstore::CQLMSNMPAlarmReader alarms(m_log.path());
    EXPECT_EQ(data.Read(), 1);
    EXPECT_EQ(alarms.Read(), 0);
    // Something in its place that cannot be listed: the store cannot be read.
    std::ofstream(m_log.path().substr(0, m_log.path().size() - 1)) << "not a folder";
    EXPECT_LT(data.Read(), 0);
    EXPECT_LT(alarms.Read(), 0);
    EXPECT_EQ(data.GetValues(0)[0], M);
    EXPECT_EQ(alarms.GetCount(), 0);
}

TEST_F(DataReaderTest, RemovingAMeasureRemovesOnlyItsColumn) {
    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(T0 + 600), period_unit_minute, 1);
    reader.AddMeasure(1, 5);
    reader.AddMeasure(1, 7);
    reader.AddMeasure(2, 5);
    reader.RemoveMeasure(1, 9);  // no such column
    EXPECT_EQ(reader.GetMeasureCount(), 3);
    reader.RemoveMeasure(1, 5);
    EXPECT_EQ(reader.FindColumn(1, 7), 0);
    EXPECT_EQ(reader.FindColumn(2, 5), 1);
    reader.RemoveMeasure(2, 7);  // the device's one column is another measure's: it stays
    EXPECT_EQ(reader.GetDeviceCount(), 2);
    reader.RemoveMeasure(2, 5);  // its last column: the device goes
    EXPECT_EQ(reader.GetDeviceCount(), 1);
    EXPECT_EQ(reader.GetMeasureCount(), 1);
    reader.RemoveMeasure(3, 5);  // no such device
    EXPECT_EQ(reader.GetDeviceCount(), 1);
}

TEST_F(DataReaderTest, ASecondReadTakesOnlyWhatWasAddedAndWaitsForUnfinishedLines) {
    const std::string name = data_file_name(1, T0);
    const std::string second = data_line(T0 + 90, {2});
    m_log.write(name, data_header({5}) + data_line(T0 + 30, {1}) + second.substr(0, 20));

    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(T0 + 300), period_unit_minute, 1);
    reader.AddMeasure(1, 5);
    reader.Read();
    EXPECT_EQ(values(reader, 0), (std::vector<double>{1, M, M, M, M, M}));

    m_log.append(name, second.substr(20) + data_line(T0 + 150, {3}));
    reader.Read();
    EXPECT_EQ(values(reader, 0), (std::vector<double>{1, 2, 3, M, M, M}));

    // A column added later gets the lines read before as well.
    m_log.write(data_file_name(1, T0 + 200), data_header({5, 6}) + data_line(T0 + 210, {4, 40}));
    reader.AddMeasure(1, 6);
    reader.Read();
    EXPECT_EQ(values(reader, 0), (std::vector<double>{1, 2, 3, 4, M, M}));
    EXPECT_EQ(values(reader, 1), (std::vector<double>{M, M, M, 40, M, M}));

    // A new window is read afresh.
    reader.SetPeriod(chart(T0), chart(T0 + 300), period_unit_minute, 2);
    reader.Read();
    EXPECT_EQ(values(reader, 0), (std::vector<double>{2, 4, M}));
    EXPECT_TRUE(m_sink->events().empty());
}

TEST_F(DataReaderTest, DamagedLinesAreSkippedAndTheFileIsReportedOnce) {
    const std::string name = data_file_name(1, T0);
    std::string text = data_header({5, 7});
    text += data_line(T0 + 30, {1, 10});
    text += "2024010100xx00\t\"" + data_value(2) + "\"\t\"" + data_value(20) + "\"\n";  // line 3
    text += time_text(T0 + 90) + "\t\"abc\"\t\"" + data_value(30) + "\"\n";             // line 4
    text += time_text(T0 + 150) + "\t\"1.5\n";                                          // line 5
    text += "\n";
    text += data_line(T0 + 210, {5, 50});
    m_log.write(name, text);

    for (int query = 0; query < 2; ++query) {
        CQLMDataReader reader(m_log.path());
        reader.SetPeriod(chart(T0), chart(T0 + 300), period_unit_minute, 1);
        reader.AddMeasure(1, 5);
        reader.AddMeasure(1, 7);
        reader.Read();
        EXPECT_EQ(values(reader, 0), (std::vector<double>{1, M, M, 5, M, M}));
        EXPECT_EQ(values(reader, 1), (std::vector<double>{10, 30, M, 50, M, M}));
    }
    const auto events = m_sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_id, 0xC000011Eu);
    EXPECT_NE(events[0].text.find(m_log.path() + name), std::string::npos) << events[0].text;
    EXPECT_NE(events[0].text.find("3 lines"), std::string::npos) << events[0].text;
    EXPECT_NE(events[0].text.find("line 3"), std::string::npos) << events[0].text;
}

TEST_F(DataReaderTest, ALineLongerThanAnyLineIsSkippedAndTheNextOneRead) {
    const std::string name = data_file_name(1, T0);
    std::string text = data_header({5});
    text += data_line(T0 + 30, {1});
    text += time_text(T0 + 90) + "\t\"" +
            std::string(ov::logstore::QLMCatalogReader::max_line_bytes + 10, '7') + "\"\n";
    text += data_line(T0 + 150, {3});
    m_log.write(name, text);

    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(T0 + 300), period_unit_minute, 1);
    reader.AddMeasure(1, 5);
    reader.Read();
    EXPECT_EQ(values(reader, 0), (std::vector<double>{1, M, 3, M, M, M}));
    ASSERT_EQ(m_sink->events().size(), 1u);
    EXPECT_NE(m_sink->events()[0].text.find("line 3"), std::string::npos);
}

TEST_F(DataReaderTest, OnlyFilesThatCanHoldLinesOfTheWindowAreRead) {
    // Three daily files; the window lies inside the second day. The first and the third
    // file are not opened: made unreadable as files, they would be reported.
    ::mkdir((m_log.path() + data_file_name(1, T0)).c_str(), 0755);
    m_log.write(data_file_name(1, T0 + 86400),
                data_header({5}) + data_line(T0 + 86400 + 3600 + 30, {2}));
    ::mkdir((m_log.path() + data_file_name(1, T0 + 2 * 86400)).c_str(), 0755);

    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0 + 86400 + 3600), chart(T0 + 86400 + 7200), period_unit_hour, 1);
    reader.AddMeasure(1, 5);
    reader.Read();
    EXPECT_EQ(values(reader, 0), (std::vector<double>{2, M}));
    EXPECT_TRUE(m_sink->events().empty()) << m_sink->events()[0].text;

    // A window reaching into the third day wants it, and reports it once.
    reader.SetPeriod(chart(T0 + 86400 + 3600), chart(T0 + 2 * 86400 + 60), period_unit_hour, 1);
    reader.Read();
    reader.Read();
    ASSERT_EQ(m_sink->events().size(), 1u);
    EXPECT_EQ(m_sink->events()[0].event_id, 0xC000011Du);
}

TEST_F(DataReaderTest, TheRowsAreCappedToTheNewest) {
    // Ten years at one second, with a reading in the last minute: the capped table keeps the
    // end of the window, where it is.
    const int64_t end = T0 + 10LL * 365 * 86400;
    m_log.write(data_file_name(1, end - 60), data_header({5}) + data_line(end - 30, {1}));
    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(end), period_unit_second, 1);
    reader.AddMeasure(1, 5);
    reader.Read();
    ASSERT_EQ(static_cast<size_t>(reader.GetCount()), max_grid_rows);
    EXPECT_EQ(reader.GetTimes()[max_grid_rows - 1], chart(end));
    const double* values = reader.GetValues(0);
    EXPECT_EQ(std::count(values, values + max_grid_rows, 1.0), 1);
}

TEST_F(DataReaderTest, ReadAsyncReadsOnItsOwnThreadThenCallsBack) {
    m_log.write(data_file_name(1, T0), data_header({5}) + data_line(T0 + 30, {1}));
    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(chart(T0), chart(T0 + 120), period_unit_minute, 1);
    reader.AddMeasure(1, 5);
    std::promise<int32_t> done;
    reader.ReadAsync([&] { done.set_value(reader.GetCount()); });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(future.get(), 3);
    EXPECT_EQ(reader.GetValues(0)[0], 1);
}

// The writer shifts data-file times by the zone's standard offset plus an hour in zones with
// daylight saving (Berlin: 2 h the whole year); chart times follow the wall clock, which skips
// an hour at the spring change.
TEST_F(DataReaderTest, AcrossTheSpringChangeTheChartSkipsAnHour) {
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    const int64_t change = 1711846800;  // 2024-03-31 01:00 UTC: 02:00 CET becomes 03:00 CEST
    const int64_t from = change - 3600;
    const int64_t shift = 7200;
    std::string text = data_header({5});
    for (int m = 0; m <= 120; m += 10)
        text += data_line(from + m * 60 + shift, {static_cast<double>(m)});
    m_log.write(data_file_name(1, from + shift), text);
    ASSERT_EQ(data_file_name(1, from + shift), "dev0001_20240331020000.log");

    // From 01:00 CET to 04:00 CEST by the wall clock, a row every ten minutes.
    const double start = static_cast<double>((719162 + 19813) * 86400LL + 1 * 3600);
    const double stop = start + 3 * 3600;
    ASSERT_EQ(ov::platform::to_chart_time(from), start);
    CQLMDataReader reader(m_log.path());
    reader.SetPeriod(start, stop, period_unit_minute, 10);
    reader.AddMeasure(1, 5);
    reader.Read();
    ASSERT_EQ(reader.GetCount(), 19);
    // 00:10 .. 00:50 UTC are 01:10 .. 01:50 CET, rows 0 to 4; 01:00 .. 02:00 UTC are 03:00 ..
    // 04:00 CEST, rows 11 to 17. The wall clock's 02:00 .. 03:00 never happened.
    EXPECT_EQ(values(reader, 0), (std::vector<double>{10, 20, 30, 40, 50, M, M, M, M, M, M, 60, 70,
                                                      80, 90, 100, 110, 120, M}));
}

}  // namespace
}  // namespace ov::test
