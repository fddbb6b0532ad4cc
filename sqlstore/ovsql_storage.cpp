// The writer and reader exports of the PostgreSQL storage plug-in: one process-wide SQL
// writer over the queues of the log-file writer, and readers made per query.
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "logstore/writer/writer_exports.h"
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

void report_writer_failure(const std::string& text) {
    log_db_report(text, true);
}

// The SQL writer's side of the shared exports.
struct SqlWriterPlug {
    using Writer = qlm_snmp_sql_writer;
    static constexpr const char* destination = "the database";

    static std::unique_ptr<qlm_snmp_sql_writer> make() {
        return std::make_unique<qlm_snmp_sql_writer>();
    }
    static int32_t prepare(qlm_snmp_sql_writer& writer, const qlm_snmp_config& config) {
        writer.set_configuration(config);
        return 0;
    }
    static int32_t write_out(qlm_snmp_sql_writer& writer) { return writer.execute(); }
    static size_t waiting(const qlm_snmp_sql_writer& writer) { return writer.waiting_count(); }
    static void report_failure(const char* cause) {
        report_writer_failure(cause ? std::string("SQL writer failed: ") + cause
                                    : std::string("SQL writer failed"));
    }
    static void report_kept(const std::string& text) { report_writer_failure(text); }
};

ov::logstore::WriterExports<SqlWriterPlug> g_exports;

}  // namespace

extern "C" {

OV_WRITER_EXPORTS(OVSQL_API, g_exports)

OVSQL_API int32_t dllfAddTrap(int64_t /*time*/, int32_t /*a*/, int32_t /*b*/, int32_t count,
                              const char* const* /*oid_texts*/,
                              const char* const* /*value_texts*/) {
    // Nothing to queue: the database keeps no traps.
    return count < 0 ? -1 : 0;
}

OVSQL_API CQLMCommonDataReader* dllfGetDataReader(void) {
    return new (std::nothrow) CQLMSQLDataReader();
}

OVSQL_API CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader(void) {
    return new (std::nothrow) CQLMSQLAlarmReader();
}

}  // extern "C"
