#pragma once
// The plug-in interface of the configuration stores (OVCfgRdr.so keeps the configuration in
// "Orvane.cfg" in the data folder; the SQL plug-in exports the same three functions),
// compiled by the store and by every host that loads it. The host binds each export by name
// with dlsym (the *_ptr types); dllfLoadConfig and dllfSaveConfig are also handed to the
// polling engine as its load and save callbacks (poller/ovrdr_api.h).
//
// The configuration object always stays the caller's. No export lets an exception out.
#include <cstdint>

class qlm_snmp_config;

#if defined(OVCFGRDR_BUILDING)
#define OVCFGRDR_API __attribute__((visibility("default")))
#else
#define OVCFGRDR_API
#endif

extern "C" {

// Stores the whole configuration, replacing the stored one at once (a crash leaves the old
// or the new file, never a mix), with its checksum file. A stored file that cannot be read back as
// a configuration is first kept beside it as "Orvane.cfg.damaged-<UTC time>". 0 (also for null);
// else the cause (a negative code of the configuration file, or an errno value), reported to the
// event log with the file's path; -1 for an unexpected failure.
OVCFGRDR_API int32_t dllfSaveConfig(qlm_snmp_config* config);
typedef int32_t (*dllfSaveConfig_ptr)(qlm_snmp_config*);

// Loads the stored configuration into the object. 0 when it was loaded, and when there is
// no stored file yet (a first start: the object stays as it is). A file that cannot be read
// or is damaged leaves the object as it was, is reported to the event log as such, and
// gives the cause (a negative code, or an errno value); -1 for an unexpected failure.
// Each save also writes "Orvane.cfg.sha256" beside the file (the SHA-256 of its bytes, in
// the form sha256sum prints); a file that does not match it is damaged
// (config_file_checksum_mismatch), and so is a checksum file of another form
// (config_file_checksum_damaged). A file without one (placed by hand, or older) loads as it
// is and gets one with the next save.
OVCFGRDR_API int32_t dllfLoadConfig(qlm_snmp_config* config);
typedef int32_t (*dllfLoadConfig_ptr)(qlm_snmp_config*);

// The progress callback of a database set-up (SQL store): a message and the step's result.
typedef void (*databaseLogCallback)(const char* text, int32_t result);

// Database objects: the file store has none. It takes the SQL store's arguments, so a host
// binds both with one type, reads none of them, and returns 0.
OVCFGRDR_API int32_t dllfCreateDatabaseObjects(
    uint8_t report_success, databaseLogCallback log, uint8_t drop_and_create_database,
    uint8_t create_login, uint8_t run_schema_script, const char* host, const char* database,
    uint8_t admin_windows_account, const char* admin_user, const char* admin_password,
    uint8_t user_windows_account, const char* user, const char* password);
typedef int32_t (*dllfCreateDatabaseObjects_ptr)(uint8_t, databaseLogCallback, uint8_t, uint8_t,
                                                 uint8_t, const char*, const char*, uint8_t,
                                                 const char*, const char*, uint8_t, const char*,
                                                 const char*);

}  // extern "C"

// The names of every export, for hosts that check a loaded store, in the order the service
// reports missing ones.
inline constexpr const char* ovcfgrdr_export_names[] = {
    "dllfSaveConfig",
    "dllfLoadConfig",
    "dllfCreateDatabaseObjects",
};

// The load's causes beyond the configuration file's own codes.
inline constexpr int32_t config_file_checksum_mismatch = -40;
inline constexpr int32_t config_file_checksum_damaged = -41;
