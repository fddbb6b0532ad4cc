// Every raised alarm stored once: two alarms of one trap raised within one second are two
// raises with their own releases in both stores (AlarmList rows, the alarm file's lines);
// a raise tried again after a lost session, or announced again by a restarted writer, adds
// no row; after a restart, each release of an alarm that stayed open ends its own row once
// (also when the spool kept its raise or its release, and when its release is tried again);
// a table made before the rise number column is given it, and one the writer may not change
// keeps working under the old key, said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "file_text.h"
#include "logstore/writer/qlm_snmp_writer.h"
#include "model/alarm_record.h"
#include "model/config_items.h"
#include "model/log_line_decoding.h"
#include "platform/event_log.h"
#include "sqlstore/alarm_rows.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/sql_readers.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

using ov::test::TestClock;
using ov::test::trap_alarm;

constexpr int64_t raised = 1'700'000'000;
constexpr int32_t device_id = 1001;

AlarmRecordPtr check_alarm(int64_t raise_time, double value) {
    AlarmOrigin origin;
    origin.device_id = device_id;
    origin.device_name = "Коммутатор";
    origin.source_id = 9001;
    origin.source_kind = kind_measure_control_value;
    origin.measure_id = 77;
    origin.measure_name = "Температура";
    origin.control_value_id = 55;
    origin.alarm_id = 5;
    origin.alarm_name = "Авария";
    return ov::test::alarm_record(origin, alarm_type_check, raise_time, value);
}

// A storage period that purges none of the test's rows.
SqlWriterConfig ten_years() {
    SqlWriterConfig config;
    config.storage_period_code = 17;
    return config;
}

// What a store holds of its alarms: how many raises, and each release with the raise it
// ends, in time order.
struct StoredAlarms {
    size_t raises = 0;
    std::vector<std::pair<int64_t, int64_t>> releases;
};

enum class Store { sql, log_files };

void PrintTo(Store store, std::ostream* out) {
    *out << (store == Store::sql ? "sql" : "log_files");
}

class AlarmStores : public ov::test::SqlStoreTest, public ::testing::WithParamInterface<Store> {
  protected:
    void SetUp() override {
        SqlStoreTest::SetUp();
        m_log_folder = m_dir.file("log") + "/";
        std::filesystem::create_directory(m_log_folder);
        if (GetParam() == Store::sql)
            m_database = new_storage();
        m_writer = new_writer();
    }

    // A writer of the store, as a new run makes it.
    std::unique_ptr<qlm_snmp_writer> new_writer() {
        if (GetParam() == Store::sql) {
            auto writer =
                std::make_unique<qlm_snmp_sql_writer>(m_clock, 1000, std::chrono::seconds(0));
            writer->set_configuration(ten_years());
            return writer;
        }
        return std::make_unique<qlm_snmp_writer>(m_log_folder, m_clock);
    }

    StoredAlarms stored() {
        StoredAlarms out;
        if (GetParam() == Store::sql) {
            // As the system reads them back.
            CQLMSQLAlarmReader reader;
            EXPECT_GE(reader.Read(), 0);
            for (int32_t i = 0; i < reader.GetCount(); ++i) {
                const qlm_snmp_alarm_list_record* record = reader.GetRecord(i);
                ++out.raises;
                if (record->release_time() != 0)
                    out.releases.emplace_back(record->raise_time(), record->release_time());
            }
        } else {
            for (const auto& entry : std::filesystem::directory_iterator(m_log_folder)) {
                if (entry.path().filename().string().rfind("Alarms", 0) != 0)
                    continue;
                const std::string text = ov::test::read_text(entry.path().string());
                size_t at = text.find('\n') + 1;  // after the header
                while (at < text.size()) {
                    const size_t end = text.find('\n', at);
                    ov::logline::AlarmLineFields fields;
                    EXPECT_EQ(ov::logline::decode_alarm_line(
                                  std::string_view(text).substr(at, end - at), fields),
                              0);
                    if (fields.release_time == 0)
                        ++out.raises;
                    else
                        out.releases.emplace_back(fields.raise_time, fields.release_time);
                    at = end + 1;
                }
            }
        }
        std::sort(out.releases.begin(), out.releases.end());
        return out;
    }

