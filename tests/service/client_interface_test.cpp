// The service's client interface over its Unix socket, against stub plug-ins whose store
// keeps "Orvane.cfg" in the test's data folder: sessions and ids, the caller's own copy of
// the configuration, rights on every administrator method, the client list and
// DisconnectUser, and a configuration save with its change log. Callers of other accounts
// are child processes that switch to "nobody" before they connect (the tests run as root).
#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "file_text.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "model/config_changelog.h"
#include "model/period_arithmetic.h"
#include "platform/data_folder.h"
#include "platform/settings.h"
#include "platform/unique_fd.h"
#include "rpc/orvane3_client.h"
#include "rpc/rpc_server.h"
#include "rpc/wire.h"
#include "service/caller_access.h"
#include "service/client_interface.h"
#include "service/server_object.h"
#include "service_test_support.h"
#include "tests/rpc/child_account.h"

namespace ov::service::test {
namespace {

using rpc::Bytes;
using rpc::Orvane3Client;
using rpc::S_FALSE;
using rpc::S_OK;
using rpc::test::runAsNobody;

constexpr gid_t kWatchers = 4545;

// Exit codes of a child.
constexpr int kPassed = 0;
constexpr int kFailed = 3;

// One device "core" (id 10) with a group (20) and three measures (21, 22, 23), secrets set.
std::unique_ptr<qlm_snmp_config> sample_config() {
    auto config = std::make_unique<qlm_snmp_config>();
    config->set_email_server_password("mail-secret");
    config->set_sql_password("sql-secret");
    config->set_modem_pin_code("1234");
    auto* type = config->add_device_type(std::make_unique<qlm_snmp_device_type>(5, "switch", 0));
    auto* device = config->add_device(
        std::make_unique<qlm_snmp_device>(10, "core", 0, 60, "127.0.0.1", "community-secret"));
    device->link_device_type(type);
    auto* group = static_cast<qlm_snmp_group_item*>(
        device->append_measure_item(std::make_unique<qlm_snmp_group_item>(20, "ports", 0)));
    for (int32_t id : {21, 22, 23})
        device->append_measure_item(std::make_unique<qlm_snmp_measure>(
            id, "m" + std::to_string(id), 0, group, snmp_oid{}, 1.0, nullptr, 0.0));
    config->set_next_id(100);
    return config;
}

qlm_snmp_measure* measure(qlm_snmp_config& config, int32_t id) {
    return config.find_measure(id);
}

void add_entry(qlm_snmp_config& config, const std::string& sid, int32_t admin,
               std::vector<int32_t> measures = {}) {
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    entry->set_sid(sid);
    entry->set_admin(admin);
    for (int32_t id : measures)
        entry->add_measure(measure(config, id));
    config.add_access_entry(std::move(entry));
}

Bytes blob_of(const qlm_snmp_config& config) {
    config_blob blob(1024);
    EXPECT_EQ(config.serialize(blob), config_ok);
    return blob.written();
}

std::unique_ptr<qlm_snmp_config> config_of(const Bytes& bytes) {
    auto config = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(bytes);
    if (config->deserialize(blob) != config_ok)
        return nullptr;
    return config;
}

std::vector<int32_t> item_ids(const qlm_snmp_device& device) {
    std::vector<int32_t> ids;
    for (const auto* item : device.measures())
        ids.push_back(item->id());
    return ids;
}

using ov::test::read_text;

class ClientInterface : public ::testing::Test {
  protected:
    void SetUp() override {
        stub_journal_clear();
        // The callers of other accounts reach the socket through the folder.
        ::chmod(m_folder.path().c_str(), 0755);
        platform::set_data_folder(m_folder.path());
        ServerOptions options;
        options.plugin_folder = stub_folder(stub_set());
        options.settings_path = m_folder.settings();
        options.loop_period = std::chrono::milliseconds(20);
        m_server = std::make_unique<server_object>(options);
        ClientInterfaceOptions client_options{m_folder.path(), m_folder.settings()};
        client_options.prepare_ahead = false;
        client_options.clock = [this] {
            return std::chrono::steady_clock::time_point(std::chrono::seconds(m_seconds.load()));
        };
        m_interface = std::make_unique<COrvane3Srv>(*m_server, client_options);
        rpc::RpcServerOptions rpc_options;
        rpc_options.socketPath = m_folder.path() + "orvane3.sock";
        rpc_options.socketMode = 0666;
        m_rpc = std::make_unique<rpc::RpcServer>(
            *m_interface, rpc_options, [this](uint32_t id) { m_interface->final_release(id); });
        m_interface->set_disconnect([this](uint32_t id) { return m_rpc->disconnect(id); });
        m_rpc->start();
    }
    void TearDown() override {
        m_rpc->stop();
        m_rpc.reset();
        m_interface.reset();
        m_server.reset();
    }

    // The stub plug-ins the service loads.
    virtual std::string stub_set() const { return "clients"; }

    void store(const qlm_snmp_config& config) {
        ASSERT_EQ(config.write_file(stored_path()), 0);
        settle();
    }
    // Writes the stored file with bytes that are no configuration.
    void damage_the_store() {
        std::ofstream(stored_path(), std::ios::binary | std::ios::trunc) << "damaged";
        settle();
    }
    // Waits (bounded) until the service's next call will look at the files changed under
    // it (the calls alone look here: nothing is prepared ahead).
    void settle() const {
        ASSERT_TRUE(within(std::chrono::seconds(10),
                           [this] { return m_interface->stored_change_pending(); }));
    }
    std::string stored_path() const { return m_folder.path() + "Orvane.cfg"; }

    std::unique_ptr<Orvane3Client> connect() const {
        rpc::ClientOptions options;
        options.transport = rpc::Transport::unixSocket;
        options.socketPath = m_folder.path() + "orvane3.sock";
        return std::make_unique<Orvane3Client>(options);
    }

    // GetConfig as a viewer; the caller's id.
    static int32_t register_client(Orvane3Client& client, int16_t app_type = 1) {
        Bytes config, icn, bcn;
        int32_t id = 0;
        EXPECT_EQ(client.GetConfig("desk-1", app_type, config, icn, bcn, id), S_OK);
        return id;
    }

