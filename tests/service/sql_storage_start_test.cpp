// The service on the SQL storage with the real plug-ins against a throwaway PostgreSQL
// cluster: a database made as the editor's dialog makes it takes its first configuration
// from a client, and a service started while the database is away waits for it without
// touching the counter state, then polls once it is back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fakes/pg/pg_cluster.h"
#include "fakes/pg/silent_server.h"
#include "file_text.h"
#include "logstore/cfgfile/ovcfgrdr_api.h"
#include "model/config.h"
#include "model/config_blob.h"
#include "platform/data_folder.h"
#include "platform/settings.h"
#include "platform/shared_library.h"
#include "platform/unique_fd.h"
#include "service/client_interface.h"
#include "service/server_object.h"
#include "service_test_support.h"
#include "sqlstore/db_report.h"

namespace ov::service::test {
namespace {

using namespace std::chrono_literals;
using rpc::Bytes;
using rpc::S_OK;

constexpr const char* kDatabase = "orvane_new";
constexpr const char* kUser = "orvane_service";
constexpr const char* kPassword = "service-pass-51c";

uint16_t free_udp_port() {
    ov::platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Waits (bounded) until the condition holds; its last result.
bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return condition();
}

size_t count_of(const CapturedEvents& events, uint32_t id) {
    const auto ids = events.ids();
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
}

// A monotonic clock that moves only when the test says so.
class ManualClock {
  public:
    std::chrono::steady_clock::time_point now() const {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m_ns.load()));
    }
    void advance(std::chrono::nanoseconds by) { m_ns += by.count(); }

  private:
    std::atomic<int64_t> m_ns{int64_t{1} << 40};
};

class SqlStorageStart : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv("ORVANE3_SETTINGS");
        ov::platform::set_data_folder(m_data.path());
        m_sql = ov::platform::SharedLibrary::open(bin_folder() + "OVSQL.so", &m_why);
        ASSERT_TRUE(m_sql) << m_why;
        // Made as the editor's database dialog makes it: the database, the service's role
        // and the tables, by an administrator of the server.
        auto create = m_sql.get<dllfCreateDatabaseObjects_ptr>("dllfCreateDatabaseObjects");
        ASSERT_NE(create, nullptr);
        const std::string host = m_cluster.tcp_host();
        create(0, nullptr, 1, 1, 1, host.c_str(), kDatabase, 0, ov::test::PgCluster::admin_user,
               ov::test::PgCluster::admin_password, 0, kUser, kPassword);
        ASSERT_EQ(tables_in_database(), 1u) << "the database was not made";

        ov::platform::Settings settings(m_data.settings());
        settings.set_number("StorageType", 1);
        settings.set_text("DBHost", host);
        settings.set_text("DBName", kDatabase);
        settings.set_number("DBWindowsAccount", 0);
        settings.set_text("DBUserName", kUser);
        settings.set_text("DBPassword", kPassword);
        settings.set_number("SnmpTrapPort", free_udp_port());
        settings.set_text("SnmpTrapAddress", "127.0.0.1");
    }

    size_t tables_in_database() const {
        return m_cluster
            .admin_query("SELECT 1 FROM pg_database WHERE datname = " +
                         ov::test::PgCluster::literal(kDatabase))
            .size();
    }

    ServerOptions options() {
        ServerOptions o;
        o.plugin_folder = bin_folder();
        o.settings_path = m_data.settings();
        o.loop_period = 20ms;
        o.clock = [this] { return m_clock.now(); };
        return o;
    }

    // A configuration of one device on the SQL storage of this database.
    std::unique_ptr<qlm_snmp_config> one_device() const {
        auto config = std::make_unique<qlm_snmp_config>();
        config->set_sql_storage(1);
        config->set_sql_server_host(m_cluster.tcp_host());
        config->set_sql_database_name(kDatabase);
        config->set_sql_windows_authentication(0);
        config->set_sql_user_name(kUser);
        config->set_sql_password(kPassword);
        auto* type =
            config->add_device_type(std::make_unique<qlm_snmp_device_type>(5, "switch", 0));
        config
            ->add_device(
                std::make_unique<qlm_snmp_device>(10, "core", 0, 60, "127.0.0.1:9", "public"))
            ->link_device_type(type);
        config->set_next_id(100);
        return config;
    }

    static qlm_snmp_config* running(server_object& server) {
        const auto bound = server.loader().bindings();
        return bound ? bound->getMainConfig() : nullptr;
    }

    ov::test::PgCluster m_cluster;
    TempFolder m_data;
    ov::platform::SharedLibrary m_sql;
    std::string m_why;
    ManualClock m_clock;
};