    ov::test::ScopedZone m_zone{"UTC0"};
    TestClock m_clock;
    std::string m_database;
    std::string m_log_folder;
    std::unique_ptr<qlm_snmp_writer> m_writer;
};

TEST_P(AlarmStores, TwoAlarmsOfOneTrapInOneSecondAreTwoRaisesEachWithItsRelease) {
    // Two traps of the same configured trap from one device, 0.1 s apart.
    AlarmRecordPtr first = trap_alarm(raised, "linkDown 1");
    AlarmRecordPtr second = trap_alarm(raised, "linkDown 2");
    ASSERT_EQ(m_writer->add_alarm(first.get()), 0);
    ASSERT_EQ(m_writer->add_alarm(second.get()), 0);
    ASSERT_EQ(m_writer->execute(), 0);
    EXPECT_EQ(first->written(), 1);
    EXPECT_EQ(second->written(), 1);

    // Each released when its own hold is over.
    ASSERT_TRUE(first->release(raised + 30, 0.0));
    ASSERT_EQ(m_writer->release_alarm(first.get()), 0);
    ASSERT_EQ(m_writer->execute(), 0);
    ASSERT_TRUE(second->release(raised + 31, 0.0));
    ASSERT_EQ(m_writer->release_alarm(second.get()), 0);
    ASSERT_EQ(m_writer->execute(), 0);
    EXPECT_EQ(first->written(), 1);
    EXPECT_EQ(second->written(), 1);

    const StoredAlarms alarms = stored();
    EXPECT_EQ(alarms.raises, 2u);
    EXPECT_EQ(alarms.releases, (std::vector<std::pair<int64_t, int64_t>>{{raised, raised + 30},
                                                                         {raised, raised + 31}}));
}

// A run killed right after a trap alarm's raise was stored, before its counter state held
// the alarm: the next run's writer releases it at the end of its hold time, when that has
// come, and once. An alarm the next run holds (restored and handed over), another trap's
// and a check alarm stay open.
TEST_P(AlarmStores, AnOpenTrapAlarmNoRunHoldsIsReleasedAtTheEndOfItsHoldTime) {
    const int64_t now = m_clock.m_wall;
    AlarmRecordPtr lost = trap_alarm(now, "linkDown 1");
    AlarmRecordPtr held = trap_alarm(now + 1, "linkDown 2");
    AlarmRecordPtr check = check_alarm(now, 31.0);
    for (const AlarmRecordPtr& record : {lost, held, check})
        ASSERT_EQ(m_writer->add_alarm(record.get()), 0);
    ASSERT_EQ(m_writer->execute(), 0);

    m_writer = new_writer();
    m_clock.m_wall = now + 5;
    AlarmRecordPtr restored = trap_alarm(now + 1, "linkDown 2");
    restored->set_written(1);
    ASSERT_EQ(m_writer->add_alarm(restored.get()), 0);
    ASSERT_EQ(m_writer->execute(), 0);
    EXPECT_TRUE(stored().releases.empty());
    m_clock.m_wall = now + 29;
    ASSERT_EQ(m_writer->execute(), 0);
    EXPECT_TRUE(stored().releases.empty());
    m_clock.m_wall = now + 31;
    ASSERT_EQ(m_writer->execute(), 0);
    ASSERT_EQ(m_writer->execute(), 0);
    const std::vector<std::pair<int64_t, int64_t>> ended{{now, now + 30}};
    EXPECT_EQ(stored().releases, ended);
    EXPECT_EQ(stored().raises, 3u);

    // The next run finds nothing left to end.
    m_writer = new_writer();
    ASSERT_EQ(m_writer->add_alarm(restored.get()), 0);
    m_clock.m_wall = now + 90;
    ASSERT_EQ(m_writer->execute(), 0);
    EXPECT_EQ(m_writer->unheld_alarm_count(), 0u);
    EXPECT_EQ(stored().releases, ended);
}

INSTANTIATE_TEST_SUITE_P(BothStores, AlarmStores, ::testing::Values(Store::sql, Store::log_files),
                         [](const auto& case_info) {
                             return std::string(case_info.param == Store::sql ? "Sql" : "LogFiles");
                         });

// ---------------------------------------------------------------------------------------