    // Waits (bounded) until the service knows this many sessions.
    bool wait_for_sessions(size_t count) const {
        for (int i = 0; i < 500; ++i) {
            if (m_interface->clients().size() == count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempFolder m_folder;
    // The clock of the interface's repeated reports, in seconds.
    std::atomic<int64_t> m_seconds{0};
    std::unique_ptr<server_object> m_server;
    std::unique_ptr<COrvane3Srv> m_interface;
    std::unique_ptr<rpc::RpcServer> m_rpc;
};

// ---- Sessions ---------------------------------------------------------------------------

TEST_F(ClientInterface, AnUnknownCallersCheckedCallsDoNothing) {
    store(*sample_config());
    auto known = connect();
    const int32_t known_id = register_client(*known);
    auto stranger = connect();

    EXPECT_EQ(stranger->Start(), S_OK);
    EXPECT_EQ(m_server->run_count(), 0u);
    uint8_t state = 7;
    EXPECT_EQ(stranger->GetServerState(state), S_OK);
    EXPECT_EQ(state, 0);
    int32_t id = 0;
    EXPECT_EQ(stranger->getUserID(id), S_OK);
    EXPECT_EQ(id, 0);
    int16_t count = 0;
    Bytes list;
    EXPECT_EQ(stranger->getActiveUsers(count, list), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(list.empty());
    Bytes values;
    // An id that names no session (a session of the own account is joined, below).
    EXPECT_EQ(stranger->getCurrentMeasureValues(known_id ^ 1, 1, Bytes(8, 0), values), S_OK);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(stranger->DisconnectUser(known_id), S_OK);
    EXPECT_EQ(stranger->SetConfig(blob_of(qlm_snmp_config()), {}, {}), S_FALSE);
    std::ofstream(m_folder.path() + change_log_file_name) << "\r\nearlier";
    Bytes log;
    EXPECT_EQ(stranger->getConfigChangeLog(log), S_OK);
    EXPECT_TRUE(log.empty());

    // Nothing above reached the store or the other client.
    EXPECT_TRUE(journal_lines("dllfSaveConfig").empty());
    EXPECT_TRUE(m_rpc->connected(static_cast<uint32_t>(known_id)));
    EXPECT_EQ(m_interface->clients().size(), 1u);
}

TEST_F(ClientInterface, GetConfigHandsOutTheIdOfOneSession) {
    store(*sample_config());
    auto client = connect();
    const int32_t first = register_client(*client);
    const int32_t second = register_client(*client, 2);
    EXPECT_NE(first, 0);
    EXPECT_EQ(first, second);
    int32_t id = 0;
    EXPECT_EQ(client->getUserID(id), S_OK);
    EXPECT_EQ(id, first);
    ASSERT_EQ(m_interface->clients().size(), 1u);
    EXPECT_EQ(m_interface->clients().sessions()[0].application_type, 2);

    // The session goes with the connection.
    client->close();
    EXPECT_TRUE(wait_for_sessions(0));
}

// A program's second connection joins its session by naming it, so the program is listed
// once; the session lasts until its last connection goes, and a disconnect cuts every
// connection of it. A connection with a session of its own, or of another account, acts
// under no other session.
TEST_F(ClientInterface, ASecondConnectionActsUnderItsOwnAccountsSessionOnly) {
    store(*sample_config());
    auto main = connect();
    const int32_t id = register_client(*main);
    const Bytes pair = {10, 0, 0, 0, 21, 0, 0, 0};
    auto load = connect();
    Bytes values;
    EXPECT_EQ(load->getCurrentMeasureValues(id, 1, pair, values), S_OK);
    EXPECT_EQ(values.size(), 8u);
    int32_t seen = 0;
    EXPECT_EQ(load->getUserID(seen), S_OK);
    EXPECT_EQ(seen, id);
    EXPECT_EQ(register_client(*load), id);
    EXPECT_EQ(m_interface->clients().size(), 1u);

    auto other = connect();
    const int32_t other_id = register_client(*other);
    ASSERT_NE(other_id, id);
    Bytes foreign;
    EXPECT_EQ(other->getCurrentMeasureValues(id, 1, pair, foreign), S_OK);
    EXPECT_TRUE(foreign.empty());
    EXPECT_EQ(load->getCurrentMeasureValues(other_id, 1, pair, foreign), S_OK);
    EXPECT_TRUE(foreign.empty());
    const int code = runAsNobody({}, [&] {
        auto client = connect();
        Bytes data;
        int32_t nobodys = -1;
        if (client->getCurrentMeasureValues(id, 1, pair, data) != S_OK || !data.empty())
            return kFailed;
        return client->getUserID(nobodys) == S_OK && nobodys == 0 ? kPassed : kFailed;
    });
    EXPECT_EQ(code, kPassed);
    EXPECT_EQ(m_interface->clients().size(), 2u);

    // The first connection goes; the session stays with the load's.
    main->close();
    EXPECT_TRUE(within(std::chrono::seconds(10),
                       [&] { return m_interface->clients().connections_of(id).size() == 1; }));
    EXPECT_EQ(load->getUserID(seen), S_OK);
    EXPECT_EQ(seen, id);
    auto third = connect();
    EXPECT_EQ(third->getCurrentMeasureValues(id, 1, pair, values), S_OK);
    EXPECT_EQ(values.size(), 8u);

    EXPECT_EQ(other->DisconnectUser(id), S_OK);
    EXPECT_TRUE(wait_for_sessions(1));
    EXPECT_THROW(load->getUserID(seen), ov::Error);
    EXPECT_THROW(third->getUserID(seen), ov::Error);
    // A fresh connection naming the gone session is unknown, and opens a new one by GetConfig.
    auto fresh = connect();
    EXPECT_EQ(fresh->getCurrentMeasureValues(id, 1, pair, foreign), S_OK);
    EXPECT_TRUE(foreign.empty());
    EXPECT_EQ(fresh->getUserID(seen), S_OK);
    EXPECT_EQ(seen, 0);
    EXPECT_NE(register_client(*fresh), id);
}

// The transport keeps a reserve of its request memory for root and the administrators that
// the stored configuration names (not for everyone where it names none), as last read.
TEST_F(ClientInterface, TheTransportLearnsTheAdministratorsOfTheStoredConfiguration) {
    rpc::CallerContext watcher;
    watcher.uid = 1234;
    watcher.gids = {1234, kWatchers};
    rpc::CallerContext viewer;
    viewer.uid = rpc::test::kNobodyUid;
    viewer.gids = {rpc::test::kNobodyGroup};
    auto config = sample_config();
    add_entry(*config, "S-1-22-2-" + std::to_string(kWatchers), 1);
    add_entry(*config, "S-1-22-1-" + std::to_string(rpc::test::kNobodyUid), 0, {21});
    store(*config);
    EXPECT_FALSE(m_interface->named_administrator(watcher)) << "before anything was read";

    auto client = connect();
    register_client(*client);
    EXPECT_TRUE(m_interface->named_administrator(watcher));
    EXPECT_FALSE(m_interface->named_administrator(viewer));

    store(*sample_config());
    register_client(*client);
    EXPECT_FALSE(m_interface->named_administrator(watcher)) << "no entries name nobody";
}

TEST_F(ClientInterface, GetConfigRefusesAStoredConfigurationThatCannotBeRead) {
    std::ofstream(stored_path(), std::ios::binary) << "not a configuration at all";
    auto client = connect();
    Bytes config, icn, bcn;
    int32_t id = 0;
    EXPECT_EQ(client->GetConfig("desk-1", 1, config, icn, bcn, id), S_FALSE);
    EXPECT_TRUE(config.empty());
    // Without a readable configuration nobody is an administrator.
    EXPECT_EQ(client->Start(), S_OK);
    EXPECT_EQ(m_server->run_count(), 0u);
}

// Rights come from the stored configuration; while it cannot be read, the local root account
// may still save a new one, or there would be no way back through the clients.
TEST_F(ClientInterface, OnlyLocalRootSavesOverAStoredConfigurationThatCannotBeRead) {
    const std::string damaged = "not a configuration at all";
    std::ofstream(stored_path(), std::ios::binary) << damaged;
    const int code = runAsNobody({}, [&] {
        auto client = connect();
        Bytes bytes, icn, bcn;
        int32_t id = 0;
        if (client->GetConfig("desk-4", 2, bytes, icn, bcn, id) != S_FALSE)
            return kFailed;
        return client->SetConfig(blob_of(*sample_config()), {}, {}) == S_FALSE ? kPassed : kFailed;
    });
    EXPECT_EQ(code, kPassed);
    EXPECT_EQ(read_text(stored_path()), damaged);

    auto root = connect();
    Bytes bytes, icn, bcn;
    int32_t id = 0;
    ASSERT_EQ(root->GetConfig("desk-1", 2, bytes, icn, bcn, id), S_FALSE);
    EXPECT_EQ(root->SetConfig(blob_of(*sample_config()), Bytes{'I'}, Bytes{'B'}), S_OK);
    ASSERT_EQ(root->GetConfig("desk-1", 2, bytes, icn, bcn, id), S_OK);
    auto saved = config_of(bytes);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->device_count(), 1);
    EXPECT_EQ(saved->device_at(0)->name(), "core");
    EXPECT_EQ(icn, Bytes{'I'});
}

size_t count_of(const std::vector<ov::platform::LogEvent>& events, uint32_t id) {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                             [id](const auto& e) { return e.event_id == id; }));
}

// Clients that ask again and again (a viewer's reconnects, a script) write one line for the
// first request over an unreadable configuration and for the first refused save, then a
// count after a while, not one line each.
TEST_F(ClientInterface, RepeatedRequestsOverAnUnreadableConfigurationAreReportedOnceThenCounted) {
    std::ofstream(stored_path(), std::ios::binary) << "not a configuration at all";
    CapturedEvents events;
    auto client = connect();
    Bytes bytes, icn, bcn;
    int32_t id = 0;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(client->GetConfig("desk-1", 1, bytes, icn, bcn, id), S_FALSE);
    EXPECT_EQ(count_of(events.events(), event_config_not_readable), 1u);
    m_seconds += 61;
    ASSERT_EQ(client->GetConfig("desk-1", 1, bytes, icn, bcn, id), S_FALSE);
    ASSERT_EQ(count_of(events.events(), event_config_not_readable), 2u);
    EXPECT_NE(events.events().back().text.find("(199 more since the last report)"),
              std::string::npos)
        << events.events().back().text;

    const int code = runAsNobody({}, [&] {
        auto other = connect();
        Bytes b, i1, i2;
        int32_t other_id = 0;
        if (other->GetConfig("desk-4", 2, b, i1, i2, other_id) != S_FALSE)
            return kFailed;
        for (int i = 0; i < 200; ++i) {
            if (other->SetConfig(blob_of(*sample_config()), {}, {}) != S_FALSE)
                return kFailed;
        }
        return kPassed;
    });
    ASSERT_EQ(code, kPassed);
    EXPECT_EQ(count_of(events.events(), event_config_refused), 1u);
    EXPECT_NE(events.events().back().text.find("only the local root account may save"),
              std::string::npos);
    // Now readable, with the other account no administrator of it.
    auto stored = sample_config();
    add_entry(*stored, "S-1-22-1-0", 1);
    store(*stored);
    m_seconds += 3600;
    const int again = runAsNobody({}, [&] {
        auto other = connect();
        Bytes b, i1, i2;
        int32_t other_id = 0;
        other->GetConfig("desk-4", 2, b, i1, i2, other_id);
        for (int i = 0; i < 50; ++i) {
            if (other->SetConfig(blob_of(*sample_config()), {}, {}) != S_FALSE)
                return kFailed;
        }
        return kPassed;
    });
    ASSERT_EQ(again, kPassed);
    EXPECT_EQ(count_of(events.events(), event_config_refused), 2u);
    EXPECT_NE(events.events().back().text.find("is no administrator"), std::string::npos)
        << events.events().back().text;
    EXPECT_NE(events.events().back().text.find("(199 more since the last report)"),
              std::string::npos)
        << events.events().back().text;
}

// The open alarms come from the engine; while the stored configuration cannot be read (a
// database away) the caller's rights come from the configuration polling started with, so
// an open alarm is never hidden as if none were open. Without any configuration ever loaded
// the answer is S_FALSE, never an empty list.
TEST_F(ClientInterface, ActiveAlarmsKeepTheRunningRightsWhileTheStoreCannotBeRead) {
    auto stored = sample_config();
    add_entry(*stored, "S-1-22-1-0", 0, {21});
    store(*stored);
    auto client = connect();
    const int32_t id = register_client(*client);

    // Bound, but no configuration was ever loaded by a run.
    ASSERT_TRUE(
        m_server->loader().load_plugins(&server_object::raiseAlarm, &server_object::releaseAlarm));
    void* engine = dlopen((stub_folder("clients") + "OVRdr.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(engine, nullptr);
    auto set_alarms = reinterpret_cast<void (*)(const qlm_snmp_alarm_list_record*, int32_t)>(
        dlsym(engine, "stub_set_current_alarms"));
    ASSERT_NE(set_alarms, nullptr);
    std::vector<qlm_snmp_alarm_list_record> open(2);
    open[0].set_device_id(10);
    open[0].set_measure_id(21);
    open[0].set_alarm_type(alarm_type_check);
    open[1].set_device_id(10);
    open[1].set_measure_id(22);  // not the caller's
    open[1].set_alarm_type(alarm_type_check);
    set_alarms(open.data(), 2);
    const auto visible = [&](rpc::HResult expected) {
        int32_t count = -1;
        Bytes records;
        EXPECT_EQ(client->getActiveAlarmList(id, count, records), expected);
        return count;
    };
    EXPECT_EQ(visible(S_OK), 1);

    damage_the_store();
    EXPECT_EQ(visible(S_FALSE), 0) << "no configuration was ever loaded by a run";

    store(*stored);
    ASSERT_TRUE(m_server->request_start());
    damage_the_store();
    EXPECT_EQ(visible(S_OK), 1);
    set_alarms(nullptr, 0);
}

// ---- The caller's copy --------------------------------------------------------------------

TEST_F(ClientInterface, WithoutAccessEntriesEveryCallerGetsTheWholeConfiguration) {
    store(*sample_config());
    std::ofstream(m_folder.path() + icon_file_name, std::ios::binary) << "ICN";
    auto client = connect();
    Bytes bytes, icn, bcn;
    int32_t id = 0;
    ASSERT_EQ(client->GetConfig("desk-1", 2, bytes, icn, bcn, id), S_OK);
    auto config = config_of(bytes);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->administrator_flag(), 1);
    EXPECT_EQ(item_ids(*config->device_at(0)), (std::vector<int32_t>{20, 21, 22, 23}));
    EXPECT_EQ(config->device_at(0)->read_community(), "community-secret");
    EXPECT_EQ(std::string(icn.begin(), icn.end()), "ICN");
    EXPECT_TRUE(bcn.empty());
}

TEST_F(ClientInterface, AnAccountOfOneEntrySeesOnlyItsMeasuresAndNoSecrets) {
    auto stored = sample_config();
    add_entry(*stored, "S-1-22-1-0", 1);
    add_entry(*stored, "S-1-22-2-" + std::to_string(kWatchers), 0, {21, 23});
    store(*stored);

    const int code = runAsNobody({kWatchers}, [this] {
        auto client = connect();
        Bytes bytes, icn, bcn;
        int32_t id = 0;
        if (client->GetConfig("desk-2", 1, bytes, icn, bcn, id) != S_OK)
            return kFailed;
        auto config = config_of(bytes);
        if (!config || config->device_count() != 1)
            return kFailed;
        const qlm_snmp_device& device = *config->device_at(0);
        const bool ok = item_ids(device) == std::vector<int32_t>{21, 23} &&
                        config->administrator_flag() == 0 && device.read_community().empty() &&
                        config->email_server_password().empty() && config->sql_password().empty() &&
                        config->modem_pin_code().empty();
        // A measure it may not see reads as missing.
        Bytes values;
        client->getCurrentMeasureValues(id, 1, Bytes{10, 0, 0, 0, 22, 0, 0, 0}, values);
        return ok && values.size() == 8 ? kPassed : kFailed;
    });
    EXPECT_EQ(code, kPassed);
}

TEST_F(ClientInterface, AnAccountOfNoEntrySeesDevicesWithoutMeasures) {
    auto stored = sample_config();
    add_entry(*stored, "S-1-22-1-0", 1);
    store(*stored);
    const int code = runAsNobody({}, [this] {
        auto client = connect();
        Bytes bytes, icn, bcn;
        int32_t id = 0;
        if (client->GetConfig("desk-3", 1, bytes, icn, bcn, id) != S_OK)
            return kFailed;
        auto config = config_of(bytes);
        return config && config->device_count() == 1 &&
                       config->device_at(0)->measure_count() == 0 &&
                       config->administrator_flag() == 0
                   ? kPassed
                   : kFailed;
    });
    EXPECT_EQ(code, kPassed);
}

TEST_F(ClientInterface, ANonAdministratorIsRefusedOnEveryAdministratorMethod) {
    auto stored = sample_config();
    add_entry(*stored, "S-1-22-1-0", 1);
    // Sees everything, but is no administrator.
    add_entry(*stored, "S-1-1-0", 0);
    store(*stored);
    const std::string before = read_text(stored_path());
    std::ofstream(m_folder.path() + change_log_file_name) << "\r\nearlier";
    auto admin = connect();
    const int32_t admin_id = register_client(*admin);

    const int code = runAsNobody({}, [&] {
        auto client = connect();
        Bytes bytes, icn, bcn;
        int32_t id = 0;
        if (client->GetConfig("desk-4", 2, bytes, icn, bcn, id) != S_OK)
            return kFailed;
        auto config = config_of(bytes);
        bool ok = config && config->administrator_flag() == 0 &&
                  config->device_at(0)->measure_count() == 4;
        ok = ok && client->SetConfig(blob_of(qlm_snmp_config()), {}, {}) == S_FALSE;
        ok = ok && client->Start() == S_OK && client->Stop() == S_OK;
        int16_t type = 0, result = 0;
        ok = ok && client->GetDeviceTypeIDbyHost(id, "127.0.0.1", "public", type, result) == S_OK;
        // The administrator's path starts both at -1.
        ok = ok && type == 0 && result == 0;
        uint32_t sequence = 500;
        Bytes device;
        ok = ok && client->defineDeviceMeasureAndTrap(id, "127.0.0.1", "public", 1, sequence,
                                                      device, result) == S_OK;
        ok = ok && result == 0 && sequence == 500 && device.empty();
        int16_t count = 0;
        Bytes list;
        ok = ok && client->getActiveUsers(count, list) == S_OK && count == 0 && list.empty();
        ok = ok && client->DisconnectUser(admin_id) == S_OK;
        Bytes log;
        ok = ok && client->getConfigChangeLog(log) == S_OK && log.empty();
        int16_t source = 0, rc = 0;
        std::string text;
        ok = ok && client->testAlarm({}, 1, 0, 0, 0, 0, 0, 1, source, rc, text) == S_OK;
        int32_t storage_rc = 0;
        ok = ok && client->testStorage("h", "d", 0, "u", "p", storage_rc, text) == S_OK;
        return ok ? kPassed : kFailed;
    });
    EXPECT_EQ(code, kPassed);
    EXPECT_EQ(m_server->run_count(), 0u);
    EXPECT_EQ(read_text(stored_path()), before);
    EXPECT_TRUE(m_rpc->connected(static_cast<uint32_t>(admin_id)));
    // The administrator may do what the other could not.
    int16_t count = 0;
    Bytes list;
    EXPECT_EQ(admin->getActiveUsers(count, list), S_OK);
    EXPECT_GE(count, 1);
}

TEST_F(ClientInterface, RightsFollowTheStoredConfigurationWhenItIsReplaced) {
    // Rights are not read from the store on every call, but a configuration written
    // under the service (by another program, or restored by hand) counts as soon as the
    // kernel has told.
    auto stored = sample_config();
    add_entry(*stored, "S-1-22-1-0", 1);
    store(*stored);
    auto client = connect();
    register_client(*client);
    auto admin_answers = [&client] {
        int16_t count = 0;
        Bytes list;
        return client->getActiveUsers(count, list) == S_OK && count == 1;
    };
    ASSERT_TRUE(admin_answers());

    auto demoted = sample_config();
    add_entry(*demoted, "S-1-22-1-12345", 1);
    add_entry(*demoted, "S-1-22-1-0", 0);
    store(*demoted);
    EXPECT_FALSE(admin_answers());

    store(*stored);
    EXPECT_TRUE(admin_answers());
}

TEST_F(ClientInterface, GetConfigHandsOutTheStoredConfigurationOnceItIsReplaced) {
    // The parsed configuration is kept between calls, but one written under the service
    // is what GetConfig hands out once the kernel has told.
    auto stored = sample_config();
    store(*stored);
    auto client = connect();
    auto fetch = [&client] {
        Bytes bytes, icn, bcn;
        int32_t id = 0;
        EXPECT_EQ(client->GetConfig("desk-1", 2, bytes, icn, bcn, id), S_OK);
        return config_of(bytes);
    };
    auto first = fetch();
    ASSERT_TRUE(first);
    EXPECT_EQ(item_ids(*first->device_at(0)), (std::vector<int32_t>{20, 21, 22, 23}));

    stored->device_at(0)->append_measure_item(
        std::make_unique<qlm_snmp_measure>(24, "m24", 0, nullptr, snmp_oid{}, 1.0, nullptr, 0.0));
    stored->device_at(0)->set_name("core renamed");
    store(*stored);
    auto second = fetch();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->device_at(0)->name(), "core renamed");
    EXPECT_EQ(item_ids(*second->device_at(0)), (std::vector<int32_t>{20, 21, 22, 23, 24}));

    // A store that cannot be read any more is refused, not answered from what was kept.
    damage_the_store();
    Bytes bytes, icn, bcn;
    int32_t id = 0;
    EXPECT_EQ(client->GetConfig("desk-1", 2, bytes, icn, bcn, id), S_FALSE);
}

// ---- The client list ----------------------------------------------------------------------

TEST_F(ClientInterface, ActiveUsersListsEveryClient) {
    store(*sample_config());
    auto a = connect();
    auto b = connect();
    const int32_t a_id = register_client(*a);
    const int32_t b_id = register_client(*b);
    int16_t count = 0;
    Bytes list;
    ASSERT_EQ(a->getActiveUsers(count, list), S_OK);
    ASSERT_EQ(count, 2);

    rpc::WireReader r(list, "userList");
    std::vector<int32_t> ids;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.text("principal"), "unix");
        EXPECT_FALSE(r.text("domain").empty());
        EXPECT_EQ(r.text("computer name"), "desk-1");
        EXPECT_EQ(r.text("account"), "root");
        ids.push_back(r.i32("id"));
        EXPECT_EQ(r.i32("application type"), 1);
        for (const char* time : {"connect", "activity"}) {
            EXPECT_EQ(r.u32(time), 8u);
            int64_t t = 0;
            for (int k = 0; k < 8; ++k)
                t |= static_cast<int64_t>(r.u8(time)) << (8 * k);
            EXPECT_GT(t, 1600000000);
        }
    }
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(ids, (std::vector<int32_t>{a_id, b_id}));
}

TEST_F(ClientInterface, DisconnectUserClosesTheOtherConnection) {
    store(*sample_config());
    auto admin = connect();
    auto other = connect();
    register_client(*admin);
    const int32_t other_id = register_client(*other);

    EXPECT_EQ(admin->DisconnectUser(other_id), S_OK);
    EXPECT_TRUE(wait_for_sessions(1));
    int32_t id = 0;
    EXPECT_THROW(other->getUserID(id), ov::Error);
    // An id of nobody changes nothing.
    EXPECT_EQ(admin->DisconnectUser(12345), S_OK);
    EXPECT_EQ(m_interface->clients().size(), 1u);
}

// ---- Saving -------------------------------------------------------------------------------

TEST_F(ClientInterface, ASaveIsStoredLoggedAndReadBack) {
    store(*sample_config());
    auto client = connect();
    register_client(*client);
    ASSERT_TRUE(m_server->request_start());
    ASSERT_EQ(m_server->run_count(), 1u);

    auto edited = sample_config();
    edited->device_at(0)->set_name("core-2");
    edited->device_at(0)->set_read_community("another-secret");
    const Bytes icn = {1, 2, 3};
    EXPECT_EQ(client->SetConfig(blob_of(*edited), icn, {}), S_OK);

    // Polling was stopped for the save and runs again.
    EXPECT_EQ(m_server->get_server_state(), 1u);
    EXPECT_EQ(m_server->run_count(), 2u);

    Bytes bytes, icn_back, bcn_back;
    int32_t id = 0;
    ASSERT_EQ(client->GetConfig("desk-1", 2, bytes, icn_back, bcn_back, id), S_OK);
    auto back = config_of(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->device_at(0)->name(), "core-2");
    EXPECT_EQ(back->device_at(0)->read_community(), "another-secret");
    EXPECT_EQ(icn_back, icn);
    EXPECT_TRUE(bcn_back.empty());

    Bytes log_bytes;
    ASSERT_EQ(client->getConfigChangeLog(log_bytes), S_OK);
    const std::string log(log_bytes.begin(), log_bytes.end());
    EXPECT_NE(log.find("core-2"), std::string::npos) << log;
    EXPECT_NE(log.find("***"), std::string::npos) << log;
    EXPECT_EQ(log.find("another-secret"), std::string::npos) << log;
    EXPECT_EQ(log.find("community-secret"), std::string::npos) << log;
}

TEST_F(ClientInterface, AfterASaveEachCallerGetsTheSavedConfigurationCutToItsOwnRights) {
    auto stored = sample_config();
    add_entry(*stored, "S-1-22-1-0", 1);
    add_entry(*stored, "S-1-22-2-" + std::to_string(kWatchers), 0, {21, 23});
    store(*stored);
    auto admin = connect();
    register_client(*admin);
    // The configuration a watcher gets: its own process of the account "nobody".
    const auto watcher_gets = [this]() -> std::unique_ptr<qlm_snmp_config> {
        const auto bytes = rpc::test::runAsNobodyForBytes(
            {kWatchers}, [this]() -> std::optional<std::vector<uint8_t>> {
                Bytes config, icn, bcn;
                int32_t id = 0;
                if (connect()->GetConfig("desk-2", 1, config, icn, bcn, id) != S_OK)
                    return std::nullopt;
                return config;
            });
        return bytes ? config_of(*bytes) : nullptr;
    };
    // Its own measures, no secret, no administrator flag.
    const auto watcher_sees = [&](const std::string& name, std::vector<int32_t> items) {
        const auto config = watcher_gets();
        ASSERT_TRUE(config);
        EXPECT_EQ(config->device_at(0)->name(), name);
        EXPECT_EQ(item_ids(*config->device_at(0)), items);
        EXPECT_EQ(config->administrator_flag(), 0);
        EXPECT_TRUE(config->device_at(0)->read_community().empty());
        EXPECT_TRUE(config->sql_password().empty());
    };
    watcher_sees("core", {21, 23});

    // Saved with the watchers' entry changed as well.
    auto edited = sample_config();
    edited->device_at(0)->set_name("core-2");
    add_entry(*edited, "S-1-22-1-0", 1);
    add_entry(*edited, "S-1-22-2-" + std::to_string(kWatchers), 0, {22, 23});
    ASSERT_EQ(admin->SetConfig(blob_of(*edited), {}, {}), S_OK);

    Bytes bytes, icn, bcn;
    int32_t id = 0;
    ASSERT_EQ(admin->GetConfig("desk-1", 2, bytes, icn, bcn, id), S_OK);
    auto whole = config_of(bytes);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->device_at(0)->name(), "core-2");
    EXPECT_EQ(item_ids(*whole->device_at(0)), (std::vector<int32_t>{20, 21, 22, 23}));
    EXPECT_EQ(whole->administrator_flag(), 1);
    EXPECT_EQ(whole->device_at(0)->read_community(), "community-secret");
    EXPECT_EQ(whole->sql_password(), "sql-secret");
    EXPECT_EQ(whole->access_entry_count(), 2);
    watcher_sees("core-2", {22, 23});
}

