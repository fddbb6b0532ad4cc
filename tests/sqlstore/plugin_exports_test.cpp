// The built plug-in as a host binds it: every export found by name with the types of
// ovsql_api.h, nothing else visible, and a database set up, a configuration saved and
// loaded, the last error read, data and alarms written and read back, and a stop while the
// database is away kept in the spool for the next start, all through the exports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "model/alarm_record.h"
#include "model/config.h"
#include "model/data_readers.h"
#include "model/period_arithmetic.h"
#include "model/snmp_value.h"
#include "platform/chart_time.h"
#include "platform/data_folder.h"
#include "platform/shared_library.h"
#include "sqlstore/ovsql_api.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/writer_spool.h"
#include "sqlstore_test_support.h"

// A host binds each export through its pointer type.
static_assert(std::is_same_v<decltype(&dllfSaveConfig), dllfSaveConfig_ptr>);
// A mismatch in any export's signature stops the build instead of failing in the host.
static_assert(std::is_same_v<decltype(&dllfSaveConfigInt), dllfSaveConfigInt_ptr>);
static_assert(std::is_same_v<decltype(&dllfLoadConfig), dllfLoadConfig_ptr>);
static_assert(std::is_same_v<decltype(&dllfCreateDatabaseObjects), dllfCreateDatabaseObjects_ptr>);
static_assert(std::is_same_v<decltype(&getLastError), getLastError_ptr>);

// The file store's exports have the same types, so a host binds either store with one.
#if __has_include("logstore/cfgfile/ovcfgrdr_api.h")
#include "logstore/cfgfile/ovcfgrdr_api.h"
#endif

namespace ov::sqlstore {
namespace {

using ov::test::all_texts;
using ov::test::capture_report;
using ov::test::captured_reports;
using ov::test::PgCluster;

// The plug-in loaded as the service loads it; its code stays mapped after the handle goes.
class Plugin {
  public:
    // The plug-in is expected next to the test executable, and the loader's text goes into m_error
    // when it fails.
    Plugin()
        : m_path(ov::platform::executable_folder() + "OVSQL.so"),
          m_library(ov::platform::SharedLibrary::open(m_path, &m_error)) {}
    // True only when the library handle is open.
    bool loaded() const { return static_cast<bool>(m_library); }
    const std::string& path() const { return m_path; }
    // The loader's text when loading failed.
    const std::string& error() const { return m_error; }
    // The raw symbol, or nullptr when the name is not exported.
    void* find(const char* name) const { return m_library.symbol(name); }
    template <class Ptr>
    Ptr get(const char* name) const {
        return m_library.get<Ptr>(name);
    }

  private:
    std::string m_path;
    std::string m_error;
    // Declared after m_path and m_error, which its initializer reads; member order decides
    // construction order.
    ov::platform::SharedLibrary m_library;
};

// Every name in both export lists must be found, while two C++ symbols of the library's own code
// must stay hidden.
TEST(OvsqlPlugin, HasEveryExportAndShowsNothingElse) {
    Plugin plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.path() << ": " << plugin.error();
    for (const char* name : ovsql_export_names)
        EXPECT_NE(plugin.find(name), nullptr) << "OVSQL.so lacks " << name;
    for (const char* name : ovsql_config_store_export_names)
        EXPECT_NE(plugin.find(name), nullptr) << "OVSQL.so lacks " << name;
    EXPECT_EQ(plugin.find("_ZN2ov8sqlstore13schema_scriptEv"), nullptr);
    EXPECT_EQ(plugin.find("_ZN2ov8sqlstore11save_configERK15qlm_snmp_config"), nullptr);
}

TEST(OvsqlPlugin, NullArgumentsAreRefused) {
    Plugin plugin;
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    // A null config pointer is refused with ovsql_e_invalidarg rather than dereferenced.
    EXPECT_EQ(plugin.get<dllfLoadConfig_ptr>("dllfLoadConfig")(nullptr), ovsql_e_invalidarg);
    EXPECT_EQ(plugin.get<dllfSaveConfig_ptr>("dllfSaveConfig")(nullptr), ovsql_e_invalidarg);
    // A null buffer with a nonzero size gives -1, while a null buffer with size 0 asks for the
    // length, as the last-error test shows.
    EXPECT_EQ(plugin.get<getLastError_ptr>("getLastError")(nullptr, 10), -1);
}

// SetUp resolves the four exports every test here uses; a failed ASSERT in SetUp skips the test
// body.
class OvsqlExports : public ov::test::SqlStoreTest {
  protected:
    void SetUp() override {
        SqlStoreTest::SetUp();
        ASSERT_TRUE(m_plugin.loaded()) << m_plugin.error();
        create = m_plugin.get<dllfCreateDatabaseObjects_ptr>("dllfCreateDatabaseObjects");
        save = m_plugin.get<dllfSaveConfig_ptr>("dllfSaveConfig");
        load = m_plugin.get<dllfLoadConfig_ptr>("dllfLoadConfig");
        last_error = m_plugin.get<getLastError_ptr>("getLastError");
        ASSERT_TRUE(create && save && load && last_error);
    }

