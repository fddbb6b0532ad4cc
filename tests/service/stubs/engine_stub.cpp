// A polling engine that polls nothing: it keeps the callbacks, owns a configuration that the
// load callback fills (none when the load fails), hands the writer one data item when it starts and
// one more when it stops (the last poll), and records a second Start before UnPrepare as an overlap
// of runs. Its Stop waits while a test holds stops (stub_stop_hold).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "model/alarm_record.h"
#include "model/config.h"
#include "poller/ovrdr_api.h"
#include "stub_loaded.h"

namespace {
std::mutex g_mutex;
std::unique_ptr<qlm_snmp_config> g_config;  // guarded by g_mutex
addDataCallback g_add_data = nullptr;
raiseAlarmCallback g_raise = nullptr;
releaseAlarmCallback g_release = nullptr;
std::atomic<bool> g_started{false};

void add_one() {
    if (g_add_data)
        g_add_data(0, 0, 1, 0, nullptr, nullptr);
}
}  // namespace

STUB_EXPORT void Prepare(addDataCallback add_data, raiseAlarmCallback raise,
                         releaseAlarmCallback release, addTrapCallback, loadConfigCallback load,
                         saveConfigCallback) {
    std::lock_guard lock(g_mutex);
    stub_record("Prepare");
    g_add_data = add_data;
    g_raise = raise;
    g_release = release;
    if (!g_config) {
        // As the engine does: a configuration that does not load is not kept.
        g_config = std::make_unique<qlm_snmp_config>();
        if (load && !load_config_succeeded(load(g_config.get())))
            g_config.reset();
    }
}
STUB_EXPORT void Start() {
    if (g_started.exchange(true))
        stub_record("OVERLAP");
    stub_record("Start");
    add_one();
}
STUB_EXPORT void Stop() {
    stub_stop_pass();
    stub_record("Stop");
    add_one();
}
STUB_EXPORT int32_t getDeviceMeasureData(int32_t, int32_t, uint8_t*, int32_t) {
    return 0;
}
#ifdef STUB_CURRENT_VALUES
// Every pair has a value that names it: device * 1000 + measure.
STUB_EXPORT double getDeviceMeasureDoubleData(int32_t device, int32_t measure) {
    return device * 1000.0 + measure;
}
#else
STUB_EXPORT double getDeviceMeasureDoubleData(int32_t, int32_t) {
    return 1.7E+308;
}
#endif
#ifndef STUB_WITHOUT_MAIN_CONFIG_AND_UNPREPARE
STUB_EXPORT qlm_snmp_config* getMainConfig() {
    std::lock_guard lock(g_mutex);
    return g_config.get();
}
STUB_EXPORT void UnPrepare() {
    std::lock_guard lock(g_mutex);
    stub_record("UnPrepare");
    g_config.reset();
    g_started = false;
}
#endif

#ifdef STUB_CURRENT_ALARMS
// The open alarms the engine reports, as the tests set them.
namespace {
std::vector<qlm_snmp_alarm_list_record> g_current_alarms;  // guarded by g_mutex
}  // namespace

STUB_EXPORT void stub_set_current_alarms(const qlm_snmp_alarm_list_record* records, int32_t count) {
    std::lock_guard lock(g_mutex);
    g_current_alarms.assign(records, records + count);
}
STUB_EXPORT int32_t getCurrentAlarmRecordCount() {
    std::lock_guard lock(g_mutex);
    return static_cast<int32_t>(g_current_alarms.size());
}
STUB_EXPORT qlm_snmp_alarm_list_record* getCurrentAlarmRecord(int32_t index) {
    std::lock_guard lock(g_mutex);
    if (index < 0 || static_cast<size_t>(index) >= g_current_alarms.size())
        return nullptr;
    return new qlm_snmp_alarm_list_record(g_current_alarms[static_cast<size_t>(index)]);
}
#endif

// For the tests: raises and releases an alarm through the host's callbacks.
STUB_EXPORT void stub_raise_and_release(qlm_snmp_alarm_record* record) {
    if (g_raise)
        g_raise(record);
    record->release(1, 0.0);
    if (g_release)
        g_release(record);
}
