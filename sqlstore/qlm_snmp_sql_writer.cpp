#include "sqlstore/qlm_snmp_sql_writer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

#include "model/config.h"
#include "model/config_items.h"
#include "platform/error.h"
#include "sqlstore/db_open.h"
#include "sqlstore/db_settings.h"
#include "sqlstore/reader_connection.h"
#include "sqlstore/wall_time.h"

using namespace ov::sqlstore;

namespace {

// Values the columns hold as "no value": NULL.
bool storable(double value) {
    return std::isfinite(value) && std::fabs(value) < 1e30;
}

std::string hex_name(char prefix, int32_t id) {
    char text[16];
    std::snprintf(text, sizeof(text), "%c%04X", prefix, static_cast<uint32_t>(id));
    return text;
}

void report_info(const std::string& text) {
    log_db_report(text, false);
}

void report_error(const std::string& text) {
    log_db_report(text, true);
}

// What a repeated failure's report adds about the failures reported in none.
std::string unreported(const ov::platform::Complaint& complaint) {
    return complaint.suppressed() > 0
               ? " (" + std::to_string(complaint.suppressed()) + " failures not reported)"
               : std::string();
}

}  // namespace

const std::string& batch_table_statement() {
    static const std::string text =
        "CREATE TABLE IF NOT EXISTS " + quote_name(batch_table_name) +
        " (\"Writer\" bigint PRIMARY KEY, \"Batch\" bigint NOT NULL, \"Written\" timestamp NOT "
        "NULL)";
    return text;
}

const std::string& batch_lookup_statement() {
    static const std::string text =
        "SELECT \"Batch\" FROM " + quote_name(batch_table_name) + " WHERE \"Writer\"=$1";
    return text;
}

std::string device_table_name(int32_t device_id) {
    return hex_name('T', device_id);
}

std::string device_column_name(int32_t item_id) {
    return hex_name('F', item_id);
}

std::string prepare_device_table(Connection& connection, int32_t device_id,
                                 const std::vector<int32_t>& items) {
    const std::string table = quote_name(device_table_name(device_id));
    if (!connection.table_exists(device_table_name(device_id))) {
        std::string create =
            "CREATE TABLE IF NOT EXISTS " + table + " (\n \"StartTime\" timestamp NOT NULL";
        for (int32_t id : items)
            create += ",\n " + quote_name(device_column_name(id)) + " double precision NULL";
        create += "\n )";
        connection.exec_script(create);
        // Every read and purge selects a range of start times; the rows come in time order.
        connection.exec_script("CREATE INDEX IF NOT EXISTS " +
                               quote_name(device_table_name(device_id) + "_StartTime") + " ON " +
                               table + " USING brin (\"StartTime\")");
    } else {
        // Columns of items added since the table was made. Columns of removed items stay:
        // they hold the stored history of those measures.
        std::string add;
        for (int32_t id : items) {
            if (!add.empty())
                add += ",";
            add += " ADD COLUMN IF NOT EXISTS " + quote_name(device_column_name(id)) +
                   " double precision NULL";
        }
        if (!add.empty())
            connection.exec_script("ALTER TABLE " + table + add);
    }
    note_device_tables_changed();
    return device_copy_text(device_id, items);
}

std::string device_copy_text(int32_t device_id, const std::vector<int32_t>& columns) {
    std::string copy = "COPY " + quote_name(device_table_name(device_id)) + " (\"StartTime\"";
    for (int32_t id : columns)
        copy += ", " + quote_name(device_column_name(id));
    copy += ") FROM STDIN";
    return copy;
}

void add_device_row(CopyRows& rows, const std::vector<int32_t>& columns, int64_t time,
                    std::span<const int32_t> measure_ids, std::span<const snmp_value> values,
                    std::vector<double>& row) {
    // NaN stands for "no value" until the row is written out as NULL.
    row.assign(columns.size(), std::nan(""));
    const size_t count = std::min(measure_ids.size(), values.size());
    for (size_t i = 0; i < count; ++i) {
        const auto it = std::find(columns.begin(), columns.end(), measure_ids[i]);
        if (it == columns.end())
            continue;  // not an item of the device (negative ids are never columns)
        const double value = data_file_value(values[i]);
        if (storable(value))
            row[static_cast<size_t>(it - columns.begin())] = value;
    }
    rows.add(std::string_view(timestamp_text(wall_seconds_of_utc(time))));
    for (double value : row) {
        if (std::isnan(value))
            rows.add_null();
        else
            rows.add(value);
    }
    rows.end_row();
}

