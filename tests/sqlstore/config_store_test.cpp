// The configuration tables against a real server: a configuration with every kind of item
// saved and loaded back equal (and equal to the configuration file's round trip), saves
// that fail leaving the stored configuration whole, and the load's rules for rows that
// name what is not there.
#include "sqlstore/config_store.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <functional>

#include "sqlstore/pg_connection.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

using ov::test::blob_of;
using ov::test::fill_full_config;
using ov::test::PgCluster;

// The same configuration, byte for byte in its stored form.
::testing::AssertionResult same_config(const qlm_snmp_config& expected,
                                       const qlm_snmp_config& actual) {
    // Both configurations are compared in their stored blob form, so any field that differs shows
    // up, not only the ones the test names.
    const std::vector<uint8_t> a = blob_of(expected);
    const std::vector<uint8_t> b = blob_of(actual);
    if (a == b)
        return ::testing::AssertionSuccess();
    // The first differing byte is found for the message. For {1,2,3} against {1,2,4} at ends as 2.
    // If one blob is a prefix of the other, at ends at the shorter length.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return ::testing::AssertionFailure()
           << "stored forms differ at byte " << at << " of " << a.size() << " / " << b.size();
}

class ConfigStore : public ov::test::SqlStoreTest {
  protected:
    // Keeps only the events of failed database steps; the tests below expect exactly one such
    // event, or none.
    std::vector<ov::platform::LogEvent> failures() const {
        std::vector<ov::platform::LogEvent> out;
        for (const auto& e : m_events->events()) {
            if (e.event_id == event_db_step_failed)
                out.push_back(e);
        }
        return out;
    }
    // A row count read as text through scalar and parsed with stoll; the table name is quoted, so
    // its case is kept.
    int64_t count(const std::string& database, const std::string& table) const {
        return std::stoll(scalar(database, "SELECT count(*) FROM \"" + table + "\""));
    }
};

// The full configuration is saved, loaded and compared. It is then written to a file and read
// back, and that copy must equal the loaded one.
TEST_F(ConfigStore, EveryKindSavedAndLoadedBackIsTheSameConfiguration) {
    const std::string database = new_storage();
    qlm_snmp_config saved;
    fill_full_config(saved, database);
    ASSERT_EQ(save_config(saved), 0);
    EXPECT_TRUE(failures().empty());

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    EXPECT_TRUE(same_config(saved, loaded));
    // Spot checks of what the stored form shows only as bytes.
    EXPECT_EQ(loaded.device_count(), 2);
    EXPECT_EQ(loaded.device_at(0)->measure_count(), saved.device_at(0)->measure_count());
    EXPECT_EQ(loaded.alarm_at(0)->mail_recipients().size(), 3u);
    EXPECT_EQ(loaded.alarm_at(0)->voice_call_recipients().size(), 2u);
    EXPECT_TRUE(loaded.email_ssl());
    EXPECT_EQ(loaded.modem_speed(), 115200);
    EXPECT_EQ(loaded.sql_password(), ov::test::test_password);

    // The configuration file's round trip gives the same.
    qlm_snmp_config from_file;
    // The file goes into the test's own directory, so nothing outside it is touched.
    const std::string path = m_dir.file("Orvane.cfg");
    ASSERT_EQ(saved.write_file(path), 0);
    ASSERT_EQ(from_file.read_file(path), 0);
    EXPECT_TRUE(same_config(from_file, loaded));

    // Rows are kept in list order, and the settings file names the database saved to.
    EXPECT_EQ(query(database, "SELECT \"Name\" FROM \"Devices\" ORDER BY \"RowOrder\""),
              (std::vector<std::vector<std::string>>{{"Коммутатор 1"}, {"Коммутатор 2"}}));
    // The save also records which database it used; that record must match the settings the
    // fixture builds for this database.
    EXPECT_EQ(read_db_settings(), settings_for(database));
}

// A second save replaces the rows of the first instead of adding to them. The Sequencer column
// shows the changed next_id, so the one Config row was rewritten and not left from before.
TEST_F(ConfigStore, TwoSavesLeaveOneSetOfRowsAndOneSettingsRow) {
    const std::string database = new_storage();
    qlm_snmp_config config;
    fill_full_config(config, database);
    ASSERT_EQ(save_config(config), 0);
    const int64_t measures = count(database, "Measures");
    const int64_t checks = count(database, "MeasureControlValues");
    ASSERT_GT(measures, 0);
    ASSERT_GT(checks, 0);
    config.set_next_id(config.next_id() + 5);
    ASSERT_EQ(save_config(config), 0);
    EXPECT_EQ(count(database, "Measures"), measures);
    EXPECT_EQ(count(database, "MeasureControlValues"), checks);
    EXPECT_EQ(count(database, "Config"), 1);
    EXPECT_EQ(scalar(database, "SELECT \"Sequencer\" FROM \"Config\""),
              std::to_string(config.next_id()));
}