// A save runs on the editor's own connection: while it writes the store, another client
// is answered from the configuration stored before it; the change log takes its previous
// configuration from what the calls keep, without reading the store for it.
TEST_F(ClientInterface, WhileASaveWritesTheOtherCallersAreAnsweredFromTheStoredConfiguration) {
    store(*sample_config());
    auto editor = connect();
    register_client(*editor, 2);
    auto viewer = connect();
    const int32_t viewer_id = register_client(*viewer);
    const std::string gate = m_folder.path() + "save.gate";
    std::ofstream(gate).put(0);
    ::setenv("OV_STUB_SAVE_GATE", gate.c_str(), 1);
    struct Unset {
        ~Unset() { ::unsetenv("OV_STUB_SAVE_GATE"); }
    } unset;
    stub_journal_clear();

    auto edited = sample_config();
    edited->device_at(0)->set_name("core-2");
    const Bytes blob = blob_of(*edited);
    auto save = std::async(std::launch::async, [&] { return editor->SetConfig(blob, {}, {}); });
    ASSERT_TRUE(within(std::chrono::seconds(10),
                       [] { return !journal_lines("dllfSaveConfig written").empty(); }));

    Bytes bytes, icn, bcn;
    int32_t id = 0;
    EXPECT_EQ(viewer->GetConfig("desk-1", 1, bytes, icn, bcn, id), S_OK);
    const auto before = config_of(bytes);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->device_at(0)->name(), "core");
    Bytes pair(8, 0), values;
    pair[0] = 10;
    pair[4] = 21;
    EXPECT_EQ(viewer->getCurrentMeasureValues(viewer_id, 1, pair, values), S_OK);
    EXPECT_EQ(values.size(), sizeof(double));
    // Answered while the save still wrote.
    EXPECT_EQ(save.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    std::filesystem::remove(gate);
    EXPECT_EQ(save.get(), S_OK);
    EXPECT_EQ(viewer->GetConfig("desk-1", 1, bytes, icn, bcn, id), S_OK);
    const auto after = config_of(bytes);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->device_at(0)->name(), "core-2");
    EXPECT_EQ(journal_lines("dllfLoadConfig"), std::vector<std::string>{});
    Bytes log_bytes;
    ASSERT_EQ(editor->getConfigChangeLog(log_bytes), S_OK);
    const std::string log(log_bytes.begin(), log_bytes.end());
    EXPECT_NE(log.find("core-2"), std::string::npos) << log;
}

