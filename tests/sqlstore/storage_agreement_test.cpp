// The two storages agree: the same records of two devices, written once through the SQL
// writer and once through the log-file writer, read back as data tables by the SQL data
// reader and the log-file reader give the same grid and the same cells, for grids from ten
// seconds to a week and across a daylight-saving change; and two alarms of one trap raised
// within one second, ended or not, before or after a restart of the writers, read back as
// the same alarms from both.
//
// Each cell holds at most one record of a device, and no record lies on a cell border: a
// cell of the log-file reader keeps its last record and spans (row, next row], while a cell
// of the SQL reader averages its records over [row, next row). The log-file grid also has a
// row at the window's stop itself, whose cell lies after the window and so is always empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "logstore/reader/log_readers.h"
#include "logstore/writer/qlm_snmp_writer.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "model/config_items.h"
#include "model/period_arithmetic.h"
#include "model/snmp_value.h"
#include "platform/chart_time.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/sql_readers.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

using ov::platform::to_chart_time;
using ov::test::measures_of;

struct AgreementCase {
    const char* name;
    const char* zone;
    int64_t first_row;  // UTC of the window's start
    int32_t unit;
    double interval;
    int64_t offset;  // of each record after its row
    int32_t records;
    int32_t rows;  // of the SQL grid
};

void PrintTo(const AgreementCase& c, std::ostream* out) {
    *out << c.name;
}

// Central Europe: summer time from 2024-03-31 01:00 UTC; 2024-03-30 23:00 UTC is local
// midnight, so the hour from 02:00 does not exist and its row must be empty in both.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr int64_t berlin_midnight = 1711839600;
constexpr int64_t utc_day = 1'704'067'200;  // 2024-01-01 00:00 UTC

class StorageAgreement : public ov::test::SqlStoreTest,
                         public ::testing::WithParamInterface<AgreementCase> {
  protected:
    void SetUp() override {
        SqlStoreTest::SetUp();
        m_database = new_storage();
        ov::test::fill_full_config(m_config, m_database);
        m_config.set_storage_period_code(17);
        m_log_folder = m_dir.file("log") + "/";
        std::filesystem::create_directory(m_log_folder);
    }

    ov::test::TestClock m_clock;
    std::string m_database;
    std::string m_log_folder;
    qlm_snmp_config m_config;
};

std::vector<double> column(CQLMCommonDataReader& reader, int32_t device, int32_t measure,
                           size_t rows) {
    const double* values = reader.FindValues(device, measure);
    if (!values)
        return {};
    return std::vector<double>(values, values + rows);
}

