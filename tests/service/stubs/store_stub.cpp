// A configuration store that stores nothing and loads an empty configuration.
#include <cstdint>

#include "stub_loaded.h"

class qlm_snmp_config;
typedef void (*databaseLogCallback)(const char*, int32_t);

// Stores nothing and reports success.
STUB_EXPORT int32_t dllfSaveConfig(qlm_snmp_config*) {
    return 0;
}
// Records the call and reports success, leaving the configuration as it was handed in, so the host
// goes on with an empty configuration.
STUB_EXPORT int32_t dllfLoadConfig(qlm_snmp_config*) {
    stub_record("dllfLoadConfig");
    return 0;
}
// Creates nothing; every argument is ignored and the answer is always 0.
STUB_EXPORT int32_t dllfCreateDatabaseObjects(uint8_t, databaseLogCallback, uint8_t, uint8_t,
                                              uint8_t, const char*, const char*, uint8_t,
                                              const char*, const char*, uint8_t, const char*,
                                              const char*) {
    return 0;
}
