#pragma once
// The configuration kept in one enciphered file. The file's form is the configuration
// blob, which other programs read, so its check lives beside it: each save writes the
// SHA-256 of the file's bytes into "<file>.sha256", and a load refuses a file that does
// not match it. The store adds the path, keeps a damaged file from being lost, and reports
// what fails, a failure that repeats once and then as a count.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "logstore/cfgfile/ovcfgrdr_api.h"
#include "platform/complaint.h"

class qlm_snmp_config;

namespace ov::cfgfile {

// Events of the store (category 0, level 7).
// The stored file cannot be read or is damaged; it was not loaded.
inline constexpr uint32_t event_config_file_damaged = 0xC0000148;
// The configuration could not be saved.
inline constexpr uint32_t event_config_save_failed = 0xC0000149;
// A damaged stored file was kept beside the new one.
inline constexpr uint32_t event_config_copy_kept = 0x40000148;

inline constexpr uint16_t config_event_category = 0;
inline constexpr int32_t config_event_level = 7;

// The name of the checksum file beside a configuration file, and of the one a save writes
// before it replaces the configuration (a save cut short between the two renames leaves it,
// and the next load finishes the save with it).
inline std::string checksum_path_of(const std::string& config_path) {
    return config_path + ".sha256";
}
inline std::string pending_checksum_path_of(const std::string& config_path) {
    return config_path + ".sha256.new";
}

// The SHA-256 of the bytes, 64 lower-case hexadecimal digits.
std::string sha256_hex(const std::vector<uint8_t>& bytes);

class ConfigFileStore {
  public:
    // wall_seconds: UTC now, for the name of a kept copy; clock: monotonic time, for the
    // spacing of repeated reports (tests inject their own).
    explicit ConfigFileStore(std::string path, std::function<int64_t()> wall_seconds = {},
                             ov::platform::Complaint::Clock clock = {});

    const std::string& path() const { return m_path; }

    // 0 when loaded or when there is no file (the object stays as it is). The file is read
    // and checked before the object is touched, so a file that cannot be read, is damaged or
    // does not match its checksum file leaves the object as it was: its code (config_error,
    // config_file_checksum_*, or errno), reported.
    int32_t load(qlm_snmp_config& config) const;

    // 0 when stored with its checksum file; else the code of the failure, reported. A stored
    // file that does not read back as a configuration, or does not match its checksum, is
    // kept beside it first; when that copy cannot be made, nothing is written.
    int32_t save(const qlm_snmp_config& config) const;

    // The name the copy of a damaged file gets: "<path>.damaged-<14-digit UTC time>", with
    // "-<n>" added when that name is taken.
    std::string damaged_copy_path(int32_t sequence) const;

  private:
    // What the stored file's bytes are worth: 0 when they are a configuration that matches
    // its checksum file (or has none), else the cause, with *why the text of a report.
    int32_t check_stored(const std::vector<uint8_t>& bytes, std::string* why) const;
    // The same for the checksum alone: 0 when the bytes match their checksum file (or there
    // is none), else the cause.
    int32_t check_checksum(const std::vector<uint8_t>& bytes, std::string* why) const;
    // Parses the bytes into the configuration: 0, or the cause with the configuration as it
    // was before.
    int32_t parse_into(std::vector<uint8_t>& bytes, qlm_snmp_config& config,
                       std::string* why) const;
    // Keeps the stored file beside it under a new name: 0 and the new path, or an errno.
    int keep_copy(std::string& copy_path) const;
    // Reports a load that failed; the same failure again is counted, not repeated.
    void report_load_failure(const std::string& text) const;

    std::string m_path;
    std::function<int64_t()> m_wall_seconds;
    // Loads and saves of one process follow one another: the engine and the client calls
    // share this store.
    mutable std::mutex m_mutex;
    mutable ov::platform::Complaint m_load_complaint;  // guarded by m_mutex
    mutable std::string m_load_failure;                // the failure reported last; m_mutex
};

}  // namespace ov::cfgfile
