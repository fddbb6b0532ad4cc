// The detection exports of the built plug-in, as the service calls them: nothing before
// Prepare, then the running configuration's device types, the enterprise number from the
// settings, a device handed out only on success, and UnPrepare after a detection.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fakes/snmp/udp_port.h"
#include "model/config.h"
#include "platform/settings.h"
#include "poller/detection/detection_test_support.h"
#include "poller/engine_host.h"

namespace ov::test {
namespace {

namespace fs = std::filesystem;

// The configured type ids that the detections must report: one typed with detection code 0 and a
// prefix of the agent's system OID, and one with code 9 and the agent's full system OID.
constexpr int32_t kTypePrefix = 401;
constexpr int32_t kTypeEnterprise = 402;

class DetectionExports : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pid and test name keep each test's home, settings and configuration apart.
        folder = fs::temp_directory_path() /
                 ("ovrdr_detection_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // Both variables are set before the default Settings below and before the plug-in is
        // loaded, so both see this test's folder.
        setenv("ORVANE3_HOME", folder.c_str(), 1);
        setenv("ORVANE3_SETTINGS", (folder / "settings.conf").c_str(), 1);
        ov::platform::Settings settings;
        settings.set_number("SnmpTrapPort", free_udp_port());
        settings.set_text("SnmpTrapAddress", "127.0.0.1");
        // Points the enterprise detection at the enterprise_version_2 table rows that table_agent
        // serves.
        settings.set_number("BrevilonEnterprise", enterprise_version_2);

        qlm_snmp_config config;
        add_standard_measure_types(config);
        add_device_type(config, kTypePrefix, 0, "1.3.6.1.4.1.21796");
        add_device_type(config, kTypeEnterprise, 9, "1.3.6.1.4.1.21796.4.1");
        const std::string path = (folder / "Orvane.cfg").string();
        // write_file returns 0 on success.
        ASSERT_EQ(config.write_file(path), 0);
        recorder.set_config_path(path);
        // Loading the plug-in does not prepare it; NothingBeforePrepare relies on this.
        host = std::make_unique<EngineHost>(built_binary_folder() + "OVRdr.so");
    }
    void TearDown() override {
        // UnPrepare runs whether or not the test prepared, so a test that fails midway still
        // releases the configuration.
        if (host)
            host->exports().UnPrepare();
        unsetenv("ORVANE3_SETTINGS");
        unsetenv("ORVANE3_HOME");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    const EngineExports& x() const { return host->exports(); }

    fs::path folder;
    CallbackRecorder recorder;
    std::unique_ptr<EngineHost> host;
};

TEST_F(DetectionExports, NothingBeforePrepare) {
    const std::string agent = table_agent().endpoint();
    // Before prepare, detection answers -1 and the define call leaves the output pointer null.
    EXPECT_EQ(x().testDevice(nullptr, agent.c_str(), "public"), -1);
    qlm_snmp_device* device = nullptr;
    EXPECT_EQ(
        x().defineDeviceMeasureAndTrap(nullptr, agent.c_str(), "public", &device, kTypePrefix), -1);
    EXPECT_EQ(device, nullptr);
}

TEST_F(DetectionExports, DetectAndDefineWithTheRunningConfiguration) {
    host->prepare();
    const std::string agent = table_agent().endpoint();
    // A matching agent gives the configured type id, while a null address gives -1.
    EXPECT_EQ(x().testDevice(nullptr, agent.c_str(), "public"), kTypePrefix);
    EXPECT_EQ(x().testDevice(nullptr, nullptr, "public"), -1);

    qlm_snmp_device* device = nullptr;
    ASSERT_EQ(
        x().defineDeviceMeasureAndTrap(nullptr, agent.c_str(), "public", &device, kTypeEnterprise),
        0);
    ASSERT_NE(device, nullptr);
    // The caller owns a device that was handed out, so unique_ptr deletes it.
    std::unique_ptr<qlm_snmp_device> owned(device);
    EXPECT_EQ(owned->name(), "Шкаф 1");
    EXPECT_EQ(owned->network_address(), agent);
    // The new device starts with the activity measure, followed by one measure built from the
    // enterprise_version_2 rows at type position 1 with multiplier 0.1. Only row 1 of that table
    // becomes a measure.
    EXPECT_EQ(describe(*x().getMainConfig(), *owned),
              (std::vector<std::string>{
                  activity_line,
                  "Влажность зал | 1.3.6.1.4.1.99998.2.10.1.2.1 | #1 | 0.1 0",
              }));
    // Not part of the running configuration.
    EXPECT_EQ(x().getMainConfig()->device_count(), 0);

    // A failed detection leaves the caller's pointer alone.
    qlm_snmp_device* untouched = owned.get();
    // 4711 is not a configured type id.
    EXPECT_EQ(x().defineDeviceMeasureAndTrap(nullptr, agent.c_str(), "public", &untouched, 4711),
              -1);
    EXPECT_EQ(untouched, owned.get());
    // Without somewhere to put the device, the call is refused.
    EXPECT_EQ(
        x().defineDeviceMeasureAndTrap(nullptr, agent.c_str(), "public", nullptr, kTypePrefix), -1);

    // The configuration goes after the detections are done (the device, which refers to
    // its measure types, first).
    owned.reset();
    x().UnPrepare();
    // After UnPrepare the exports answer as they did before prepare; TearDown then calls UnPrepare
    // a second time.
    EXPECT_EQ(x().testDevice(nullptr, agent.c_str(), "public"), -1);
}

}  // namespace
}  // namespace ov::test
