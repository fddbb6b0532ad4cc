// The built plug-in as the service loads it: every export is there, and before Prepare
// (nothing loaded, nothing polled) each answers with its "nothing" value.
#include <gtest/gtest.h>

#include <memory>

#include "model/alarm_record.h"
#include "model/snmp_value.h"
#include "platform/error.h"
#include "poller/engine_host.h"
#include "poller/ovrdr_api.h"

namespace ov::test {
namespace {

std::string engine_path() {
    return built_binary_folder() + "OVRdr.so";
}

TEST(OVRdrExports, EveryExportIsThere) {
    EngineHost host(engine_path());
    for (const char* name : ovrdr_export_names) {
        EXPECT_NE(host.symbol(name), nullptr) << "missing export " << name;
    }
    EXPECT_EQ(std::size(ovrdr_export_names), 12u);
}

TEST(OVRdrExports, HostNamesTheMissingExport) {
    // The model library exports none of the engine's names.
    try {
        EngineHost host(built_binary_folder() + "libovmodel.so");
        FAIL() << "a library without the exports was accepted";
    } catch (const ov::Error& e) {
        EXPECT_NE(std::string(e.what()).find("has no export 'Start'"), std::string::npos)
            << e.what();
    }
    try {
        EngineHost host(built_binary_folder() + "NoSuchEngine.so");
        FAIL() << "a missing library was accepted";
    } catch (const ov::Error& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchEngine.so"), std::string::npos) << e.what();
    }
}

TEST(OVRdrExports, BeforePrepareEveryQueryAnswersNothing) {
    EngineHost host(engine_path());
    const EngineExports& x = host.exports();
    EXPECT_EQ(x.getMainConfig(), nullptr);
    EXPECT_EQ(x.getCurrentAlarmRecordCount(), 0);
    EXPECT_EQ(x.getDeviceMeasureDoubleData(1, 2), missing_value);
    uint8_t buffer[64];
    EXPECT_EQ(x.getDeviceMeasureData(1, 2, buffer, sizeof buffer), 0);
    for (int32_t index : {-1, 0, 5}) {
        std::unique_ptr<qlm_snmp_alarm_list_record> record(x.getCurrentAlarmRecord(index));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(*record, qlm_snmp_alarm_list_record::unknown());
        EXPECT_EQ(record->device_caption(), "Unknow");
    }
    EXPECT_EQ(x.SaveConfig(), 0);
    EXPECT_EQ(x.testDevice(nullptr, "127.0.0.1", "public"), -1);
    qlm_snmp_device* device = reinterpret_cast<qlm_snmp_device*>(&buffer);
    EXPECT_LT(x.defineDeviceMeasureAndTrap(nullptr, "127.0.0.1", "public", &device, 1), 0);
    // A failed detection leaves the caller's pointer as it was.
    EXPECT_EQ(device, reinterpret_cast<qlm_snmp_device*>(&buffer));
    // Life-cycle exports without a running configuration do nothing.
    x.Start();
    x.Stop();
    x.UnPrepare();
    EXPECT_EQ(x.getMainConfig(), nullptr);
}

}  // namespace
}  // namespace ov::test