// Two Config rows exist before the save. Only the first by ConfigRowID takes the new Sequencer,
// and 22 stays in the second.
TEST_F(ConfigStore, OnlyTheFirstSettingsRowIsRewritten) {
    const std::string database = new_storage();
    cluster().admin_exec("INSERT INTO \"Config\" (\"Sequencer\") VALUES (11), (22)", database);
    qlm_snmp_config config;
    fill_full_config(config, database);
    ASSERT_EQ(save_config(config), 0);
    EXPECT_EQ(query(database, "SELECT \"Sequencer\" FROM \"Config\" ORDER BY \"ConfigRowID\""),
              (std::vector<std::vector<std::string>>{{std::to_string(config.next_id())}, {"22"}}));
}

// failed_step and cause are texts that the single failure event must contain.
struct FailedSaveCase {
    const char* label;
    // Spoils the second save: the database, the configuration, or both.
    std::function<void(const std::string& database, qlm_snmp_config& config)> spoil;
    const char* failed_step;
    const char* cause;
};

// Test names and failure messages show the case by its label.
void PrintTo(const FailedSaveCase& c, std::ostream* os) {
    *os << c.label;
}

// The fixture's helpers together with a FailedSaveCase parameter.
class FailedSave : public ConfigStore, public ::testing::WithParamInterface<FailedSaveCase> {};

// A first good save sets the state to keep. The second configuration changes a device name and an
// alarm name, so a partial write of it would show in the reload. spoil then makes that save fail,
// and the reload must still equal the first save.
TEST_P(FailedSave, LeavesTheStoredConfigurationAndSettingsAsTheyWere) {
    const std::string database = new_storage();
    qlm_snmp_config first;
    fill_full_config(first, database);
    ASSERT_EQ(save_config(first), 0);

    qlm_snmp_config second;
    fill_full_config(second, database);
    second.device_at(1)->set_name("refuse me");
    second.alarm_at(0)->set_name("changed");
    second.set_sql_user_name(ov::test::test_user);
    GetParam().spoil(database, second);
    EXPECT_LT(save_config(second), 0);

    const auto failed = failures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].text.find(GetParam().failed_step), std::string::npos) << failed[0].text;
    EXPECT_NE(failed[0].text.find(GetParam().cause), std::string::npos) << failed[0].text;
    // The failure report must not show the password that was tried.
    EXPECT_EQ(failed[0].text.find("wrong-pass"), std::string::npos) << failed[0].text;

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    EXPECT_TRUE(same_config(first, loaded));
    EXPECT_EQ(read_db_settings(), settings_for(database));
}

// The first case lets the server refuse the renamed device through a CHECK constraint (SQLSTATE
// 23514). The second leaves an access entry without a SID; the message counts entries from 1, so
// index 1 is "entry 2". The third fails at connecting, with a wrong password.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedSave,
    ::testing::Values(
        FailedSaveCase{"row_refused_by_the_server",
                       [](const std::string& database, qlm_snmp_config&) {
                           // The lambda has no fixture, so it reaches the server through the
                           // shared cluster.
                           PgCluster::shared().admin_exec(
                               "ALTER TABLE \"Devices\" ADD CONSTRAINT refuse CHECK (\"Name\" <> "
                               "'refuse me')",
                               database);
                       },
                       "Добавление записи в таблицу Devices", "PostgreSQL 23514"},
        FailedSaveCase{"access_entry_without_account",
                       [](const std::string&, qlm_snmp_config& config) {
                           config.access_entry_at(1)->clear_sid();
                       },
                       "Добавление записи в таблицу AccessEntries",
                       "Access entry 2 names no account"},
        FailedSaveCase{"connection_refused",
                       [](const std::string&, qlm_snmp_config& config) {
                           config.set_sql_password("wrong-pass");
                       },
                       "Подключение к БД", "password authentication failed"}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& param_info) {
        return param_info.param.label;
    });