TEST_F(ClientInterface, AnUnreadableBlobIsRefusedAndNothingChanges) {
    store(*sample_config());
    const std::string before = read_text(stored_path());
    auto client = connect();
    register_client(*client);

    Bytes damaged = blob_of(*sample_config());
    damaged.resize(damaged.size() / 2);
    for (const Bytes& blob : {damaged, Bytes{}, Bytes(64, 0xAB)})
        EXPECT_EQ(client->SetConfig(blob, {9}, {9}), S_FALSE);

    EXPECT_EQ(read_text(stored_path()), before);
    EXPECT_FALSE(std::ifstream(m_folder.path() + change_log_file_name).is_open());
    EXPECT_FALSE(std::ifstream(m_folder.path() + icon_file_name).is_open());
    EXPECT_EQ(m_server->run_count(), 0u);
}

// ---- Queries ------------------------------------------------------------------------------

TEST_F(ClientInterface, DataTableRefusesABadWindowOrGrid) {
    store(*sample_config());
    auto client = connect();
    const int32_t id = register_client(*client);
    const Bytes pair = {10, 0, 0, 0, 21, 0, 0, 0};
    struct Case {
        double start, stop;
        int16_t type;
        int32_t interval;
        rpc::HResult expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{2.0, 1.0, 0, 1, S_FALSE}, Case{1.0, 2.0, 7, 1, S_FALSE},
                          Case{1.0, 2.0, -1, 1, S_FALSE}, Case{1.0, 2.0, 0, 0, S_FALSE},
                          Case{nan, 2.0, 0, 1, S_FALSE}, Case{1.0, 1.0, 6, 1, S_OK}}) {
        Bytes data;
        EXPECT_EQ(client->getDataTable(id, c.start, c.stop, c.type, c.interval, 1, pair, data),
                  c.expected)
            << c.start << " " << c.stop << " " << c.type << " " << c.interval;
        // The stub storage makes no reader: nothing to answer with.
        EXPECT_TRUE(data.empty());
    }
}

