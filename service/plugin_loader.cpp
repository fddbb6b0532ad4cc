/*
 * Chooses the library file for each storage role from StorageType and binds them in a fixed order:
 * writer, store, engine, then readers. Each export is resolved through ExportResolver, which
 * collects the required names that are missing. Any failure writes its event, keeps the first
 * failure text through fail() and returns null, so load_plugins stores nothing usable and its next
 * call binds afresh. The engine is prepared once the writer's and store's exports are in hand,
 * since it is handed their callbacks. load_plugins, bindings, forget and failure_text share
 * m_bindings and m_failure under m_mutex, and bind runs with that lock held.
 */
#include "service/plugin_loader.h"

#include <optional>
#include <utility>
#include <vector>

#include "model/event_log_helper.h"
#include "model/service_helpers.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "platform/shared_library.h"
#include "service/service_settings.h"

namespace ov::service {
namespace {

// Category and level passed with every event this file reports.
constexpr uint16_t service_category = 4;
constexpr int32_t error_level = 7;

// Every event here is of error type; its text is a loader message, a settings error or a missing
// export's name.
void report_error(uint32_t id, const std::string& text) {
    report_event(id, event_type_error, service_category, text, error_level);
}

// Resolves one export into its typed pointer; records the missing one's reported name.
class ExportResolver {
  public:
    // Holds a reference, so the library must outlive the resolver, as each block's scoped resolver
    // does.
    explicit ExportResolver(const ov::platform::SharedLibrary& library) : m_library(library) {}

    template <typename Ptr>
    void resolve(Ptr& out, const char* name, const char* reported_name = nullptr,
                 bool required = true) {
        // An absent optional export stays null and is not recorded; reported_name only changes the
        // name recorded for a missing required one.
        out = m_library.get<Ptr>(name);
        if (!out && required)
            m_missing.emplace_back(reported_name ? reported_name : name);
    }
    // Reports each missing export under event_id; the failure names the library and the
    // first missing export, nothing when every required export is there.
    std::optional<std::string> failure(const std::string& library, uint32_t event_id) const {
        // Every missing export gets its own event, though the returned text names only the first:
        // missing Start and Stop give two events and "OVRdr.so has no export Start".
        for (const auto& name : m_missing)
            report_error(event_id, name);
        if (m_missing.empty())
            return std::nullopt;
        return library + " has no export " + m_missing.front();
    }