// A new database answers "nothing stored yet": the service takes it as a first start, so
// every caller is an administrator of the empty configuration and may save the first one.
TEST_F(SqlStorageStart, AFreshDatabaseTakesItsFirstConfigurationFromAClient) {
    ov::platform::Settings(m_data.settings()).set_number("ServiceState", 1);
    server_object server(options());
    ASSERT_TRUE(server.request_start());
    ASSERT_NE(running(server), nullptr);
    EXPECT_EQ(running(server)->device_count(), 0);

    COrvane3Srv clients(server, ClientInterfaceOptions{m_data.path(), m_data.settings()});
    rpc::CallerContext caller;
    caller.connectionId = 17;
    caller.uid = 1000;
    caller.userName = "operator";
    Bytes bytes, icn, bcn;
    int32_t id = 0;
    ASSERT_EQ(clients.GetConfig(caller, "desk-1", 2, bytes, icn, bcn, id), S_OK);
    qlm_snmp_config empty;
    config_blob empty_blob = config_blob::for_reading(bytes);
    ASSERT_EQ(empty.deserialize(empty_blob), config_ok);
    EXPECT_EQ(empty.administrator_flag(), 1);
    EXPECT_EQ(empty.device_count(), 0);
    EXPECT_NE(empty.sql_storage(), 0);
    // It names this database, so that the client's save goes back to it.
    EXPECT_EQ(empty.sql_database_name(), kDatabase);

    config_blob first(1024);
    ASSERT_EQ(one_device()->serialize(first), config_ok);
    EXPECT_EQ(clients.SetConfig(caller, first.written(), {}, {}), S_OK);
    EXPECT_EQ(m_cluster.admin_query("SELECT \"Name\" FROM \"Devices\"", kDatabase),
              (std::vector<std::vector<std::string>>{{"core"}}));
    // The run was restarted with the configuration just saved.
    ASSERT_TRUE(
        eventually([&] { return running(server) && running(server)->device_count() == 1; }));
    EXPECT_FALSE(server.program_stopped());
    server.request_stop();
}

