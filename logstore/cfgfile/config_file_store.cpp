#include "logstore/cfgfile/config_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "logstore/format/log_format.h"
#include "model/config.h"
#include "model/config_blob.h"
#include "model/event_log_helper.h"
#include "platform/error.h"
#include "platform/file_copy.h"


namespace ov::cfgfile {
namespace {

// Names tried for a kept copy within one second.
constexpr int32_t max_copies = 100;

int64_t system_wall_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Why the file does not load: damaged (a negative code) or unreadable (an errno value).
std::string load_failure(const std::string& path, int rc) {
    if (rc < 0)
        return "The configuration file '" + path + "' is damaged: " + config_error_text(rc);
    return "The configuration file '" + path + "' cannot be read: " + config_error_text(rc);
}

// What reading the file gives (0, a negative code or an errno value), read into a
// configuration of our own so that nothing else is touched.
int read_result(const std::string& path) {
    qlm_snmp_config probe;
    return probe.read_file(path);
}

// Copies the bytes into a new file (mode 0600: the file carries passwords).
int copy_bytes(const std::string& from, const std::string& to) {
    return ov::platform::copy_to_new_file(from, to, 0600);
}

}  // namespace

ConfigFileStore::ConfigFileStore(std::string path, std::function<int64_t()> wall_seconds)
    : m_path(std::move(path)),
      m_wall_seconds(wall_seconds ? std::move(wall_seconds) : system_wall_seconds) {}

int32_t ConfigFileStore::load(qlm_snmp_config& config) const {
    // Read into a configuration of our own first: a damaged file must not leave half a
    // configuration in the caller's object, which would then run and be saved as it is.
    int rc = read_result(m_path);
    if (rc == ENOENT)
        return 0;
    if (rc == 0)
        rc = config.read_file(m_path);
    if (rc == 0)
        return 0;
    report_event(event_config_file_damaged, event_type_error, config_event_category,
                 load_failure(m_path, rc) + "; it was not loaded", config_event_level);
    return rc;
}

std::string ConfigFileStore::damaged_copy_path(int32_t sequence) const {
    std::string copy = m_path + ".damaged-" + ov::logstore::time_text(m_wall_seconds());
    if (sequence > 0)
        copy += "-" + std::to_string(sequence);
    return copy;
}

int ConfigFileStore::keep_copy(std::string& copy_path) const {
    int err = EEXIST;
    for (int32_t sequence = 0; sequence < max_copies && err == EEXIST; ++sequence) {
        copy_path = damaged_copy_path(sequence);
        if (!ov::logstore::path_fits(copy_path))
            return ENAMETOOLONG;
        // A second name for the same bytes: the save then renames the new file over the
        // old name only.
        if (::link(m_path.c_str(), copy_path.c_str()) == 0)
            return 0;
        err = errno;
        if (err != EEXIST)
            err = copy_bytes(m_path, copy_path);
    }
    return err;
}

int32_t ConfigFileStore::save(const qlm_snmp_config& config) const {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        const int stored = read_result(m_path);
        if (stored != 0 && stored != ENOENT) {
            std::string copy;
            if (int err = keep_copy(copy)) {
                report_event(event_config_save_failed, event_type_error, config_event_category,
                             load_failure(m_path, stored) +
                                 "; the configuration was not saved, since no copy of the file "
                                 "can be kept: " +
                                 ov::errno_text(err),
                             config_event_level);
                return err;
            }
            report_event(event_config_copy_kept, event_type_information, config_event_category,
                         load_failure(m_path, stored) + "; it is kept as '" + copy + "'",
                         config_event_level);
        }
    }
    const int rc = config.write_file(m_path);
    if (rc != 0)
        report_event(
            event_config_save_failed, event_type_error, config_event_category,
            "The configuration could not be saved to '" + m_path + "': " + config_error_text(rc),
            config_event_level);
    return rc;
}

}  // namespace ov::cfgfile
