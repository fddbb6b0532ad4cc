// The whole service on the SQL storage while its database is away: the real Orvane3Server
// with the real plug-ins, a throwaway PostgreSQL cluster that the test stops and starts,
// traps sent by snmptrap, and a notification command that leaves a line for each
// notification it runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/pg/pg_cluster.h"
#include "fakes/snmp/child_process.h"
#include "fakes/snmp/snmp_trap_sender.h"
#include "fakes/snmp/udp_port.h"
#include "file_text.h"
#include "model/config.h"
#include "model/config_items.h"
#include "platform/data_folder.h"
#include "platform/settings.h"
#include "platform/shared_library.h"
#include "service_test_support.h"
#include "sqlstore/ovsql_api.h"

namespace ov::service::test {
namespace {

using namespace std::chrono_literals;
using ov::test::PgCluster;
using ov::test::read_text;
namespace fs = std::filesystem;

constexpr const char* kDatabase = "orvane_outage";
constexpr const char* kUser = "orvane_outage_service";
constexpr const char* kPassword = "outage-pass-7f";
constexpr int32_t kDevice = 10;
constexpr int32_t kTrap = 30;
constexpr const char* kTrapOid = ".1.3.6.1.4.1.99999.6.0.2";

// Waits (bounded) until the condition holds; its last result.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds bound = 30s) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!condition() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    return condition();
}

size_t lines_of(const std::string& path) {
    const std::string text = read_text(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class AlarmOutage : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"ORVANE3_HOME", "ORVANE3_SETTINGS", "ORVANE3_PLUGIN_DIR",
                                 "NOTIFY_SOCKET", "INVOCATION_ID"})
            ::unsetenv(name);
        ov::platform::set_data_folder(m_data.path());
        m_sql = ov::platform::SharedLibrary::open(bin_folder() + "OVSQL.so", &m_why);
        ASSERT_TRUE(m_sql) << m_why;
        auto create = m_sql.get<dllfCreateDatabaseObjects_ptr>("dllfCreateDatabaseObjects");
        auto save = m_sql.get<dllfSaveConfig_ptr>("dllfSaveConfig");
        ASSERT_NE(create, nullptr);
        ASSERT_NE(save, nullptr);
        const std::string host = m_cluster.tcp_host();
        create(0, nullptr, 1, 1, 1, host.c_str(), kDatabase, 0, PgCluster::admin_user,
               PgCluster::admin_password, 0, kUser, kPassword);

        m_trap_port = ov::test::free_udp_port("127.0.0.1");
        ov::platform::Settings settings(m_data.settings());
        settings.set_number("StorageType", 1);
        settings.set_text("DBHost", host);
        settings.set_text("DBName", kDatabase);
        settings.set_number("DBWindowsAccount", 0);
        settings.set_text("DBUserName", kUser);
        settings.set_text("DBPassword", kPassword);
        settings.set_number("SnmpTrapPort", m_trap_port);
        settings.set_text("SnmpTrapAddress", "127.0.0.1");
        // The device is polled at a port where nothing answers: only its traps matter.
        settings.set_number("SnmpAgentPort", ov::test::free_udp_port("127.0.0.1"));
        settings.set_number("ServiceState", 1);

        // The command runs as an account of its own: it writes into a folder open to it.
        ASSERT_EQ(::chmod(m_exchange.path().c_str(), 0777), 0);
        ASSERT_EQ(save(config().get()), 0) << "the configuration was not saved";
    }

    // One device at 127.0.0.1 whose trap raises an alarm with a profile that runs a command.
    std::unique_ptr<qlm_snmp_config> config() const {
        auto config = std::make_unique<qlm_snmp_config>();
        config->set_sql_storage(1);
        config->set_sql_server_host(m_cluster.tcp_host());
        config->set_sql_database_name(kDatabase);
        config->set_sql_windows_authentication(0);
        config->set_sql_user_name(kUser);
        config->set_sql_password(kPassword);
        auto* profile = config->add_alarm(std::make_unique<qlm_snmp_alarm>(20, "Дежурный", 0));
        profile->set_need_command(1);
        profile->set_command_line("echo notified >> '" + notified() + "'");
        auto* type =
            config->add_device_type(std::make_unique<qlm_snmp_device_type>(5, "switch", 0));
        auto* device = config->add_device(
            std::make_unique<qlm_snmp_device>(kDevice, "core", 0, 60, "127.0.0.1", "public"));
        device->link_device_type(type);
        auto trap = std::make_unique<qlm_snmp_trap>(kTrap, "Дверь открыта", 0, nullptr,
                                                    snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6});
        trap->set_active(1);
        trap->set_alarm(profile);
        device->append_trap_item(std::move(trap));
        config->set_next_id(100);
        return config;
    }

    std::string notified() const { return m_exchange.path() + "notified"; }
    std::string state_path() const { return m_data.path() + "Orvane.dat"; }

    std::unique_ptr<ov::test::ChildProcess> start_server(const std::string& console) {
        auto server = std::make_unique<ov::test::ChildProcess>(
            std::vector<std::string>{bin_folder() + "Orvane3Server", "--data-dir", m_data.path()},
            std::vector<std::string>{}, m_data.path() + console);
        return server;
    }

    void send_trap() {
        ASSERT_EQ(
            ov::test::send_trap({"-v", "2c", "-c", "public",
                                 "127.0.0.1:" + std::to_string(m_trap_port), "1234", kTrapOid}),
            0);
    }

    // The stored trap alarms: seconds held (-1 while open), oldest first.
    std::vector<int> held_seconds() const {
        std::vector<int> held;
        for (const auto& row : m_cluster.admin_query(
                 "SELECT COALESCE(EXTRACT(EPOCH FROM \"ReleaseTime\" - \"RiseTime\")::integer, "
                 "-1) FROM \"AlarmList\" WHERE \"DeviceID\" = " +
                     std::to_string(kDevice) + " AND \"AlarmType\" = 1 ORDER BY \"RiseTime\"",
                 kDatabase))
            held.push_back(std::stoi(row.at(0)));
        return held;
    }

    // The open trap alarms the counter state holds (its third number), -1 before it is
    // readable.
    int trap_alarms_in_state() const {
        const std::string bytes = read_text(state_path());
        if (bytes.size() < 12)
            return -1;
        uint32_t count = 0;
        for (int i = 0; i < 4; ++i)
            count |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[8 + i])) << (8 * i);
        return static_cast<int>(count);
    }

    std::string events(const std::string& console) const {
        return "console:\n" + read_text(m_data.path() + console);
    }

    PgCluster m_cluster;
    TempFolder m_data;
    TempFolder m_exchange;
    ov::platform::SharedLibrary m_sql;
    std::string m_why;
    uint16_t m_trap_port = 0;
};

