#pragma once
// Shared pieces of the SQL storage tests: a private settings file, the reports of a step
// callback and of the event log, a fresh database per test on the program's cluster, and a
// configuration with every kind of item.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/pg/pg_cluster.h"
#include "logstore/writer/writer_clock.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "model/config_fixtures.h"
#include "model/measure_types.h"
#include "platform/chart_time.h"
#include "platform/event_log.h"
#include "scoped_time_zone.h"
#include "sqlstore/database_creation.h"
#include "sqlstore/db_settings.h"

namespace ov::test {

// The role that owns the test databases (made once per cluster).
inline constexpr const char* test_user = "ovuser";
inline constexpr const char* test_password = "user-pass-9f2";

// What a databaseLogCallback received.
struct Report {
    std::string text;
    int32_t result;
};
inline std::vector<Report>& captured_reports() {
    static std::vector<Report> reports;
    return reports;
}
inline void capture_report(const char* text, int32_t result) {
    captured_reports().push_back(Report{text ? text : "", result});
}

inline std::string all_texts(const std::vector<Report>& reports) {
    std::string all;
    for (const auto& r : reports)
        all += r.text + "\n";
    return all;
}

// A writer clock that moves only when a test moves it.
class TestClock : public ov::logstore::WriterClock {
  public:
    std::chrono::steady_clock::time_point monotonic() const override { return m_mono; }
    int64_t wall_seconds() const override { return m_wall; }
    std::chrono::steady_clock::time_point m_mono{std::chrono::hours(1)};
    int64_t m_wall = 1'710'000'000;
};

// A time zone for the test's duration.
using ScopedZone = ov::test::ScopedTimeZone;

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ov-sqlstore-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

// A test with its own settings file, event log capture, and (on demand) a database of its
// own on the shared cluster.
class SqlStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ORVANE3_SETTINGS", m_dir.file("settings.conf").c_str(), 1);
        captured_reports().clear();
    }
    void TearDown() override { unsetenv("ORVANE3_SETTINGS"); }

    static PgCluster& cluster() { return PgCluster::shared(); }

    // The test role, made once.
    static void ensure_test_role() {
        static bool made = false;
        if (made)
            return;
        cluster().admin_exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = " +
                             PgCluster::literal(test_user) + ") THEN CREATE ROLE " +
                             PgCluster::identifier(test_user) + " LOGIN PASSWORD " +
                             PgCluster::literal(test_password) + "; END IF; END $$");
        made = true;
    }

    // A new empty database owned by the test role, named after the test.
    std::string new_database() {
        ensure_test_role();
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("t_") + info->name() + "_" + std::to_string(++counter);
        if (name.size() > 60)
            name = name.substr(name.size() - 60);
        cluster().admin_exec("DROP DATABASE IF EXISTS " + PgCluster::identifier(name));
        cluster().admin_exec("CREATE DATABASE " + PgCluster::identifier(name) + " OWNER " +
                             PgCluster::identifier(test_user));
        return name;
    }

    // A new database with the storage's objects, made by the test role; the settings file
    // points at it.
    std::string new_storage() {
        const std::string name = new_database();
        ov::sqlstore::CreationRequest request;
        request.run_schema_script = true;
        request.log = capture_report;
        request.host = cluster().tcp_host();
        request.database = name;
        request.user = test_user;
        request.password = test_password;
        const int32_t result = ov::sqlstore::create_database_objects(request);
        EXPECT_EQ(result, 0) << all_texts(captured_reports());
        captured_reports().clear();
        ov::sqlstore::write_db_settings(settings_for(name));
        return name;
    }

    static ov::sqlstore::DbSettings settings_for(const std::string& database) {
        return ov::sqlstore::DbSettings{cluster().tcp_host(), database, 0, test_user,
                                        test_password};
    }

    // The rows of a query in a database, as the administrator sees them.
    static std::vector<std::vector<std::string>> query(const std::string& database,
                                                       const std::string& sql) {
        return cluster().admin_query(sql, database);
    }
    static std::string scalar(const std::string& database, const std::string& sql) {
        const auto rows = query(database, sql);
        return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
    }

    // The events reported so far, a line each.
    std::string events_text() const {
        std::string all;
        for (const auto& e : m_events->events())
            all += ov::platform::event_line(e) + "\n";
        return all;
    }
    // How many of them hold the text.
    size_t events_holding(const std::string& text) const {
        size_t n = 0;
        for (const auto& e : m_events->events())
            n += ov::platform::event_line(e).find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::shared_ptr<ov::platform::CapturingSink> m_events =
        std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink m_event_scope{m_events};
    TempDir m_dir;
};

