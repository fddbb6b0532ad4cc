#include "service/stored_config_cache.h"

#include <sys/stat.h>

#include "model/config.h"
#include "platform/error.h"

namespace ov::service {

bool stored_config_cache::version::operator==(const version& other) const {
    return storage_type == other.storage_type && file_present == other.file_present &&
           device == other.device && inode == other.inode && size == other.size &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

stored_config_cache::stored_config_cache(const config_store& store, std::string config_file)
    : m_store(store), m_config_file(std::move(config_file)) {}

std::optional<stored_config_cache::version> stored_config_cache::current_version(
    std::string* why) const {
    version now;
    try {
        now.storage_type = m_store.storage_type();
    } catch (const ov::Error& e) {
        if (why)
            *why = e.what();
        return std::nullopt;
    }
    if (now.storage_type == 0) {
        struct stat st {};
        if (::stat(m_config_file.c_str(), &st) == 0) {
            now.file_present = true;
            now.device = st.st_dev;
            now.inode = st.st_ino;
            now.size = st.st_size;
            // The change time moves with every write and rename, and cannot be set back.
            now.changed = st.st_ctim;
        }
    }
    return now;
}

std::shared_ptr<const qlm_snmp_config> stored_config_cache::get(std::string* why) {
    const std::optional<version> now = current_version(why);
    if (!now) {
        m_config.reset();
        return nullptr;
    }
    if (m_config && *now == m_version)
        return m_config;
    m_config = m_store.load(why);
    m_version = *now;
    return m_config;
}

void stored_config_cache::forget() {
    m_config.reset();
}

}  // namespace ov::service
