#pragma once
// The configuration kept in one enciphered file. All the work is the configuration
// object's own file operations; the store adds the path, keeps a damaged file from being
// lost, and reports what fails.
#include <cstdint>
#include <functional>
#include <string>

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

class ConfigFileStore {
  public:
    // wall_seconds: UTC now, for the name of a kept copy (tests inject their own).
    explicit ConfigFileStore(std::string path, std::function<int64_t()> wall_seconds = {});

    const std::string& path() const { return m_path; }

    // 0 when loaded or when there is no file (the object stays as it is). The file is read
    // and checked before the object is touched, so a file that cannot be read or is damaged
    // leaves the object as it was: its code (config_error or errno), reported.
    int32_t load(qlm_snmp_config& config) const;

    // 0 when stored; else the code of the failure, reported. A stored file that does not
    // read back as a configuration is kept beside it first; when that copy cannot be made,
    // nothing is written.
    int32_t save(const qlm_snmp_config& config) const;

    // The name the copy of a damaged file gets: "<path>.damaged-<14-digit UTC time>", with
    // "-<n>" added when that name is taken.
    std::string damaged_copy_path(int32_t sequence) const;

  private:
    // Keeps the stored file beside it under a new name: 0 and the new path, or an errno.
    int keep_copy(std::string& copy_path) const;

    std::string m_path;
    std::function<int64_t()> m_wall_seconds;
};

}  // namespace ov::cfgfile
