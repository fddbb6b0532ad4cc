/*
 * Tests the client readers. CQLMSNMPDataClientReader keeps columns of requested device/measure
 * pairs. When an answer's pair list and raw doubles arrive, it gives each column the values of its
 * pair, counts rows, widens bounds and turns counter totals into speeds. CQLMSNMPAlarmClientReader
 * splits a byte buffer into whole alarm records. CQLMSNMPTrapClientReader keeps device/trap pairs
 * and reads from such records whether each has an open alarm. setTable hands a reader the answer's
 * pairs and bytes in one call.
 */
#include "viewer/core/client_readers.h"

#include <gtest/gtest.h>

#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using testing::makeViewerConfig;
using testing::setTable;
using testing::tableBytes;

constexpr double N = kNoValue;

// Copies the first rows values of a column, or gives an empty vector when GetValues returns null
// for a column outside the reader.
std::vector<double> values(CQLMSNMPDataClientReader& reader, int32_t column, int rows) {
    const double* v = reader.GetValues(column);
    return v ? std::vector<double>(v, v + rows) : std::vector<double>{};
}

// GetCount is the number of whole rows minus one, or -1 with no whole row. For example, 95 bytes
// hold three 24-byte rows and give 2, and 24 bytes give one row and 0.
TEST(DataClientReaderTest, RowsComeFromWholeRowsOfTheTable) {
    struct Case {
        const char* name;
        size_t bytes;
        int32_t count;
    };
    // Two columns: a row is 3 doubles (24 bytes).
    const Case cases[] = {{"three rows", 72, 2},       {"a partial fourth row", 95, 2},
                          {"four rows", 96, 3},        {"one row", 24, 0},
                          {"less than a row", 23, -1}, {"one byte", 1, -1},
                          {"no bytes", 0, -1}};
    auto config = makeViewerConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQLMSNMPDataClientReader reader(config.get());
        reader.AddMeasure(100, 101);
        reader.AddMeasure(200, 201);
        // Only the size matters here; zero bytes form valid doubles.
        std::vector<uint8_t> bytes(c.bytes, 0);
        setTable(reader, {100, 101, 200, 201}, bytes);
        EXPECT_EQ(reader.GetCount(), c.count);
    }
    // A reader that never got a table also reports -1.
    CQLMSNMPDataClientReader fresh(config.get());
    EXPECT_EQ(fresh.GetCount(), -1);
}

TEST(DataClientReaderTest, ColumnsTakeTheirPairsValuesWhateverTheRequestOrder) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(200, 201);
    reader.AddMeasure(100, 101);
    reader.AddMeasure(200, 201);  // the same pair twice
    reader.AddMeasure(100, 103);  // not in the answer
    // The answer lists (100, 101) first; the last row is kept but never counted.
    setTable(reader, {100, 101, 200, 201}, tableBytes({{10, 20, 30}, {1, N, 3}, {-5, 6, 7}}));
    ASSERT_EQ(reader.GetCount(), 2);
    // GetValues exposes all three rows although GetCount says 2, so the helper reads three.
    EXPECT_EQ(values(reader, 0, 3), (std::vector<double>{-5, 6, 7}));
    EXPECT_EQ(values(reader, 1, 3), (std::vector<double>{1, N, 3}));
    EXPECT_EQ(values(reader, 2, 3), (std::vector<double>{-5, 6, 7}));
    EXPECT_EQ(values(reader, 3, 3), (std::vector<double>{N, N, N}));
    EXPECT_EQ(std::vector<double>(reader.GetTimes(), reader.GetTimes() + 3),
              (std::vector<double>{10, 20, 30}));
    // FindColumn returns the first column holding a pair, and FindValues gives the same pointer as
    // GetValues for that column.
    EXPECT_EQ(reader.FindColumn(200, 201), 0);
    EXPECT_EQ(reader.FindColumn(300, 201), -1);
    EXPECT_EQ(reader.FindValues(100, 103), reader.GetValues(3));
    EXPECT_EQ(reader.FindValues(1, 1), nullptr);
    EXPECT_EQ(reader.GetValues(4), nullptr);
    EXPECT_EQ(reader.GetValues(-1), nullptr);
}

// Bounds start from zero. Column 0 (10, 20, 15) gets min 0 and max 20, and column 1 (-4, gap, -2)
// gets min -4 and max 0, with the gap not taken as a value.
TEST(DataClientReaderTest, BoundsWidenFromZeroAndIgnoreTheNoValueMarker) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(100, 103);
    setTable(reader, {100, 101, 100, 103}, tableBytes({{1, 2, 3}, {10, 20, 15}, {-4, N, -2}}));
    EXPECT_EQ(reader.GetMin(0), 0.0);
    EXPECT_EQ(reader.GetMax(0), 20.0);
    EXPECT_EQ(reader.GetMin(1), -4.0);
    EXPECT_EQ(reader.GetMax(1), 0.0);

    // Setting a bound to the no-value marker leaves the computed bound as it is.
    reader.SetMax(0, N);
    reader.SetMin(0, N);
    EXPECT_EQ(reader.GetMax(0), 20.0);
    EXPECT_EQ(reader.GetMin(0), 0.0);
    // 19 is below the current 20, so UpdateMax does not lower it.
    reader.UpdateMax(0, 19.0);
    EXPECT_EQ(reader.GetMax(0), 20.0);
}