// Started while the database is away, the service neither polls an empty configuration
// nor rewrites the counter state; it loads again every retry interval, reports the wait and
// the database's failure once, and polls once the database is back.
TEST_F(SqlStorageStart, AServiceStartedWhileTheDatabaseIsAwayPollsOnceItReturns) {
    auto save = m_sql.get<dllfSaveConfig_ptr>("dllfSaveConfig");
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(save(one_device().get()), 0);
    const std::string state_path = m_data.path() + "Orvane.dat";
    const std::string kept_state = "the counter state of the last run";
    std::ofstream(state_path, std::ios::binary) << kept_state;
    ov::platform::Settings(m_data.settings()).set_number("ServiceState", 1);

    m_cluster.stop();
    CapturedEvents events;
    server_object server(options());
    ASSERT_TRUE(eventually([&] { return count_of(events, event_config_not_loaded) == 1; }));
    // A Start does not wait for the database.
    EXPECT_FALSE(server.request_start());
    EXPECT_EQ(server.get_server_state(), 1u);
    EXPECT_EQ(running(server), nullptr);

    // Each interval loads again (a server on the database's port sees each attempt and lets
    // it go at once); neither the wait nor the database's failure is reported again.
    const size_t failures = count_of(events, ov::sqlstore::event_db_step_failed);
    ASSERT_EQ(failures, 1u);
    {
        ov::test::SilentServer port_holder(static_cast<uint16_t>(m_cluster.port()));
        for (size_t attempt = 1; attempt <= 2; ++attempt) {
            m_clock.advance(5s);
            ASSERT_TRUE(port_holder.wait_for_accepted(attempt, 20000)) << attempt;
            port_holder.let_go();
        }
    }
    EXPECT_EQ(count_of(events, ov::sqlstore::event_db_step_failed), failures);
    EXPECT_EQ(count_of(events, event_config_not_loaded), 1u);
    EXPECT_EQ(running(server), nullptr);
    EXPECT_EQ(ov::test::read_text(state_path), kept_state);

    m_cluster.start();
    m_clock.advance(5s);
    ASSERT_TRUE(eventually([&] { return count_of(events, event_config_loaded) == 1; }));
    ASSERT_TRUE(eventually([&] { return server.request_start(); }));
    ASSERT_NE(running(server), nullptr);
    EXPECT_EQ(running(server)->device_count(), 1);
    EXPECT_EQ(count_of(events, event_config_not_loaded), 1u);
    server.request_stop();
}

// A stop (SIGTERM) while the database hangs: the writer's statement waits for a server that
// answers nothing. The stop interrupts the writer once its patience has passed and ends in
// time; what the writer held, the batch in flight included, is in the spool, and the next
// run stores it.
TEST_F(SqlStorageStart, AStopWhileTheDatabaseHangsEndsInTimeAndKeepsWhatWasPolled) {
    auto save = m_sql.get<dllfSaveConfig_ptr>("dllfSaveConfig");
    auto add_data = m_sql.get<dllfAddData_ptr>("dllfAddData");
    ASSERT_NE(save, nullptr);
    ASSERT_NE(add_data, nullptr);
    ASSERT_EQ(save(one_device().get()), 0);
    ov::platform::Settings(m_data.settings()).set_number("ServiceState", 1);
    const std::string table = "\"T000A\"";
    const auto stored = [&] {
        const auto rows = m_cluster.admin_query(
            "SELECT count(*) FROM pg_class WHERE relname = 'T000A'", kDatabase);
        if (rows.empty() || rows.front().front() == "0")
            return std::string("0");
        return m_cluster.admin_query("SELECT count(*) FROM " + table, kDatabase).front().front();
    };
    // Records of the device (it has no measures: a row holds its time alone), of now, so
    // that no purge takes them.
    int64_t time = static_cast<int64_t>(std::time(nullptr));
    const auto add = [&](int count) {
        const int32_t id = 1;
        const snmp_value value = snmp_value::from_double(1.0);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(add_data(time++, 0, 10, 1, &value, &id), 0);
    };
    const std::string spool = m_data.path() + "OVSQL.spool";
    {
        server_object server(options());
        ASSERT_TRUE(server.request_start());
        add(5);
        ASSERT_TRUE(eventually([&] { return stored() == "5"; }));

        // Thawed before the server goes, whatever happens below.
        struct Thaw {
            ov::test::PgCluster& cluster;
            ~Thaw() { cluster.thaw(); }
        } thaw{m_cluster};
        m_cluster.freeze();
        add(7);
        EXPECT_TRUE(server.shutdown(10s));
        EXPECT_TRUE(std::filesystem::exists(spool));
    }
    EXPECT_EQ(stored(), "5");

    server_object next(options());
    ASSERT_TRUE(next.request_start());
    ASSERT_TRUE(eventually([&] { return stored() == "12"; }));
    EXPECT_FALSE(std::filesystem::exists(spool));
    next.request_stop();
    EXPECT_EQ(stored(), "12");
}

}  // namespace
}  // namespace ov::service::test
