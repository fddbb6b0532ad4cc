// The writer and reader exports of the PostgreSQL storage plug-in: one process-wide SQL
// writer over the queues of the log-file writer, and readers made per query.
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <type_traits>

#include "model/event_log_helper.h"
#include "sqlstore/db_report.h"
#include "sqlstore/ovsql_api.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/sql_readers.h"

// The engine calls the data and trap exports directly: their types are its callback types.
#include "poller/ovrdr_api.h"
static_assert(std::is_same_v<decltype(&dllfAddData), addDataCallback>);
static_assert(std::is_same_v<decltype(&dllfAddTrap), addTrapCallback>);

namespace {

using namespace ov::sqlstore;

// The writer, shared by the exports: each export holds the lock shared while it uses the
// writer, so the queueing exports and dllfExecute run side by side; creating and destroying
// it hold the lock exclusively.
std::shared_mutex g_writer_mutex;
std::unique_ptr<qlm_snmp_sql_writer> g_writer;  // guarded by g_writer_mutex

void report_failure(const std::string& text) {
    report_event(event_db_step_failed, event_type_error, db_event_category, text, db_event_level);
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
                g_writer = std::make_unique<qlm_snmp_sql_writer>();
        }
    } catch (const std::exception& e) {
        report_failure(std::string("SQL writer failed: ") + e.what());
    } catch (...) {
        report_failure("SQL writer failed");
    }
    return -1;
}

}  // namespace

extern "C" {

OVSQL_API int32_t dllfPrepareWriter(qlm_snmp_config* config) {
    if (config == nullptr)
        return 0;
    return with_writer([config](qlm_snmp_sql_writer& writer) {
        writer.set_configuration(*config);
        return 0;
    });
}

OVSQL_API int32_t dllfUnPrepareWriter(void* /*unused*/) {
    try {
        std::unique_lock lock(g_writer_mutex);
        if (!g_writer)
            return 0;
        const int rc = g_writer->execute();
        if (rc != 0 || g_writer->waiting_count() != 0) {
            report_failure(std::to_string(g_writer->waiting_count()) +
                           " queued items could not be written to the database and are kept "
                           "for the next run: " +
                           g_writer->last_error());
            return rc != 0 ? rc : -1;
        }
        g_writer.reset();
        return 0;
    } catch (...) {
        return -1;
    }
}

OVSQL_API int32_t dllfAddData(int64_t time, int32_t /*reserved*/, int32_t device_id, int32_t count,
                              const snmp_value* values, const int32_t* measure_ids) {
    return with_writer([&](qlm_snmp_sql_writer& writer) {
        return writer.add_data(time, device_id, count, values, measure_ids);
    });
}

OVSQL_API int32_t dllfAddAlarm(qlm_snmp_alarm_record* record) {
    return with_writer([record](qlm_snmp_sql_writer& writer) { return writer.add_alarm(record); });
}

OVSQL_API int32_t dllfReleaseAlarm(qlm_snmp_alarm_record* record) {
    return with_writer(
        [record](qlm_snmp_sql_writer& writer) { return writer.release_alarm(record); });
}

OVSQL_API int32_t dllfAddTrap(int64_t /*time*/, int32_t /*a*/, int32_t /*b*/, int32_t count,
                              const char* const* /*oid_texts*/,
                              const char* const* /*value_texts*/) {
    // Nothing to queue: the database keeps no traps.
    return count < 0 ? -1 : 0;
}

OVSQL_API int32_t dllfExecute(void) {
    return with_writer([](qlm_snmp_sql_writer& writer) { return writer.execute(); });
}

OVSQL_API CQLMCommonDataReader* dllfGetDataReader(void) {
    return new (std::nothrow) CQLMSQLDataReader();
}

OVSQL_API CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader(void) {
    return new (std::nothrow) CQLMSQLAlarmReader();
}

}  // extern "C"
