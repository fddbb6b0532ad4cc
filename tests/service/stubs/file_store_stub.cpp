// A configuration store over "Orvane.cfg" in the data folder, for the client tests: what a
// save stores, the next load gives back; a damaged file fails the load.
#include <cerrno>
#include <cstdint>

#include "model/config.h"
#include "platform/data_folder.h"
#include "stub_loaded.h"

typedef void (*databaseLogCallback)(const char*, int32_t);

STUB_EXPORT int32_t dllfSaveConfig(qlm_snmp_config* config) {
    stub_record("dllfSaveConfig");
    return config ? config->write_file(ov::platform::data_folder() + "Orvane.cfg") : 0;
}
STUB_EXPORT int32_t dllfLoadConfig(qlm_snmp_config* config) {
    stub_record("dllfLoadConfig");
    const int rc = config->read_file(ov::platform::data_folder() + "Orvane.cfg");
    return rc == ENOENT ? 0 : rc;
}
STUB_EXPORT int32_t dllfCreateDatabaseObjects(uint8_t, databaseLogCallback, uint8_t, uint8_t,
                                              uint8_t, const char*, const char*, uint8_t,
                                              const char*, const char*, uint8_t, const char*,
                                              const char*) {
    return 0;
}