// A reader that journals what it is asked and answers device * 1000 + measure in each row.
class ClientDataTableReader : public ClientInterface {
  protected:
    std::string stub_set() const override { return "clients_reader"; }

    // What the stub stores answer: the alarm history of the reader and, with `current`, the
    // open alarms of the engine too. The plug-ins must be loaded.
    void set_alarm_records(const std::vector<qlm_snmp_alarm_list_record>& records, bool current) {
        using set_records = void (*)(const qlm_snmp_alarm_list_record*, int32_t);
        for (const auto& [library, setter] : {std::pair{"OVLogReader.so", "stub_set_stored_alarms"},
                                              std::pair{"OVRdr.so", "stub_set_current_alarms"}}) {
            if (!current && std::string(library) == "OVRdr.so")
                continue;
            void* handle =
                dlopen((stub_folder(stub_set()) + library).c_str(), RTLD_NOW | RTLD_NOLOAD);
            ASSERT_NE(handle, nullptr) << library;
            auto set = reinterpret_cast<set_records>(dlsym(handle, setter));
            dlclose(handle);
            ASSERT_NE(set, nullptr) << setter;
            set(records.data(), static_cast<int32_t>(records.size()));
        }
    }

    static size_t journal_count(const std::string& line) {
        const auto journal = stub_journal();
        return static_cast<size_t>(std::count(journal.begin(), journal.end(), line));
    }
};

