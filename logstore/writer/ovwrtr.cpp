// The log-file writer plug-in: the seven exports over one process-wide writer.
#include <memory>
#include <string>
#include <type_traits>

#include "logstore/format/log_format.h"
#include "logstore/writer/ovwrtr_api.h"
#include "logstore/writer/qlm_snmp_writer.h"
#include "logstore/writer/writer_events.h"
#include "logstore/writer/writer_exports.h"
#include "model/event_log_helper.h"

// The engine calls the data and trap exports directly: their types are its callback types.
#include "poller/ovrdr_api.h"
static_assert(std::is_same_v<decltype(&dllfAddData), addDataCallback>);
static_assert(std::is_same_v<decltype(&dllfAddTrap), addTrapCallback>);

namespace {

// The log-file writer's side of the shared exports.
struct LogWriterPlug {
    using Writer = qlm_snmp_writer;

    static std::unique_ptr<qlm_snmp_writer> make() {
        std::string folder = ov::logstore::log_folder();
        // A folder that cannot be made shows at the first write, which names it and the
        // cause.
        ov::logstore::ensure_folder(folder);
        return std::make_unique<qlm_snmp_writer>(std::move(folder));
    }
    static int32_t prepare(qlm_snmp_writer& writer, const qlm_snmp_config& config) {
        return writer.prepare(config);
    }
    static int32_t write_out(qlm_snmp_writer& writer) { return writer.drain(); }
    static size_t waiting(const qlm_snmp_writer& writer) { return writer.queued_count(); }
    static void report_failure(const char* cause) {
        if (cause == nullptr)
            return;
        report_event(ov::logstore::event_log_write_failed, event_type_error,
                     ov::logstore::log_event_category,
                     std::string("Log-file writer failed: ") + cause,
                     ov::logstore::log_event_level);
    }
    // The writer keeps them itself: a file for them would go where files cannot be written.
    static bool keep(qlm_snmp_writer& writer, size_t waiting) {
        report_event(ov::logstore::event_log_items_kept, event_type_error,
                     ov::logstore::log_event_category,
                     std::to_string(waiting) +
                         " queued items could not be written to the log files and stay in "
                         "memory for the next run of polling; they are lost if the service ends "
                         "first: " +
                         writer.last_error(),
                     ov::logstore::log_event_level);
        return false;
    }
};

ov::logstore::WriterExports<LogWriterPlug> g_exports;

}  // namespace

extern "C" {

OV_WRITER_EXPORTS(OVWRTR_API, g_exports)

OVWRTR_API int32_t dllfAddTrap(int64_t time, int32_t a, int32_t b, int32_t count,
                               const char* const* oid_texts, const char* const* value_texts) {
    return g_exports.with_writer([&](qlm_snmp_writer& writer) {
        return writer.add_trap(time, a, b, count, oid_texts, value_texts);
    });
}

}  // extern "C"
