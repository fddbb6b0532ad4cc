/*
 * Hands out one mutex per resolved device path from a process-wide registry that keeps its
 * entries, so different spellings of one port share a lock.
 */
#include "notify/modem/port_lock.h"

#include <stdlib.h>

#include <map>

namespace ov::notify::modem {

std::shared_ptr<std::mutex> modem_port_lock(const std::string& device_path) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::shared_ptr<std::mutex>>
        registry;  // guarded by registry_mutex

    std::string key = device_path;
    // When realpath fails, for example because the device is absent, the path as given becomes the
    // key.
    if (char* resolved = ::realpath(device_path.c_str(), nullptr)) {
        key = resolved;
        ::free(resolved);
    }
    std::lock_guard lock(registry_mutex);
    std::shared_ptr<std::mutex>& entry = registry[key];
    if (!entry)
        entry = std::make_shared<std::mutex>();
    return entry;
}

}  // namespace ov::notify::modem
