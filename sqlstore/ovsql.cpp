// The PostgreSQL storage plug-in: the configuration store exports, the database set-up and
// the last error of the calling thread.
#include <cstring>
#include <exception>
#include <string>

#include "model/event_log_helper.h"
#include "platform/cp1251.h"
#include "sqlstore/config_store.h"
#include "sqlstore/database_creation.h"
#include "sqlstore/db_report.h"
#include "sqlstore/ovsql_api.h"
#include "sqlstore/reader_connection.h"

// The engine and the service take this store's "nothing stored yet" for a load that
// succeeded without loading anything.
#include "poller/ovrdr_api.h"
// The build fails if these ever differ, so a host comparing a load's result with
// load_config_nothing_stored keeps treating an empty store as a successful load.
static_assert(ovsql_db_s_endofrowset == load_config_nothing_stored);

namespace {

using namespace ov::sqlstore;

// Runs an export's work; an exception that gets this far is reported, never passed on.
template <class Work>
int32_t guarded(const char* export_name, Work&& work) {
    // work's own result passes through unchanged, including positive ones such as
    // ovsql_db_s_endofrowset.
    try {
        return work();
    } catch (const std::exception& e) {
        report_event(event_db_step_failed, event_type_error, db_event_category,
                     std::string(export_name) + " failed: " + e.what(), db_event_level);
    } catch (...) {
        // Exceptions of other types carry no text, so only the export's name is reported.
        report_event(event_db_step_failed, event_type_error, db_event_category,
                     std::string(export_name) + " failed", db_event_level);
    }
    // Reached only after an exception was reported.
    return ovsql_e_fail;
}

// Null text arguments become empty strings, so the request never holds a null.
std::string text_or_empty(const char* text) {
    return text ? std::string(text) : std::string();
}

}  // namespace

extern "C" {

OVSQL_API int32_t dllfSaveConfigInt(qlm_snmp_config* config) {
    // A null config returns before guarded, and before note_device_tables_changed runs.
    if (!config)
        return ovsql_e_invalidarg;
    const int32_t rc = guarded("dllfSaveConfig", [&] { return save_config(*config); });
    // Whatever came of it: the readers ask for the device tables' columns again.
    note_device_tables_changed();
    return rc;
}

OVSQL_API int32_t dllfSaveConfig(qlm_snmp_config* config) {
    return dllfSaveConfigInt(config);
}

OVSQL_API int32_t dllfLoadConfig(qlm_snmp_config* config) {
    if (!config)
        return ovsql_e_invalidarg;
    return guarded("dllfLoadConfig", [&] { return load_config(*config); });
}

OVSQL_API int32_t dllfCreateDatabaseObjects(uint8_t report_success, databaseLogCallback log,
                                            uint8_t drop_and_create_database, uint8_t create_login,
                                            uint8_t run_schema_script, const char* host,
                                            const char* database, uint8_t admin_windows_account,
                                            const char* admin_user, const char* admin_password,
                                            uint8_t user_windows_account, const char* user,
                                            const char* password) {
    return guarded("dllfCreateDatabaseObjects", [&] {
        CreationRequest request;
        // Each uint8_t flag counts as set for any non-zero value.
        request.report_success = report_success != 0;
        request.log = log;
        request.drop_and_create_database = drop_and_create_database != 0;
        request.create_login = create_login != 0;
        request.run_schema_script = run_schema_script != 0;
        request.host = text_or_empty(host);
        request.database = text_or_empty(database);
        request.admin_os_account = admin_windows_account != 0;
        request.admin_user = text_or_empty(admin_user);
        request.admin_password = text_or_empty(admin_password);
        request.user_os_account = user_windows_account != 0;
        request.user = text_or_empty(user);
        request.password = text_or_empty(password);
        return create_database_objects(request);
    });
}

OVSQL_API int32_t getLastError(char* text, int32_t size) {
    // A null text is accepted only with a size of 0 or less, which lets a caller ask for the
    // length first.
    if (!text && size > 0)
        return -1;
    std::string all;
    for (const auto& record : last_error_records())
        all += (record.source.empty() ? std::string("Unspecified error.")
                                      : record.source + " " + record.message) +
               "\n";
    if (all.empty())
        all = "NO SPECIFIED SOURCE";
    if (size > 0) {
        // size - 1 leaves room for the NUL, and utf8_prefix never splits a multi-byte character.
        // With a size of 1, nothing is copied and text is just the NUL.
        const std::string_view cut = ov::platform::utf8_prefix(all, static_cast<size_t>(size) - 1);
        std::memcpy(text, cut.data(), cut.size());
        text[cut.size()] = '\0';
    }
    // The whole length is returned whatever was cut. A result of size or more means the buffer was
    // too small, and result + 1 bytes are enough.
    return static_cast<int32_t>(all.size());
}

}  // extern "C"
