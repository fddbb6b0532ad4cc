// A configuration save while polling runs waits a bounded time for the run to end: when it
// does not end in time nothing is saved, the editor hears S_FALSE, and polling is asked for
// again and comes back once the old run is over, never beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "file_text.h"
#include "model/config.h"
#include "model/config_changelog.h"
#include "platform/data_folder.h"
#include "rpc/orvane3_client.h"
#include "rpc/rpc_server.h"
#include "service/client_interface.h"
#include "service/server_object.h"
#include "service_test_support.h"

namespace ov::service::test {
namespace {

using namespace std::chrono_literals;
using rpc::Bytes;
using rpc::S_FALSE;
using rpc::S_OK;

using ov::test::read_text;

Bytes blob_of(const qlm_snmp_config& config) {
    config_blob blob(1024);
    EXPECT_EQ(config.serialize(blob), config_ok);
    return blob.written();
}

std::unique_ptr<qlm_snmp_config> one_device(const std::string& name) {
    auto config = std::make_unique<qlm_snmp_config>();
    config->add_device(
        std::make_unique<qlm_snmp_device>(10, name, 0, 60, "127.0.0.1", "community"));
    config->set_next_id(100);
    return config;
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class ConfigSaveWait : public ::testing::TestWithParam<std::chrono::milliseconds> {
  protected:
    void SetUp() override {
        stub_journal_clear();
        platform::set_data_folder(m_folder.path());
        ServerOptions options;
        options.plugin_folder = stub_folder("clients");
        options.settings_path = m_folder.settings();
        // The run wakes only when its state changes, so a save that does not wait finds it
        // still running.
        options.loop_period = 1h;
        m_server = std::make_unique<server_object>(options);
        ClientInterfaceOptions client_options{m_folder.path(), m_folder.settings()};
        client_options.stop_wait = GetParam();
        m_interface = std::make_unique<COrvane3Srv>(*m_server, client_options);
        rpc::RpcServerOptions rpc_options;
        rpc_options.socketPath = m_folder.path() + "orvane3.sock";
        m_rpc = std::make_unique<rpc::RpcServer>(
            *m_interface, rpc_options, [this](uint32_t id) { m_interface->final_release(id); });
        m_rpc->start();
    }
    void TearDown() override {
        stub_stop_let_go();
        m_rpc->stop();
        m_rpc.reset();
        m_interface.reset();
        m_server.reset();
    }

    std::unique_ptr<rpc::Orvane3Client> connect() const {
        rpc::ClientOptions options;
        options.transport = rpc::Transport::unixSocket;
        options.socketPath = m_folder.path() + "orvane3.sock";
        return std::make_unique<rpc::Orvane3Client>(options);
    }

    TempFolder m_folder;
    std::unique_ptr<server_object> m_server;
    std::unique_ptr<COrvane3Srv> m_interface;
    std::unique_ptr<rpc::RpcServer> m_rpc;
};

TEST_P(ConfigSaveWait, ARunThatEndsLateKeepsTheStoredConfigurationAndPollsAgain) {
    const bool in_time = GetParam() > 0ms;
    ASSERT_EQ(one_device("old")->write_file(m_folder.path() + "Orvane.cfg"), 0);
    const std::string before = read_text(m_folder.path() + "Orvane.cfg");
    auto client = connect();
    Bytes config, icn, bcn;
    int32_t id = 0;
    ASSERT_EQ(client->GetConfig("desk", 2, config, icn, bcn, id), S_OK);
    ASSERT_TRUE(m_server->request_start());
    ASSERT_EQ(m_server->run_count(), 1u);

    CapturedEvents events;
    // Without time to stop, the run must still be ending when the save looks: its Stop is
    // held until the save has answered, or a run that ends at once on a busy machine, before
    // the save looks again, would let it through.
    if (!in_time)
        stub_stop_hold();
    const rpc::HResult result = client->SetConfig(blob_of(*one_device("new")), {7}, {8});
    stub_stop_let_go();

    // Polling is wanted again either way, and a second run follows the first, not beside it.
    EXPECT_EQ(m_server->get_server_state(), 1u);
    EXPECT_TRUE(
        eventually([&] { return m_server->run_count() == 2 && !m_server->program_stopped(); }));
    for (const auto& line : journal_lines())
        EXPECT_NE(line, "OVERLAP");
    if (in_time) {
        EXPECT_EQ(result, S_OK);
        EXPECT_NE(read_text(m_folder.path() + "Orvane.cfg"), before);
        EXPECT_EQ(read_text(m_folder.path() + icon_file_name), "\x07");
        return;
    }
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(read_text(m_folder.path() + "Orvane.cfg"), before);
    EXPECT_FALSE(std::ifstream(m_folder.path() + icon_file_name).is_open());
    EXPECT_FALSE(std::ifstream(m_folder.path() + change_log_file_name).is_open());
    bool reported = false;
    for (const auto& e : events.events())
        reported = reported || (e.event_id == event_config_refused &&
                                e.text.find("did not stop") != std::string::npos);
    EXPECT_TRUE(reported);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ConfigSaveWait, ::testing::Values(0ms, 15000ms),
                         [](const ::testing::TestParamInfo<std::chrono::milliseconds>& bound) {
                             return bound.param.count() == 0 ? std::string("NoTimeToStop")
                                                             : std::string("TimeEnough");
                         });

}  // namespace
}  // namespace ov::service::test
