#pragma once
// The configuration store and the data readers that the storage setting selects, reached
// by the client calls without binding the polling engine: the libraries are opened from the
// plug-in folder (never unloaded, as the loader does) and only the exports a call needs are
// resolved.
#include <cstdint>
#include <memory>
#include <string>

#include "logstore/cfgfile/ovcfgrdr_api.h"
#include "logstore/reader/ovlogreader_api.h"

class qlm_snmp_config;

namespace ov::service {

// Why the store gave nothing: it could not be read (no store library, a damaged file or
// table), or the database could not be reached at all (the connect failed, or a read got no
// answer in time).
enum class store_trouble { unreadable, unreachable };

class config_store {
  public:
    config_store(std::string plugin_folder, std::string settings_path);

    // StorageType of the settings file, as read last while the file is whole. Throws
    // ov::Error naming the file when it was never read whole.
    uint32_t storage_type() const;

    // The stored configuration with its storage flag set from StorageType; null when it
    // cannot be read, *why and *trouble then say why. Safe on any thread: it keeps nothing.
    std::unique_ptr<qlm_snmp_config> load(std::string* why = nullptr,
                                          store_trouble* trouble = nullptr) const;

    // The store of the given storage flag; null (event 0xC000010A written, *why set) when
    // its library cannot be loaded or lacks the export.
    dllfSaveConfig_ptr save_export(uint32_t storage_flag, std::string* why = nullptr) const;

    // The readers' factories of the storage in use; null when they cannot be had.
    dllfGetDataReader_ptr data_reader_export() const;
    dllfGetDataAlarmReader_ptr alarm_reader_export() const;

  private:
    void* resolve(const std::string& library, const char* name, bool report,
                  std::string* why) const;

    const std::string m_plugin_folder;
    const std::string m_settings_path;
};

}  // namespace ov::service