// A trap alarm that ends while the database is away is stored with the time its 30 s ended,
// not the database's return; one raised and notified while the database is away, then
// killed with the service, is stored at the next start and notified to nobody a second time.
TEST_F(AlarmOutage, TrapAlarmsOfAnOutageKeepTheirTimesAndAreNotifiedOnce) {
    auto server = start_server("server1.out");
    // The first cycle writes the counter state: polling runs and the traps are heard.
    ASSERT_TRUE(eventually([&] { return fs::exists(state_path()); })) << events("server1.out");

    m_cluster.stop();
    send_trap();
    ASSERT_TRUE(eventually([&] { return lines_of(notified()) == 1; })) << events("server1.out");
    // The database stays away well beyond the alarm's 30 s.
    std::this_thread::sleep_for(40s);
    m_cluster.start();
    ASSERT_TRUE(eventually([&] { return held_seconds() != std::vector<int>{}; }, 60s))
        << events("server1.out");
    ASSERT_TRUE(eventually([&] { return held_seconds().at(0) != -1; })) << events("server1.out");
    const int held = held_seconds().at(0);
    EXPECT_GE(held, 30);
    EXPECT_LE(held, 31);

    // The second alarm: raised and notified while the database is away, in the counter state,
    // and the service killed.
    ASSERT_TRUE(eventually([&] { return trap_alarms_in_state() == 0; })) << events("server1.out");
    m_cluster.stop();
    send_trap();
    ASSERT_TRUE(eventually([&] { return lines_of(notified()) == 2; })) << events("server1.out");
    ASSERT_TRUE(eventually([&] { return trap_alarms_in_state() == 1; })) << events("server1.out");
    ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
    EXPECT_EQ(server->wait_for(10s), 128 + SIGKILL);
    server.reset();

    m_cluster.start();
    server = start_server("server2.out");
    // Stored at the next start, released at the end of its 30 s.
    ASSERT_TRUE(eventually(
        [&] {
            const auto stored = held_seconds();
            return stored.size() == 2 && stored[1] != -1;
        },
        90s))
        << events("server2.out");
    EXPECT_GE(held_seconds().at(1), 30);
    EXPECT_LE(held_seconds().at(1), 31);
    // A stop sends what the dispatcher still has: nothing more was told.
    server->stop(30s);
    EXPECT_EQ(server->wait_for(1s), 0) << events("server2.out");
    EXPECT_EQ(lines_of(notified()), 2u) << events("server2.out");
}

// A service killed right after a trap alarm's raise was stored, whose counter state was
// written before the raise: the next start finds the open row that no run holds and ends it
// at the end of its 30 s, once.
TEST_F(AlarmOutage, AnOpenTrapAlarmTheKilledRunDidNotKeepIsReleasedAfterItsHoldTime) {
    auto server = start_server("server1.out");
    ASSERT_TRUE(eventually([&] { return trap_alarms_in_state() == 0; })) << events("server1.out");
    // The state as it was before the raise: what a kill within its first second leaves.
    const std::string state_before = read_text(state_path());
    send_trap();
    ASSERT_TRUE(eventually([&] { return held_seconds() == std::vector<int>{-1}; }))
        << events("server1.out");
    ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
    EXPECT_EQ(server->wait_for(10s), 128 + SIGKILL);
    server.reset();
    std::ofstream(state_path(), std::ios::binary | std::ios::trunc) << state_before;
    ASSERT_EQ(trap_alarms_in_state(), 0);

    server = start_server("server2.out");
    ASSERT_TRUE(eventually([&] { return held_seconds() != std::vector<int>{-1}; }, 60s))
        << events("server2.out");
    EXPECT_EQ(held_seconds(), std::vector<int>{30});
    server->stop(30s);
    EXPECT_EQ(server->wait_for(1s), 0) << events("server2.out");
    EXPECT_EQ(held_seconds(), std::vector<int>{30});
}

}  // namespace
}  // namespace ov::service::test
