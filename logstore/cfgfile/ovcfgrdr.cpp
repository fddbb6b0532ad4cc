// The file configuration store plug-in: the three exports over "Orvane.cfg" in the data
// folder.
#include <exception>
#include <string>
#include <type_traits>

#include "logstore/cfgfile/config_file_store.h"
#include "logstore/cfgfile/ovcfgrdr_api.h"
#include "model/event_log_helper.h"
#include "model/shared_helpers.h"

// The engine calls the load and save exports directly: their types are its callback types.
#include "poller/ovrdr_api.h"
static_assert(std::is_same_v<decltype(&dllfLoadConfig), loadConfigCallback>);
static_assert(std::is_same_v<decltype(&dllfSaveConfig), saveConfigCallback>);

namespace {

// The path is fixed by the first call and kept for the life of the process, whatever the
// working directory or the data folder do later.
const ov::cfgfile::ConfigFileStore& store() {
    static const ov::cfgfile::ConfigFileStore instance(module_folder() + "Orvane.cfg");
    return instance;
}

template <class Fn>
int32_t guarded(const char* what, Fn&& fn) {
    try {
        return fn();
    } catch (const std::exception& e) {
        report_event(ov::cfgfile::event_config_save_failed, event_type_error,
                     ov::cfgfile::config_event_category, std::string(what) + " failed: " + e.what(),
                     ov::cfgfile::config_event_level);
    } catch (...) {
        report_event(ov::cfgfile::event_config_save_failed, event_type_error,
                     ov::cfgfile::config_event_category, std::string(what) + " failed",
                     ov::cfgfile::config_event_level);
    }
    return -1;
}

}  // namespace

extern "C" {

OVCFGRDR_API int32_t dllfSaveConfig(qlm_snmp_config* config) {
    if (config == nullptr)
        return 0;
    return guarded("Saving the configuration", [config] { return store().save(*config); });
}

OVCFGRDR_API int32_t dllfLoadConfig(qlm_snmp_config* config) {
    if (config == nullptr)
        return 0;
    return guarded("Loading the configuration", [config] { return store().load(*config); });
}

OVCFGRDR_API int32_t dllfCreateDatabaseObjects(uint8_t, databaseLogCallback, uint8_t, uint8_t,
                                               uint8_t, const char*, const char*, uint8_t,
                                               const char*, const char*, uint8_t, const char*,
                                               const char*) {
    return 0;
}

}  // extern "C"