TEST_P(StorageAgreement, BothReadersGiveTheSameTable) {
    const AgreementCase& c = GetParam();
    ov::test::ScopedZone zone(c.zone);
    const qlm_snmp_device* device_a = m_config.device_at(0);
    const qlm_snmp_device* device_b = m_config.device_at(1);
    const auto ids_a = measures_of(device_a);
    const auto ids_b = measures_of(device_b);
    ASSERT_EQ(ids_a.size(), 2u);
    ASSERT_EQ(ids_b.size(), 2u);

    auto sql = std::make_unique<qlm_snmp_sql_writer>(m_clock, 100000, std::chrono::seconds(0));
    sql->set_configuration(m_config);
    auto files = std::make_unique<qlm_snmp_writer>(m_log_folder, m_clock);

    const int64_t step = period_unit_seconds(c.unit) * static_cast<int64_t>(c.interval);
    for (int32_t k = 0; k < c.records; ++k) {
        const int64_t t = c.first_row + c.offset + k * step;
        // Values with all their digits in use, so a text form that drops some shows.
        const double x = 1000.0 / 7.0 * (k + 1) - 0.1 * k;
        // Device A has no record at all in its third cell; device B's second measure has no
        // value in every third record, and a value that is not a number in the fifth.
        if (k != 2) {
            const std::vector<snmp_value> a{snmp_value::from_double(x),
                                            snmp_value::from_double(-x / 3.0)};
            ASSERT_EQ(sql->add_data(t, device_a->id(), 2, a.data(), ids_a.data()), 0);
            ASSERT_EQ(files->add_data(t, device_a->id(), 2, a.data(), ids_a.data()), 0);
        }
        const std::vector<snmp_value> b{snmp_value::from_double(x * 1e-3),
                                        k % 3 == 1 ? snmp_value::null()
                                        : k == 4   ? snmp_value::from_double(NAN)
                                                   : snmp_value::from_double(x * 1e6)};
        ASSERT_EQ(sql->add_data(t + 1, device_b->id(), 2, b.data(), ids_b.data()), 0);
        ASSERT_EQ(files->add_data(t + 1, device_b->id(), 2, b.data(), ids_b.data()), 0);
    }
    ASSERT_EQ(sql->execute(), 0);
    ASSERT_EQ(sql->queued_count(), 0u);
    ASSERT_EQ(files->drain(), 0) << files->last_error();
    files.reset();  // closes the files

    const double start = to_chart_time(c.first_row);
    const double stop = add_period_units(c.unit, start, c.interval * c.rows);
    CQLMSQLDataReader from_sql;
    ov::logstore::CQLMDataReader from_files(m_log_folder);
    for (CQLMCommonDataReader* reader : {static_cast<CQLMCommonDataReader*>(&from_sql),
                                         static_cast<CQLMCommonDataReader*>(&from_files)}) {
        reader->SetPeriod(start, stop, c.unit, c.interval);
        // The columns in another order than the records hold them.
        reader->AddMeasure(device_b->id(), ids_b[1]);
        reader->AddMeasure(device_a->id(), ids_a[0]);
        reader->AddMeasure(device_b->id(), ids_b[0]);
        reader->AddMeasure(device_a->id(), ids_a[1]);
    }
    ASSERT_EQ(from_sql.Read(), 0);
    from_files.Read();

    const auto rows = static_cast<size_t>(c.rows);
    ASSERT_EQ(from_sql.GetCount(), c.rows);
    ASSERT_EQ(from_files.GetCount(), c.rows + 1);
    EXPECT_EQ(std::vector<double>(from_sql.GetTimes(), from_sql.GetTimes() + rows),
              std::vector<double>(from_files.GetTimes(), from_files.GetTimes() + rows));
    EXPECT_EQ(from_files.GetTimes()[rows], stop);

    size_t values_seen = 0;
    for (const auto& [device, measure] :
         {std::pair{device_a->id(), ids_a[0]}, std::pair{device_a->id(), ids_a[1]},
          std::pair{device_b->id(), ids_b[0]}, std::pair{device_b->id(), ids_b[1]}}) {
        const auto s = column(from_sql, device, measure, rows);
        const auto f = column(from_files, device, measure, rows + 1);
        ASSERT_EQ(s.size(), rows);
        ASSERT_EQ(f.size(), rows + 1);
        EXPECT_EQ(f[rows], missing_value);
        for (size_t r = 0; r < rows; ++r) {
            SCOPED_TRACE("device " + std::to_string(device) + " measure " +
                         std::to_string(measure) + " row " + std::to_string(r));
            if (s[r] == missing_value || f[r] == missing_value) {
                EXPECT_EQ(s[r], f[r]);
                continue;
            }
            EXPECT_NEAR(s[r], f[r], std::fabs(f[r]) * 1e-14);
            ++values_seen;
        }
    }
    // Most cells hold values; the missing ones are the chosen gaps.
    EXPECT_GT(values_seen, rows * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, StorageAgreement,
    ::testing::Values(
        AgreementCase{"TenSecondsForAnHour", "UTC0", utc_day, period_unit_second, 10, 3, 360, 360},
        AgreementCase{"FiveMinutesForFourHours", "UTC0", utc_day, period_unit_minute, 5, 77, 48,
                      48},
        AgreementCase{"DaysWithTheLastEmpty", "UTC0", utc_day, period_unit_day, 1, 5000, 9, 10},
        AgreementCase{"Weeks", "UTC0", utc_day, period_unit_week, 1, 86400 + 17, 6, 6},
        AgreementCase{"HoursAcrossSpringForward", berlin, berlin_midnight, period_unit_hour, 1,
                      1200, 5, 6}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------

// Two alarms of one trap from one device, raised within one second (two traps 0.1 s apart):
// when each ends (seconds after the raise, 0 for still open), and how many of the ends come
// before the writers restart (the engine then announces the alarms still open again, with
// their written flag).
struct AlarmAgreementCase {
    const char* name;
    int64_t ends[2];
    size_t ends_before_restart;  // 2 or more: no restart
};

void PrintTo(const AlarmAgreementCase& c, std::ostream* out) {
    *out << c.name;
}

class AlarmAgreement : public ov::test::SqlStoreTest,
                       public ::testing::WithParamInterface<AlarmAgreementCase> {
  protected:
    void SetUp() override {
        SqlStoreTest::SetUp();
        m_database = new_storage();
        m_log_folder = m_dir.file("log") + "/";
        std::filesystem::create_directory(m_log_folder);
        start_writers();
    }
    void start_writers() {
        m_sql = std::make_unique<qlm_snmp_sql_writer>(m_clock, 1000, std::chrono::seconds(0));
        SqlWriterConfig config;
        config.storage_period_code = 17;
        m_sql->set_configuration(std::move(config));
        m_files = std::make_unique<qlm_snmp_writer>(m_log_folder, m_clock);
    }
    // Both writers take the alarm (as the service hands each record to its one writer, each
    // store gets its own record).
    void raise(size_t i, const char* text) {
        for (size_t store = 0; store < 2; ++store) {
            m_alarms[store][i] = ov::test::trap_alarm(raised, text);
            writer(store).add_alarm(m_alarms[store][i].get());
        }
    }
    void end(size_t i, int64_t at) {
        for (size_t store = 0; store < 2; ++store) {
            ASSERT_TRUE(m_alarms[store][i]->release(at, 0.0));
            writer(store).release_alarm(m_alarms[store][i].get());
        }
    }
    void execute() {
        ASSERT_EQ(m_sql->execute(), 0) << events_text();
        ASSERT_EQ(m_files->execute(), 0) << m_files->last_error();
    }
    // A restart: new writers, to which the alarms still open are announced again.
    void restart() {
        m_sql.reset();
        m_files.reset();
        start_writers();
        for (size_t store = 0; store < 2; ++store) {
            for (AlarmRecordPtr& record : m_alarms[store]) {
                if (record->is_released())
                    continue;
                AlarmRecordPtr restored = ov::test::trap_alarm(raised, record->name());
                restored->set_written(record->written());
                writer(store).add_alarm(restored.get());
                record = std::move(restored);
            }
        }
    }
    qlm_snmp_writer& writer(size_t store) {
        return store == 0 ? static_cast<qlm_snmp_writer&>(*m_sql) : *m_files;
    }

    static constexpr int64_t raised = 1'700'000'000;
    ov::test::ScopedZone m_zone{"UTC0"};
    ov::test::TestClock m_clock;
    std::string m_database;
    std::string m_log_folder;
    std::unique_ptr<qlm_snmp_sql_writer> m_sql;
    std::unique_ptr<qlm_snmp_writer> m_files;
    AlarmRecordPtr m_alarms[2][2];  // [store][alarm]
};

// A reader's records, in one order (the two stores list them in different orders: the SQL
// reader as the rows were inserted, the log-file reader by the last line of each alarm).
// The alarm file carries a trap alarm's profile on its release line only, so an open trap
// alarm's profile is left out of the comparison.
std::vector<qlm_snmp_alarm_list_record::Bytes> comparable(CQLMSNMPAlarmCommonReader& reader) {
    std::vector<qlm_snmp_alarm_list_record::Bytes> out;
    for (int32_t i = 0; i < reader.GetCount(); ++i) {
        qlm_snmp_alarm_list_record record = *reader.GetRecord(i);
        if (record.release_time() == 0 && record.alarm_type() == alarm_type_trap) {
            record.set_alarm_id(0);
            record.set_alarm_name("");
        }
        out.push_back(record.bytes());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_P(AlarmAgreement, BothReadersGiveTheSameAlarms) {
    const AlarmAgreementCase& c = GetParam();
    raise(0, "linkDown 1");
    raise(1, "linkDown 2");
    execute();
    for (size_t i = 0; i < 2; ++i) {
        if (i == c.ends_before_restart)
            restart();
        if (c.ends[i] != 0)
            end(i, raised + c.ends[i]);
        execute();
    }
    if (c.ends_before_restart == 2)
        restart();
    execute();

    CQLMSQLAlarmReader from_sql;
    ov::logstore::CQLMSNMPAlarmReader from_files(m_log_folder);
    ASSERT_EQ(from_sql.Read(), 2) << events_text();
    from_files.Read();
    ASSERT_EQ(from_files.GetCount(), 2);
    const auto sql = comparable(from_sql);
    EXPECT_EQ(sql, comparable(from_files));
    // What both hold: each alarm with its text, and its own end.
    std::vector<std::pair<std::string, int64_t>> alarms;
    for (const auto& bytes : sql) {
        const qlm_snmp_alarm_list_record record(bytes);
        EXPECT_EQ(record.raise_time(), raised);
        alarms.emplace_back(record.measure_caption(),
                            record.release_time() == 0 ? 0 : record.release_time() - raised);
    }
    std::sort(alarms.begin(), alarms.end());
    EXPECT_EQ(alarms, (std::vector<std::pair<std::string, int64_t>>{{"linkDown 1", c.ends[0]},
                                                                    {"linkDown 2", c.ends[1]}}));
}

INSTANTIATE_TEST_SUITE_P(
    TwoInOneSecond, AlarmAgreement,
    ::testing::Values(AlarmAgreementCase{"BothEnd", {30, 31}, 2},
                      AlarmAgreementCase{"OnlyTheFirstEnds", {30, 0}, 2},
                      AlarmAgreementCase{"NeitherEnds", {0, 0}, 2},
                      AlarmAgreementCase{"BothEndAfterARestart", {30, 31}, 0},
                      AlarmAgreementCase{"TheSecondEndsAfterARestart", {30, 31}, 1},
                      AlarmAgreementCase{"OnlyTheFirstEndsAfterARestart", {30, 0}, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ov::sqlstore
