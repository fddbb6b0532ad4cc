// A configuration store over "Orvane.cfg" in the data folder, for the client tests: what a
// save stores, the next load gives back; a damaged file fails the load. With OV_STUB_SAVE_HOLD
// set, a save writes half its temporary file and then never ends, so that a test can kill
// the service in the middle of it.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/config.h"
#include "platform/data_folder.h"
#include "platform/save_temporary.h"
#include "stub_loaded.h"

typedef void (*databaseLogCallback)(const char*, int32_t);

STUB_EXPORT int32_t dllfSaveConfig(qlm_snmp_config* config) {
    if (std::getenv("OV_STUB_SAVE_HOLD")) {
        // The temporary file as the real stores name it, left open to the end.
        std::string temp;
        const int fd =
            ov::platform::make_save_temporary(ov::platform::data_folder() + "Orvane.cfg", &temp)
                .release();
        if (fd >= 0 && ::write(fd, "half", 4) == 4)
            stub_record("dllfSaveConfig held");
        for (;;)
            ::pause();
    }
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