class AlarmRows : public ov::test::SqlStoreTest {
  protected:
    void SetUp() override { SqlStoreTest::SetUp(); }

    std::unique_ptr<qlm_snmp_sql_writer> make_writer() {
        auto writer = std::make_unique<qlm_snmp_sql_writer>(m_clock, 1000, std::chrono::seconds(0));
        writer->set_configuration(ten_years());
        return writer;
    }
    std::string rows(const std::string& sql_tail = "") {
        return scalar(m_database, "SELECT count(*) FROM \"AlarmList\"" + sql_tail);
    }
    ov::test::ScopedZone m_zone{"UTC0"};
    TestClock m_clock;
    std::string m_database;
};

TEST_F(AlarmRows, ARaiseTriedAgainAfterALostSessionOrAnnouncedAgainAddsNoRow) {
    m_database = new_storage();
    auto writer = make_writer();
    // The server ends the writer's session in the middle of the second alarm's insert, the
    // first time only.
    cluster().admin_exec(
        "CREATE SEQUENCE cut_once; "
        "CREATE FUNCTION cut_session() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ "
        "BEGIN IF NEW.\"RiseNumber\" = 1 AND nextval('cut_once') = 1 THEN "
        "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; "
        "RETURN NEW; END $$; "
        "CREATE TRIGGER cut BEFORE INSERT ON \"AlarmList\" FOR EACH ROW EXECUTE FUNCTION "
        "cut_session()",
        m_database);
    AlarmRecordPtr first = trap_alarm(raised, "linkDown 1");
    AlarmRecordPtr second = trap_alarm(raised, "linkDown 2");
    writer->add_alarm(first.get());
    writer->add_alarm(second.get());
    EXPECT_EQ(writer->execute(), sql_write_retry);
    EXPECT_EQ(first->written(), 1);
    EXPECT_EQ(second->written(), 0);
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(second->written(), 1);
    EXPECT_EQ(rows(), "2");

    // A writer of the next run, to which the engine announces a restored alarm again whose
    // state file lost that its raise was stored: the same row, and its release lands there.
    // The other open alarm is restored with its raise stored.
    writer = make_writer();
    AlarmRecordPtr restored = trap_alarm(raised, "linkDown 1");
    AlarmRecordPtr other = trap_alarm(raised, "linkDown 2");
    other->set_written(1);
    writer->add_alarm(restored.get());
    writer->add_alarm(other.get());
    ASSERT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(restored->written(), 1);
    EXPECT_EQ(rows(), "2");
    ASSERT_TRUE(restored->release(raised + 30, 0.0));
    writer->release_alarm(restored.get());
    ASSERT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(rows(" WHERE \"ReleaseTime\" IS NOT NULL AND \"RiseNumber\" = 0"), "1");
    EXPECT_EQ(rows(" WHERE \"ReleaseTime\" IS NULL AND \"RiseNumber\" = 1"), "1");
}

// The service restarted while two alarms of one trap raised in one second were open (or the
// second of them): which were open, in which order the restored ones end, whether a new
// alarm comes between their ends an hour later, and whether the database was away at a stop.
enum class Away {
    never,
    second_raise,       // from before the second raise to the stop: kept in the spool
    restored_releases,  // while the restored alarms end, to the stop: kept in the spool
};

struct RestartCase {
    const char* name;
    bool first_released_before = false;
    bool reversed = false;  // the second restored alarm ends first
    bool new_alarm_between = false;
    Away away = Away::never;
};

void PrintTo(const RestartCase& c, std::ostream* out) {
    *out << c.name;
}

