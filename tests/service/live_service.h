#pragma once
// The client interface wired as the service process wires it, with the real plug-ins of the
// program folder (polling engine, log-file writer, configuration store, log-file reader):
// COrvane3Srv behind an RpcServer that listens on a socket in a private data folder and,
// for remote callers, on TLS at a free loopback port, whose logins PAM checks through a
// private configuration folder (so no account is ever made).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/snmp/udp_port.h"
#include "file_text.h"
#include "model/config.h"
#include "platform/data_folder.h"
#include "platform/settings.h"
#include "rpc/orvane3_client.h"
#include "rpc/rpc_server.h"
#include "service/client_interface.h"
#include "service/server_object.h"
#include "service_test_support.h"
#include "tests/rpc/child_account.h"

namespace ov::service::test {

inline constexpr double kMissingValue = 1.7E+308;
using rpc::test::kNobodyUid;
inline const std::vector<std::string> kPamPermit = {"auth required pam_permit.so",
                                                    "account required pam_permit.so"};
inline const std::vector<std::string> kPamDeny = {"auth required pam_deny.so",
                                                  "account required pam_permit.so"};

inline double double_at(const rpc::Bytes& bytes, size_t index) {
    uint64_t bits = 0;
    for (size_t k = 0; k < 8; ++k)
        bits |= static_cast<uint64_t>(bytes.at(index * 8 + k)) << (8 * k);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void put_int32(rpc::Bytes& out, int32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// (device id, measure id) pairs as the queries take them.
inline rpc::Bytes measure_pairs(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
    rpc::Bytes out;
    for (const auto& [device, measure] : pairs) {
        put_int32(out, device);
        put_int32(out, measure);
    }
    return out;
}

using ov::test::read_text;

inline std::unique_ptr<qlm_snmp_config> config_of(const rpc::Bytes& bytes) {
    auto config = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(bytes);
    if (config->deserialize(blob) != config_ok)
        return nullptr;
    return config;
}

inline void add_access_entry(qlm_snmp_config& config, const std::string& sid, int32_t admin,
                             const std::vector<int32_t>& measures = {}) {
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    entry->set_sid(sid);
    entry->set_admin(admin);
    for (int32_t id : measures)
        entry->add_measure(config.find_measure(id));
    config.add_access_entry(std::move(entry));
}

// The data folder of the whole test program: the store plug-in fixes its file's path at its
// first call for the life of the process, as the service process does, so every test runs
// in this one folder, emptied before and after it.
inline TempFolder& program_data_folder() {
    static TempFolder folder;
    return folder;
}

inline void empty_folder(const std::string& path) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

class LiveServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        empty_folder(m_folder.path());
        // Nothing from the caller's environment may send the plug-ins elsewhere.
        for (const char* name : {"ORVANE3_HOME", "ORVANE3_SETTINGS", "ORVANE3_PLUGIN_DIR"})
            ::unsetenv(name);
        // Callers of other accounts reach the socket through the folder.
        ::chmod(m_folder.path().c_str(), 0755);
        platform::set_data_folder(m_folder.path());
        // Whenever the engine is prepared it listens for traps: on loopback only.
        platform::Settings settings(m_folder.settings());
        settings.set_number("SnmpTrapPort", ov::test::free_udp_port("127.0.0.1"));
        settings.set_text("SnmpTrapAddress", "127.0.0.1");
    }

    void TearDown() override {
        stop_service();
        empty_folder(m_folder.path());
    }

    void start_service(const std::vector<std::string>& pam_lines = kPamPermit) {
        const std::string pam = m_folder.path() + "pam";
        std::filesystem::create_directories(pam);
        {
            std::ofstream out(pam + "/orvane3", std::ios::trunc);
            for (const auto& line : pam_lines)
                out << line << '\n';
        }
        ServerOptions options;
        options.plugin_folder = platform::executable_folder();
        options.settings_path = m_folder.settings();
        options.loop_period = std::chrono::milliseconds(50);
        m_server = std::make_unique<server_object>(options);
        m_interface = std::make_unique<COrvane3Srv>(
            *m_server, ClientInterfaceOptions{m_folder.path(), m_folder.settings()});
        rpc::RpcServerOptions rpc_options;
        rpc_options.socketPath = m_folder.path() + "orvane3.sock";
        rpc_options.socketMode = 0666;
        rpc_options.tcpPort = 0;
        rpc_options.tcpAddress = "127.0.0.1";
        rpc_options.pamConfigDir = pam;
        rpc_options.loginTimeout = std::chrono::milliseconds(10000);
        m_rpc = std::make_unique<rpc::RpcServer>(
            *m_interface, rpc_options, [this](uint32_t id) { m_interface->final_release(id); });
        m_interface->set_disconnect([this](uint32_t id) { return m_rpc->disconnect(id); });
        m_rpc->start();
    }

    void stop_service() {
        if (m_rpc) {
            m_rpc->stop();
            m_rpc.reset();
        }
        // Detection prepares the engine outside a run; it lets go of that configuration
        // here, as a save would, so the next test's engine loads its own.
        if (m_server && m_server->program_stopped()) {
            if (auto bound = m_server->loader().bindings())
                bound->UnPrepare();
            m_server->loader().forget();
        }
        m_interface.reset();
        m_server.reset();
    }

    void store(const qlm_snmp_config& config) { ASSERT_EQ(config.write_file(stored_path()), 0); }
    std::string stored_path() const { return m_folder.path() + "Orvane.cfg"; }

    std::unique_ptr<rpc::Orvane3Client> socket_client() const {
        rpc::ClientOptions options;
        options.transport = rpc::Transport::unixSocket;
        options.socketPath = m_rpc->socketPath();
        return std::make_unique<rpc::Orvane3Client>(options);
    }

    // A remote caller on loopback with the service's certificate pinned.
    std::unique_ptr<rpc::Orvane3Client> tls_client(const std::string& account) const {
        rpc::ClientOptions options;
        options.transport = rpc::Transport::tls;
        options.serverName = "127.0.0.1:" + std::to_string(m_rpc->tcpPort());
        options.fingerprint = m_rpc->certificateFingerprint();
        options.userName = account;
        options.password = "any password";
        options.callTimeout = std::chrono::milliseconds(60000);
        return std::make_unique<rpc::Orvane3Client>(options);
    }

    // GetConfig: the caller's session and its copy of the configuration.
    static int32_t register_client(rpc::Orvane3Client& client,
                                   std::unique_ptr<qlm_snmp_config>* own = nullptr) {
        rpc::Bytes config, icn, bcn;
        int32_t id = 0;
        EXPECT_EQ(client.GetConfig("desk", 2, config, icn, bcn, id), rpc::S_OK);
        EXPECT_NE(id, 0);
        if (own) {
            *own = config_of(config);
            EXPECT_TRUE(*own) << "the caller's configuration cannot be read";
        }
        return id;
    }

    TempFolder& m_folder = program_data_folder();
    std::unique_ptr<server_object> m_server;
    std::unique_ptr<COrvane3Srv> m_interface;
    std::unique_ptr<rpc::RpcServer> m_rpc;
};

}  // namespace ov::service::test