// Nothing stored yet: the configuration stays empty but names the database, so that a
// client's first save of it goes back to this database.
TEST_F(ConfigStore, AnEmptySettingsTableLoadsNothingButTheDatabaseSettings) {
    // fresh holds only what the load fills in from the stored settings: host, database, user and
    // password, with Windows authentication off.
    const std::string database = new_storage();
    qlm_snmp_config fresh;
    fresh.set_sql_server_host(cluster().tcp_host());
    fresh.set_sql_database_name(database);
    fresh.set_sql_windows_authentication(0);
    fresh.set_sql_user_name(ov::test::test_user);
    fresh.set_sql_password(ov::test::test_password);

    qlm_snmp_config first;
    // An empty Config table ends the load with the end-of-rowset code and not a failure. No
    // failure is reported and nothing beyond the database settings is filled in.
    EXPECT_EQ(load_config(first), ovsql_db_s_endofrowset);
    EXPECT_TRUE(same_config(fresh, first));
    EXPECT_TRUE(failures().empty());

    // Saved and emptied again: the rows of the other tables are not loaded either.
    qlm_snmp_config saved;
    fill_full_config(saved, database);
    ASSERT_EQ(save_config(saved), 0);
    // Only the Config rows are deleted; the devices, alarms and other rows stay. The load still
    // must take none of them.
    cluster().admin_exec("DELETE FROM \"Config\"", database);
    qlm_snmp_config loaded;
    EXPECT_EQ(load_config(loaded), ovsql_db_s_endofrowset);
    EXPECT_TRUE(same_config(fresh, loaded));
    EXPECT_TRUE(failures().empty());
}

// With no settings file, the load fails without reporting anything.
TEST_F(ConfigStore, WithoutStoredSettingsNothingIsTriedOrReported) {
    qlm_snmp_config loaded;
    EXPECT_EQ(load_config(loaded), ovsql_e_fail);
    EXPECT_TRUE(m_events->events().empty());

    // A settings file it cannot read fails the load too, this time with one failure that names the
    // file's path.
    std::ofstream(m_dir.file("settings.conf")) << "this is no setting\n";
    EXPECT_EQ(load_config(loaded), ovsql_e_fail);
    const auto failed = failures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].text.find(m_dir.file("settings.conf")), std::string::npos)
        << failed[0].text;
}

TEST_F(ConfigStore, ADamagedStoredBlockIsRefusedAndTheConfigurationLeftAsItWas) {
    const std::string database = new_storage();
    qlm_snmp_config saved;
    fill_full_config(saved, database);
    ASSERT_EQ(save_config(saved), 0);
    // The first TrapValues row by RowOrder gets a Filters value the load cannot decode.
    cluster().admin_exec(
        "UPDATE \"TrapValues\" SET \"Filters\" = '\\x01000000170000'::bytea "
        "WHERE \"RowOrder\" = (SELECT min(\"RowOrder\") FROM \"TrapValues\")",
        database);

    qlm_snmp_config loaded;
    const qlm_snmp_config fresh;
    // The load fails and leaves the configuration exactly as default-constructed, compared with a
    // fresh one; no half-loaded items remain.
    EXPECT_EQ(load_config(loaded), ovsql_e_fail);
    EXPECT_TRUE(same_config(fresh, loaded));
    const auto failed = failures();
    ASSERT_EQ(failed.size(), 1u);
    // The failure names the step and the column, and rows are counted from 1.
    EXPECT_NE(failed[0].text.find("Открытие таблицы TrapValues"), std::string::npos);
    EXPECT_NE(failed[0].text.find("column 'Filters' of row 1 of table TrapValues is damaged"),
              std::string::npos)
        << failed[0].text;
}