TEST(DataClientReaderTest, NewColumnsHaveTheirDefaultsAndRemovalKeepsTheTable) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(100, 103);
    // A fresh column has colour 0x646464, scale type 2 and no current value.
    EXPECT_EQ(reader.GetColor(1), 0x646464u);
    EXPECT_EQ(reader.GetScaleType(1), 2);
    EXPECT_EQ(reader.GetCurrentValue(1), N);
    setTable(reader, {100, 101, 100, 103}, tableBytes({{1, 2}, {5, 6}, {7, 8}}));
    reader.RemoveMeasure(100, 101);
    reader.RemoveMeasure(100, 999);  // not a column: nothing
    EXPECT_EQ(reader.GetMeasureCount(), 1);
    EXPECT_EQ(reader.GetMeasure(0), 103);
    // The table is not cleared: its two rows still count as 1.
    EXPECT_EQ(reader.GetCount(), 1);
}

// Columns pile up across cases in one reader, so each case reads the column it just added, at
// GetMeasureCount() - 1.
TEST(DataClientReaderTest, SourceMeasureIdFollowsOnlyCounterCalcSources) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    struct Case {
        int32_t device;
        int32_t measure;
        int32_t source;
    };
    const Case cases[] = {
        {100, 101, 101},  // no source
        {100, 105, 104},  // speed from a counter-calc source
        {100, 106, 106},  // a source of another kind
        {100, 104, 104},  // the counter itself
        {300, 105, 105},  // unknown device
        {100, 999, 999},  // unknown measure
    };
    for (const Case& c : cases) {
        reader.AddMeasure(c.device, c.measure);
        EXPECT_EQ(reader.GetSourceMeasureId(reader.GetMeasureCount() - 1), c.source)
            << c.device << "/" << c.measure;
    }
    // Column 1 (100, 105) draws its data from 104, so FindSourceColumn finds it before column 3,
    // which is 104 itself. No column's source is 105.
    EXPECT_EQ(reader.FindSourceColumn(100, 104), 1);
    EXPECT_EQ(reader.FindSourceColumn(100, 105), -1);
    // The data request uses the source pair, while current values are asked for the measure
    // itself.
    EXPECT_EQ(reader.dataRequestPairs()[1], (MeasurePair{100, 104}));
    EXPECT_EQ(reader.currentValuePairs()[1], (MeasurePair{100, 105}));
}

TEST(DataClientReaderTest, CounterColumnsAreCalculatedFromTheSourceReadings) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 105);
    // 7864320 bytes in 60 s is 1 Mbit/s. Row 2 has no reading: rows 2 and 3 get no value.
    constexpr double step = 7864320.0;
    const double r0 = 1e6;
    const std::vector<double> raw = {r0, r0 + step, N, r0 + 3 * step, r0 + 5 * step, r0 + 6 * step};
    const std::vector<double> times = {6e10,       6e10 + 60,  6e10 + 120,
                                       6e10 + 180, 6e10 + 240, 6e10 + 300};
    setTable(reader, {100, 104}, tableBytes({times, raw}));
    // 7864320 bytes × 8 / 60 s is 1048576 bits/s, which the reader reports as 1.0. Six rows count
    // as 5. Row 0 has no earlier total, rows 2 and 3 border the gap, and rows 4 and 5 give 2.0 and
    // 1.0.
    ASSERT_EQ(reader.GetCount(), 5);
    EXPECT_EQ(values(reader, 0, 6), (std::vector<double>{N, 1.0, N, N, 2.0, 1.0}));
    // The max comes from the double step in row 4; the min is widened from zero as for any column.
    EXPECT_EQ(reader.GetMax(0), 2.0);
    EXPECT_EQ(reader.GetMin(0), 0.0);
}

