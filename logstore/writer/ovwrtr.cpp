// The log-file writer plug-in: the seven exports over one process-wide writer.
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <type_traits>

#include "logstore/format/log_format.h"
#include "logstore/writer/ovwrtr_api.h"
#include "logstore/writer/qlm_snmp_writer.h"
#include "logstore/writer/writer_events.h"
#include "model/event_log_helper.h"

// The engine calls the data and trap exports directly: their types are its callback types.
#include "poller/ovrdr_api.h"
static_assert(std::is_same_v<decltype(&dllfAddData), addDataCallback>);
static_assert(std::is_same_v<decltype(&dllfAddTrap), addTrapCallback>);

namespace {

// The writer, shared by the exports: each export holds the lock shared while it uses the
// writer, so the queueing exports and dllfExecute run side by side; creating and
// destroying the writer hold it exclusively, so no export uses a writer being destroyed.
std::shared_mutex g_writer_mutex;
std::unique_ptr<qlm_snmp_writer> g_writer;  // guarded by g_writer_mutex

std::unique_ptr<qlm_snmp_writer> make_writer() {
    std::string folder = ov::logstore::log_folder();
    // A folder that cannot be made shows at the first write, which names it and the cause.
    ov::logstore::ensure_folder(folder);
    return std::make_unique<qlm_snmp_writer>(std::move(folder));
}

template <class Fn>
int32_t with_writer(Fn&& fn) {
    try {
        while (true) {
            {
                std::shared_lock lock(g_writer_mutex);
                if (g_writer)
                    return fn(*g_writer);
            }
            std::unique_lock lock(g_writer_mutex);
            if (!g_writer)
                g_writer = make_writer();
        }
    } catch (const std::exception& e) {
        report_event(ov::logstore::event_log_write_failed, event_type_error,
                     ov::logstore::log_event_category,
                     std::string("Log-file writer failed: ") + e.what(),
                     ov::logstore::log_event_level);
        return -1;
    } catch (...) {
        return -1;
    }
}

}  // namespace

extern "C" {

OVWRTR_API int32_t dllfPrepareWriter(qlm_snmp_config* config) {
    if (config == nullptr)
        return 0;
    return with_writer([config](qlm_snmp_writer& writer) { return writer.prepare(*config); });
}

OVWRTR_API int32_t dllfUnPrepareWriter(void* /*unused*/) {
    try {
        std::unique_lock lock(g_writer_mutex);
        if (!g_writer)
            return 0;
        const int rc = g_writer->drain();
        if (rc != 0 || g_writer->queued_count() != 0) {
            report_event(ov::logstore::event_log_items_kept, event_type_error,
                         ov::logstore::log_event_category,
                         std::to_string(g_writer->queued_count()) +
                             " queued items could not be written to the log files and are kept "
                             "for the next run: " +
                             g_writer->last_error(),
                         ov::logstore::log_event_level);
            return rc != 0 ? rc : -1;
        }
        g_writer.reset();
        return 0;
    } catch (...) {
        return -1;
    }
}

OVWRTR_API int32_t dllfAddData(int64_t time, int32_t /*reserved*/, int32_t device_id, int32_t count,
                               const snmp_value* values, const int32_t* measure_ids) {
    return with_writer([&](qlm_snmp_writer& writer) {
        return writer.add_data(time, device_id, count, values, measure_ids);
    });
}

OVWRTR_API int32_t dllfAddAlarm(qlm_snmp_alarm_record* record) {
    return with_writer([record](qlm_snmp_writer& writer) { return writer.add_alarm(record); });
}

OVWRTR_API int32_t dllfReleaseAlarm(qlm_snmp_alarm_record* record) {
    return with_writer([record](qlm_snmp_writer& writer) { return writer.release_alarm(record); });
}

OVWRTR_API int32_t dllfAddTrap(int64_t time, int32_t a, int32_t b, int32_t count,
                               const char* const* oid_texts, const char* const* value_texts) {
    return with_writer([&](qlm_snmp_writer& writer) {
        return writer.add_trap(time, a, b, count, oid_texts, value_texts);
    });
}

OVWRTR_API int32_t dllfExecute(void) {
    return with_writer([](qlm_snmp_writer& writer) { return writer.execute(); });
}

}  // extern "C"