// Extra rows are put in by hand. A measure of a type that is not there, with its own check. A type
// of an unknown class, next to one of a known class. An access entry whose SID does not parse,
// with a measure. Recipients with an empty line in the middle.
TEST_F(ConfigStore, RowsThatNameWhatIsNotThereAreDropped) {
    const std::string database = new_storage();
    qlm_snmp_config saved;
    fill_full_config(saved, database);
    ASSERT_EQ(save_config(saved), 0);
    const int32_t device_id = saved.device_at(0)->id();
    const std::string alarm_id = std::to_string(saved.alarm_at(0)->id());
    const std::string cv_id = std::to_string(saved.control_value_at(0)->id());
    // The orphan measure takes a RowOrder past every saved one, so it sorts last.
    const std::string later = "(SELECT max(\"RowOrder\") + 1 FROM \"Measures\")";
    cluster().admin_exec(
        // A measure of a type that is gone, with a check of its own.
        "INSERT INTO \"Measures\" (\"MeasureID\", \"Name\", \"IconID\", \"ParentItemID\", "
        "\"Multyplexor\", \"isActive\", \"isReadeble\", \"isVisable\", \"upToMeasureID\", "
        "\"DeviceID\", \"MeasureTypeID\", \"MeasureClassID\", \"OID\", \"Adder\", \"RowOrder\") "
        "VALUES (900001, 'orphan', 0, -1, 1, 1, 1, 1, -1, " +
            std::to_string(device_id) + ", 4242, 13, '1.3.6.1', 0, " + later +
            ");"
            "INSERT INTO \"MeasureControlValues\" (\"MeasureControlValueID\", \"MeasureID\", "
            "\"ControlValueID\", \"Enable\", \"ReleaseEnable\", \"Name\", \"IconID\", "
            "\"RowOrder\") "
            "VALUES (900002, 900001, " +
            cv_id +
            ", true, false, 'orphan check', 0, 100000);"
            // Types of a class this system has and of one it does not.
            "INSERT INTO \"MeasureTypes\" (\"MeasureTypeID\", \"Name\", \"IconID\", "
            "\"MeasureTypeClassID\", \"RowOrder\") VALUES (777, 'unknown', 3, 99, 100001);"
            // An access entry whose SID is no SID, with a measure.
            "INSERT INTO \"AccessEntries\" (\"SID\", \"isAdmin\", \"RowOrder\") VALUES "
            "('not a sid', true, 100002);"
            "INSERT INTO \"AccessEntryMeasures\" (\"MeasureID\", \"SID\", \"RowOrder\") VALUES "
            "(" +
            std::to_string(saved.device_at(0)->measure_at(0)->id()) +
            ", 'not a sid', 100003);"
            // Recipients with an empty line between two addresses.
            "UPDATE \"Alarms\" SET \"MailTo\" = E'first@x\\n\\nsecond@x' WHERE \"AlarmID\" = " +
            alarm_id,
        database);

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    // The orphan measure is dropped, and its check with it, so each device keeps the saved count.
    EXPECT_EQ(loaded.find_measure(900001), nullptr);
    EXPECT_EQ(loaded.device_at(0)->measure_count(), saved.device_at(0)->measure_count());
    // The type of class 99 is still loaded as one more entry, but only as a plain type: id -1 and
    // an empty name, not 'unknown'.
    EXPECT_EQ(loaded.measure_type_count(), saved.measure_type_count() + 1);
    const qlm_snmp_measure_type* unknown = loaded.measure_type_at(loaded.measure_type_count() - 1);
    EXPECT_EQ(unknown->kind(), kind_measure_type);
    EXPECT_EQ(unknown->id(), -1);
    EXPECT_EQ(unknown->name(), "");
    // The plain type that was saved keeps its id.
    EXPECT_NE(loaded.find_measure_type(50), nullptr);
    // The entry with the bad SID is dropped together with its measure. The count of entries and
    // the measure count of each entry stay as saved.
    ASSERT_EQ(loaded.access_entry_count(), saved.access_entry_count());
    for (int i = 0; i < saved.access_entry_count(); ++i) {
        EXPECT_EQ(loaded.access_entry_at(i)->measure_count(),
                  saved.access_entry_at(i)->measure_count());
    }
    // Only the address before the empty line is kept, as split_recipients does.
    EXPECT_EQ(loaded.alarm_at(0)->mail_recipients(), std::vector<std::string>{"first@x"});
}

// The name of 300 'Ж' comes back as 255 characters, not 255 bytes. The texts full of quotes and
// SQL come back unchanged. The table still holds two devices, so the text in the name never ran as
// a statement.
TEST_F(ConfigStore, LongAndHostileTextsAreStoredVerbatimOrCutAtACharacter) {
    const std::string database = new_storage();
    qlm_snmp_config saved;
    fill_full_config(saved, database);
    std::string long_name;
    for (int i = 0; i < 300; ++i)
        long_name += "Ж";
    const std::string hostile = "'); DELETE FROM \"Devices\"; -- \"x\";";
    saved.device_at(0)->set_name(long_name);
    saved.device_at(1)->set_name(hostile);
    saved.device_at(1)->set_read_community("pub'lic\";");
    ASSERT_EQ(save_config(saved), 0);

    qlm_snmp_config loaded;
    ASSERT_EQ(load_config(loaded), 0);
    std::string cut;
    for (int i = 0; i < 255; ++i)
        cut += "Ж";
    EXPECT_EQ(loaded.device_at(0)->name(), cut);
    EXPECT_EQ(loaded.device_at(1)->name(), hostile);
    EXPECT_EQ(loaded.device_at(1)->read_community(), "pub'lic\";");
    EXPECT_EQ(count(database, "Devices"), 2);
}

}  // namespace
}  // namespace ov::sqlstore
