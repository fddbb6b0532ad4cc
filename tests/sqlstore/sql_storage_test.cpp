// The SQL writer and readers against the throwaway cluster: data of two devices read back as
// cell averages, times across a daylight-saving change, one row per alarm, a purge that
// keeps open alarms, a database restart while writing that loses nothing queued, and copies
// that a refused row or a lost session cut short, stored whole or not at all.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fakes/pg/answer_drop_proxy.h"
#include "logstore/writer/ovwrtr_api.h"
#include "model/config.h"
#include "model/config_items.h"
#include "model/period_arithmetic.h"
#include "platform/chart_time.h"
#include "sqlstore/ovsql_api.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/sql_readers.h"
#include "sqlstore/wall_time.h"
#include "sqlstore_test_support.h"

// The SQL writer's exports have the types of the log-file writer's, so the service binds
// either.
static_assert(std::is_same_v<dllfPrepareWriter_ptr, decltype(&dllfPrepareWriter)>);
// A mismatch fails the build here, so a signature change in either writer has to be made in both
// before the service can take the SQL writer's functions in place of the log-file writer's.
static_assert(std::is_same_v<dllfAddData_ptr, decltype(&dllfAddData)>);
static_assert(std::is_same_v<dllfAddAlarm_ptr, decltype(&dllfAddAlarm)>);
static_assert(std::is_same_v<dllfExecute_ptr, decltype(&dllfExecute)>);
static_assert(std::is_same_v<dllfUnPrepareWriter_ptr, decltype(&dllfUnPrepareWriter)>);
static_assert(std::is_same_v<dllfAddTrap_ptr, decltype(&dllfAddTrap)>);

namespace ov::sqlstore {
namespace {

using ov::platform::to_chart_time;

using ov::test::measures_of;
using ov::test::ScopedZone;
using ov::test::TestClock;

// Central Europe: summer time from 2024-03-31 01:00 UTC.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
// One second earlier is 01:59:59 winter time. This instant is 03:00 summer time, so local wall
// times from 02:00 to 02:59 never occur that night.
constexpr int64_t spring_change = 1711846800;  // 2024-03-31 01:00:00 UTC

// Each test gets a fresh storage database and a full configuration naming it. The configuration
// has at least two devices, A and B. Tests build their writer through make_writer after any change
// to m_config, because the writer is given the configuration when it is made.
class SqlStorageTest : public ov::test::SqlStoreTest {
  protected:
    void SetUp() override {
        SqlStoreTest::SetUp();
        m_database = new_storage();
        ov::test::fill_full_config(m_config, m_database);
        // The purge test replaces this code with 1 before it makes its writer.
        m_config.set_storage_period_code(17);
        m_device_a = m_config.device_at(0);
        m_device_b = m_config.device_at(1);
    }

    // Queue limit 1000 unless a test asks for less. The bounded-queue test passes 4 to see which
    // items are dropped.
    std::unique_ptr<qlm_snmp_sql_writer> make_writer(size_t max_queued = 1000) {
        auto writer =
            std::make_unique<qlm_snmp_sql_writer>(m_clock, max_queued, std::chrono::seconds(0));
        writer->set_configuration(m_config);
        return writer;
    }

    // A failed ASSERT here returns only from this helper. The calling test goes on, but it is
    // already marked failed.
    static void add(qlm_snmp_sql_writer& writer, const qlm_snmp_device* device, int64_t time,
                    const std::vector<int32_t>& ids, const std::vector<snmp_value>& values) {
        ASSERT_EQ(writer.add_data(time, device->id(), static_cast<int32_t>(ids.size()),
                                  values.data(), ids.data()),
                  0);
    }

    int64_t rows_of(const std::string& table) {
        return std::stoll(scalar(m_database, "SELECT count(*) FROM \"" + table + "\""));
    }
    // Equal to rows_of only when no start time is stored twice. The retry tests rely on this to
    // show that a batch sent again did not duplicate rows.
    int64_t distinct_times(const std::string& table) {
        return std::stoll(
            scalar(m_database, "SELECT count(DISTINCT \"StartTime\") FROM \"" + table + "\""));
    }

