// The stored data and alarm queries of the client interface on the PostgreSQL storage, with
// the real OVSQL.so against a throwaway cluster: a database that is away is told to the
// client, never answered as an empty store; one that hangs holds up one call, after which
// the calls answer at once until a back-off (by the test's clock) lets the service's probe
// try it again off the callers' thread. A database that came back is served from the first
// call after the probe found it, and connections that died while idle are no outage. Behind
// the transport, a read that waits for a frozen database holds up its own caller only.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/pg/pg_cluster.h"
#include "fakes/pg/silent_server.h"
#include "model/config.h"
#include "model/period_arithmetic.h"
#include "platform/chart_time.h"
#include "platform/data_folder.h"
#include "platform/settings.h"
#include "platform/shared_library.h"
#include "rpc/orvane3_client.h"
#include "rpc/rpc_server.h"
#include "rpc/wire.h"
#include "service/client_interface.h"
#include "service/server_object.h"
#include "service/test_methods.h"
#include "service_test_support.h"
#include "sqlstore/db_report.h"
#include "sqlstore/ovsql_api.h"

namespace ov::service::test {
namespace {

using namespace std::chrono_literals;
using ov::test::PgCluster;
using rpc::Bytes;
using rpc::S_FALSE;
using rpc::S_OK;

constexpr const char* kUser = "ov_outage_user";
constexpr const char* kPassword = "outage-pass-41";
constexpr const char* kDatabase = "ov_outage";
constexpr int32_t kDevice = 7;
constexpr int32_t kMeasure = 70;

void put_int32(Bytes& out, int32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// Waits (bounded) until the condition holds; its last result.
bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    return condition();
}

// The cluster's processes stopped (SIGSTOP) while it lives: connections are taken by the
// kernel and nothing answers. They go on when it goes, whatever the test found.
class FrozenCluster {
  public:
    explicit FrozenCluster(const PgCluster& cluster) {
        std::ifstream pid_file(cluster.folder() + "/data/postmaster.pid");
        pid_t postmaster = 0;
        pid_file >> postmaster;
        EXPECT_GT(postmaster, 0);
        if (postmaster <= 0)
            return;
        m_pids.push_back(postmaster);
        // Its children, the server processes of the connections among them.
        if (DIR* proc = ::opendir("/proc")) {
            while (const dirent* entry = ::readdir(proc)) {
                const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
                if (pid > 0 && parent_of(pid) == postmaster)
                    m_pids.push_back(pid);
            }
            ::closedir(proc);
        }
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGSTOP);
    }
    ~FrozenCluster() {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGCONT);
    }
    FrozenCluster(const FrozenCluster&) = delete;
    FrozenCluster& operator=(const FrozenCluster&) = delete;

  private:
    static pid_t parent_of(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            return 0;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    }

    std::vector<pid_t> m_pids;
};

// True when bytes wait unread at a TCP socket of the port on 127.0.0.1: a request has
// reached a server that does not read it.
bool bytes_waiting_at(uint16_t port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the heading
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto colon = local.find(':');
        const auto queue_colon = queues.find(':');
        if (colon == std::string::npos || queue_colon == std::string::npos)
            continue;
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == port &&
            std::stoul(queues.substr(queue_colon + 1), nullptr, 16) > 0)
            return true;
    }
    return false;
}