class AlarmRowsAfterRestart : public AlarmRows, public ::testing::WithParamInterface<RestartCase> {
  protected:
    // A writer of one run, with the spool in the test's folder.
    std::unique_ptr<qlm_snmp_sql_writer> run_writer() {
        auto writer = std::make_unique<qlm_snmp_sql_writer>(m_clock, 1000, std::chrono::seconds(0),
                                                            m_dir.file(spool_file_name));
        writer->set_configuration(ten_years());
        writer->load_spool();
        return writer;
    }
    // The database away for the writer: its session ends, and its settings name a port
    // where nothing listens.
    void database_away() {
        write_db_settings(DbSettings{"127.0.0.1:1", m_database, 0, ov::test::test_user, "x"});
        cluster().admin_exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
            "current_database() AND pid <> pg_backend_pid()",
            m_database);
    }
    void database_back() { write_db_settings(settings_for(m_database)); }
    // The end of a run: with the database away, what the writer holds goes to the spool.
    void stop(std::unique_ptr<qlm_snmp_sql_writer>& writer, bool away) {
        if (away) {
            const SqlSpoolOutcome kept = writer->save_spool();
            EXPECT_TRUE(kept.saved) << kept.text;
            database_back();
        }
        writer.reset();
    }
};

TEST_P(AlarmRowsAfterRestart, EachReleaseEndsItsOwnRowOnce) {
    const RestartCase& c = GetParam();
    m_database = new_storage();
    // Every release a row is given, counted per row.
    cluster().admin_exec(
        "CREATE TABLE release_log (id integer); "
        "CREATE FUNCTION log_release() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ "
        "BEGIN IF NEW.\"ReleaseTime\" IS NOT NULL THEN INSERT INTO release_log VALUES "
        "(NEW.\"AlarmListID\"); END IF; RETURN NEW; END $$; "
        "CREATE TRIGGER log_release AFTER UPDATE ON \"AlarmList\" FOR EACH ROW EXECUTE FUNCTION "
        "log_release()",
        m_database);
    std::map<std::string, int64_t> ends;  // the release time each alarm's row must get

    auto writer = run_writer();
    const std::vector<AlarmRecordPtr> raised_before{trap_alarm(raised, "linkDown 1"),
                                                    trap_alarm(raised, "linkDown 2")};
    writer->add_alarm(raised_before[0].get());
    if (c.away == Away::second_raise) {
        ASSERT_EQ(writer->execute(), 0) << events_text();
        database_away();
    }
    writer->add_alarm(raised_before[1].get());
    EXPECT_EQ(writer->execute() == 0, c.away != Away::second_raise) << events_text();
    if (c.first_released_before) {
        ASSERT_TRUE(raised_before[0]->release(raised + 30, 0.0));
        ends["linkDown 1"] = raised + 30;
        writer->release_alarm(raised_before[0].get());
        EXPECT_EQ(writer->execute() == 0, c.away != Away::second_raise) << events_text();
    }
    stop(writer, c.away == Away::second_raise);

    // The next run: the engine announces the alarms it restored, with their written flag,
    // and ends them when their hold is over.
    writer = run_writer();
    std::vector<AlarmRecordPtr> restored;
    for (const AlarmRecordPtr& before : raised_before) {
        if (before->is_released())
            continue;
        AlarmRecordPtr again = trap_alarm(raised, before->name());
        again->set_written(before->written());
        writer->add_alarm(again.get());
        restored.push_back(std::move(again));
    }
    ASSERT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(rows(), "2");
    if (c.reversed)
        std::reverse(restored.begin(), restored.end());
    if (c.away == Away::restored_releases)
        database_away();
    int64_t release_time = raised + 40;
    for (const AlarmRecordPtr& record : restored) {
        ASSERT_TRUE(record->release(release_time, 0.0));
        ends[record->name()] = release_time++;
        writer->release_alarm(record.get());
        EXPECT_EQ(writer->execute() == 0, c.away != Away::restored_releases) << events_text();
        if (c.new_alarm_between && record == restored.front()) {
            // Another alarm, two hours on.
            AlarmRecordPtr later = trap_alarm(raised + 7200, "linkUp");
            writer->add_alarm(later.get());
            ASSERT_EQ(writer->execute(), 0) << events_text();
        }
    }
    stop(writer, c.away == Away::restored_releases);
    if (c.away == Away::restored_releases) {
        writer = run_writer();
        ASSERT_EQ(writer->execute(), 0) << events_text();
        EXPECT_EQ(writer->spooled_count(), 0u);
    }

    std::map<std::string, int64_t> stored;
    for (const auto& row : query(m_database,
                                 "SELECT \"MeasureCaption\", extract(epoch FROM \"ReleaseTime\")::"
                                 "bigint FROM \"AlarmList\" WHERE \"MeasureCaption\" <> 'linkUp'"))
        stored[row.at(0)] = row.at(1).empty() ? 0 : std::stoll(row.at(1));
    EXPECT_EQ(stored, ends) << events_text();
    EXPECT_EQ(scalar(m_database, "SELECT count(*) FROM release_log"), "2");
    EXPECT_EQ(scalar(m_database, "SELECT count(DISTINCT id) FROM release_log"), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmRowsAfterRestart,
    ::testing::Values(
        RestartCase{"BothOpen"}, RestartCase{.name = "BothOpenLastEndsFirst", .reversed = true},
        RestartCase{.name = "FirstEndedBefore", .first_released_before = true},
        RestartCase{.name = "ANewAlarmBetweenTheEndsTwoHoursOn", .new_alarm_between = true},
        RestartCase{.name = "SecondRaiseKeptInTheSpool", .away = Away::second_raise},
        RestartCase{.name = "FirstEndedAndSecondRaiseKeptInTheSpool",
                    .first_released_before = true,
                    .away = Away::second_raise},
        RestartCase{.name = "RestoredEndsKeptInTheSpool", .away = Away::restored_releases},
        RestartCase{.name = "FirstEndedBeforeRestoredEndKeptInTheSpool",
                    .first_released_before = true,
                    .away = Away::restored_releases}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(AlarmRows, ARestoredAlarmsReleaseTriedAgainAfterALostSessionEndsItsOwnRowOnce) {
    m_database = new_storage();
    auto writer = make_writer();
    const std::vector<AlarmRecordPtr> before{trap_alarm(raised, "linkDown 1"),
                                             trap_alarm(raised, "linkDown 2")};
    for (const AlarmRecordPtr& record : before)
        writer->add_alarm(record.get());
    ASSERT_EQ(writer->execute(), 0) << events_text();
    // The server ends the session in the middle of the first release, the first time only.
    cluster().admin_exec(
        "CREATE SEQUENCE cut_once; "
        "CREATE FUNCTION cut_session() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$ "
        "BEGIN IF NEW.\"ReleaseTime\" IS NOT NULL AND nextval('cut_once') = 1 THEN "
        "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; "
        "RETURN NEW; END $$; "
        "CREATE TRIGGER cut BEFORE UPDATE ON \"AlarmList\" FOR EACH ROW EXECUTE FUNCTION "
        "cut_session()",
        m_database);

    writer = make_writer();
    std::vector<AlarmRecordPtr> restored;
    for (const AlarmRecordPtr& record : before) {
        restored.push_back(trap_alarm(raised, record->name()));
        restored.back()->set_written(1);
        writer->add_alarm(restored.back().get());
        ASSERT_TRUE(restored.back()->release(raised + 40, 0.0));
        writer->release_alarm(restored.back().get());
    }
    EXPECT_EQ(writer->execute(), sql_write_retry);
    EXPECT_EQ(restored[0]->written(), 0);
    EXPECT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(restored[0]->written(), 1);
    EXPECT_EQ(restored[1]->written(), 1);
    EXPECT_EQ(rows(" WHERE \"ReleaseTime\" IS NULL"), "0");
    EXPECT_EQ(scalar(m_database,
                     "SELECT string_agg(\"MeasureCaption\" || '/' || \"RiseNumber\", "
                     "', ' ORDER BY \"RiseNumber\") FROM \"AlarmList\""),
              "linkDown 1/0, linkDown 2/1");
}

TEST_F(AlarmRows, ATableMadeBeforeTheNumberColumnIsGivenItAndItsOpenRowsStillEnd) {
    m_database = new_storage();
    // A database of an earlier writer: no number column, an open check alarm in its rows.
    cluster().admin_exec(
        "ALTER TABLE \"AlarmList\" DROP COLUMN \"RiseNumber\"; "
        "INSERT INTO \"AlarmList\" (\"RiseTime\", \"DeviceID\", \"MeasureID\", "
        "\"ControlValueID\", \"Value\", \"AlarmType\") VALUES "
        "('2023-11-14 22:13:20', 1001, 77, 55, 31.5, 2)",
        m_database);
    auto writer = make_writer();
    AlarmRecordPtr restored = check_alarm(raised, 31.5);
    restored->set_written(1);  // its raise was stored by the earlier writer
    ASSERT_TRUE(restored->release(raised + 60, 24.0));
    writer->release_alarm(restored.get());
    AlarmRecordPtr first = trap_alarm(raised + 5, "linkDown 1");
    AlarmRecordPtr second = trap_alarm(raised + 5, "linkDown 2");
    writer->add_alarm(first.get());
    writer->add_alarm(second.get());
    ASSERT_EQ(writer->execute(), 0) << events_text();

    EXPECT_EQ(rows(), "3") << events_text();
    EXPECT_EQ(rows(" WHERE \"MeasureID\" = 77 AND \"ReleaseValue\" = 24"), "1");
    EXPECT_EQ(rows(" WHERE \"MeasureID\" = 4242"), "2");
    EXPECT_EQ(events_holding("has been given the column RiseNumber"), 1u) << events_text();
}

TEST_F(AlarmRows, ATableTheWriterMayNotChangeKeepsTheOldKeyAndSaysSoOnce) {
    m_database = new_database();
    write_db_settings(settings_for(m_database));
    // AlarmList as an earlier set-up made it, owned by another role.
    cluster().admin_exec(
        "CREATE TABLE \"AlarmList\" (\"AlarmListID\" integer GENERATED ALWAYS AS IDENTITY, "
        "\"RiseTime\" timestamp, \"ReleaseTime\" timestamp, \"DeviceID\" integer, \"MeasureID\" "
        "integer, \"ControlValueID\" integer, \"Comparer\" integer, \"BorderValue\" double "
        "precision, \"AlarmID\" integer, \"Value\" double precision, \"DeviceCaption\" "
        "varchar(255), \"MeasureCaption\" varchar(255), \"AlarmName\" varchar(255), "
        "\"ReleaseComparer\" integer, \"ReleaseBorderValue\" double precision, "
        "\"ReleaseAlarmID\" integer, \"ReleaseValue\" double precision, \"ReleaseAlarmName\" "
        "varchar(255), \"AlarmType\" integer); GRANT SELECT, INSERT, UPDATE ON \"AlarmList\" "
        "TO " +
            ov::test::PgCluster::identifier(ov::test::test_user),
        m_database);
    auto writer = make_writer();
    AlarmRecordPtr first = trap_alarm(raised, "linkDown 1");
    AlarmRecordPtr second = trap_alarm(raised, "linkDown 2");
    AlarmRecordPtr later = trap_alarm(raised + 1, "linkDown 3");
    writer->add_alarm(first.get());
    writer->add_alarm(second.get());
    ASSERT_EQ(writer->execute(), 0) << events_text();
    writer->add_alarm(later.get());
    ASSERT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(first->written(), 1);
    EXPECT_EQ(second->written(), 1);
    EXPECT_EQ(rows(), "2");  // the two of one second share their row until the column is there

    // After a restart, a restored alarm's release ends the row of its four values (the
    // others are restored open).
    writer = make_writer();
    for (const char* name : {"linkDown 1", "linkDown 2"}) {
        AlarmRecordPtr open = trap_alarm(raised, name);
        open->set_written(1);
        writer->add_alarm(open.get());
    }
    AlarmRecordPtr restored = trap_alarm(raised + 1, "linkDown 3");
    restored->set_written(1);
    ASSERT_TRUE(restored->release(raised + 31, 0.0));
    writer->release_alarm(restored.get());
    ASSERT_EQ(writer->execute(), 0) << events_text();
    EXPECT_EQ(restored->written(), 1);
    EXPECT_EQ(rows(" WHERE \"ReleaseTime\" IS NOT NULL"), "1");
    EXPECT_EQ(events_holding("has no column RiseNumber and it cannot be added"), 2u)
        << events_text();
}

RaiseKey key_of(const AlarmRecordPtr& record) {
    return raise_key_of(alarm_row_of(*record, record->raise_time(), 0, 0));
}

int32_t raise_number(RaiseNumbers& numbers, const AlarmRecordPtr& record) {
    return numbers.raise_number(*record, key_of(record));
}

TEST(RaiseNumbers, NumberTheRaisesOfOneKeyInTheOrderAsked) {
    ov::test::ScopedZone zone{"UTC0"};
    RaiseNumbers numbers;
    AlarmRecordPtr a = trap_alarm(raised, "a");
    AlarmRecordPtr b = trap_alarm(raised, "b");
    AlarmRecordPtr other_second = trap_alarm(raised + 1, "c");
    AlarmRecordPtr check = check_alarm(raised, 1.0);
    EXPECT_EQ(raise_number(numbers, a), 0);
    EXPECT_EQ(raise_number(numbers, b), 1);
    EXPECT_EQ(raise_number(numbers, a), 0);  // asked again: its own number
    EXPECT_EQ(numbers.known(*a), 0);
    EXPECT_EQ(raise_number(numbers, other_second), 0);
    EXPECT_EQ(raise_number(numbers, check), 0);
    // A record whose release is stored lets go of its number, not of its key's count.
    numbers.forget(*a);
    EXPECT_EQ(numbers.known(*a), std::nullopt);
    AlarmRecordPtr c = trap_alarm(raised, "d");
    EXPECT_EQ(raise_number(numbers, c), 2);
    EXPECT_EQ(numbers.records(), 4u);
    // The record stays alive while it holds a number.
    EXPECT_EQ(b->reference_count(), 2);
    numbers.forget(*b);
    EXPECT_EQ(b->reference_count(), 1);
}

TEST(RaiseNumbers, TheHourTheClockIsSetBackIsOneKeyAsInTheTable) {
    // 2024-10-27 in Central Europe: 02:30 summer time and 02:30 winter time, an hour apart.
    ov::test::ScopedZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
    RaiseNumbers numbers;
    AlarmRecordPtr summer = trap_alarm(1'729'989'000, "a");
    AlarmRecordPtr winter = trap_alarm(1'729'989'000 + 3600, "b");
    ASSERT_EQ(key_of(summer), key_of(winter));
    EXPECT_EQ(raise_number(numbers, summer), 0);
    EXPECT_EQ(raise_number(numbers, winter), 1);
}

TEST(RaiseNumbers, SpooledRaisesWaitForTheirAlarmsAndRowsFoundForReleasesAreHeld) {
    ov::test::ScopedZone zone{"UTC0"};
    AlarmRecordPtr first = trap_alarm(raised, "a");
    const RaiseKey key = key_of(first);
    AlarmRecordPtr other = trap_alarm(raised + 1, "b");
    const RaiseKey other_key = key_of(other);
    auto row = [](const AlarmRecordPtr& record, bool release, int32_t number) {
        return alarm_row_of(*record, record->raise_time(), release ? record->raise_time() + 30 : 0,
                            number);
    };
    // A spool with an alarm raised and released, one raised (open), an open one of another
    // second, and a release whose row was not known.
    RaiseNumbers numbers;
    numbers.take_spooled({row(first, false, 0), row(first, true, 0), row(first, false, 1),
                          row(other, false, 0), row(other, true, unknown_rise_number)});
    EXPECT_FALSE(numbers.held(key, 0));
    EXPECT_TRUE(numbers.held(key, 1));
    EXPECT_TRUE(numbers.held(other_key, 0));

    // The open one's alarm, announced again after the restart, takes its number; a new raise
    // of the key takes the next one free.
    AlarmRecordPtr restored = trap_alarm(raised, "a");
    EXPECT_EQ(raise_number(numbers, restored), 1);
    EXPECT_TRUE(numbers.held(key, 1));
    AlarmRecordPtr later = trap_alarm(raised, "c");
    EXPECT_EQ(raise_number(numbers, later), 2);

    // An alarm raised before the writer: no number until its row is found.
    AlarmRecordPtr before = trap_alarm(raised, "d");
    EXPECT_EQ(numbers.known(*before), std::nullopt);
    numbers.bind(*before, key, 0);
    EXPECT_EQ(numbers.known(*before), 0);
    EXPECT_TRUE(numbers.held(key, 0));
    numbers.forget(*before);
    EXPECT_FALSE(numbers.held(key, 0));
    // A number bound is never given to a raise.
    numbers.bind(*before, key, 3);
    EXPECT_EQ(raise_number(numbers, trap_alarm(raised, "e")), 4);
}

}  // namespace
}  // namespace ov::sqlstore
