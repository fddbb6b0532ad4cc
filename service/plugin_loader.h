#pragma once
// Binds the polling engine and, by StorageType, the storage plug-ins (the SQL plug-in for
// the writer, store and reader roles, or the three log-file plug-ins). Libraries are opened
// by absolute path from one folder and never unloaded: objects they made may outlive a
// binding. A binding is published as one immutable set, so a thread that took it never sees
// it change under its feet.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "logstore/cfgfile/ovcfgrdr_api.h"
#include "logstore/reader/ovlogreader_api.h"
#include "logstore/writer/ovwrtr_api.h"
#include "platform/shared_library.h"
#include "poller/ovrdr_api.h"
#include "sqlstore/ovsql_api.h"

namespace ov::service {

// Event ids of the binding.
inline constexpr uint32_t event_writer_not_loaded = 0xC0000108;
inline constexpr uint32_t event_writer_export_missing = 0xC0000109;
inline constexpr uint32_t event_store_failure = 0xC000010A;
inline constexpr uint32_t event_engine_or_reader_not_loaded = 0xC000010B;
inline constexpr uint32_t event_engine_or_reader_export_missing = 0xC000010C;

// The file names of the libraries by role.
inline constexpr const char* engine_library_name = "OVRdr.so";
inline constexpr const char* sql_library_name = "OVSQL.so";
std::string writer_library_name(uint32_t storage_type);
std::string store_library_name(uint32_t storage_type);
std::string reader_library_name(uint32_t storage_type);

// One complete binding. Every required export is set; the optional ones (detection, the
// alarm list, SaveConfig, the writer's interrupt) may be null and are checked where they are
// used.
struct PluginBindings {
    uint32_t storage_type = 0;

    dllfPrepareWriter_ptr dllfPrepareWriter = nullptr;
    dllfUnPrepareWriter_ptr dllfUnPrepareWriter = nullptr;
    dllfExecute_ptr dllfExecute = nullptr;
    dllfAddData_ptr dllfAddData = nullptr;
    dllfAddAlarm_ptr dllfAddAlarm = nullptr;
    dllfReleaseAlarm_ptr dllfReleaseAlarm = nullptr;
    dllfAddTrap_ptr dllfAddTrap = nullptr;
    dllfInterruptWriter_ptr dllfInterruptWriter = nullptr;  // optional: the SQL writer's

    dllfSaveConfig_ptr dllfSaveConfig = nullptr;
    dllfLoadConfig_ptr dllfLoadConfig = nullptr;
    dllfCreateDatabaseObjects_ptr dllfCreateDatabaseObjects = nullptr;

    Prepare_ptr Prepare = nullptr;
    Start_ptr Start = nullptr;
    Stop_ptr Stop = nullptr;
    getMainConfig_ptr getMainConfig = nullptr;
    SaveConfig_ptr SaveConfig = nullptr;                                  // optional
    testDevice_ptr testDevice = nullptr;                                  // optional
    testDeviceOnPort_ptr testDeviceOnPort = nullptr;                      // optional
    defineDeviceMeasureAndTrap_ptr defineDeviceMeasureAndTrap = nullptr;  // optional
    getDeviceMeasureData_ptr getDeviceMeasureData = nullptr;
    getDeviceMeasureDoubleData_ptr getDeviceMeasureDoubleData = nullptr;
    getCurrentAlarmRecordCount_ptr getCurrentAlarmRecordCount = nullptr;  // optional
    getCurrentAlarmRecord_ptr getCurrentAlarmRecord = nullptr;            // optional
    UnPrepare_ptr UnPrepare = nullptr;

    dllfGetDataReader_ptr dllfGetDataReader = nullptr;
    dllfGetDataAlarmReader_ptr dllfGetDataAlarmReader = nullptr;

    // Hands the engine the writer's and the store's callbacks and the host's alarm callbacks.
    void prepare_engine(raiseAlarmCallback raise, releaseAlarmCallback release) const;
};

class PluginLoader {
  public:
    // folder: where the libraries lie, ending with "/"; settings_path: the settings file that
    // holds StorageType.
    PluginLoader(std::string folder, std::string settings_path);

    // The binding in force, binding every library first when nothing is bound. Null on
    // failure: each cause has been written to the event log, and failure_text() tells the
    // first one. The engine gets the six callbacks as soon as it is bound (its first Prepare
    // loads the running configuration).
    std::shared_ptr<const PluginBindings> load_plugins(raiseAlarmCallback raise,
                                                       releaseAlarmCallback release);

    // The binding in force, null when none.
    std::shared_ptr<const PluginBindings> bindings() const;

    // The end of a program run: the next load_plugins binds every library again (a changed
    // StorageType counts from then on). Nothing is unloaded.
    void forget();

    std::string failure_text() const;
    const std::string& folder() const { return m_folder; }

  private:
    std::shared_ptr<const PluginBindings> bind(raiseAlarmCallback raise,
                                               releaseAlarmCallback release);
    ov::platform::SharedLibrary open_library(const std::string& name, uint32_t event_id);
    void fail(std::string text);

    const std::string m_folder;
    const std::string m_settings_path;
    mutable std::mutex m_mutex;
    std::shared_ptr<const PluginBindings> m_bindings;  // guarded by m_mutex
    std::string m_failure;                             // guarded by m_mutex
};

}  // namespace ov::service