class ClientStorageOutage : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::set_data_folder(m_data.path());
        setenv("ORVANE3_SETTINGS", m_data.settings().c_str(), 1);
        platform::Settings(m_data.settings()).set_number("StorageType", 1);

        // The service's plug-ins: the stub store and engine, the built SQL storage.
        const std::string folder = m_plugins.path();
        for (const char* name : {"OVCfgRdr.so", "OVWrtr.so", "OVRdr.so", "OVLogReader.so"})
            std::filesystem::create_symlink(stub_folder("clients") + name, folder + name);
        std::filesystem::create_symlink(bin_folder() + storage_library_name,
                                        folder + storage_library_name);

        // A database set up as the editor sets one up, holding a configuration and one alarm.
        PgCluster& cluster = PgCluster::shared();
        // The readers of a test before keep their connection to the database it drops.
        cluster.admin_exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = " +
            PgCluster::literal(kDatabase));
        std::string error;
        m_storage = platform::SharedLibrary::open(folder + storage_library_name, &error);
        ASSERT_TRUE(m_storage) << error;
        auto create = m_storage.get<dllfCreateDatabaseObjects_ptr>("dllfCreateDatabaseObjects");
        auto save = m_storage.get<dllfSaveConfig_ptr>("dllfSaveConfig");
        ASSERT_NE(create, nullptr);
        ASSERT_NE(save, nullptr);
        ASSERT_EQ(create(0, nullptr, 1, 1, 1, cluster.tcp_host().c_str(), kDatabase, 0,
                         PgCluster::admin_user, PgCluster::admin_password, 0, kUser, kPassword),
                  0);
        qlm_snmp_config config;
        config.set_sql_storage(1);
        config.set_sql_server_host(cluster.tcp_host());
        config.set_sql_database_name(kDatabase);
        config.set_sql_windows_authentication(0);
        config.set_sql_user_name(kUser);
        config.set_sql_password(kPassword);
        ASSERT_EQ(save(&config), 0) << [this] {
            std::string all;
            for (const auto& e : m_events.events())
                all += platform::event_line(e) + "\n";
            return all;
        }();
        cluster.admin_exec(
            "INSERT INTO \"AlarmList\" (\"RiseTime\", \"DeviceID\", \"MeasureID\", "
            "\"ControlValueID\", \"AlarmType\") VALUES (timestamp '2024-01-01 10:00', " +
                std::to_string(kDevice) + ", " + std::to_string(kMeasure) + ", 1, 2)",
            kDatabase);

        ServerOptions options;
        options.plugin_folder = folder;
        options.settings_path = m_data.settings();
        // A run's writer passes are few: it keeps its connection to the cluster throughout.
        options.loop_period = 10s;
        m_server = std::make_unique<server_object>(options);
        renew_interface();
        m_caller.connectionId = 21;
        m_caller.uid = 0;
        m_caller.gids = {0};
        m_caller.userName = "root";
        Bytes blob, icn, bcn;
        ASSERT_EQ(m_interface->GetConfig(m_caller, "desk", 2, blob, icn, bcn, m_id), S_OK);
    }
    void TearDown() override {
        m_interface.reset();
        m_server.reset();
        unsetenv("ORVANE3_SETTINGS");
    }

    // A client interface of its own, whose kept configuration is cold.
    void renew_interface() {
        m_interface.reset();
        ClientInterfaceOptions options{m_data.path(), m_data.settings()};
        options.clock = [this] {
            return std::chrono::steady_clock::time_point(std::chrono::seconds(m_seconds.load()));
        };
        m_interface = std::make_unique<COrvane3Srv>(*m_server, options);
    }

    // The measure pair and the hour of the data table, as a client sends them.
    static Bytes table_pair() {
        Bytes pair;
        put_int32(pair, kDevice);
        put_int32(pair, kMeasure);
        return pair;
    }
    static double table_start() { return platform::to_chart_time(1'704'067'200); }

    rpc::HResult alarm_list(int32_t& count) {
        Bytes records;
        count = -1;
        return m_interface->getAlarmList(m_caller, m_id, count, records);
    }
    rpc::HResult data_table(Bytes& table) {
        Bytes pairs;
        put_int32(pairs, kDevice);
        put_int32(pairs, kMeasure);
        const double start = platform::to_chart_time(1'704'067'200);
        return m_interface->getDataTable(m_caller, m_id, start, start + 3600, period_unit_hour, 1,
                                         1, pairs, table);
    }

    // The transport in front of the interface, on a socket in the data folder.
    std::unique_ptr<rpc::RpcServer> serve() {
        rpc::RpcServerOptions options;
        options.socketPath = m_data.path() + "orvane3.sock";
        auto server = std::make_unique<rpc::RpcServer>(
            *m_interface, options, [this](uint32_t id) { m_interface->final_release(id); });
        server->start();
        return server;
    }
    static rpc::ClientOptions client_of(const rpc::RpcServer& server) {
        rpc::ClientOptions options;
        options.transport = rpc::Transport::unixSocket;
        options.socketPath = server.socketPath();
        return options;
    }

    // The interface's monotonic clock, in seconds.
    std::atomic<int64_t> m_seconds{1000};
    TempFolder m_data;
    TempFolder m_plugins;
    CapturedEvents m_events;
    platform::SharedLibrary m_storage;
    std::unique_ptr<server_object> m_server;
    std::unique_ptr<COrvane3Srv> m_interface;
    rpc::CallerContext m_caller;
    int32_t m_id = 0;
};

TEST_F(ClientStorageOutage, QueriesAnswerSFalseWhileTheDatabaseIsAway) {
    int32_t count = 0;
    EXPECT_EQ(alarm_list(count), S_OK);
    EXPECT_EQ(count, 1);
    Bytes table;
    ASSERT_EQ(data_table(table), S_OK);
    EXPECT_EQ(table.size(), 2 * sizeof(double));  // one row: its time, no value

    PgCluster::shared().stop();
    EXPECT_EQ(alarm_list(count), S_FALSE);
    EXPECT_EQ(count, -1);  // untouched
    Bytes away;
    EXPECT_EQ(data_table(away), S_FALSE);
    EXPECT_TRUE(away.empty());

    // Back: answered as before once its back-off is over and an attempt has reached it.
    PgCluster::shared().start();
    EXPECT_TRUE(eventually([&] {
        m_seconds += 1;
        return alarm_list(count) == S_OK;
    }));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(data_table(table), S_OK);
}

TEST_F(ClientStorageOutage, AHungDatabaseHoldsUpOneCallAndTheOthersAnswerAtOnce) {
    ASSERT_TRUE(m_server->request_start());
    ASSERT_NE(m_server->running_configuration(), nullptr);
    // The settings name a server that takes connections and never answers; the kept
    // configuration is cold.
    ov::test::SilentServer hung;
    platform::Settings(m_data.settings()).set_text("DBHost", hung.host());
    renew_interface();
    m_events.clear();

    // The first call waits for the connect's time-out, once.
    Bytes blob, icn, bcn;
    EXPECT_EQ(m_interface->GetConfig(m_caller, "desk", 2, blob, icn, bcn, m_id), S_FALSE);
    ASSERT_EQ(hung.accepted(), 1u);

    // Meanwhile no call goes to the database: values and open alarms answer under the
    // running configuration's rights, the stored data and the configuration as away.
    Bytes pair;
    put_int32(pair, kDevice);
    put_int32(pair, kMeasure);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("call round " + std::to_string(i));
        Bytes values;
        EXPECT_EQ(m_interface->getCurrentMeasureValues(m_caller, m_id, 1, pair, values), S_OK);
        ASSERT_EQ(hung.accepted(), 1u);
        EXPECT_EQ(values.size(), sizeof(double));
        int32_t count = -1;
        Bytes records;
        EXPECT_EQ(m_interface->getActiveAlarmList(m_caller, m_id, count, records), S_OK);
        EXPECT_EQ(alarm_list(count), S_FALSE);
        ASSERT_EQ(hung.accepted(), 1u);
        Bytes table;
        EXPECT_EQ(data_table(table), S_FALSE);
        EXPECT_EQ(m_interface->GetConfig(m_caller, "desk", 2, blob, icn, bcn, m_id), S_FALSE);
        ASSERT_EQ(hung.accepted(), 1u);
    }
    // One report for all of it, naming the database and its server.
    const auto events = m_events.events();
    ASSERT_EQ(events.size(), 1u) << platform::event_line(events.back());
    EXPECT_EQ(events[0].event_id, ov::sqlstore::event_db_step_failed);
    EXPECT_NE(events[0].text.find(std::string(kDatabase) + " на сервере " + hung.host()),
              std::string::npos)
        << events[0].text;

    // Once the back-off is over, a call starts an attempt off its own thread and answers
    // at once; so do the calls while the attempt waits.
    m_seconds += 2;
    int32_t count = -1;
    EXPECT_EQ(alarm_list(count), S_FALSE);
    ASSERT_TRUE(hung.wait_for_accepted(2, 20000));
    EXPECT_EQ(alarm_list(count), S_FALSE);
    EXPECT_EQ(hung.accepted(), 2u);
    hung.let_go();

    // The settings name the cluster again: the probe's attempt after the next back-off
    // reaches it, and no call is refused after that.
    platform::Settings(m_data.settings()).set_text("DBHost", PgCluster::shared().tcp_host());
    ASSERT_TRUE(eventually([&] {
        m_seconds += 1;
        return threads_named("store-probe") == 0;
    }));
    EXPECT_EQ(alarm_list(count), S_OK);
    EXPECT_EQ(count, 1);
    Bytes table;
    EXPECT_EQ(data_table(table), S_OK);
    EXPECT_EQ(m_interface->GetConfig(m_caller, "desk", 2, blob, icn, bcn, m_id), S_OK);
    EXPECT_EQ(hung.accepted(), 2u);
    m_server->request_stop();
}

// The database comes back while nobody asks for it: the service's probe finds it by itself
// once the back-off is over, so the first calls after that are served, however long after,
// an editor's save among them.
TEST_F(ClientStorageOutage, ADatabaseThatCameBackServesTheFirstCallAfterIt) {
    Bytes table;
    ASSERT_EQ(data_table(table), S_OK);  // the reader keeps its connection
    PgCluster::shared().stop();
    renew_interface();  // GetConfig reads the store
    Bytes blob, icn, bcn;
    EXPECT_EQ(m_interface->GetConfig(m_caller, "desk", 2, blob, icn, bcn, m_id), S_FALSE);
    PgCluster::shared().start();

    // A minute later by the service's clock, with no call in between.
    m_seconds += 60;
    ASSERT_TRUE(eventually([] { return threads_named("store-probe") == 0; }));
    ASSERT_EQ(m_interface->GetConfig(m_caller, "desk", 2, blob, icn, bcn, m_id), S_OK);
    EXPECT_EQ(m_interface->SetConfig(m_caller, blob, icn, bcn), S_OK);
    int32_t count = -1;
    EXPECT_EQ(alarm_list(count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(data_table(table), S_OK);
}

// The database restarted, or its server processes ended, while no call used it: the
// connections kept meanwhile are found dead and made anew, and no call is refused.
TEST_F(ClientStorageOutage, ConnectionsThatDiedWhileIdleAreNoOutage) {
    PgCluster& cluster = PgCluster::shared();
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"the database restarted",
         [&] {
             cluster.stop();
             cluster.start();
         }},
        {"its server processes ended",
         [&] {
             cluster.admin_exec(
                 "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = " +
                 PgCluster::literal(kDatabase));
             ASSERT_TRUE(eventually([&] {
                 return cluster.admin_query(
                            "SELECT count(*) FROM pg_stat_activity WHERE datname = " +
                            PgCluster::literal(kDatabase))[0][0] == "0";
             }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes table;
        ASSERT_EQ(data_table(table), S_OK);
        c.end();
        renew_interface();
        Bytes blob, icn, bcn;
        EXPECT_EQ(m_interface->GetConfig(m_caller, "desk", 2, blob, icn, bcn, m_id), S_OK);
        EXPECT_EQ(data_table(table), S_OK);
        int32_t count = -1;
        EXPECT_EQ(alarm_list(count), S_OK);
        EXPECT_EQ(threads_named("store-probe"), 0u);
    }
}

// The whole cluster frozen while a client reads a data table: the read waits for the
// database, on its own; the configuration and the current values of another client answer
// meanwhile, from what the service keeps.
TEST_F(ClientStorageOutage, WhileAReadWaitsForAFrozenDatabaseTheOtherCallsAnswer) {
    const std::unique_ptr<rpc::RpcServer> server = serve();
    rpc::Orvane3Client reader(client_of(*server));
    rpc::Orvane3Client viewer(client_of(*server));
    Bytes blob, icn, bcn;
    int32_t reader_id = 0;
    int32_t viewer_id = 0;
    ASSERT_EQ(reader.GetConfig("desk", 1, blob, icn, bcn, reader_id), S_OK);
    ASSERT_EQ(viewer.GetConfig("desk", 1, blob, icn, bcn, viewer_id), S_OK);
    const Bytes pair = table_pair();
    Bytes table;
    ASSERT_EQ(reader.getDataTable(reader_id, table_start(), table_start() + 3600, period_unit_hour,
                                  1, 1, pair, table),
              S_OK);
    const std::string host = PgCluster::shared().tcp_host();
    const auto port = static_cast<uint16_t>(std::stoul(host.substr(host.rfind(':') + 1)));

    std::future<rpc::HResult> read;
    {
        const FrozenCluster frozen(PgCluster::shared());
        read = std::async(std::launch::async, [&] {
            Bytes frozen_table;
            return reader.getDataTable(reader_id, table_start(), table_start() + 3600,
                                       period_unit_hour, 1, 1, pair, frozen_table);
        });
        // The read's request lies at the frozen server.
        ASSERT_TRUE(eventually([&] { return bytes_waiting_at(port); }));

        struct Answers {
            rpc::HResult config = S_FALSE;
            size_t config_bytes = 0;
            rpc::HResult values = S_FALSE;
            size_t value_bytes = 0;
        };
        auto others = std::async(std::launch::async, [&] {
            Answers answers;
            Bytes config, icons, big_icons, values;
            int32_t id = 0;
            answers.config = viewer.GetConfig("desk", 1, config, icons, big_icons, id);
            answers.config_bytes = config.size();
            answers.values = viewer.getCurrentMeasureValues(viewer_id, 1, pair, values);
            answers.value_bytes = values.size();
            return answers;
        });
        // Bounded well below the read's own bound, which the calls would otherwise wait for.
        ASSERT_EQ(others.wait_for(10s), std::future_status::ready)
            << "the other client's calls wait for the frozen database";
        const Answers answers = others.get();
        EXPECT_EQ(answers.config, S_OK);
        EXPECT_GT(answers.config_bytes, 0u);
        EXPECT_EQ(answers.values, S_OK);
        EXPECT_EQ(answers.value_bytes, sizeof(double));
        // They were answered while the read still waited.
        EXPECT_EQ(read.wait_for(0s), std::future_status::timeout);
    }
    // Thawed, the read ends by itself; the data reads again.
    read.get();
    EXPECT_TRUE(eventually([&] {
        m_seconds += 1;
        Bytes again;
        return reader.getDataTable(reader_id, table_start(), table_start() + 3600, period_unit_hour,
                                   1, 1, pair, again) == S_OK;
    }));
}

}  // namespace
}  // namespace ov::service::test