SqlWriterConfig SqlWriterConfig::of(const qlm_snmp_config& config) {
    SqlWriterConfig out;
    out.storage_period_code = config.storage_period_code();
    for (int d = 0; d < config.device_count(); ++d) {
        const qlm_snmp_device* device = config.device_at(d);
        if (!device || out.device_items.count(device->id()))
            continue;
        std::vector<int32_t> items;
        items.reserve(static_cast<size_t>(device->measure_count()));
        for (int i = 0; i < device->measure_count(); ++i) {
            if (const auto* item = device->measure_at(i))
                items.push_back(item->id());
        }
        out.device_order.push_back(device->id());
        out.device_items.emplace(device->id(), std::move(items));
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The device writer

qlm_snmp_sql_device_writer::qlm_snmp_sql_device_writer(qlm_snmp_sql_writer& owner,
                                                       int32_t device_id)
    : qlm_snmp_data_writer(std::string(), log_file_period_seconds, device_id), m_owner(owner) {}

qlm_snmp_sql_device_writer::~qlm_snmp_sql_device_writer() = default;

void qlm_snmp_sql_device_writer::prepare(Connection& connection,
                                         const std::vector<int32_t>& items) {
    m_copy_text = prepare_device_table(connection, device_id(), items);
    m_column_ids = items;
    m_generation = m_owner.generation();
    m_prepared = true;
}

int qlm_snmp_sql_device_writer::add_record(int64_t time, std::span<const int32_t> measure_ids,
                                           std::span<const snmp_value> values) {
    const auto& devices = m_owner.configuration().device_items;
    const auto found = devices.find(device_id());
    if (found == devices.end())
        return -1;
    const std::vector<int32_t>& items = found->second;
    Connection* connection = m_owner.connection();
    if (!connection)
        return sql_write_retry;

    const bool stale = !m_prepared || m_generation != m_owner.generation() || m_column_ids != items;
    if (stale) {
        // Rows taken under the old columns go out under them first.
        if (!m_pending.empty() && flush() != 0)
            return sql_write_retry;
        try {
            prepare(*connection, items);
        } catch (const DbError& e) {
            m_prepared = false;
            return m_owner.failed("Подготовка " + device_table_name(device_id()), ReportKind::step,
                                  e)
                       ? sql_write_retry
                       : -1;
        }
    }

    add_device_row(m_pending, m_column_ids, time, measure_ids, values, m_row);
    // A writer with rows before this one is listed already.
    if (m_pending.rows() == 1)
        m_owner.note_pending(this);
    // The record now lives in the row: a lost connection keeps it here, not in the queue.
    if (m_pending.rows() >= sql_batch_rows)
        flush();
    return 0;
}

int qlm_snmp_sql_device_writer::flush() {
    while (!m_pending.empty()) {
        Connection* connection = m_owner.connection();
        if (!connection)
            return sql_write_retry;
        if (!m_prepared || m_generation != m_owner.generation()) {
            // A new connection: the table is looked at again on it.
            try {
                prepare(*connection, m_column_ids);
            } catch (const DbError& e) {
                m_prepared = false;
                if (m_owner.failed("Подготовка " + device_table_name(device_id()), ReportKind::step,
                                   e))
                    return sql_write_retry;
                m_pending.clear();  // the table cannot take them: reported
                return 0;
            }
        }
        if (m_uncertain) {
            if (settle_uncertain(*connection) != 0)
                return sql_write_retry;
            continue;
        }
        size_t handled = 0;
        const int rc =
            send_rows(*connection, 0, std::min(m_pending.rows(), sql_batch_rows), handled);
        m_pending.erase_front(handled);
        if (rc != 0)
            return sql_write_retry;
    }
    return 0;
}

void qlm_snmp_sql_device_writer::copy_pending(WriterSpool& spool) const {
    std::vector<BatchMarker> unless;
    if (m_uncertain)
        unless.push_back(BatchMarker{m_owner.writer_id(), m_uncertain->batch});
    for (size_t i = 0; i < m_pending.rows(); ++i) {
        if (m_uncertain && i == m_uncertain->rows)
            unless.clear();
        spool.add_row(device_id(), m_column_ids, m_pending.text(i, i + 1), unless);
    }
}

int qlm_snmp_sql_device_writer::settle_uncertain(Connection& connection) {
    if (!m_uncertain)
        return 0;
    try {
        if (m_owner.batch_committed(connection,
                                    BatchMarker{m_owner.writer_id(), m_uncertain->batch}))
            m_pending.erase_front(m_uncertain->rows);
    } catch (const DbError& e) {
        if (m_owner.failed("Выполнение " + batch_lookup_statement(), ReportKind::data_operation, e))
            return sql_write_retry;
        // Not known: sent again rather than lost.
    }
    m_uncertain.reset();
    return 0;
}

int qlm_snmp_sql_device_writer::send_rows(Connection& connection, size_t first, size_t last,
                                          size_t& handled) {
    try {
        if (m_owner.batch_markers(connection)) {
            int64_t batch = 0;
            std::optional<Transaction> transaction;
            try {
                transaction.emplace(connection, m_owner.begin_batch(connection, batch).c_str());
            } catch (const DbError& e) {
                if (!connection.usable())
                    throw;
                // The marker is refused (the table's rights): the rows go without it, never
                // dropped for it.
                connection.exec_script("ROLLBACK");
                m_owner.markers_refused(connection, e);
                return send_rows(connection, first, last, handled);
            }
            connection.copy_in(m_copy_text, m_pending.text(first, last));
            try {
                transaction->commit();
            } catch (const DbError&) {
                // The COMMIT went out and no answer came back: the rows may be stored.
                if (!connection.usable()) {
                    m_uncertain = UncertainBatch{batch, last - first};
                    m_owner.note_uncertain(this);
                }
                throw;
            }
        } else {
            connection.copy_in(m_copy_text, m_pending.text(first, last));
        }
    } catch (const DbError& e) {
        if (!connection.usable() || last - first == 1) {
            // Lost: the rows stay and go again whole. A single row refused is dropped.
            if (m_owner.failed(m_copy_text, ReportKind::data_operation, e))
                return sql_write_retry;
            handled = last;
            return 0;
        }
        // One of the rows was refused, and with it the whole copy: the halves are sent
        // apart, so only the refused row is dropped.
        const size_t middle = first + (last - first) / 2;
        if (send_rows(connection, first, middle, handled) != 0)
            return sql_write_retry;
        return send_rows(connection, middle, last, handled);
    }
    handled = last;
    m_owner.succeeded();
    return 0;
}

// ---------------------------------------------------------------------------------------
// The writer

void WriterInterrupt::interrupt() {
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    if (m_socket.valid())
        ::shutdown(m_socket.get(), SHUT_RDWR);
}

bool WriterInterrupt::interrupted() const {
    std::lock_guard lock(m_mutex);
    return m_interrupted;
}

void WriterInterrupt::reset() {
    std::lock_guard lock(m_mutex);
    m_interrupted = false;
}

void WriterInterrupt::watch(int socket) {
    ov::platform::UniqueFd copy(socket >= 0 ? ::fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1);
    std::lock_guard lock(m_mutex);
    m_socket = std::move(copy);
    if (m_interrupted && m_socket.valid())
        ::shutdown(m_socket.get(), SHUT_RDWR);
}

void WriterInterrupt::unwatch() {
    std::lock_guard lock(m_mutex);
    m_socket.reset();
}

qlm_snmp_sql_writer::qlm_snmp_sql_writer(const ov::logstore::WriterClock& clock,
                                         size_t max_queued_data,
                                         std::chrono::seconds reconnect_interval,
                                         std::string spool_path,
                                         std::shared_ptr<WriterInterrupt> interrupt)
    : qlm_snmp_writer(std::string(), clock),
      m_max_queued_data(max_queued_data),
      m_reconnect_interval(reconnect_interval),
      m_connect_complaint([&clock] { return clock.monotonic(); }),
      m_statement_complaint([&clock] { return clock.monotonic(); }),
      m_overflow_complaint([&clock] { return clock.monotonic(); }),
      m_spool_path(std::move(spool_path)),
      m_interrupt(interrupt ? std::move(interrupt) : std::make_shared<WriterInterrupt>()) {}

qlm_snmp_sql_writer::~qlm_snmp_sql_writer() = default;

std::unique_ptr<qlm_snmp_data_writer> qlm_snmp_sql_writer::create_device_writer(int32_t device_id) {
    return std::make_unique<qlm_snmp_sql_device_writer>(*this, device_id);
}

void qlm_snmp_sql_writer::set_configuration(const qlm_snmp_config& config) {
    m_config = SqlWriterConfig::of(config);
}

Connection* qlm_snmp_sql_writer::connection() {
    if (m_connection && m_connection->usable())
        return &*m_connection;
    if (m_connection)
        close();
    // A stop that could not wait: what is left waits for the spool.
    if (m_interrupt->interrupted())
        return nullptr;
    const auto now = clock().monotonic();
    if (m_last_attempt && now - *m_last_attempt < m_reconnect_interval)
        return nullptr;
    m_last_attempt = now;
    std::vector<ErrorRecord> records;
    // Named as every other connection is, with the database and its server, once they are
    // known.
    std::string step = connect_step_name;
    step.pop_back();
    try {
        const std::optional<DbSettings> settings = read_db_settings();
        if (!settings) {
            records.push_back(ErrorRecord{"OVSQL", {}, "the database settings are not set"});
        } else {
            step = connect_step(settings->connection());
            ConnectLimits limits;
            limits.connect_seconds = 10;
            // A stop may cut the connect off as well as a statement.
            m_connection.emplace(Connection::open(
                settings->connection(), limits,
                [interrupt = m_interrupt](int socket) { interrupt->watch(socket); }));
        }
    } catch (const DbError& e) {
        records = e.records();
    } catch (const std::exception& e) {
        records.push_back(ErrorRecord{"OVSQL", {}, e.what()});
    }
    if (!m_connection) {
        m_interrupt->unwatch();
        if (m_connect_complaint.complain()) {
            report_error(failure_text(ReportKind::step, ReportSeverity::error, step, records) +
                         unreported(m_connect_complaint) + "; " + std::to_string(queued_count()) +
                         " items wait in the queue");
        }
        return nullptr;
    }
    if (!m_connection->usable() || m_interrupt->interrupted()) {
        close();
        return nullptr;
    }
    ++m_generation;
    if (m_connect_complaint.release())
        report_info(success_text(ReportKind::step, step));
    // Before anything else is sent: a batch committed later would move the marker on.
    if (auto* writer = std::exchange(m_uncertain_writer, nullptr);
        writer && writer->settle_uncertain(*m_connection) != 0) {
        m_uncertain_writer = writer;
        return nullptr;
    }
    return &*m_connection;
}

void qlm_snmp_sql_writer::close() {
    m_interrupt->unwatch();
    m_connection.reset();
}

bool qlm_snmp_sql_writer::failed(const std::string& name, ReportKind kind, const DbError& error) {
    set_last_error(m_interrupt->interrupted()
                       ? "the stop could not wait for the database: " + std::string(error.what())
                       : std::string(error.what()));
    if (m_connection && !m_connection->usable()) {
        // The server went away in the middle: the statement is tried again on a new
        // connection, and the connection's loss is reported as one failure.
        close();
        m_lost_during_drain = true;
        if (m_connect_complaint.complain())
            report_error(failure_text(kind, ReportSeverity::error, name, error.records()));
        return true;
    }
    if (m_statement_complaint.complain())
        report_error(failure_text(kind, ReportSeverity::error, name, error.records()) +
                     unreported(m_statement_complaint));
    return false;
}

void qlm_snmp_sql_writer::succeeded() {
    if (m_statement_complaint.release())
        report_info("Database statements succeed again on " +
                    (m_connection ? m_connection->description() : std::string("the database")));
}

bool qlm_snmp_sql_writer::batch_markers(Connection& connection) {
    if (m_batch_generation == m_generation)
        return m_batch_table;
    m_batch_generation = m_generation;
    m_batch_table = false;
    if (m_batch_table_refused)
        return false;
    try {
        if (!connection.table_exists(batch_table_name))
            connection.exec_script(batch_table_statement());
        m_batch_table = true;
    } catch (const DbError& e) {
        if (!connection.usable())
            throw;
        m_batch_table_refused = true;
        report_error("The table \"" + std::string(batch_table_name) + "\" cannot be made on " +
                     connection.description() + " (" + e.what() +
                     "): a data batch whose commit gets no answer may be stored twice until "
                     "the database's owner makes it (" +
                     batch_table_statement() + ")");
    }
    return m_batch_table;
}

namespace {

// A random positive id, never 0.
int64_t random_id() {
    std::random_device random;
    const uint64_t bits = (uint64_t{random()} << 32) ^ random();
    return static_cast<int64_t>(bits >> 1) | 1;
}

// The statement that stores a marker in the transaction it runs in. The numbers are the
// writer's own; the time is the writer's, as the purge's threshold.
std::string marker_statement(Connection& connection, const BatchMarker& marker,
                             int64_t wall_seconds) {
    return "INSERT INTO " + quote_name(batch_table_name) +
           " (\"Writer\", \"Batch\", \"Written\") VALUES (" + std::to_string(marker.writer) + ", " +
           std::to_string(marker.batch) + ", " +
           connection.quote_literal(timestamp_text(wall_seconds_of_utc(wall_seconds))) +
           "::timestamp) ON CONFLICT (\"Writer\") DO UPDATE SET \"Batch\" = EXCLUDED.\"Batch\", "
           "\"Written\" = EXCLUDED.\"Written\"";
}

}  // namespace

int64_t qlm_snmp_sql_writer::writer_id() {
    if (m_writer_id == 0)
        m_writer_id = random_id();
    return m_writer_id;
}

void qlm_snmp_sql_writer::markers_refused(Connection& connection, const DbError& error) {
    m_batch_table = false;
    m_batch_table_refused = true;
    report_error("The writer's marker cannot be stored in \"" + std::string(batch_table_name) +
                 "\" on " + connection.description() + " (" + error.what() +
                 "): a data batch whose commit gets no answer may be stored twice until its "
                 "role may insert and update the table's rows");
}

std::string qlm_snmp_sql_writer::begin_batch(Connection& connection, int64_t& batch) {
    batch = ++m_batch;
    return "BEGIN; " +
           marker_statement(connection, BatchMarker{writer_id(), batch}, clock().wall_seconds());
}

bool qlm_snmp_sql_writer::batch_committed(Connection& connection, const BatchMarker& marker) {
    Params params;
    params.add(marker.writer);
    const Result result = connection.exec(batch_lookup_statement(), params);
    return result.rows() == 1 && result.int64(0, 0) >= marker.batch;
}

void qlm_snmp_sql_writer::note_result(int /*rc*/, const std::string& /*cause*/) {
    // Reported where the database step failed, with the database's own records.
}

int qlm_snmp_sql_writer::write_data(qlm_snmp_data_record& record) {
    const int rc = record.writer->add_record(record.time, record.measure_ids, record.values);
    // Only a database that is away keeps the record; one the database refused is dropped
    // (reported), so it cannot hold up the records behind it.
    return rc == sql_write_retry ? rc : 0;
}

bool qlm_snmp_sql_writer::rise_numbers_stored(Connection& connection) {
    if (m_rise_numbers_generation == m_generation)
        return m_rise_numbers_stored;
    const RiseNumberColumn column = ensure_rise_number_column(connection, !m_rise_number_refused);
    if (column.added) {
        report_info("AlarmList on " + connection.description() +
                    " has been given the column RiseNumber, which tells alarms of one source "
                    "raised within one second apart");
    } else if (!column.present && !m_rise_number_refused) {
        m_rise_number_refused = true;
        report_error("AlarmList on " + connection.description() +
                     " has no column RiseNumber and it cannot be added (" + column.missing_reason +
                     "): alarms of one source raised within one second are stored as one row "
                     "until the table's owner adds it (ALTER TABLE \"AlarmList\" ADD COLUMN "
                     "\"RiseNumber\" integer NULL)");
    }
    m_rise_numbers_generation = m_generation;
    m_rise_numbers_stored = column.present;
    return column.present;
}

int qlm_snmp_sql_writer::write_alarm(qlm_snmp_alarm_entry& entry) {
    if (!entry.record)
        return 0;
    Connection* connection = this->connection();
    if (!connection)
        return sql_write_retry;
    qlm_snmp_alarm_record& record = *entry.record;
    AlarmListRow row = numbered_alarm_row(entry);
    bool numbered = true;
    // The step a failure names: the row's own statement unless finding its row failed.
    std::string step;
    const auto statement_step = [&] {
        return (row.release ? "Открытие " : "Выполнение ") +
               alarm_row_statement(row.release, numbered);
    };
    try {
        numbered = rise_numbers_stored(*connection);
        if (numbered && row.rise_number == unknown_rise_number) {
            // Raised before this writer started. A flag already set says its release is
            // stored: a second release entry must not end another alarm's row.
            if (record.written() != 0 || !find_release_row(*connection, row, step)) {
                // No open row is left for it: nothing to end.
                succeeded();
                record.set_written_for(entry.line.release_time);
                return 0;
            }
            // Kept, so that the release tried again ends the same row.
            m_raise_numbers.bind(record, raise_key_of(row), row.rise_number);
        }
        // A raise stored before (written again after a lost connection, or announced again
        // after a restart) adds nothing.
        step = statement_step();
        store_alarm_row(*connection, row, numbered);
    } catch (const DbError& e) {
        failed(step.empty() ? statement_step() : step, ReportKind::step, e);
        // Kept at the head of the queue either way; the drain of this execute ends here.
        return sql_write_retry;
    }
    succeeded();
    record.set_written_for(entry.line.release_time);
    if (row.release)
        m_raise_numbers.forget(record);
    return 0;
}

void qlm_snmp_sql_writer::release_unheld_trap_rows() {
    release_unheld_trap_alarms(
        [this]() -> std::optional<std::vector<AlarmRecordPtr>> {
            try {
                return open_trap_alarms(*m_connection);
            } catch (const DbError& e) {
                failed(open_trap_alarms_statement(), ReportKind::step, e);
                return std::nullopt;
            }
        },
        wall_seconds_of_utc, false);
}

int qlm_snmp_sql_writer::write_trap(qlm_snmp_trap_record& /*record*/) {
    return 0;
}

int qlm_snmp_sql_writer::purge_old_rows() {
    Connection* connection = this->connection();
    if (!connection)
        return sql_write_retry;
    const int64_t now = clock().wall_seconds();
    const std::string threshold =
        timestamp_text(wall_seconds_of_utc(now - retention_seconds(m_config.storage_period_code)));
    Params params;
    params.add(threshold);
    int rc = 0;
    auto run = [&](const std::string& sql) {
        if (!m_connection)
            return;
        try {
            m_connection->exec(sql, params);
        } catch (const DbError& e) {
            if (rc == 0)
                rc = failed(sql, ReportKind::data_operation, e) ? sql_write_retry : -1;
        }
    };
    // The markers of writers gone long ago.
    if (m_batch_table)
        run("DELETE FROM " + quote_name(batch_table_name) + " WHERE \"Written\"<$1::timestamp");
    // An open alarm stays whatever its age: it is still going on.
    run("DELETE FROM \"AlarmList\" WHERE \"RiseTime\"<$1::timestamp AND \"ReleaseTime\" IS NOT "
        "NULL");
    for (int32_t device : m_config.device_order) {
        if (!m_connection)
            break;
        bool exists = false;
        try {
            exists = m_connection->table_exists(device_table_name(device));
        } catch (const DbError& e) {
            if (rc == 0)
                rc = failed("Перемещение в начало " + device_table_name(device),
                            ReportKind::data_operation, e)
                         ? sql_write_retry
                         : -1;
            continue;
        }
        if (exists)
            run("DELETE FROM " + quote_name(device_table_name(device)) +
                " WHERE \"StartTime\"<$1::timestamp");
    }
    return rc;
}

void qlm_snmp_sql_writer::note_pending(qlm_snmp_sql_device_writer* writer) {
    if (std::find(m_pending_writers.begin(), m_pending_writers.end(), writer) ==
        m_pending_writers.end())
        m_pending_writers.push_back(writer);
}

size_t qlm_snmp_sql_writer::waiting_count() const {
    size_t rows = 0;
    for (const auto* writer : m_pending_writers)
        rows += writer->pending_rows();
    return queued_alarm_count() + queued_data_count() + rows + spooled_count();
}

int qlm_snmp_sql_writer::flush_pending() {
    int rc = 0;
    for (auto it = m_pending_writers.begin(); it != m_pending_writers.end();) {
        if (rc == 0)
            rc = (*it)->flush();
        if ((*it)->pending_rows() == 0)
            it = m_pending_writers.erase(it);
        else
            ++it;
    }
    return rc;
}

void qlm_snmp_sql_writer::bound_queue() {
    if (queued_data_count() <= m_max_queued_data)
        return;
    m_dropped += drop_oldest_data(m_max_queued_data);
    const bool reported_before = m_overflow_complaint.failing();
    // Each report counts the records dropped since the one before, so that the reports of
    // an outage add up to what it cost; those a backed-off report leaves out are counted by
    // the next one, the recovery's or the stop's.
    if (m_overflow_complaint.complain()) {
        report_error("The database is away and " + std::to_string(m_max_queued_data) +
                     " data records wait: " + std::to_string(m_dropped) +
                     " oldest records were dropped" +
                     (reported_before ? " since the last report" : ""));
        m_dropped = 0;
    }
}

int qlm_snmp_sql_writer::execute() {
    m_lost_during_drain = false;
    int rc = 0;
    if (connection()) {
        release_unheld_trap_rows();
        // What the last stop kept goes first, then rows kept from a lost connection, then the
        // queue.
        rc = store_spooled();
        if (rc == 0)
            rc = flush_pending();
        if (rc == 0)
            rc = drain();
        const int flushed = flush_pending();
        if (rc == 0)
            rc = flushed;
        // Purge once per storage period, the first time at once.
        const int64_t now = clock().wall_seconds();
        if (m_connection && now > m_last_purge + retention_seconds(m_config.storage_period_code)) {
            if (purge_old_rows() != sql_write_retry)
                m_last_purge = clock().wall_seconds();
        }
    } else {
        rc = sql_write_retry;
    }
    if (!m_connection) {
        bound_queue();
    } else if (queued_data_count() == 0 && m_overflow_complaint.failing()) {
        m_overflow_complaint.release();
        if (m_dropped > 0) {
            report_error("The database takes the data records again; " + std::to_string(m_dropped) +
                         " oldest records were dropped since the last report");
        }
        m_dropped = 0;
    }
    // The session is renewed now and then, as it always was; statements are prepared again
    // on the new one.
    if (m_execute_counter >= renewal_calls) {
        m_execute_counter = 0;
        if (m_connection) {
            close();
            m_last_attempt.reset();
        }
    } else {
        ++m_execute_counter;
    }
    return rc;
}

// ---------------------------------------------------------------------------------------
// The spool

namespace {

std::string count_text(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void qlm_snmp_sql_writer::load_spool() {
    if (m_spool_path.empty())
        return;
    SpoolRead read = read_spool_file(m_spool_path);
    switch (read.state) {
        case SpoolRead::State::absent:
            return;
        case SpoolRead::State::read:
            report_info(count_text(read.spool.items(), "item", "items") + " kept in '" +
                        m_spool_path + "' at the last stop (" +
                        count_text(read.spool.alarms.size(), "alarm raise or release",
                                   "alarm raises and releases") +
                        ", " + count_text(read.spool.data_rows(), "data record", "data records") +
                        ") are written to the database before anything else");
            m_spooled = std::move(read.spool);
            m_raise_numbers.take_spooled(m_spooled->alarms);
            return;
        case SpoolRead::State::unreadable:
            m_spool_blocked = "the spool there cannot be read (" + read.problem + ")";
            report_error(
                "The writer's spool '" + m_spool_path + "' cannot be read: " + read.problem +
                ". Its items are not written, and no spool is written over it until it can "
                "be read");
            return;
        case SpoolRead::State::damaged:
            break;
    }
    std::string text = "The writer's spool '" + m_spool_path + "' is damaged: " + read.problem;
    try {
        const std::string aside =
            set_spool_aside(m_spool_path, wall_seconds_of_utc(clock().wall_seconds()));
        text += ". It is set aside as '" + aside + "' and none of its items is written";
    } catch (const ov::Error& e) {
        m_spool_blocked = "a damaged spool there could not be set aside";
        text += ". None of its items is written. " + std::string(e.what()) +
                ", so it stays where it is and no spool is written over it";
    }
    report_error(text);
}

SqlSpoolOutcome qlm_snmp_sql_writer::save_spool() {
    SqlSpoolOutcome out;
    // Nothing is let go of before the file is written: a spool that cannot be written leaves
    // the writer as it was.
    WriterSpool spool = m_spooled ? *m_spooled : WriterSpool();
    // The rows of a spool whose store got no answer to its COMMIT are left out at the next
    // store if that one was committed after all (its alarms are stored once either way).
    if (m_spooled && m_spool_uncertain && m_spooled->id != 0) {
        for (SpoolRows& group : spool.data)
            group.add_unless(BatchMarker{m_spooled->id, 1});
    }
    do
        spool.id = random_id();
    while (m_spooled && spool.id == m_spooled->id);
    // Per device, the rows taken go before the records still queued.
    for (const auto* writer : m_pending_writers)
        writer->copy_pending(spool);
    CopyRows row;
    std::vector<double> values;
    for_each_queued(
        [&](const qlm_snmp_alarm_entry& entry) {
            if (!entry.record)
                return;
            spool.alarms.push_back(numbered_alarm_row(entry));
        },
        [&](const qlm_snmp_data_record& record) {
            const int32_t device = record.writer->device_id();
            const auto items = m_config.device_items.find(device);
            if (items == m_config.device_items.end()) {
                // Its write would drop it as well.
                ++out.unconfigured;
                return;
            }
            row.clear();
            add_device_row(row, items->second, record.time, record.measure_ids, record.values,
                           values);
            spool.add_row(device, items->second, row.text(0, 1));
        });
    // The records the queue's bound dropped since its last report are counted here too.
    out.dropped = spool.keep_newest_rows(m_max_queued_data) + m_dropped;

    std::string failure;
    if (m_spool_path.empty()) {
        failure = "this writer keeps no spool";
    } else if (!m_spool_blocked.empty()) {
        // Never over a spool that was not read.
        failure = m_spool_blocked;
    } else if (!spool.empty()) {
        try {
            write_spool_file(m_spool_path, spool);
        } catch (const ov::Error& e) {
            failure = e.what();
        }
    }
    const std::string cause = last_error().empty() ? std::string() : " (" + last_error() + ")";
    if (!failure.empty()) {
        out.text = count_text(waiting_count(), "queued item", "queued items") +
                   " could not be written to the database" + cause;
        if (!m_spool_path.empty())
            out.text += " and cannot be kept in '" + m_spool_path + "': " + failure + ".";
        out.text +=
            " They stay in memory for the next run of polling and are lost if the service "
            "ends first";
        return out;
    }
    out.saved = true;
    out.kept = spool.items();
    m_dropped = 0;
    m_overflow_complaint.release();
    for (auto* writer : m_pending_writers)
        writer->clear_pending();
    m_pending_writers.clear();
    clear_queues();
    m_spooled.reset();
    m_spool_uncertain = false;
    out.text = count_text(out.kept, "queued item", "queued items") +
               " could not be written to the database" + cause + ": they are kept in '" +
               m_spool_path + "' and written to the database first at the next start";
    if (out.dropped > 0) {
        out.text += "; " + count_text(out.dropped, "older data record", "older data records") +
                    " could not be kept (the spool holds at most " +
                    std::to_string(m_max_queued_data) + " data records)";
    }
    if (out.unconfigured > 0) {
        out.text += "; " + count_text(out.unconfigured, "data record", "data records") +
                    " of devices no longer configured are not kept";
    }
    return out;
}

AlarmListRow qlm_snmp_sql_writer::numbered_alarm_row(const qlm_snmp_alarm_entry& entry) {
    qlm_snmp_alarm_record& record = *entry.record;
    AlarmListRow row = alarm_row_of(record, entry.line.raise_time, entry.line.release_time, 0);
    if (!row.release)
        row.rise_number = m_raise_numbers.raise_number(record, raise_key_of(row));
    else
        row.rise_number = m_raise_numbers.known(record).value_or(unknown_rise_number);
    return row;
}

bool qlm_snmp_sql_writer::find_release_row(Connection& connection, AlarmListRow& release,
                                           std::string& step) {
    step = "Выполнение " + open_rows_statement();
    const std::optional<int32_t> found = open_row_of_release(connection, release, m_raise_numbers);
    if (found)
        release.rise_number = *found;
    return found.has_value();
}

size_t qlm_snmp_sql_writer::copy_spooled(Connection& connection, const std::string& copy_text,
                                         const SpoolRows& rows, size_t first, size_t last) {
    // Within the transaction: a refused copy undoes only itself.
    connection.exec_script("SAVEPOINT spooled_rows");
    try {
        connection.copy_in(copy_text, rows.text(first, last));
        connection.exec_script("RELEASE SAVEPOINT spooled_rows");
        return 0;
    } catch (const DbError& e) {
        if (!connection.usable())
            throw;
        connection.exec_script("ROLLBACK TO SAVEPOINT spooled_rows");
        connection.exec_script("RELEASE SAVEPOINT spooled_rows");
        if (last - first == 1) {
            failed(copy_text, ReportKind::data_operation, e);
            return 1;
        }
    }
    const size_t middle = first + (last - first) / 2;
    return copy_spooled(connection, copy_text, rows, first, middle) +
           copy_spooled(connection, copy_text, rows, middle, last);
}

int qlm_snmp_sql_writer::store_spooled() {
    if (!m_spooled)
        return 0;
    Connection* connection = this->connection();
    if (!connection)
        return sql_write_retry;
    WriterSpool& spool = *m_spooled;
    size_t refused = 0;
    size_t stored_before = 0;  // rows whose COMMIT got no answer and was made after all
    std::string step;
    try {
        bool markers = batch_markers(*connection);
        step = "Выполнение " + batch_lookup_statement();
        if (markers && spool.id != 0 && batch_committed(*connection, BatchMarker{spool.id, 1})) {
            // Stored by a store whose COMMIT got no answer.
            return spool_stored(0, spool.data_rows() + spool.alarms.size());
        }
        std::vector<bool> skipped(spool.data.size(), false);
        for (size_t g = 0; g < spool.data.size(); ++g) {
            for (const BatchMarker& marker : spool.data[g].unless()) {
                if (markers && !skipped[g] && batch_committed(*connection, marker)) {
                    skipped[g] = true;
                    stored_before += spool.data[g].rows();
                }
            }
        }
        // The tables first, each made ready once (for every column its groups use), each
        // statement committed by itself, so the transaction holds no lock that readers wait
        // for.
        std::vector<std::optional<std::string>> copies(spool.data.size());
        std::unordered_map<int32_t, std::vector<int32_t>> table_columns;
        std::vector<int32_t> tables;
        for (size_t g = 0; g < spool.data.size(); ++g) {
            const SpoolRows& group = spool.data[g];
            if (skipped[g])
                continue;
            auto [at, added] = table_columns.try_emplace(group.device_id());
            if (added)
                tables.push_back(group.device_id());
            for (int32_t id : group.columns()) {
                if (std::find(at->second.begin(), at->second.end(), id) == at->second.end())
                    at->second.push_back(id);
            }
        }
        for (int32_t device : tables) {
            step = "Подготовка " + device_table_name(device);
            try {
                prepare_device_table(*connection, device, table_columns[device]);
            } catch (const DbError& e) {
                if (!connection->usable())
                    throw;
                // The table cannot take them, as it could not take them live: reported.
                failed(step, ReportKind::step, e);
                table_columns.erase(device);
            }
        }
        for (size_t g = 0; g < spool.data.size(); ++g) {
            const SpoolRows& group = spool.data[g];
            if (skipped[g])
                continue;
            if (table_columns.count(group.device_id()))
                copies[g] = device_copy_text(group.device_id(), group.columns());
            else
                refused += group.rows();
        }
        const bool numbered = rise_numbers_stored(*connection);
        // Every item or none: a spool stored in part would be stored again in part. One COPY
        // per group; when the server refuses a row, the transaction is tried once more with
        // each COPY in a savepoint of its own, so that only the refused rows are left out.
        const size_t refused_before = refused;
        bool careful = false;
        while (true) {
            refused = refused_before;
            // With its marker, so that a COMMIT without an answer is looked up, not repeated.
            const std::string begin =
                markers && spool.id != 0
                    ? "BEGIN; " + marker_statement(*connection, BatchMarker{spool.id, 1},
                                                   clock().wall_seconds())
                    : std::string("BEGIN");
            std::optional<Transaction> opened;
            try {
                opened.emplace(*connection, begin.c_str());
            } catch (const DbError& e) {
                if (!connection->usable() || !markers)
                    throw;
                // The marker is refused: the spool is stored without it.
                connection->exec_script("ROLLBACK");
                markers_refused(*connection, e);
                markers = false;
                continue;
            }
            Transaction& transaction = *opened;
            for (AlarmListRow& row : spool.alarms) {
                // An alarm raised before the writer that kept it: its row is found here, and
                // the number kept in the spool's row in case the transaction must be tried
                // again.
                if (numbered && row.rise_number == unknown_rise_number &&
                    !find_release_row(*connection, row, step))
                    continue;
                step = (row.release ? "Открытие " : "Выполнение ") +
                       alarm_row_statement(row.release, numbered);
                store_alarm_row(*connection, row, numbered);
            }
            bool refusal = false;
            for (size_t g = 0; g < spool.data.size() && !refusal; ++g) {
                if (!copies[g])
                    continue;
                step = *copies[g];
                if (careful) {
                    refused += copy_spooled(*connection, *copies[g], spool.data[g], 0,
                                            spool.data[g].rows());
                    continue;
                }
                try {
                    connection->copy_in(*copies[g], spool.data[g].text(0, spool.data[g].rows()));
                } catch (const DbError&) {
                    if (!connection->usable())
                        throw;
                    refusal = true;  // rolled back with the transaction, tried again
                }
            }
            if (refusal) {
                careful = true;
                continue;
            }
            step = "COMMIT";
            try {
                transaction.commit();
            } catch (const DbError&) {
                m_spool_uncertain = !connection->usable();
                throw;
            }
            break;
        }
    } catch (const DbError& e) {
        // A refused alarm holds the spool as it holds the queue: tried again at the next
        // execute.
        failed(step, ReportKind::step, e);
        return sql_write_retry;
    }
    return spool_stored(refused, stored_before);
}

int qlm_snmp_sql_writer::spool_stored(size_t refused, size_t stored_before) {
    succeeded();
    const WriterSpool& spool = *m_spooled;
    std::string text = count_text(spool.items() - refused - stored_before, "item", "items") +
                       " kept in '" + m_spool_path +
                       "' at the last stop are stored in the database";
    if (stored_before > 0) {
        text += "; " + count_text(stored_before, "item was", "items were") +
                " stored already (the answer to their commit was lost)";
    }
    if (refused > 0)
        text += "; " + count_text(refused, "row", "rows") + " the database refused are dropped";
    m_spooled.reset();
    m_spool_uncertain = false;
    const int removed = ::unlink(m_spool_path.c_str()) == 0 ? 0 : errno;
    if (removed != 0 && removed != ENOENT) {
        report_error(text + ", but the spool cannot be removed: " + ov::errno_text(removed) +
                     ". Remove it before the service starts again, or its items are stored a "
                     "second time");
    } else {
        report_info(text);
    }
    return 0;
}
