#pragma once
// A small host of the polling engine for tests and benchmarks: it loads OVRdr.so by
// absolute path as the service does (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), binds every
// export by name, and prepares the engine with callbacks that record (or print) the data,
// alarms and traps it reports; the load callback reads a configuration file.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "model/alarm_record.h"
#include "model/snmp_value.h"
#include "platform/shared_library.h"
#include "poller/callback_slots.h"
#include "poller/ovrdr_api.h"

namespace ov::test {

// One report of the engine.
struct Recorded {
    enum Kind { data, raise, release, trap, load, save };
    Kind kind = data;
    bool second = false;  // reported through the second callback set
    int64_t time = 0;
    int32_t device_id = 0;
    std::vector<snmp_value> values;
    std::vector<int32_t> measure_ids;
    AlarmRecordPtr record;
    std::vector<std::string> oid_texts;
    std::vector<std::string> value_texts;
};

const char* kind_name(Recorded::Kind kind);

// Records the engine's callbacks. The callbacks are plain functions, so one recorder is
// current per process; it becomes current when constructed. With auto_write the alarm
// callbacks act as a writer that stores each state at once (sets the written flag).
class CallbackRecorder {
  public:
    CallbackRecorder();
    ~CallbackRecorder();
    CallbackRecorder(const CallbackRecorder&) = delete;
    CallbackRecorder& operator=(const CallbackRecorder&) = delete;

    // The first and the second callback set (the second tags what it records).
    static ov::poller::CallbackSet callbacks();
    static ov::poller::CallbackSet second_callbacks();
    // The load callback reads this file into the configuration (qlm_snmp_config::read_file).
    static loadConfigCallback load_callback(bool second = false);
    static saveConfigCallback save_callback(bool second = false);

    void set_auto_write(bool on);
    void set_config_path(std::string path);
    // Each report is also handed to the printer (the host program prints them).
    void set_printer(std::function<void(const Recorded&)> printer);

    std::vector<Recorded> events() const;
    std::vector<Recorded> events_of(Recorded::Kind kind) const;
    void clear();
    // Waits (bounded) until the predicate holds over the events; its last result.
    bool wait_for(const std::function<bool(const std::vector<Recorded>&)>& predicate,
                  std::chrono::milliseconds bound = std::chrono::seconds(5)) const;

    // Used by the callbacks.
    void add(Recorded event);
    bool auto_write() const;
    std::string config_path() const;
    int32_t load_result() const;
    void set_load_result(int32_t result);

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Recorded> m_events;                  // guarded by m_mutex
    bool m_auto_write = true;                        // guarded by m_mutex
    std::string m_config_path;                       // guarded by m_mutex
    int32_t m_load_result = 0;                       // guarded by m_mutex
    std::function<void(const Recorded&)> m_printer;  // guarded by m_mutex
};

// The bound exports of a loaded engine.
struct EngineExports {
    Start_ptr Start = nullptr;
    Stop_ptr Stop = nullptr;
    getMainConfig_ptr getMainConfig = nullptr;
    Prepare_ptr Prepare = nullptr;
    SaveConfig_ptr SaveConfig = nullptr;
    testDevice_ptr testDevice = nullptr;
    defineDeviceMeasureAndTrap_ptr defineDeviceMeasureAndTrap = nullptr;
    getDeviceMeasureData_ptr getDeviceMeasureData = nullptr;
    getCurrentAlarmRecord_ptr getCurrentAlarmRecord = nullptr;
    getCurrentAlarmRecordCount_ptr getCurrentAlarmRecordCount = nullptr;
    UnPrepare_ptr UnPrepare = nullptr;
    getDeviceMeasureDoubleData_ptr getDeviceMeasureDoubleData = nullptr;
};

class EngineHost {
  public:
    // Loads the library (an absolute path) and binds every export; throws ov::Error with
    // the loader's text when it cannot be loaded, and naming the first missing export.
    // The library stays mapped after the host goes: objects it made may outlive the host.
    explicit EngineHost(const std::string& library_path);
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    const EngineExports& exports() const { return m_exports; }
    // The address of an export by name (nullptr when missing).
    void* symbol(const char* name) const;

    // Prepare with the recorder's callbacks (the first or the second set); the load
    // callback reads the recorder's configuration file.
    void prepare(bool second_set = false);

  private:
    ov::platform::SharedLibrary m_library;
    EngineExports m_exports;
};

// The folder of the built programs and plug-ins (OV_TEST_BIN_DIR, else the folder of the
// running executable), ending with "/".
std::string built_binary_folder();

}  // namespace ov::test