    Plugin m_plugin;
    dllfCreateDatabaseObjects_ptr create = nullptr;
    dllfSaveConfig_ptr save = nullptr;
    dllfLoadConfig_ptr load = nullptr;
    getLastError_ptr last_error = nullptr;
};

// create returns 0 when the database, its objects and the plug-in's role are made; on failure the
// captured reports are printed.
TEST_F(OvsqlExports, SetUpSaveAndLoadThroughTheExports) {
    const std::string database = "ov_via_exports";
    const std::string host = cluster().tcp_host();
    ASSERT_EQ(
        create(1, capture_report, 1, 1, 1, host.c_str(), database.c_str(), 0, PgCluster::admin_user,
               PgCluster::admin_password, 0, "ov_plugin_user", "plugin-pass"),
        0)
        << all_texts(captured_reports());

    qlm_snmp_config saved;
    ov::test::fill_full_config(saved, database);
    // The saved config logs in as the role that create just made.
    saved.set_sql_user_name("ov_plugin_user");
    saved.set_sql_password("plugin-pass");
    ASSERT_EQ(save(&saved), 0);
    qlm_snmp_config loaded;
    // Loading into an empty config must give back exactly the saved blob.
    ASSERT_EQ(load(&loaded), 0);
    EXPECT_EQ(ov::test::blob_of(loaded), ov::test::blob_of(saved));
}

TEST_F(OvsqlExports, TheLastErrorIsTheThreadsLastFailedStep) {
    std::string other_thread;
    // A fresh thread has no failed step yet and reads the default text, so the last error is kept
    // per thread.
    std::thread([&] {
        char text[64] = {};
        last_error(text, sizeof(text));
        other_thread = text;
    }).join();
    EXPECT_EQ(other_thread, "NO SPECIFIED SOURCE");

    const std::string host = cluster().tcp_host();
    // The wrong password "not-it" makes create fail and sets this thread's last error.
    EXPECT_EQ(create(0, capture_report, 0, 0, 0, host.c_str(), "postgres", 0, nullptr, nullptr, 0,
                     "ovadmin", "not-it"),
              ovsql_e_fail);
    // A null buffer of size 0 returns the text's length without the terminator.
    const int32_t length = last_error(nullptr, 0);
    ASSERT_GT(length, 0);
    // One more byte for the terminator; the call returns the same length.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    EXPECT_EQ(last_error(text.data(), length + 1), length);
    text.resize(static_cast<size_t>(length));
    // The text starts with the source, "libpq", then the connection message.
    EXPECT_EQ(text.rfind("libpq Connection to database 'postgres' as 'ovadmin' on '127.0.0.1:", 0),
              0u)
        << text;
    EXPECT_EQ(text.find("not-it"), std::string::npos);

    char small[8];
    // An 8-byte buffer still returns the full length but holds only 7 characters and a terminator:
    // "libpq C".
    EXPECT_EQ(last_error(small, sizeof(small)), length);
    EXPECT_EQ(std::string(small), "libpq C");
}

// The writer and reader roles as the service binds them: the writer's exports queue data,
// a trap and an alarm and write them, the reader factories' readers give them back.
TEST_F(OvsqlExports, WriterAndReadersThroughTheExports) {
    const std::string database = new_storage();
    // The zone is fixed to UTC for the duration of the test.
    ov::test::ScopedZone zone("UTC0");
    auto prepare = m_plugin.get<dllfPrepareWriter_ptr>("dllfPrepareWriter");
    auto unprepare = m_plugin.get<dllfUnPrepareWriter_ptr>("dllfUnPrepareWriter");
    auto add_data = m_plugin.get<dllfAddData_ptr>("dllfAddData");
    auto add_alarm = m_plugin.get<dllfAddAlarm_ptr>("dllfAddAlarm");
    auto release_alarm = m_plugin.get<dllfReleaseAlarm_ptr>("dllfReleaseAlarm");
    auto add_trap = m_plugin.get<dllfAddTrap_ptr>("dllfAddTrap");
    auto execute = m_plugin.get<dllfExecute_ptr>("dllfExecute");
    auto data_reader = m_plugin.get<dllfGetDataReader_ptr>("dllfGetDataReader");
    auto alarm_reader = m_plugin.get<dllfGetDataAlarmReader_ptr>("dllfGetDataAlarmReader");
    ASSERT_TRUE(prepare && unprepare && add_data && add_alarm && release_alarm && add_trap &&
                execute && data_reader && alarm_reader);

    qlm_snmp_config config;
    ov::test::fill_full_config(config, database);
    ASSERT_EQ(prepare(&config), 0);
    const qlm_snmp_device* device = config.device_at(0);
    const std::vector<int32_t> ids = ov::test::measures_of(device);
    ASSERT_EQ(ids.size(), 2u);
    // Recent times: the writer's first execute purges what is older than the storage period.
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Rounded down to a whole minute and put 10 minutes back: if now = 1000, t0 = 960 - 600 = 360.
    const int64_t t0 = now - now % 60 - 600;
    for (int k = 0; k < 4; ++k) {
        // k = 0 gives -0.0 for the second measure, and k = 1 gives a null there.
        const snmp_value values[] = {snmp_value::from_double(k + 0.5),
                                     k == 1 ? snmp_value::null() : snmp_value::from_double(-k)};
        // One row per minute, each 30 s into its minute, for both measures.
        ASSERT_EQ(add_data(t0 + 30 + k * 60, 0, device->id(), 2, values, ids.data()), 0);
    }
    const char* oids[] = {"1.3.6.1.6.3.1.1.4.1.0"};
    const char* texts[] = {"linkDown"};
    EXPECT_EQ(add_trap(t0, -1, -1, 1, oids, texts), 0);
    // A count of -1 with null arrays is refused with -1.
    EXPECT_EQ(add_trap(t0, -1, -1, -1, nullptr, nullptr), -1);

    AlarmRecordPtr alarm = qlm_snmp_alarm_record::create();
    AlarmOrigin origin;
    origin.device_id = device->id();
    origin.device_name = device->name();
    origin.source_id = 9001;
    origin.source_kind = kind_measure_control_value;
    origin.measure_id = ids[0];
    origin.measure_name = "Температура";
    origin.control_value_id = 55;
    origin.alarm_id = 5;
    origin.alarm_name = "Авария";
    alarm->set_origin(origin);
    alarm->set_type(alarm_type_check);
    alarm->set_raise_time(t0 + 10);
    alarm->set_raise_value(31.0);
    ASSERT_EQ(add_alarm(alarm.get()), 0);
    ASSERT_EQ(execute(), 0);
    // After execute, the alarm is marked as written.
    EXPECT_EQ(alarm->written(), 1);
    alarm->release(t0 + 100, 20.0);
    ASSERT_EQ(release_alarm(alarm.get()), 0);
    // Also stops the writer, so the release reaches the table before the counts below.
    ASSERT_EQ(unprepare(nullptr), 0);  // writes what is queued
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM \"" + device_table_name(device->id()) + "\""),
              "4");
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM \"AlarmList\""), "1");

    std::unique_ptr<CQLMCommonDataReader> data(data_reader());
    ASSERT_NE(data, nullptr);
    // The period starts at t0 in chart time and holds the four one-minute rows.
    const double start = ov::platform::to_chart_time(t0);
    data->SetPeriod(start, start + 240, period_unit_minute, 1);
    data->AddMeasure(device->id(), ids[0]);
    data->AddMeasure(device->id(), ids[1]);
    ASSERT_EQ(data->Read(), 0);
    ASSERT_EQ(data->GetCount(), 4);
    const double* first = data->GetValues(0);
    const double* second = data->FindValues(device->id(), ids[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::vector<double>(first, first + 4), (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
    // The -0.0 from k = 0 compares equal to 0, and the null comes back as missing_value.
    EXPECT_EQ(std::vector<double>(second, second + 4),
              (std::vector<double>{0, missing_value, -2, -3}));

    std::unique_ptr<CQLMSNMPAlarmCommonReader> alarms(alarm_reader());
    ASSERT_NE(alarms, nullptr);
    // Read returns the number of alarm records: only the one alarm.
    ASSERT_EQ(alarms->Read(), 1);
    const qlm_snmp_alarm_list_record* record = alarms->GetRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->raise_time(), t0 + 10);
    EXPECT_EQ(record->release_time(), t0 + 100);
    EXPECT_EQ(record->measure_caption(), "Температура");
}

// The service's stop while the database is away, and its next start: every row and alarm
// queued meanwhile reaches the tables once, in order, and the spool is gone.
TEST_F(OvsqlExports, AStopWhileTheDatabaseIsAwayKeepsTheQueueForTheNextStart) {
    const std::string database = new_storage();
    ov::test::ScopedZone zone("UTC0");
    // Restores the data folder when the test ends, even after a failed ASSERT.
    struct DataFolder {
        std::string before = ov::platform::data_folder();
        ~DataFolder() { ov::platform::set_data_folder(before); }
    } restore;
    // The data folder points to the test's own folder, so the spool is written there.
    ov::platform::set_data_folder(m_dir.file(""));
    const std::string spool = ov::platform::data_folder() + spool_file_name;
    auto prepare = m_plugin.get<dllfPrepareWriter_ptr>("dllfPrepareWriter");
    auto unprepare = m_plugin.get<dllfUnPrepareWriter_ptr>("dllfUnPrepareWriter");
    auto add_data = m_plugin.get<dllfAddData_ptr>("dllfAddData");
    auto add_alarm = m_plugin.get<dllfAddAlarm_ptr>("dllfAddAlarm");
    auto execute = m_plugin.get<dllfExecute_ptr>("dllfExecute");
    ASSERT_TRUE(prepare && unprepare && add_data && add_alarm && execute);

    qlm_snmp_config config;
    ov::test::fill_full_config(config, database);
    const qlm_snmp_device* device = config.device_at(0);
    const std::vector<int32_t> ids = ov::test::measures_of(device);
    const std::string table = "\"" + device_table_name(device->id()) + "\"";
    const std::string column = "\"" + device_column_name(ids[0]) + "\"";
    // Recent times: the writer's first execute purges what is older than the storage period.
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const int64_t t0 = now - 600;
    // Each row's value equals its offset from t0, so the final order can be read from the values.
    int next = 0;
    auto add_rows = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            const snmp_value value = snmp_value::from_double(next);
            // One measure per row, ids[0], the column read back at the end.
            ASSERT_EQ(add_data(t0 + next, 0, device->id(), 1, &value, ids.data()), 0);
        }
    };
    AlarmOrigin trap;
    trap.device_id = device->id();
    // 4242 identifies these alarms later through the MeasureID column.
    trap.source_id = 4242;
    trap.source_kind = kind_trap;

    ASSERT_EQ(prepare(&config), 0);
    add_rows(5);
    ASSERT_EQ(execute(), 0);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM " + table), "5");

    // The database stops; polling goes on a while, then the service stops.
    cluster().stop();
    add_rows(5);
    // The two alarms are identical, and both must reach the table (the count is 2), so duplicates
    // are kept.
    const AlarmRecordPtr first = ov::test::alarm_record(trap, alarm_type_trap, t0 + 100);
    const AlarmRecordPtr second = ov::test::alarm_record(trap, alarm_type_trap, t0 + 100);
    ASSERT_EQ(add_alarm(first.get()), 0);
    ASSERT_EQ(add_alarm(second.get()), 0);
    EXPECT_NE(execute(), 0);
    EXPECT_NE(unprepare(nullptr), 0);
    const std::string events = events_text();
    // 7 queued items are the 5 rows added while stopped plus the 2 alarms.
    EXPECT_NE(events.find("7 queued items could not be written to the database"), std::string::npos)
        << events;
    EXPECT_NE(events.find("they are kept in '" + spool +
                          "' and written to the database first at the next start"),
              std::string::npos)
        << events;
    struct stat st {};
    ASSERT_EQ(::stat(spool.c_str(), &st), 0);
    // The spool must be readable and writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Both start again; the new writer stores the spool before what is queued after it.
    cluster().start();
    ASSERT_EQ(prepare(&config), 0);
    // Values 10 to 14, queued after the spool is read.
    add_rows(5);
    EXPECT_EQ(execute(), 0);
    // A successful execute stores the spool and removes the file.
    EXPECT_FALSE(std::filesystem::exists(spool));
    std::string values;
    // ctid follows physical insertion order, so the values show the spool's 5 to 9 written before
    // 10 to 14.
    for (const auto& row : ov::test::PgCluster::shared().admin_query(
             "SELECT " + column + " FROM " + table + " ORDER BY ctid", database))
        values += row.front() + " ";
    EXPECT_EQ(values, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 ");
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM \"AlarmList\" WHERE \"MeasureID\" = 4242"),
              "2");
    // With the database back, stopping the writer succeeds.
    ASSERT_EQ(unprepare(nullptr), 0);
}

}  // namespace
}  // namespace ov::sqlstore
