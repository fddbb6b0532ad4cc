// The writer and reader exports of the PostgreSQL storage plug-in: one process-wide SQL
// writer over the queues of the log-file writer, and readers made per query.
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "logstore/writer/writer_exports.h"
#include "platform/data_folder.h"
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

// How a stop cuts off the writers' database work; it outlives each writer, so that an
// interrupt never waits for the lock an export holds.
const std::shared_ptr<WriterInterrupt> g_interrupt = std::make_shared<WriterInterrupt>();

// The SQL writer's side of the shared exports.
struct SqlWriterPlug {
    using Writer = qlm_snmp_sql_writer;

    // Takes in what the last writer kept at its stop, if anything.
    static std::unique_ptr<qlm_snmp_sql_writer> make() {
        g_interrupt->reset();
        auto writer = std::make_unique<qlm_snmp_sql_writer>(
            ov::logstore::real_writer_clock(), qlm_snmp_sql_writer::default_max_queued_data,
            qlm_snmp_sql_writer::default_reconnect_interval,
            ov::platform::data_folder() + spool_file_name, g_interrupt);
        writer->load_spool();
        return writer;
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
    // In the spool, when it can be written.
    static bool keep(qlm_snmp_sql_writer& writer, size_t /*waiting*/) {
        const SqlSpoolOutcome outcome = writer.save_spool();
        report_writer_failure(outcome.text);
        return outcome.saved;
    }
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

OVSQL_API int32_t dllfInterruptWriter(void) {
    g_interrupt->interrupt();
    return 0;
}

OVSQL_API CQLMCommonDataReader* dllfGetDataReader(void) {
    return new (std::nothrow) CQLMSQLDataReader();
}

OVSQL_API CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader(void) {
    return new (std::nothrow) CQLMSQLAlarmReader();
}

}  // extern "C"