    // A check alarm on device A. Its origin fields are fixed, so the alarm-list test can compare
    // every column it reads back. Only the raise time and the raise value change from call to
    // call.
    AlarmRecordPtr check_alarm(int64_t raise, double value) {
        AlarmRecordPtr record = qlm_snmp_alarm_record::create();
        AlarmOrigin origin;
        origin.device_id = m_device_a->id();
        origin.device_name = m_device_a->name();
        origin.source_id = 9001;
        origin.source_kind = kind_measure_control_value;
        origin.measure_id = 77;
        origin.measure_name = "Температура";
        origin.control_value_id = 55;
        origin.comparer = 3;
        origin.border_value = 30.5;
        origin.release_comparer = 4;
        origin.release_border_value = 25.25;
        origin.alarm_id = 5;
        origin.alarm_name = "Авария";
        origin.release_alarm_id = 6;
        origin.release_alarm_name = "Норма";
        record->set_origin(origin);
        record->set_type(alarm_type_check);
        record->set_raise_time(raise);
        record->set_raise_value(value);
        return record;
    }

    TestClock m_clock;
    std::string m_database;
    qlm_snmp_config m_config;
    qlm_snmp_device* m_device_a = nullptr;
    qlm_snmp_device* m_device_b = nullptr;
};

// Averages are per hourly cell. Rows in a cell count for each measure that has a value in them,
// and a cell with no rows reads as missing_value.
TEST_F(SqlStorageTest, DataOfTwoDevicesReadsBackAsCellAverages) {
    ScopedZone zone("UTC0");
    auto writer = make_writer();
    const auto ids_a = measures_of(m_device_a);
    const auto ids_b = measures_of(m_device_b);
    ASSERT_EQ(ids_a.size(), 2u);
    // 1'700'000'000 % 3600 is 800, so t0 is 1'699'999'200, exactly on an hour.
    const int64_t t0 = 1'700'000'000 - 1'700'000'000 % 3600;  // on the hour
    // Device A: six samples an hour (0, 10, ... 50), values 1..6 and 10..60.
    for (int i = 0; i < 12; ++i) {
        add(*writer, m_device_a, t0 + i * 600, ids_a,
            {snmp_value::from_double(i + 1), snmp_value::from_double((i + 1) * 10)});
    }
    // Device B: in the first hour the second measure has no value in two rows.
    for (int i = 0; i < 6; ++i) {
        std::vector<snmp_value> values{snmp_value::from_double(100 + i),
                                       i < 2 ? snmp_value::null() : snmp_value::from_double(i)};
        add(*writer, m_device_b, t0 + i * 600 + 5, ids_b, values);
    }
    // Every queued sample is written in one pass, and none is left queued.
    EXPECT_EQ(writer->execute(), 0);
    EXPECT_EQ(writer->queued_count(), 0u);
    EXPECT_EQ(rows_of(device_table_name(m_device_a->id())), 12);
    // The writer also made exactly one index named after the table with a _StartTime suffix.
    EXPECT_EQ(scalar(m_database, "SELECT count(*) FROM pg_indexes WHERE indexname = '" +
                                     device_table_name(m_device_a->id()) + "_StartTime'"),
              "1");

    CQLMSQLDataReader reader;
    // Three hourly cells. Device A has data in the first two, device B only in the first.
    reader.SetPeriod(to_chart_time(t0), to_chart_time(t0 + 3 * 3600), period_unit_hour, 1);
    for (int32_t id : ids_a)
        reader.AddMeasure(m_device_a->id(), id);
    for (int32_t id : ids_b)
        reader.AddMeasure(m_device_b->id(), id);
    // No row ever has a value in this column, so its cell reads as missing.
    reader.AddMeasure(m_device_b->id(), 0x7FFF);  // never written: a column without values
    ASSERT_EQ(reader.Read(), 0) << events_text();
    ASSERT_EQ(reader.GetCount(), 3);
    // Each cell time is the start of its cell: cell 1 begins one hour after t0.
    EXPECT_DOUBLE_EQ(reader.GetTimes()[1], to_chart_time(t0 + 3600));

    const double* a0 = reader.FindValues(m_device_a->id(), ids_a[0]);
    // Column 1 is device A's second measure, because columns follow the order of AddMeasure here:
    // A's two, then B's two, then 0x7FFF.
    const double* a1 = reader.GetValues(1);
    ASSERT_TRUE(a0 && a1);
    EXPECT_DOUBLE_EQ(a0[0], 3.5);  // (1..6) / 6
    EXPECT_DOUBLE_EQ(a0[1], 9.5);  // (7..12) / 6
    EXPECT_EQ(a0[2], missing_value);
    // (10 + 20 + ... + 60) / 6 = 210 / 6 = 35.
    EXPECT_DOUBLE_EQ(a1[0], 35.0);
    const double* b0 = reader.FindValues(m_device_b->id(), ids_b[0]);
    const double* b1 = reader.FindValues(m_device_b->id(), ids_b[1]);
    ASSERT_TRUE(b0 && b1);
    // The rows without the second measure still count for the first.
    EXPECT_DOUBLE_EQ(b0[0], 102.5);
    EXPECT_DOUBLE_EQ(b1[0], 3.5);  // (2 + 3 + 4 + 5) / 4
    EXPECT_EQ(b0[1], missing_value);
    EXPECT_EQ(reader.FindValues(m_device_b->id(), 0x7FFF)[0], missing_value);
    // B's second measure is column 3: after A's columns 0 and 1 and B's first at 2.
    EXPECT_EQ(reader.FindColumn(m_device_b->id(), ids_b[1]), 3);
}

// from is 23:00 UTC, which is 00:00 local winter time. The eight half-hour samples carry values
// 0..7.
TEST_F(SqlStorageTest, GridAndTimesFollowTheWallClockAcrossDaylightSaving) {
    ScopedZone zone(berlin);
    auto writer = make_writer();
    const auto ids = measures_of(m_device_a);
    // Every 30 minutes from 23:00 UTC to 03:00 UTC: local 00:00 to 05:00, 02:xx skipped.
    const int64_t from = spring_change - 2 * 3600;
    for (int i = 0; i < 8; ++i)
        add(*writer, m_device_a, from + i * 1800, {ids[0]}, {snmp_value::from_double(i)});
    // Times are stored in the zone's wall clock. The four samples after the change land at 03:00,
    // 03:30, 04:00 and 04:30.
    ASSERT_EQ(writer->execute(), 0);
    // Stored as the wall clock: 00:00 .. 01:30 winter time, then 03:00 .. 04:30.
    EXPECT_EQ(scalar(m_database,
                     "SELECT min(\"StartTime\")::text || ' ' || "
                     "max(\"StartTime\")::text FROM \"" +
                         device_table_name(m_device_a->id()) + "\""),
              "2024-03-31 00:00:00 2024-03-31 04:30:00");

    CQLMSQLDataReader reader;
    const double start = to_chart_time(from);
    // The grid follows local hours from 00:00. Five cells are expected, and one of them has no
    // wall time at all.
    reader.SetPeriod(start, start + 5 * 3600, period_unit_hour, 1);
    reader.AddMeasure(m_device_a->id(), ids[0]);
    ASSERT_EQ(reader.Read(), 0) << events_text();
    ASSERT_EQ(reader.GetCount(), 5);
    const double* v = reader.GetValues(0);
    EXPECT_DOUBLE_EQ(v[0], 0.5);     // 00:00, 00:30
    EXPECT_DOUBLE_EQ(v[1], 2.5);     // 01:00, 01:30
    EXPECT_EQ(v[2], missing_value);  // 02:00 does not exist that night
    EXPECT_DOUBLE_EQ(v[3], 4.5);     // 03:00, 03:30
    // 04:00 and 04:30 hold values 6 and 7.
    EXPECT_DOUBLE_EQ(v[4], 6.5);

    // An alarm raised in winter time and released in summer time reads back at its instants.
    AlarmRecordPtr record = check_alarm(spring_change - 600, 31.0);
    writer->add_alarm(record.get());
    record->release(spring_change + 600, 20.0);
    writer->release_alarm(record.get());
    ASSERT_EQ(writer->execute(), 0);
    CQLMSQLAlarmReader alarms;
    ASSERT_EQ(alarms.Read(), 1);
    EXPECT_EQ(alarms.GetRecord(0)->raise_time(), spring_change - 600);
    EXPECT_EQ(alarms.GetRecord(0)->release_time(), spring_change + 600);
}

TEST_F(SqlStorageTest, AnAlarmRaisedAndReleasedIsOneRow) {
    auto writer = make_writer();
    AlarmRecordPtr record = check_alarm(1'700'000'100, 31.5);
    writer->add_alarm(record.get());
    // written() counts this record once, even though it was added twice.
    writer->add_alarm(record.get());  // the same raise again adds nothing
    ASSERT_EQ(writer->execute(), 0);
    EXPECT_EQ(record->written(), 1);

    // A trap alarm: it has no measure or check, only a source id and a name.
    AlarmRecordPtr trap = qlm_snmp_alarm_record::create();
    AlarmOrigin origin;
    origin.device_id = m_device_b->id();
    origin.device_name = "Устройство";
    origin.source_id = 4242;
    origin.source_kind = kind_trap;
    origin.alarm_id = 8;
    origin.alarm_name = "Трап";
    trap->set_origin(origin);
    trap->set_type(alarm_type_trap);
    trap->set_raise_time(1'700'000'050);
    trap->set_name("linkDown");
    writer->add_alarm(trap.get());

    record->release(1'700'000'700, 24.0);
    writer->release_alarm(record.get());
    // The release updates the check alarm's row instead of adding one. AlarmList ends with the
    // check alarm and the trap.
    ASSERT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(scalar(m_database, "SELECT count(*) FROM \"AlarmList\""), "2");

    CQLMSQLAlarmReader reader;
    ASSERT_EQ(reader.Read(), 2) << events_text();
    // Record 0 is the check alarm even though the trap was raised 50 seconds earlier.
    const qlm_snmp_alarm_list_record* check = reader.GetRecord(0);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->raise_time(), 1'700'000'100);
    EXPECT_EQ(check->release_time(), 1'700'000'700);
    EXPECT_EQ(check->device_id(), m_device_a->id());
    EXPECT_EQ(check->measure_id(), 77);
    EXPECT_EQ(check->check_id(), 55);
    EXPECT_EQ(check->comparer(), 3);
    EXPECT_DOUBLE_EQ(check->border_value(), 30.5);
    EXPECT_EQ(check->alarm_id(), 5);
    EXPECT_DOUBLE_EQ(check->value(), 31.5);
    EXPECT_EQ(check->measure_caption(), "Температура");
    EXPECT_EQ(check->alarm_name(), "Авария");
    EXPECT_EQ(check->release_comparer(), 4);
    EXPECT_DOUBLE_EQ(check->release_border_value(), 25.25);
    EXPECT_EQ(check->release_alarm_id(), 6);
    EXPECT_DOUBLE_EQ(check->release_value(), 24.0);
    EXPECT_EQ(check->release_alarm_name(), "Норма");
    EXPECT_EQ(check->alarm_type(), alarm_type_check);

    const qlm_snmp_alarm_list_record* open = reader.GetRecord(1);
    ASSERT_NE(open, nullptr);
    // A trap never released reads back with release time 0.
    EXPECT_EQ(open->release_time(), 0);
    // Both the measure and the check columns hold the trap's source id. Its caption is the name
    // set on the trap.
    EXPECT_EQ(open->measure_id(), 4242);
    EXPECT_EQ(open->check_id(), 4242);
    EXPECT_EQ(open->measure_caption(), "linkDown");
    EXPECT_EQ(open->alarm_name(), "Трап");
    // An index past the last record gives nullptr.
    EXPECT_EQ(reader.GetRecord(2), nullptr);
}

TEST_F(SqlStorageTest, PurgeKeepsOpenAlarmsAndRecentRows) {
    m_config.set_storage_period_code(1);  // two hours
    auto writer = make_writer();
    const int64_t now = m_clock.m_wall;
    const auto ids = measures_of(m_device_a);
    // Three hours old: older than the two-hour period, so the purge removes it.
    add(*writer, m_device_a, now - 3 * 3600, {ids[0]}, {snmp_value::from_double(1)});
    add(*writer, m_device_a, now - 60, {ids[0]}, {snmp_value::from_double(2)});
    // Open for five hours: kept, because it has no release time.
    AlarmRecordPtr open = check_alarm(now - 5 * 3600, 1.0);
    // Closed four hours ago: removed together with old data.
    AlarmRecordPtr closed = check_alarm(now - 4 * 3600, 1.0);
    closed->release(now - 4 * 3600 + 60, 0.0);
    writer->add_alarm(open.get());
    writer->add_alarm(closed.get());
    writer->release_alarm(closed.get());
    // The purge runs on the first execute without waiting for a later pass. One data row and the
    // open alarm remain.
    ASSERT_EQ(writer->execute(), 0);  // the first execute purges at once
    EXPECT_EQ(rows_of(device_table_name(m_device_a->id())), 1);
    EXPECT_EQ(
        scalar(m_database, "SELECT count(*) FROM \"AlarmList\" WHERE \"ReleaseTime\" IS NULL"),
        "1");
    EXPECT_EQ(scalar(m_database, "SELECT count(*) FROM \"AlarmList\""), "1");
}

TEST_F(SqlStorageTest, ARestartWhileWritingLosesNothingQueued) {
    auto writer = make_writer();
    const auto ids = measures_of(m_device_a);
    int64_t t = 1'700'000'000;
    for (int i = 0; i < 5; ++i)
        add(*writer, m_device_a, t++, {ids[0]}, {snmp_value::from_double(i)});
    ASSERT_EQ(writer->execute(), 0);

    // Five more samples and one alarm are queued while the server is down, so six items are
    // waiting.
    cluster().stop();
    for (int i = 0; i < 5; ++i)
        add(*writer, m_device_a, t++, {ids[0]}, {snmp_value::from_double(i)});
    AlarmRecordPtr record = check_alarm(t, 1.0);
    writer->add_alarm(record.get());
    // Several passes while the server is away: each ends, the items stay.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(writer->execute(), 0);
    // The failing passes keep every item: 5 samples plus 1 alarm. The alarm is not counted as
    // written.
    EXPECT_EQ(writer->waiting_count(), 6u);
    EXPECT_EQ(record->written(), 0);
    cluster().start();

    for (int i = 0; i < 5; ++i)
        add(*writer, m_device_a, t++, {ids[0]}, {snmp_value::from_double(i)});
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(writer->waiting_count(), 0u);
    // 5 before the stop, 5 during, 5 after.
    EXPECT_EQ(rows_of(device_table_name(m_device_a->id())), 15);
    EXPECT_EQ(scalar(m_database, "SELECT count(*) FROM \"AlarmList\""), "1");
    EXPECT_EQ(record->written(), 1);
    // One report of the failure and one of the recovery, however many passes failed.
    const std::string events = events_text();
    // The failure phrase must occur once across the three failed passes and the recovery pass.
    // This shows the reports are not repeated on every pass.
    size_t failures = 0;
    for (size_t at = events.find("возникла ошибка"); at != std::string::npos;
         at = events.find("возникла ошибка", at + 1))
        ++failures;
    EXPECT_EQ(failures, 1u) << events;
    // The reconnection names the database, as every other connection's reports do.
    EXPECT_NE(events.find("Операция Подключение к БД " + m_database + " на сервере "),
              std::string::npos)
        << events;
    // A double space after the database word would mean a report left the database name blank.
    EXPECT_EQ(events.find("БД  "), std::string::npos) << events;
}

TEST_F(SqlStorageTest, ARecordTheServerRefusesIsDroppedAloneFromItsBatch) {
    auto writer = make_writer();
    const auto ids = measures_of(m_device_a);
    // More records than one copy takes; one of them has a time the column
    // cannot hold.
    const int total = static_cast<int>(sql_batch_rows) + 20;
    for (int i = 0; i < total; ++i) {
        // 10^13 seconds is beyond what the StartTime column can store. The server refuses only
        // this row, the one with value 7.
        const int64_t t = i == 7 ? int64_t{10'000'000'000'000} : 1'700'000'000 + i;
        add(*writer, m_device_a, t, {ids[0]}, {snmp_value::from_double(i)});
    }
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(writer->waiting_count(), 0u);
    // Every other record is stored once: no row holds 7, and no start time repeats.
    EXPECT_EQ(rows_of(device_table_name(m_device_a->id())), total - 1);
    EXPECT_EQ(scalar(m_database, "SELECT count(*) FROM \"" + device_table_name(m_device_a->id()) +
                                     "\" WHERE \"" + device_column_name(ids[0]) + "\" = 7"),
              "0");
    EXPECT_EQ(distinct_times(device_table_name(m_device_a->id())), total - 1);
    // The refused row is still reported.
    EXPECT_NE(events_text().find("возникла ошибка"), std::string::npos) << events_text();
}

TEST_F(SqlStorageTest, RowsTheTableRefusesAreDroppedAloneAndNoOtherIsStoredTwice) {
    auto writer = make_writer();
    const auto ids = measures_of(m_device_a);
    const std::string table = device_table_name(m_device_a->id());
    add(*writer, m_device_a, 1'699'999'999, {ids[0]}, {snmp_value::from_double(-1)});
    ASSERT_EQ(writer->execute(), 0) << events_text();  // the table is made
    // The CHECK refuses values 0 (first), 99 (last), and 13 and 14 side by side.
    cluster().admin_exec("ALTER TABLE \"" + table + "\" ADD CHECK (\"" +
                             device_column_name(ids[0]) + "\" NOT IN (0, 13, 14, 99))",
                         m_database);
    // Refused rows first, last, side by side and in the middle of one batch.
    for (int i = 0; i < 100; ++i)
        add(*writer, m_device_a, 1'700'000'000 + i, {ids[0]}, {snmp_value::from_double(i)});
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(writer->waiting_count(), 0u);
    // The earlier row plus 96 accepted rows.
    EXPECT_EQ(rows_of(table), 1 + 100 - 4);
    EXPECT_EQ(distinct_times(table), 1 + 100 - 4);
    EXPECT_EQ(scalar(m_database,
                     "SELECT sum(\"" + device_column_name(ids[0]) + "\") FROM \"" + table + "\""),
              std::to_string(-1 + 99 * 100 / 2 - 13 - 14 - 99));
}

TEST_F(SqlStorageTest, AConnectionLostInTheMiddleOfACopyLeavesNothingAndTheBatchGoesAgainWhole) {
    auto writer = make_writer();
    const auto ids = measures_of(m_device_a);
    const std::string table = device_table_name(m_device_a->id());
    add(*writer, m_device_a, 1'699'999'999, {ids[0]}, {snmp_value::from_double(-1)});
    ASSERT_EQ(writer->execute(), 0) << events_text();  // the table is made
    // The server ends the writer's session while it stores the row holding 666, the first
    // time only (a sequence is not rolled back with the copy).
    cluster().admin_exec(
        "CREATE SEQUENCE cut_once; "
        "CREATE FUNCTION cut_session() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ "
        "BEGIN IF NEW.\"" +
            device_column_name(ids[0]) +
            "\" = 666 AND nextval('cut_once') = 1 THEN "
            "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; "
            "RETURN NEW; END $$; "
            "CREATE TRIGGER cut BEFORE INSERT ON \"" +
            table + "\" FOR EACH ROW EXECUTE FUNCTION cut_session()",
        m_database);
    for (int i = 0; i < 1000; ++i) {
        // Value 666 replaces 600 in the row at 1'700'000'600.
        const double value = i == 600 ? 666 : i;
        add(*writer, m_device_a, 1'700'000'000 + i, {ids[0]}, {snmp_value::from_double(value)});
    }
    // The pass reports sql_write_retry and drops the connection. The copy is rolled back, so no
    // part of the 1000 rows is stored.
    EXPECT_EQ(writer->execute(), sql_write_retry) << events_text();
    EXPECT_FALSE(writer->connected());
    // None of the rows before the one it stopped at was stored; all wait.
    EXPECT_EQ(rows_of(table), 1);
    EXPECT_EQ(writer->waiting_count(), 1000u);
    // last_value 1 shows that the trigger cut the session exactly once.
    EXPECT_EQ(scalar(m_database, "SELECT last_value FROM cut_once"), "1");

    // The next pass reconnects and sends the whole batch again: 1000 new rows, each start time
    // once.
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(writer->waiting_count(), 0u);
    EXPECT_EQ(rows_of(table), 1001);
    EXPECT_EQ(distinct_times(table), 1001);
}

// A batch whose answer is lost on the way back: the end of its rows (the server has taken
// them when the connection breaks) or its COMMIT (the server has committed them). Either
// way, the rows are stored once.
class SqlBatchAnswerLost
    : public SqlStorageTest,
      public ::testing::WithParamInterface<ov::test::AnswerDropProxy::Trigger> {};

TEST_P(SqlBatchAnswerLost, TheBatchIsStoredOnce) {
    // The writer talks to the cluster through this proxy. Once armed, the proxy drops one answer
    // at the chosen point.
    ov::test::AnswerDropProxy proxy(cluster().port());
    write_db_settings(
        DbSettings{proxy.host(), m_database, 0, ov::test::test_user, ov::test::test_password});
    auto writer = make_writer();
    const auto ids = measures_of(m_device_a);
    const std::string table = device_table_name(m_device_a->id());
    add(*writer, m_device_a, 1'699'999'999, {ids[0]}, {snmp_value::from_double(-1)});
    ASSERT_EQ(writer->execute(), 0) << events_text();  // the table is made

    proxy.arm(GetParam());
    for (int i = 0; i < 10; ++i)
        add(*writer, m_device_a, 1'700'000'000 + i, {ids[0]}, {snmp_value::from_double(i)});
    // With the answer lost, the pass cannot tell whether its rows were kept. It returns
    // sql_write_retry, and the retry must not store them a second time.
    EXPECT_EQ(writer->execute(), sql_write_retry) << events_text();
    EXPECT_EQ(proxy.dropped(), 1u);
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(writer->waiting_count(), 0u);
    // 1 earlier row plus 10, with no start time twice.
    EXPECT_EQ(rows_of(table), 11);
    EXPECT_EQ(distinct_times(table), 11);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlBatchAnswerLost,
                         ::testing::Values(ov::test::AnswerDropProxy::Trigger::copy_done,
                                           ov::test::AnswerDropProxy::Trigger::commit),
                         [](const auto& param_info) {
                             // These become the test-name suffixes for the two points where the
                             // answer is dropped.
                             return param_info.param == ov::test::AnswerDropProxy::Trigger::commit
                                        ? std::string("AfterItsCommit")
                                        : std::string("AfterItsRows");
                         });

TEST_F(SqlStorageTest, BatchesGoWithoutTheirMarkerWhereTheRoleMayNotStoreIt) {
    // The table made by another role, which grants the writer's role nothing.
    cluster().admin_exec(batch_table_statement(), m_database);
    auto writer = make_writer();
    const auto ids = measures_of(m_device_a);
    for (int i = 0; i < 3; ++i)
        add(*writer, m_device_a, 1'700'000'000 + i, {ids[0]}, {snmp_value::from_double(i)});
    EXPECT_EQ(writer->execute(), 0) << events_text();
    add(*writer, m_device_a, 1'700'000'003, {ids[0]}, {snmp_value::from_double(3)});
    // A second pass with no marker still stores its row.
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(rows_of(device_table_name(m_device_a->id())), 4);
    // The missing marker is reported once over both passes, not once per pass.
    EXPECT_EQ(events_holding("The writer's marker cannot be stored in \"WriterBatch\""), 1u)
        << events_text();
}

TEST_F(SqlStorageTest, RowsTakenButNotSentSurviveALostConnection) {
    auto writer = make_writer();
    const auto ids = measures_of(m_device_a);
    // An empty first execute only connects.
    ASSERT_EQ(writer->execute(), 0);  // connected
    // Records taken by the device writer, the connection lost before they are sent.
    auto device_writer = writer->create_device_writer(m_device_a->id());
    for (int i = 0; i < 3; ++i) {
        const snmp_value value = snmp_value::from_double(i);
        ASSERT_EQ(device_writer->add_record(1'700'000'000 + i, std::span(&ids[0], 1),
                                            std::span(&value, 1)),
                  0);
    }
    EXPECT_EQ(writer->waiting_count(), 3u);
    cluster().stop();
    EXPECT_NE(writer->execute(), 0);
    EXPECT_NE(writer->execute(), 0);
    // Two failed passes do not lose the three taken records.
    EXPECT_EQ(writer->waiting_count(), 3u);
    cluster().start();
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(writer->waiting_count(), 0u);
    EXPECT_EQ(rows_of(device_table_name(m_device_a->id())), 3);
}

TEST_F(SqlStorageTest, QueueIsBoundedWhileTheDatabaseIsAway) {
    // Nothing answers on port 1 of the local host, so each pass fails to connect.
    write_db_settings(DbSettings{"127.0.0.1:1", m_database, 0, ov::test::test_user, "x"});
    // At most four items are queued.
    auto writer = make_writer(4);
    const auto ids = measures_of(m_device_a);
    for (int i = 0; i < 10; ++i)
        add(*writer, m_device_a, 1'700'000'000 + i, {ids[0]}, {snmp_value::from_double(i)});
    EXPECT_NE(writer->execute(), 0);
    // Ten samples were added, but only four are queued after the failed pass.
    EXPECT_EQ(writer->queued_count(), 4u);
    write_db_settings(settings_for(m_database));
    EXPECT_EQ(writer->execute(), 0) << events_text();
    // The newest four were kept.
    EXPECT_EQ(scalar(m_database, "SELECT min(\"" + device_column_name(ids[0]) + "\") FROM \"" +
                                     device_table_name(m_device_a->id()) + "\""),
              "6");
}

TEST_F(SqlStorageTest, ReadersTellAStoreThatCannotBeReadFromAnEmptyOne) {
    const auto ids = measures_of(m_device_a);
    const int64_t t0 = 1'700'000'000;
    // The data reader is aimed at device A's table, so what it returns depends on that table.
    auto read_data = [&] {
        CQLMSQLDataReader reader;
        reader.SetPeriod(to_chart_time(t0), to_chart_time(t0 + 3600), period_unit_hour, 1);
        reader.AddMeasure(m_device_a->id(), ids[0]);
        return reader.Read();
    };
    // The alarm reader never finds records in these steps, whether the read succeeds or fails.
    auto read_alarms = [] {
        CQLMSQLAlarmReader reader;
        const int32_t rc = reader.Read();
        EXPECT_EQ(reader.GetCount(), 0);
        return rc;
    };
    // Nothing stored yet: an empty store.
    EXPECT_EQ(read_data(), 0) << events_text();
    EXPECT_EQ(read_alarms(), 0) << events_text();

    // A device whose table cannot be queried (not the writer's own).
    cluster().admin_exec(
        "CREATE TABLE \"" + device_table_name(m_device_a->id()) + "\" (\"StartTime\" text)",
        m_database);
    EXPECT_LT(read_data(), 0);
    EXPECT_EQ(read_alarms(), 0);

    // The database away.
    cluster().stop();
    EXPECT_LT(read_data(), 0);
    EXPECT_LT(read_alarms(), 0);
    cluster().start();
}

// One invalid grid: the unit type and the interval passed to SetPeriod.
struct BadGrid {
    int32_t type;
    double interval;
};
class SqlDataReaderGrid : public ::testing::TestWithParam<BadGrid> {};

// SetPeriod with any of these builds no grid: zero cells and no time array.
TEST_P(SqlDataReaderGrid, InvalidIntervalsGiveNoCells) {
    CQLMSQLDataReader reader;
    reader.SetPeriod(to_chart_time(0), to_chart_time(86400), GetParam().type, GetParam().interval);
    EXPECT_EQ(reader.GetCount(), 0);
    EXPECT_EQ(reader.GetTimes(), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Cases, SqlDataReaderGrid,
                         ::testing::Values(BadGrid{7, 1}, BadGrid{-1, 1}, BadGrid{2, 0},
                                           BadGrid{2, -3}, BadGrid{2, 0.5}, BadGrid{2, NAN}));

TEST(SqlDataReaderColumns, AddRemoveAndFind) {
    CQLMSQLDataReader reader;
    // A reader with no measures finds no column and returns -1.
    EXPECT_EQ(reader.FindColumn(1, 1), -1);
    reader.SetPeriod(to_chart_time(0), to_chart_time(86400), period_unit_hour, 1);
    // One day of hourly cells is 24.
    EXPECT_EQ(reader.GetCount(), 24);
    reader.AddMeasure(1, 10);
    reader.AddMeasure(2, 20);
    reader.AddMeasure(1, 11);
    // A device's columns sit together. (1,11), added last, comes before (2,20), which therefore
    // sits at column 2.
    EXPECT_EQ(reader.FindColumn(2, 20), 2);
    reader.RemoveMeasure(1, 10);
    // Removing a measure that was never added changes nothing.
    reader.RemoveMeasure(1, 99);
    EXPECT_EQ(reader.GetMeasureCount(), 2);
    // After (1,10) is removed, the columns after it shift down one: (1,11) becomes column 0.
    EXPECT_EQ(reader.FindColumn(1, 11), 0);
    EXPECT_EQ(reader.GetDeviceCount(), 2);
    // Column 5 is past the two columns left, so GetValues gives nullptr.
    EXPECT_EQ(reader.GetValues(5), nullptr);
}

}  // namespace
}  // namespace ov::sqlstore