TEST_F(ClientDataTableReader, APairAskedManyTimesIsReadOnceAndCopied) {
    store(*sample_config());
    auto client = connect();
    const int32_t id = register_client(*client);
    Bytes pairs;
    for (int i = 0; i < 32; ++i)
        pairs.insert(pairs.end(), {10, 0, 0, 0, 21, 0, 0, 0});
    pairs.insert(pairs.end(), {10, 0, 0, 0, 22, 0, 0, 0});
    Bytes data;
    ASSERT_EQ(client->getDataTable(id, 0.0, 600.0, period_unit_second, 60, 33, pairs, data), S_OK);
    EXPECT_EQ(journal_count("reader AddMeasure 10 21"), 1u);
    EXPECT_EQ(journal_count("reader AddMeasure 10 22"), 1u);

    const size_t rows = 11;
    ASSERT_EQ(data.size(), rows * 34 * sizeof(double));
    for (size_t column = 1; column <= 33; ++column) {
        const double expected = column <= 32 ? 10021.0 : 10022.0;
        for (size_t row = 0; row < rows; ++row) {
            double value = 0;
            std::memcpy(&value, data.data() + (column * rows + row) * sizeof(double), sizeof value);
            ASSERT_EQ(value, expected) << "column " << column << " row " << row;
        }
    }
}