// An alarm record of the origin as the engine raises it.
inline AlarmRecordPtr alarm_record(AlarmOrigin origin, int32_t type, int64_t raise_time,
                                   double raise_value = 0.0, const std::string& name = {}) {
    AlarmRecordPtr record = qlm_snmp_alarm_record::create();
    record->set_origin(std::move(origin));
    record->set_type(type);
    record->set_raise_time(raise_time);
    record->set_raise_value(raise_value);
    if (type == alarm_type_trap)
        record->set_hold_seconds(trap_alarm_hold_seconds);
    record->set_name(name);
    return record;
}

// An alarm of trap 4242 of device 1001, whose notification profile is 8, as the trap path
// raises it with the trap's text.
inline AlarmRecordPtr trap_alarm(int64_t raise_time, const std::string& text) {
    AlarmOrigin origin;
    origin.device_id = 1001;
    origin.device_name = "Коммутатор";
    origin.source_id = 4242;
    origin.source_kind = kind_trap;
    origin.alarm_id = 8;
    origin.alarm_name = "Трап";
    return alarm_record(std::move(origin), alarm_type_trap, raise_time, 0.0, text);
}

// The ids of the device's first two measures (not groups).
inline std::vector<int32_t> measures_of(const qlm_snmp_device* device) {
    std::vector<int32_t> ids;
    for (int i = 0; i < device->measure_count() && ids.size() < 2; ++i) {
        if (device->is_measure_at(i))
            ids.push_back(device->measure_at(i)->id());
    }
    return ids;
}