  private:
    const ov::platform::SharedLibrary& m_library;
    std::vector<std::string> m_missing;
};

}  // namespace

// StorageType 0 selects the log-file libraries; any other value, such as 1 or 2, selects the one
// SQL library for this role and the two below.
std::string writer_library_name(uint32_t storage_type) {
    return storage_type == 0 ? "OVWrtr.so" : sql_library_name;
}
std::string store_library_name(uint32_t storage_type) {
    return storage_type == 0 ? "OVCfgRdr.so" : sql_library_name;
}
std::string reader_library_name(uint32_t storage_type) {
    return storage_type == 0 ? "OVLogReader.so" : sql_library_name;
}

void PluginBindings::prepare_engine(raiseAlarmCallback raise, releaseAlarmCallback release) const {
    Prepare(dllfAddData, raise, release, dllfAddTrap, dllfLoadConfig, dllfSaveConfig);
}

PluginLoader::PluginLoader(std::string folder, std::string settings_path)
    : m_folder(std::move(folder)), m_settings_path(std::move(settings_path)) {}

std::shared_ptr<const PluginBindings> PluginLoader::load_plugins(raiseAlarmCallback raise,
                                                                 releaseAlarmCallback release) {
    // One binding at a time: the program thread and a client's request may both find
    // nothing bound.
    std::lock_guard lock(m_mutex);
    // A binding already in force is returned without reading StorageType again; only forget()
    // makes the next call bind anew.
    if (m_bindings)
        return m_bindings;
    // Cleared on each attempt, so failure_text() tells this attempt's first cause rather than an
    // older one.
    m_failure.clear();
    auto bound = bind(raise, release);
    // A failed bind stores null, so the next call tries every library again.
    m_bindings = bound;
    return bound;
}

std::shared_ptr<const PluginBindings> PluginLoader::bindings() const {
    std::lock_guard lock(m_mutex);
    return m_bindings;
}

void PluginLoader::forget() {
    std::lock_guard lock(m_mutex);
    m_bindings.reset();
}

std::string PluginLoader::failure_text() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

// Only the first cause is kept; later failures of the same attempt still reach the event log but
// not failure_text().
void PluginLoader::fail(std::string text) {
    if (m_failure.empty())
        m_failure = std::move(text);
}

// Called from bind() with m_mutex held, so fail() needs no lock of its own.
ov::platform::SharedLibrary PluginLoader::open_library(const std::string& name, uint32_t event_id) {
    // The handle goes at the end of bind(); the code stays mapped, so records, readers and
    // texts that a library handed out outlive every binding.
    std::string text;
    auto library = ov::platform::SharedLibrary::open(m_folder + name, &text);
    if (!library) {
        // The loader's text goes to the event log and, when it is the first cause, to
        // failure_text().
        report_error(event_id, text);
        fail(text);
    }
    return library;
}

std::shared_ptr<const PluginBindings> PluginLoader::bind(raiseAlarmCallback raise,
                                                         releaseAlarmCallback release) {
    auto b = std::make_shared<PluginBindings>();
    try {
        // A settings file that cannot be read counts as the writer failing to load, under the
        // writer's event id.
        b->storage_type = storage_type_setting(m_settings_path);
    } catch (const ov::Error& e) {
        report_error(event_writer_not_loaded, e.what());
        fail(e.what());
        return nullptr;
    }

    // Writer and store come before the engine because prepare_engine hands the engine their
    // exports.
    const auto writer = open_library(writer_library_name(b->storage_type), event_writer_not_loaded);
    if (!writer)
        return nullptr;
    {
        ExportResolver r(writer);
        // Resolved in the order the missing ones are reported.
        r.resolve(b->dllfExecute, "dllfExecute");
        r.resolve(b->dllfAddData, "dllfAddData");
        r.resolve(b->dllfAddAlarm, "dllfAddAlarm");
        r.resolve(b->dllfReleaseAlarm, "dllfReleaseAlarm");
        r.resolve(b->dllfAddTrap, "dllfAddTrap");
        r.resolve(b->dllfPrepareWriter, "dllfPrepareWriter");
        r.resolve(b->dllfUnPrepareWriter, "dllfUnPrepareWriter");
        // Optional: a writer without an interrupt still binds, and its users check it for null.
        r.resolve(b->dllfInterruptWriter, "dllfInterruptWriter", nullptr, false);
        if (auto why =
                r.failure(writer_library_name(b->storage_type), event_writer_export_missing)) {
            fail(std::move(*why));
            return nullptr;
        }
    }

    const auto store = open_library(store_library_name(b->storage_type), event_store_failure);
    if (!store)
        return nullptr;
    {
        ExportResolver r(store);
        r.resolve(b->dllfSaveConfig, "dllfSaveConfig");
        r.resolve(b->dllfLoadConfig, "dllfLoadConfig");
        r.resolve(b->dllfCreateDatabaseObjects, "dllfCreateDatabaseObjects");
        // The store reports a missing library and a missing export under the same event id.
        if (auto why = r.failure(store_library_name(b->storage_type), event_store_failure)) {
            fail(std::move(*why));
            return nullptr;
        }
    }

    // The engine's file name does not depend on StorageType, and it shares its event ids with the
    // readers.
    const auto engine = open_library(engine_library_name, event_engine_or_reader_not_loaded);
    if (!engine)
        return nullptr;
    {
        ExportResolver r(engine);
        r.resolve(b->Prepare, "Prepare");
        r.resolve(b->Start, "Start");
        r.resolve(b->Stop, "Stop");
        r.resolve(b->getMainConfig, "getMainConfig");
        r.resolve(b->SaveConfig, "SaveConfig", nullptr, false);
        r.resolve(b->testDevice, "testDevice", nullptr, false);
        r.resolve(b->testDeviceOnPort, "testDeviceOnPort", nullptr, false);
        r.resolve(b->defineDeviceMeasureAndTrap, "defineDeviceMeasureAndTrap", nullptr, false);
        r.resolve(b->getDeviceMeasureData, "getDeviceMeasureData");
        r.resolve(b->getDeviceMeasureDoubleData, "getDeviceMeasureDoubleData");
        r.resolve(b->getCurrentAlarmRecordCount, "getCurrentAlarmRecordCount", nullptr, false);
        r.resolve(b->getCurrentAlarmRecord, "getCurrentAlarmRecord", nullptr, false);
        r.resolve(b->UnPrepare, "UnPrepare");
        if (auto why = r.failure(engine_library_name, event_engine_or_reader_export_missing)) {
            fail(std::move(*why));
            return nullptr;
        }
    }

    // The first Prepare of the process creates the running configuration and loads it.
    b->prepare_engine(raise, release);

    const auto readers =
        open_library(reader_library_name(b->storage_type), event_engine_or_reader_not_loaded);
    // A reader failure returns null even though the engine has already been prepared above.
    if (!readers)
        return nullptr;
    {
        ExportResolver r(readers);
        r.resolve(b->dllfGetDataReader, "dllfGetDataReader");
        r.resolve(b->dllfGetDataAlarmReader, "dllfGetDataAlarmReader");
        if (auto why = r.failure(reader_library_name(b->storage_type),
                                 event_engine_or_reader_export_missing)) {
            fail(std::move(*why));
            return nullptr;
        }
    }
    // Converted to a pointer to const on return, so the published binding cannot be changed.
    return b;
}

}  // namespace ov::service