TEST_F(ClientDataTableReader, ATableOverTheBoundKeepsItsNewestRows) {
    store(*sample_config());
    auto client = connect();
    const int32_t id = register_client(*client);
    const Bytes two = {10, 0, 0, 0, 21, 0, 0, 0, 10, 0, 0, 0, 22, 0, 0, 0};
    // Three million one-second rows of three columns would be 72 MB: the answer holds the
    // newest rows that fit the bound, ending at the window's end, on the window's grid.
    Bytes data;
    ASSERT_EQ(client->getDataTable(id, 0.5, 3.0e6 + 0.5, period_unit_second, 1, 2, two, data),
              S_OK);
    const size_t rows = max_data_table_bytes / (3 * sizeof(double));
    ASSERT_EQ(data.size(), rows * 3 * sizeof(double));
    double first = 0;
    double last = 0;
    std::memcpy(&first, data.data(), sizeof first);
    std::memcpy(&last, data.data() + (rows - 1) * sizeof(double), sizeof last);
    EXPECT_EQ(last, 3.0e6 + 0.5);
    EXPECT_EQ(first, 3.0e6 + 0.5 - static_cast<double>(rows - 1));
    double value = 0;
    std::memcpy(&value, data.data() + (2 * rows + rows - 1) * sizeof(double), sizeof value);
    EXPECT_EQ(value, 10022.0);
    // The same window at one-minute rows fits whole.
    EXPECT_EQ(client->getDataTable(id, 0.0, 3.0e6, period_unit_minute, 1, 2, two, data), S_OK);
    EXPECT_EQ(data.size(), (3'000'000 / 60 + 1) * 3 * sizeof(double));
}

// ---- Queries while the stored configuration cannot be read ----------------------------------

constexpr double kNoValue = 1.7E+308;

// What a query showed the caller of the pairs (10, 21) and (10, 22): their values in order, or
// the measures of the alarm records it answered with. Only what came with S_OK is shown.
struct QueryAnswer {
    rpc::HResult result = S_OK;
    std::vector<double> shown;
};

const Bytes kBothPairs = {10, 0, 0, 0, 21, 0, 0, 0, 10, 0, 0, 0, 22, 0, 0, 0};

std::vector<double> measures_of(const Bytes& records) {
    std::vector<double> out;
    for (size_t at = 0; at + qlm_snmp_alarm_list_record::size <= records.size();
         at += qlm_snmp_alarm_list_record::size) {
        qlm_snmp_alarm_list_record::Bytes raw{};
        std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(at), raw.size(), raw.begin());
        out.push_back(qlm_snmp_alarm_list_record(raw).measure_id());
    }
    return out;
}

std::vector<double> doubles_of(const Bytes& bytes) {
    std::vector<double> out(bytes.size() / sizeof(double));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
    return out;
}

struct QueryCase {
    const char* name;
    std::function<QueryAnswer(Orvane3Client&, int32_t)> ask;
    // What root, whose access entry lists measure 21 only, is shown.
    std::vector<double> visible;
};

