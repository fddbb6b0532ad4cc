// A configuration store over "Orvane.cfg" in the data folder, for the client tests: what a
// save stores, the next load gives back; a damaged file fails the load. With OV_STUB_SAVE_HOLD
// set, a save writes half its temporary file and then never ends, so that a test can kill
// the service in the middle of it. With OV_STUB_SAVE_GATE naming a file, a save writes the
// configuration and then waits while that file is there (15 s at most), a write that takes
// as long as the test wants.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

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
    const int rc = config ? config->write_file(ov::platform::data_folder() + "Orvane.cfg") : 0;
    if (const char* gate = std::getenv("OV_STUB_SAVE_GATE")) {
        stub_record("dllfSaveConfig written");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        struct stat st {};
        while (::stat(gate, &st) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return rc;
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