// A configuration with every kind of item and every setting away from its default: the
// standard measure types, a device type with nested groups, a counter template and a trap
// template with a variable and identification values, notification profiles with all
// channels, control values (one on the volume type, whose thresholds are period records),
// two devices built from the type (so the counter brings its derived measures) with
// checks, traps with variables and filters, and access entries with visible measures.
inline void fill_full_config(qlm_snmp_config& config, const std::string& database) {
    config.set_email_address("sender@example.org");
    config.set_email_server("smtp.example.org");
    config.set_email_server_port(465);
    config.set_email_server_authorization(1);
    config.set_email_server_user_name("почта");
    config.set_email_server_password("mail'secret");
    config.set_email_ssl(true);
    config.set_icq_number("123456789");
    config.set_icq_password("icq-pass");
    config.set_icq_proxy_usage(1);
    config.set_icq_proxy_type(2);
    config.set_icq_proxy_address("proxy.local");
    config.set_icq_proxy_port(3128);
    config.set_icq_proxy_authorization(1);
    config.set_icq_proxy_user_name("proxy-user");
    config.set_icq_proxy_password("proxy-pass");
    config.set_modem_com_port(3);
    config.set_modem_speed(115200);
    config.set_modem_pin_usage(1);
    config.set_modem_pin_code("1234");
    config.set_storage_period_code(3);
    config.set_delete_obsolete_files(0);
    config.set_obsolete_files_folder("/var/lib/orvane/old");
    config.set_sql_server_host(PgCluster::shared().tcp_host());
    config.set_sql_database_name(database);
    config.set_sql_windows_authentication(0);
    config.set_sql_user_name(test_user);
    config.set_sql_password(test_password);

    add_standard_measure_types(config);
    // A plain type as well (kind 4).
    config.add_measure_type(std::make_unique<qlm_snmp_measure_type>(50, "Простой", 3));
    qlm_snmp_device_type* type = add_switch_type(config);

    auto alarm = std::make_unique<qlm_snmp_alarm>(config.new_id(), "Авария", 7);
    alarm->set_life_time(600);
    alarm->set_need_email(1);
    alarm->set_mail_recipients({"a@example.org", "b@example.org", "c@example.org"});
    alarm->set_mail_subject("Тема %DEVICE%");
    alarm->set_mail_text("Текст\nв две строки");
    alarm->set_need_sms(1);
    alarm->set_sms_recipients({"+79990001122"});
    alarm->set_sms_text("SMS %VALUE%");
    alarm->set_need_voice_call(1);
    alarm->set_voice_call_recipients({"+79990003344", "+79990005566"});
    alarm->set_need_icq(1);
    alarm->set_icq_recipients({"987654"});
    alarm->set_icq_text("ICQ");
    alarm->set_need_sound(1);
    alarm->set_sound_file("alarm.wav");
    alarm->set_need_command(1);
    alarm->set_command_line("logger \"$ORV_DEVICE\"");
    qlm_snmp_alarm* raise = config.add_alarm(std::move(alarm));
    qlm_snmp_alarm* release =
        config.add_alarm(std::make_unique<qlm_snmp_alarm>(config.new_id(), "Норма", 8));

    auto hot = std::make_unique<qlm_snmp_control_value>(config.new_id(), "Жарко", 4,
                                                        config.find_measure_type(10));
    blob_le::put_double(hot->alarm_value().data(), 30.5);
    blob_le::put_double(hot->release_value().data(), 25.25);
    hot->set_comparer(comparer_greater);
    hot->set_release_comparer(comparer_less_or_equal);
    hot->set_alarm(raise);
    hot->set_release_alarm(release);
    qlm_snmp_control_value* hot_cv = config.add_control_value(std::move(hot));

    auto volume = std::make_unique<qlm_snmp_control_value>(config.new_id(), "Объём", 5,
                                                           config.find_measure_type(25));
    qlm_snmp_measure_type_CounterVolume::period_record period;
    period.unit_code = 3;
    period.period_start = 1700000000;
    period.amount = 4096;
    volume->alarm_value() = period.to_bytes();
    volume->set_alarm(raise);
    qlm_snmp_control_value* volume_cv = config.add_control_value(std::move(volume));

    for (int d = 0; d < 2; ++d) {
        auto device = std::make_unique<qlm_snmp_device>(
            config.new_id(), "Коммутатор " + std::to_string(d + 1), 15, 60 + d,
            "10.0.0." + std::to_string(d + 1), "public");
        qlm_snmp_device* added = config.add_device(std::move(device));
        added->set_device_type(type, config);
        for (auto* item : added->measures()) {
            auto* measure = dynamic_cast<qlm_snmp_measure*>(item);
            if (!measure || !measure->measure_type())
                continue;
            measure->set_active(1);
            if (measure->measure_type()->id() == 10) {
                auto check = std::make_unique<qlm_snmp_measure_control_value>(
                    config.new_id(), "Проверка", 6, measure, hot_cv);
                check->set_release_enabled(1);
                measure->append_check(std::move(check));
            }
            if (measure->measure_type()->id() == 25) {
                auto check = std::make_unique<qlm_snmp_measure_control_value>(
                    config.new_id(), "Объём за период", 6, measure, volume_cv);
                qlm_snmp_measure_type_CounterVolume::period_record state;
                state.period_start = 1700003600;
                state.amount = 77;
                check->check_state() = state.to_bytes();
                measure->append_check(std::move(check));
            }
        }
        for (int i = 0; i < added->trap_count(); ++i) {
            auto* trap = dynamic_cast<qlm_snmp_trap*>(added->trap_at(i));
            if (!trap)
                continue;
            trap->set_active(1);
            trap->set_alarm(raise);
            if (auto* value = trap->trap_value_at(0)) {
                auto filter =
                    std::make_unique<qlm_snmp_trap_value_fiter>(config.new_id(), "Фильтр", 2);
                filter->set_value({1, 2, 3, 4, 5, 6, 7, 8});
                filter->set_code(3);
                value->append_filter(std::move(filter));
            }
        }
    }
    auto first_measure = [](const qlm_snmp_device* device) -> qlm_snmp_measure* {
        for (auto* item : device->measures()) {
            if (auto* measure = dynamic_cast<qlm_snmp_measure*>(item))
                return measure;
        }
        return nullptr;
    };
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    entry->set_sid("S-1-22-1-1000");
    entry->set_admin(0);
    entry->add_measure(first_measure(config.device_at(0)));
    entry->add_measure(first_measure(config.device_at(1)));
    config.add_access_entry(std::move(entry));
    auto everyone = std::make_unique<qlm_snmp_access_entry>();
    everyone->set_sid("S-1-1-0");
    config.add_access_entry(std::move(everyone));
}

// The configuration's blob (enciphered the same way for both sides of a comparison).
inline std::vector<uint8_t> blob_of(const qlm_snmp_config& config) {
    config_blob blob;
    EXPECT_EQ(config.serialize(blob), 0);
    return blob.written();
}

}  // namespace ov::test
