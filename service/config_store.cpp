/*
 * Reaches the stored configuration and stored data through exports of the store libraries in the
 * plugin folder, choosing the library by the storage type in the settings file. The type is read
 * afresh on each call, so a changed StorageType applies to the next load or reader lookup. load
 * turns the library's answer into a configuration or a null with an optional reason, setting
 * trouble to tell an unreachable database apart from an unreadable store. save_export and the
 * reader exports hand back the resolved function pointers to the caller.
 */
#include "service/config_store.h"

#include "model/config.h"
#include "model/event_log_helper.h"
#include "model/service_helpers.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "platform/shared_library.h"
#include "service/plugin_loader.h"
#include "service/service_settings.h"
#include "sqlstore/ovsql_api.h"

namespace ov::service {
namespace {

constexpr uint16_t service_category = 4;

// The reason is optional: callers that want no text pass nullptr.
void set_why(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

}  // namespace

config_store::config_store(std::string plugin_folder, std::string settings_path)
    : m_plugin_folder(std::move(plugin_folder)), m_settings_path(std::move(settings_path)) {}

uint32_t config_store::storage_type() const {
    return storage_type_setting(m_settings_path);
}

void* config_store::resolve(const std::string& library_name, const char* name, bool report,
                            std::string* why) const {
    // The handle goes on return, the code stays mapped: the loader may hold the same
    // library, and readers made by it outlive the call that made them.
    std::string text;
    const auto library = ov::platform::SharedLibrary::open(m_plugin_folder + library_name, &text);
    // With report set the failure is also written as an event; among these callers only
    // save_export asks for that.
    if (!library) {
        if (report)
            report_event(event_store_failure, event_type_error, service_category, text, 7);
        set_why(why, text);
        return nullptr;
    }
    void* symbol = library.symbol(name);
    if (!symbol) {
        if (report)
            report_event(event_store_failure, event_type_error, service_category, name, 7);
        // The event carries only the export name, while why gets the library name as well.
        set_why(why, library_name + " has no export " + name);
    }
    return symbol;
}

std::unique_ptr<qlm_snmp_config> config_store::load(std::string* why,
                                                    store_trouble* trouble) const {
    // Every early return leaves unreadable unless the unreachable branch below changes it.
    if (trouble)
        *trouble = store_trouble::unreadable;
    uint32_t type = 0;
    try {
        // Reading the settings may throw ov::Error, which becomes a null result with the error
        // text as the reason.
        type = storage_type();
    } catch (const ov::Error& e) {
        set_why(why, e.what());
        return nullptr;
    }
    auto load = reinterpret_cast<dllfLoadConfig_ptr>(
        resolve(store_library_name(type), "dllfLoadConfig", false, why));
    if (!load)
        return nullptr;
    auto config = std::make_unique<qlm_snmp_config>();
    // Nothing stored yet (a new database) counts as the file store's missing file does: an
    // empty configuration, in which every caller is an administrator until one is saved.
    if (const int32_t rc = load(config.get()); !load_config_succeeded(rc)) {
        std::string cause;
        // Only a non-zero storage type answering ovsql_e_no_connection counts as unreachable;
        // every other failed answer stays unreadable.
        if (type != 0 && rc == ovsql_e_no_connection) {
            if (trouble)
                *trouble = store_trouble::unreachable;
            set_why(why, "the database of the stored configuration cannot be reached (" +
                             store_library_name(type) + " reports why)");
            return nullptr;
        }
        // The checksum causes apply only to the file store, type 0; other codes are reported by
        // number alone.
        if (type == 0 && rc == config_file_checksum_mismatch)
            cause = ": Orvane.cfg does not match its checksum file Orvane.cfg.sha256";
        else if (type == 0 && rc == config_file_checksum_damaged)
            cause = ": its checksum file Orvane.cfg.sha256 is damaged";
        set_why(why, "the stored configuration cannot be read (" + store_library_name(type) +
                         " answered " + std::to_string(rc) + cause + ")");
        return nullptr;
    }
    // The loaded configuration records the storage type it was read from.
    config->set_sql_storage(static_cast<int32_t>(type));
    return config;
}

dllfSaveConfig_ptr config_store::save_export(uint32_t storage_flag, std::string* why) const {
    // Unlike the reader exports, the storage flag is passed in rather than read from the settings,
    // and a failure is reported.
    return reinterpret_cast<dllfSaveConfig_ptr>(
        resolve(store_library_name(storage_flag), "dllfSaveConfig", true, why));
}

dllfGetDataReader_ptr config_store::data_reader_export() const {
    try {
        // The readers come from the reader library of the current type; a settings error yields a
        // null pointer instead of an exception.
        return reinterpret_cast<dllfGetDataReader_ptr>(
            resolve(reader_library_name(storage_type()), "dllfGetDataReader", false, nullptr));
    } catch (const ov::Error&) {
        return nullptr;
    }
}

dllfGetDataAlarmReader_ptr config_store::alarm_reader_export() const {
    try {
        return reinterpret_cast<dllfGetDataAlarmReader_ptr>(
            resolve(reader_library_name(storage_type()), "dllfGetDataAlarmReader", false, nullptr));
    } catch (const ov::Error&) {
        return nullptr;
    }
}

}  // namespace ov::service
