// The built plug-in through its exports, as the service drives it: Prepare, Start, Stop,
// UnPrepare with a configuration file, a second Prepare, Start twice, and twenty runs in a
// row. The trap session listens on a free loopback port given by the settings.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "fakes/snmp/snmp_trap_sender.h"
#include "file_text.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "platform/event_log.h"
#include "platform/settings.h"
#include "platform/unique_fd.h"
#include "poller/engine_events.h"
#include "poller/engine_host.h"
#include "poller/engine_test_config.h"
#include "poller/process_probe.h"

namespace ov::test {
namespace {

namespace fs = std::filesystem;

// Binds a UDP socket on 127.0.0.1:port (0: any free port); the socket, or an invalid one
// with errno set.
ov::platform::UniqueFd bind_udp(uint16_t port) {
    ov::platform::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

uint16_t free_udp_port() {
    ov::platform::UniqueFd fd = bind_udp(0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool port_is_taken(uint16_t port) {
    const ov::platform::UniqueFd fd = bind_udp(port);
    return !fd.valid() && errno == EADDRINUSE;
}

class OVRdrLifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("ovrdr_lifecycle_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        setenv("ORVANE3_HOME", folder.c_str(), 1);
        setenv("ORVANE3_SETTINGS", (folder / "settings.conf").c_str(), 1);
        trap_port = free_udp_port();
        ov::platform::Settings settings;
        settings.set_number("SnmpTrapPort", trap_port);
        settings.set_text("SnmpTrapAddress", "127.0.0.1");

        qlm_snmp_config config;
        fill_test_config(config, 2);
        config_path = (folder / "Orvane.cfg").string();
        ASSERT_EQ(config.write_file(config_path), 0);
        recorder.set_config_path(config_path);
        host = std::make_unique<EngineHost>(built_binary_folder() + "OVRdr.so");
    }
    void TearDown() override {
        if (host)
            host->exports().UnPrepare();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    const EngineExports& x() const { return host->exports(); }

    fs::path folder;
    uint16_t trap_port = 0;
    std::string config_path;
    CallbackRecorder recorder;
    std::unique_ptr<EngineHost> host;
};

TEST_F(OVRdrLifecycle, PrepareStartStopUnPrepare) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    host->prepare();
    EXPECT_EQ(recorder.load_result(), 0);
    qlm_snmp_config* config = x().getMainConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->device_count(), 2);
    EXPECT_TRUE(port_is_taken(trap_port));
    // The loaded configuration answers at once (zero storage, nothing polled yet).
    EXPECT_EQ(x().getDeviceMeasureDoubleData(100, 101), 0.0);
    EXPECT_EQ(x().getDeviceMeasureDoubleData(100, 999), missing_value);

    x().Start();
    EXPECT_EQ(settled_poll_thread_count(1), 1);
    EXPECT_EQ(x().SaveConfig(), 7);
    x().Stop();
    x().UnPrepare();
    EXPECT_EQ(settled_poll_thread_count(0), 0);
    EXPECT_EQ(x().getMainConfig(), nullptr);
    EXPECT_EQ(x().getCurrentAlarmRecordCount(), 0);
    EXPECT_EQ(x().getDeviceMeasureDoubleData(100, 101), missing_value);
    // Kept bound for the next run, which listens on with it.
    EXPECT_TRUE(port_is_taken(trap_port));

    std::vector<std::string> kinds;
    for (const auto& event : recorder.events())
        kinds.push_back(kind_name(event.kind));
    EXPECT_EQ(kinds, (std::vector<std::string>{"load", "save"}));

    // The end of the poll thread says what happened, not an error text without an error.
    std::vector<std::string> ended;
    for (const auto& event : sink->events()) {
        if (event.event_id == ov::poller::event_poll_thread_ended)
            ended.push_back(event.text);
    }
    EXPECT_EQ(ended, std::vector<std::string>{"polling stopped"});
}

TEST_F(OVRdrLifecycle, SecondPrepareOnlyReplacesTheCallbacks) {
    host->prepare();
    qlm_snmp_config* config = x().getMainConfig();
    x().Start();
    host->prepare(/*second_set=*/true);
    EXPECT_EQ(x().getMainConfig(), config);
    EXPECT_EQ(settled_poll_thread_count(1), 1);  // polling goes on
    EXPECT_EQ(x().SaveConfig(), 7);
    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Recorded::load);  // loaded once, by the first Prepare
    EXPECT_FALSE(events[0].second);
    EXPECT_EQ(events[1].kind, Recorded::save);  // saved through the second set
    EXPECT_TRUE(events[1].second);
}

TEST_F(OVRdrLifecycle, StartTwiceRunsOnePollThread) {
    host->prepare();
    x().Start();
    x().Start();
    EXPECT_EQ(settled_poll_thread_count(1), 1);
    x().Stop();
    x().Start();  // a stopped thread is waited for before polling starts again
    EXPECT_EQ(settled_poll_thread_count(1), 1);
}

// Each run listens on the trap port the run before kept bound, and nothing is left open
// behind.
TEST_F(OVRdrLifecycle, TwentyRunsLeaveNothingBehind) {
    int baseline = -1;
    for (int run = 0; run < 20; ++run) {
        host->prepare();
        ASSERT_NE(x().getMainConfig(), nullptr) << "run " << run;
        ASSERT_TRUE(port_is_taken(trap_port)) << "run " << run;
        x().Start();
        ASSERT_EQ(settled_poll_thread_count(1), 1) << "run " << run;
        x().Stop();
        x().UnPrepare();
        ASSERT_EQ(settled_poll_thread_count(0), 0) << "run " << run;
        ASSERT_TRUE(port_is_taken(trap_port)) << "run " << run;
        // The first run may open what the process keeps (the event log's socket).
        if (run == 0)
            baseline = open_file_count();
        EXPECT_EQ(open_file_count(), baseline) << "run " << run;
    }
    EXPECT_EQ(recorder.events_of(Recorded::load).size(), 20u);
}

// A configuration that does not load is never run: its first cycle would rewrite the
// counter state for no device and lose every stored counter reading and open alarm. The
// next Prepare loads again.
TEST_F(OVRdrLifecycle, ConfigurationThatDoesNotLoadIsNeverRun) {
    const std::string state_path = (folder / "Orvane.dat").string();
    const std::string kept_state = "the counter state of the last run";
    for (const char* damaged : {"", "not a configuration"}) {
        SCOPED_TRACE(std::string("configuration file holding \"") + damaged + "\"");
        {
            std::ofstream(state_path, std::ios::binary | std::ios::trunc) << kept_state;
            std::ofstream(config_path, std::ios::binary | std::ios::trunc) << damaged;
        }
        host->prepare();
        EXPECT_NE(recorder.load_result(), 0);
        EXPECT_EQ(x().getMainConfig(), nullptr);
        x().Start();
        EXPECT_EQ(settled_poll_thread_count(0), 0);
        EXPECT_FALSE(port_is_taken(trap_port));
        x().Stop();
        x().UnPrepare();
        EXPECT_EQ(read_text(state_path), kept_state);
    }

    qlm_snmp_config repaired;
    fill_test_config(repaired, 2);
    ASSERT_EQ(repaired.write_file(config_path), 0);
    host->prepare();
    ASSERT_NE(x().getMainConfig(), nullptr);
    EXPECT_EQ(x().getMainConfig()->device_count(), 2);
}

// A restart of polling (a configuration save ends the run and starts the next) does not
// close the trap port: a trap that comes in between reaches the next run.
TEST_F(OVRdrLifecycle, ATrapBetweenTwoRunsReachesTheNextRun) {
    host->prepare();
    x().Start();
    ASSERT_EQ(settled_poll_thread_count(1), 1);
    x().Stop();
    x().UnPrepare();
    ASSERT_EQ(
        ov::test::send_trap({"-v", "2c", "-c", "public", "127.0.0.1:" + std::to_string(trap_port),
                             "1234", ".1.3.6.1.4.1.99999.6.0.2"}),
        0);
    host->prepare();
    x().Start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorder.events_of(Recorded::trap).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(recorder.events_of(Recorded::trap).size(), 1u);
}

TEST_F(OVRdrLifecycle, TrapPortInUseIsReportedAndPollingStillStarts) {
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    const ov::platform::UniqueFd squatter = bind_udp(trap_port);
    ASSERT_TRUE(squatter.valid());
    host->prepare();
    ASSERT_NE(x().getMainConfig(), nullptr);
    x().Start();
    EXPECT_EQ(settled_poll_thread_count(1), 1);
    bool reported = false;
    for (const auto& event : sink->events()) {
        if (event.text.find("Trap session on '127.0.0.1' port " + std::to_string(trap_port)) !=
            std::string::npos) {
            reported = true;
        }
    }
    EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace ov::test