const std::vector<QueryCase>& query_cases() {
    static const std::vector<QueryCase> cases{
        {"getCurrentMeasureValues",
         [](Orvane3Client& client, int32_t id) {
             Bytes values;
             QueryAnswer answer{client.getCurrentMeasureValues(id, 2, kBothPairs, values), {}};
             if (answer.result == S_OK)
                 answer.shown = doubles_of(values);
             return answer;
         },
         {10021.0, kNoValue}},
        {"getCurrentMeasureData",
         [](Orvane3Client& client, int32_t id) {
             QueryAnswer answer;
             for (int16_t measure : {21, 22}) {
                 double value = 0;
                 const rpc::HResult result = client.getCurrentMeasureData(id, value, 10, measure);
                 if (result == S_OK)
                     answer.shown.push_back(value);
                 else
                     answer.result = result;
             }
             return answer;
         },
         {10021.0, kNoValue}},
        {"getDataTable",
         [](Orvane3Client& client, int32_t id) {
             // One minute at a row a minute: two rows, the time column and one per pair.
             Bytes table;
             QueryAnswer answer{
                 client.getDataTable(id, 0.0, 60.0, period_unit_second, 60, 2, kBothPairs, table),
                 {}};
             const std::vector<double> cells = doubles_of(table);
             const size_t rows = cells.size() / 3;
             if (answer.result == S_OK && rows > 0)
                 answer.shown = {cells[rows], cells[2 * rows]};
             return answer;
         },
         {10021.0, kNoValue}},
        {"getAlarmList",
         [](Orvane3Client& client, int32_t id) {
             int32_t count = -1;
             Bytes records;
             QueryAnswer answer{client.getAlarmList(id, count, records), {}};
             if (answer.result == S_OK)
                 answer.shown = measures_of(records);
             return answer;
         },
         {21.0}},
        {"getActiveAlarmList",
         [](Orvane3Client& client, int32_t id) {
             int32_t count = -1;
             Bytes records;
             QueryAnswer answer{client.getActiveAlarmList(id, count, records), {}};
             if (answer.result == S_OK)
                 answer.shown = measures_of(records);
             return answer;
         },
         {21.0}},
    };
    return cases;
}

// A history longer than one answer may hold, with the setting far beyond what a frame
// takes: the answer holds the newest records that fit well inside a frame, counts them all,
// and reaches the client.
TEST_F(ClientDataTableReader, AnAlarmHistoryBeyondAFrameSendsTheNewestThatFit) {
    store(*sample_config());
    platform::Settings(m_folder.settings()).set_number(alarm_list_limit_setting, 200000);
    ASSERT_TRUE(
        m_server->loader().load_plugins(&server_object::raiseAlarm, &server_object::releaseAlarm));
    // 70,000 records of 1120 bytes are 78 MB, over the 64 MiB frame.
    constexpr int32_t total = 70000;
    std::vector<qlm_snmp_alarm_list_record> history(total);
    for (int32_t i = 0; i < total; ++i) {
        history[i].set_device_id(10);
        history[i].set_measure_id(21);
        history[i].set_alarm_type(alarm_type_check);
        history[i].set_raise_time(i);
    }
    set_alarm_records(history, false);

    auto client = connect();
    const int32_t id = register_client(*client);
    int32_t count = 0;
    Bytes records;
    ASSERT_EQ(client->getAlarmList(id, count, records), S_OK);
    EXPECT_EQ(count, total);
    const size_t size = qlm_snmp_alarm_list_record::size;
    ASSERT_EQ(records.size() % size, 0u);
    const size_t sent = records.size() / size;
    EXPECT_LT(records.size(), size_t{rpc::kDefaultMaxFrameSize} - (size_t{1} << 20) + 1);
    EXPECT_GT(sent, size_t{50000});
    auto raised = [&](size_t index) {
        qlm_snmp_alarm_list_record::Bytes raw{};
        std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(index * size), raw.size(),
                    raw.begin());
        return qlm_snmp_alarm_list_record(raw).raise_time();
    };
    EXPECT_EQ(raised(0), total - static_cast<int64_t>(sent));
    EXPECT_EQ(raised(sent - 1), total - 1);
}

// Every query that shows values or alarms by the caller's rights: while the stored
// configuration cannot be read (a database away, a damaged file), the rights come from the
// configuration polling started with, so nothing the caller may see is hidden as if it were
// not there; where no configuration was ever loaded the answer is S_FALSE, never S_OK with
// everything hidden.
class ClientQueriesWhileTheStoreCannotBeRead : public ClientDataTableReader {
  protected:
    // The stored and the open alarms: one on each of the two measures.
    void set_alarms() {
        std::vector<qlm_snmp_alarm_list_record> records(2);
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].set_device_id(10);
            records[i].set_measure_id(static_cast<int32_t>(21 + i));
            records[i].set_alarm_type(alarm_type_check);
        }
        set_alarm_records(records, true);
    }

    void expect_every_query(Orvane3Client& client, int32_t id, rpc::HResult result, bool visible,
                            const std::string& when) {
        for (const QueryCase& c : query_cases()) {
            const QueryAnswer answer = c.ask(client, id);
            EXPECT_EQ(answer.result, result) << c.name << ", " << when;
            EXPECT_EQ(answer.shown, visible ? c.visible : std::vector<double>{})
                << c.name << ", " << when;
        }
    }
};

TEST_F(ClientQueriesWhileTheStoreCannotBeRead, RightsComeFromTheRunningConfiguration) {
    auto stored = sample_config();
    add_entry(*stored, "S-1-22-1-0", 0, {21});
    store(*stored);
    auto client = connect();
    const int32_t id = register_client(*client);
    // Bound, but no configuration was ever loaded by a run.
    ASSERT_TRUE(
        m_server->loader().load_plugins(&server_object::raiseAlarm, &server_object::releaseAlarm));
    set_alarms();
    expect_every_query(*client, id, S_OK, true, "the stored configuration readable");

    damage_the_store();
    expect_every_query(*client, id, S_FALSE, false, "no configuration ever loaded");

    store(*stored);
    ASSERT_TRUE(m_server->request_start());
    set_alarms();
    damage_the_store();
    expect_every_query(*client, id, S_OK, true, "the running configuration's rights");
}

// ---- Membership ---------------------------------------------------------------------------

struct MembershipCase {
    const char* sid;
    bool member;
};

class Membership : public ::testing::TestWithParam<MembershipCase> {};

TEST_P(Membership, SidsMapToTheCallersAccount) {
    rpc::CallerContext caller;
    caller.uid = 1001;
    caller.gids = {1001, 27, 4545};
    EXPECT_EQ(caller_is_member(caller, GetParam().sid), GetParam().member) << GetParam().sid;
}

INSTANTIATE_TEST_SUITE_P(
    Sids, Membership,
    ::testing::Values(MembershipCase{"S-1-22-1-1001", true}, MembershipCase{"S-1-22-1-0", false},
                      MembershipCase{"S-1-22-2-27", true}, MembershipCase{"S-1-22-2-1001", true},
                      MembershipCase{"S-1-22-2-28", false}, MembershipCase{"S-1-1-0", true},
                      MembershipCase{"S-1-5-11", true}, MembershipCase{"S-1-5-32-544", false},
                      MembershipCase{"S-1-22-1-1001-5", false}, MembershipCase{"S-1-22-1-", false}),
    [](const ::testing::TestParamInfo<MembershipCase>& param_info) {
        std::string name = param_info.param.sid;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name + (param_info.param.member ? "_member" : "_not_member");
    });

}  // namespace
}  // namespace ov::service::test