// A step between two stored totals read as the service's engine reads it: a drop between
// two 32-bit totals is a wrap, any other drop a reset (the service's state was lost), which
// gives no value for its step and counts the next steps from the new total; never a
// negative speed.
TEST(DataClientReaderTest, ACounterStepReadsAsTheEngineReadsIt) {
    constexpr double kWrap = 4294967296.0;  // 2^32
    constexpr double kMbit = 7864320.0;     // bytes in 60 s at 1 Mbit/s
    struct Case {
        const char* name;
        double before;
        double after;
        double speed;  // of the step from before to after
    };
    // For the wrap, going from 2^32 − kMbit to 2·kMbit passes 2^32, so the step is kMbit + 2·kMbit
    // and gives 3.0. Both drops start at or above 2^32, so they read as lost state and give no
    // value.
    const Case cases[] = {
        {"rise", 1e6, 1e6 + 3 * kMbit, 3.0},
        {"equal", 1e6, 1e6, 0.0},
        {"32-bit wrap", kWrap - kMbit, 2 * kMbit, 3.0},
        {"drop of a 64-bit total (state lost)", kWrap + 5e6, 5e6, N},
        {"drop to zero (state lost)", 3 * kWrap, 0.0, N},
    };
    auto config = makeViewerConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQLMSNMPDataClientReader reader(config.get());
        reader.AddMeasure(100, 105);
        // The step, then a step of 1 Mbit/s counted from the total after it.
        const std::vector<double> totals = {c.before, c.after, c.after + kMbit,
                                            c.after + 2 * kMbit};
        const std::vector<double> times = {6e10, 6e10 + 60, 6e10 + 120, 6e10 + 180};
        setTable(reader, {100, 104}, tableBytes({times, totals}));
        // Four rows count as 3, and row 0 has no value because nothing precedes it.
        ASSERT_EQ(reader.GetCount(), 3);
        const std::vector<double> got = values(reader, 0, 3);
        // Whatever the first step gave, the step after it counts from the new total and gives 1.0.
        EXPECT_EQ(got, (std::vector<double>{N, c.speed, 1.0}));
        // A reset must never show as a negative speed, so the min stays at or above zero.
        EXPECT_GE(reader.GetMin(0), 0.0);
    }
}

// Builds a record raised at 1000 and released at released; a release time of 0 reads as an open
// alarm in the trap checks below.
qlm_snmp_alarm_list_record alarm(int32_t device, int32_t measure, int64_t released) {
    qlm_snmp_alarm_list_record record;
    record.set_device_id(device);
    record.set_measure_id(measure);
    record.set_raise_time(1000);
    record.set_release_time(released);
    return record;
}

std::vector<uint8_t> recordBytes(const std::vector<qlm_snmp_alarm_list_record>& records) {
    std::vector<uint8_t> bytes;
    for (const auto& r : records)
        bytes.insert(bytes.end(), r.bytes().begin(), r.bytes().end());
    return bytes;
}

TEST(AlarmClientReaderTest, TakesWholeRecordsOnly) {
    std::vector<uint8_t> bytes = recordBytes({alarm(1, 2, 0), alarm(3, 4, 5)});
    // Each record is 1120 bytes, so two give 2240, and one byte less leaves one whole record.
    ASSERT_EQ(bytes.size(), 2240u);
    CQLMSNMPAlarmClientReader reader;
    reader.SetRecords(bytes.data(), 2240);
    EXPECT_EQ(reader.GetCount(), 2);
    EXPECT_EQ(reader.GetRecord(1)->device_id(), 3);
    reader.SetRecords(bytes.data(), 2239);
    EXPECT_EQ(reader.GetCount(), 1);
    EXPECT_EQ(reader.GetRecord(1), nullptr);
    reader.SetRecords(nullptr, 0);
    EXPECT_EQ(reader.GetCount(), 0);
    EXPECT_EQ(reader.GetRecord(0), nullptr);
}

TEST(TrapClientReaderTest, PairsAndTheirOpenAlarms) {
    CQLMSNMPTrapClientReader reader;
    reader.AddTrap(100, 110);
    reader.AddTrap(200, 210);
    reader.AddTrap(100, 111);
    reader.AddTrap(100, 110);  // duplicates are kept
    EXPECT_EQ(reader.GetTrapCount(), 4);
    // GetTrapDeviceCount counts entries, duplicates included, so devices 100, 200, 100, 100 give
    // 4.
    EXPECT_EQ(reader.GetTrapDeviceCount(), 4);
    // FindTrap gives the first matching index.
    EXPECT_EQ(reader.FindTrap(100, 110), 0);
    EXPECT_EQ(reader.FindTrap(200, 110), -1);

    // The first record of a pair decides; a pair without records is not open.
    const std::vector<uint8_t> bytes = recordBytes(
        {alarm(100, 110, 0), alarm(100, 110, 99), alarm(200, 210, 50), alarm(100, 999, 0)});
    reader.SetRecords(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Index 0 (100, 110) is open because its first record has release time 0; the later record
    // released at 99 is ignored. Index 1 (200, 210) was released at 50, index 2 has no record, and
    // index 7 is out of range.
    EXPECT_TRUE(reader.IsTrapAlarmOpen(0));
    EXPECT_FALSE(reader.IsTrapAlarmOpen(1));
    EXPECT_FALSE(reader.IsTrapAlarmOpen(2));
    EXPECT_FALSE(reader.IsTrapAlarmOpen(7));

    // Removes only the first (100, 110), so its duplicate moves to index 2 and index 0 now holds
    // trap 210; the unknown pair changes nothing.
    reader.RemoveTrap(100, 110);
    reader.RemoveTrap(5, 5);
    EXPECT_EQ(reader.GetTrapCount(), 3);
    EXPECT_EQ(reader.GetTrap(0), 210);
    EXPECT_EQ(reader.FindTrap(100, 110), 2);
}

}  // namespace
}  // namespace ov::viewer
