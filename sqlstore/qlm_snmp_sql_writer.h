#pragma once
// The SQL writer: the queues of the log-file writer, written to the database instead of
// files. Measured values go into one table per device ("T%04X", a column "F%04X" per item of
// the device's measure list), alarms into AlarmList, traps are dropped.
//
// The writer survives the database going away: a write that finds the connection lost
// leaves its item queued, the connection is reopened on a later execute (at most one attempt
// per reconnect interval) and every statement is prepared again on it. While the database is
// away the data queue is bounded (the oldest records go first, and that is reported); alarms
// are never dropped. A failed write ends the drain of that execute, so execute always ends.
// Repeated failures are reported once (then backed off) and the recovery once.
//
// A writer stopped while the database is away keeps what it holds in its spool file (see
// writer_spool.h): save_spool() at the stop, load_spool() when the next one is made, whose
// first execute stores the spool's items in one transaction before anything queued since,
// then removes the file. Alarm rows carry a rise number (alarm_rows.h): raises of one source
// within one second are rows of their own, and a raise or release written again changes
// nothing.
//
// A stop that cannot wait for a database that does not answer interrupts the writer from
// another thread (WriterInterrupt): the statement in flight fails at once, its rows stay with
// the writer, and save_spool() keeps them with the rest.
//
// Threads: the queueing functions of the base run on the poll and alarm threads, and the
// interrupt on the thread that stops the service; everything else (configuration, execute,
// the database) on the program thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "logstore/writer/qlm_snmp_writer.h"
#include "platform/complaint.h"
#include "platform/unique_fd.h"
#include "sqlstore/alarm_rows.h"
#include "sqlstore/db_report.h"
#include "sqlstore/pg_connection.h"
#include "sqlstore/writer_spool.h"

class qlm_snmp_config;
class qlm_snmp_sql_writer;

// A write that found the database away: the item stays queued.
inline constexpr int sql_write_retry = 3;

// Rows a device writer sends in one COPY.
inline constexpr size_t sql_batch_rows = 5000;

// The table of the writers' batch markers (see qlm_snmp_sql_writer::batch_markers), made by
// the writer where it is missing, and the statements that make it and read a marker.
inline constexpr const char* batch_table_name = "WriterBatch";
const std::string& batch_table_statement();
const std::string& batch_lookup_statement();

// The table and column names of the device tables.
std::string device_table_name(int32_t device_id);
std::string device_column_name(int32_t item_id);

// Makes the device's table with a column per item (and its index), or adds the columns it
// lacks; the COPY statement of a row of those columns. Throws DbError.
std::string prepare_device_table(ov::sqlstore::Connection& connection, int32_t device_id,
                                 const std::vector<int32_t>& items);

// The COPY statement of rows of those columns of the device's table.
std::string device_copy_text(int32_t device_id, const std::vector<int32_t>& columns);

// Appends a record to rows as one row of the columns: its time, then each column's value or
// NULL when the record has none (or one a column cannot hold). scratch: reused between calls.
void add_device_row(ov::sqlstore::CopyRows& rows, const std::vector<int32_t>& columns, int64_t time,
                    std::span<const int32_t> measure_ids, std::span<const snmp_value> values,
                    std::vector<double>& scratch);

// What the writer needs of the configuration, copied at each prepare, so nothing points into
// a configuration that the service replaces between runs.
struct SqlWriterConfig {
    int32_t storage_period_code = 0;
    std::vector<int32_t> device_order;
    // The ids of every item of the device's measure list (groups included), in list order.
    std::unordered_map<int32_t, std::vector<int32_t>> device_items;

    static SqlWriterConfig of(const qlm_snmp_config& config);
};

// The writer of one device's table: the table made (or its missing columns added) once on
// each connection, or again when the device's measure list has changed.
//
// Records are taken from the queue into rows of COPY text (the values are data of the copy,
// never SQL text) and sent with COPY ... FROM STDIN, sql_batch_rows at a time and what is
// left when the writer's execute has drained the queue, so a record costs no round trip of
// its own. A COPY is one statement: the server stores every row of it or none; it commits
// with the writer's batch marker (see batch_markers). Rows that a lost connection did not
// let through stay with the device writer and go first on the next connection, whole; those
// whose COMMIT got no answer go again only when their marker says they were not stored, so
// none is stored twice. A COPY that a working connection refuses is
// sent again in halves, and those in halves, so only a refused record is dropped (and
// reported).
class qlm_snmp_sql_device_writer : public qlm_snmp_data_writer {
  public:
    qlm_snmp_sql_device_writer(qlm_snmp_sql_writer& owner, int32_t device_id);
    ~qlm_snmp_sql_device_writer() override;

    // 0 taken (into a row to send) or written; -1 dropped (the device is not configured, or
    // its table could not be made on a working connection: reported); sql_write_retry when
    // the database is away.
    int add_record(int64_t time, std::span<const int32_t> measure_ids,
                   std::span<const snmp_value> values) override;

    // Sends the rows taken: 0 when none is left; sql_write_retry when the connection was
    // lost (the rows not sent stay).
    int flush();
    size_t pending_rows() const { return m_pending.rows(); }
    // Looks up the batch whose COMMIT got no answer, if any, and drops its rows when it was
    // stored: 0, or sql_write_retry when the connection was lost (the batch stays in doubt).
    int settle_uncertain(ov::sqlstore::Connection& connection);
    // Copies the rows taken into the spool, after what it holds (those of a batch whose
    // COMMIT got no answer with its marker).
    void copy_pending(ov::sqlstore::WriterSpool& spool) const;
    void clear_pending() { m_pending.clear(); }

  private:
    // Makes the table ready for the items and words the COPY.
    void prepare(ov::sqlstore::Connection& connection, const std::vector<int32_t>& items);
    // Stores rows [first, last) of m_pending: in one COPY, or in halves when the connection
    // refused that. 0, or sql_write_retry when the connection was lost. handled: the rows
    // stored or dropped, always the first ones.
    int send_rows(ov::sqlstore::Connection& connection, size_t first, size_t last, size_t& handled);

    // Rows whose COMMIT was sent when the connection was lost: the first rows of m_pending,
    // stored or not as the batch's marker says on the next connection.
    struct UncertainBatch {
        int64_t batch = 0;
        size_t rows = 0;
    };
    qlm_snmp_sql_writer& m_owner;
    std::optional<UncertainBatch> m_uncertain;
    std::vector<int32_t> m_column_ids;
    std::string m_copy_text;    // COPY "T...." ("StartTime", "F....", ...) FROM STDIN
    uint64_t m_generation = 0;  // of the connection the table was made on
    bool m_prepared = false;
    ov::sqlstore::CopyRows m_pending;  // taken from the queue, not yet stored
    std::vector<double> m_row;         // one record's values by column (reused)
};

// Lets another thread cut off what the writer waits for on its database, for a stop that
// cannot wait for a database that does not answer (a server stopped, a network that drops
// replies). Shared by the writer and whoever stops it, which may outlive each other.
//
// The writer watches the socket of each connection it opens (a duplicate of it, so that the
// socket cannot be closed and its number reused while it is watched); interrupt() shuts it
// down, which ends any wait of libpq on it at once, as a connection lost does. Thread-safe.
class WriterInterrupt {
  public:
    // Any thread: cuts the watched connection off, and every connection watched later.
    void interrupt();
    bool interrupted() const;
    // The writer's thread, before its next run: connections are left alone again.
    void reset();
    // The writer's thread: the connection now open (cut off at once after an interrupt), or
    // none.
    void watch(int socket);
    void unwatch();

  private:
    mutable std::mutex m_mutex;
    ov::platform::UniqueFd m_socket;  // guarded by m_mutex
    bool m_interrupted = false;       // guarded by m_mutex
};

// What a stop did with the items the writer could not write.
struct SqlSpoolOutcome {
    bool saved = false;       // every item is in the spool (or there was none): the writer may go
    size_t kept = 0;          // items in the spool
    size_t dropped = 0;       // the oldest data records, beyond the bound
    size_t unconfigured = 0;  // data records of devices the configuration no longer has
    std::string text;         // the report
};

class qlm_snmp_sql_writer : public qlm_snmp_writer {
  public:
    static constexpr size_t default_max_queued_data = 200000;
    static constexpr std::chrono::seconds default_reconnect_interval{5};
    // execute calls between renewals of the session.
    static constexpr int32_t renewal_calls = 101;

    // spool_path: the spool file; empty: the writer keeps nothing beyond its life.
    // interrupt: how a stop cuts off its database work (see WriterInterrupt); after an
    // interrupt the writer opens no connection: its items wait for save_spool().
    explicit qlm_snmp_sql_writer(
        const ov::logstore::WriterClock& clock = ov::logstore::real_writer_clock(),
        size_t max_queued_data = default_max_queued_data,
        std::chrono::seconds reconnect_interval = default_reconnect_interval,
        std::string spool_path = {},
        std::shared_ptr<WriterInterrupt> interrupt = std::make_shared<WriterInterrupt>());
    ~qlm_snmp_sql_writer() override;

    std::unique_ptr<qlm_snmp_data_writer> create_device_writer(int32_t device_id) override;
    int write_data(qlm_snmp_data_record& record) override;
    int write_alarm(qlm_snmp_alarm_entry& entry) override;
    // Traps are not stored in the database.
    int write_trap(qlm_snmp_trap_record& record) override;
    // Connects when needed, stores the spool's items, drains, purges when due, renews the
    // session every 102nd call. 0 when every queue was emptied, else the failed write's code.
    int execute() override;

    // Takes in the spool a stopped writer left, reported; a damaged one is set aside.
    void load_spool();
    // At a stop: writes every alarm and data record the writer holds to the spool (the data
    // records bounded as the queue is, the oldest dropped) and lets go of them. When the
    // spool cannot be written, the writer keeps them. Traps are not kept: the database
    // keeps none.
    SqlSpoolOutcome save_spool();
    const std::string& spool_path() const { return m_spool_path; }
    // Items taken in from the spool and not yet stored.
    size_t spooled_count() const { return m_spooled ? m_spooled->items() : 0; }

    void set_configuration(const qlm_snmp_config& config);
    void set_configuration(SqlWriterConfig config) { m_config = std::move(config); }
    const SqlWriterConfig& configuration() const { return m_config; }

    // --- For the device writers (program thread).
    // The open connection, connecting when due; null while the database is away.
    ov::sqlstore::Connection* connection();
    // Counts the connections opened: a statement prepared under another generation is gone.
    uint64_t generation() const { return m_generation; }
    // A statement failed: a lost connection is closed (true: retry later); else the failure
    // is reported (backed off) and false returned.
    bool failed(const std::string& name, ov::sqlstore::ReportKind kind,
                const ov::sqlstore::DbError& error);
    void succeeded();

    // Batch markers: each COPY of a device writer commits, in its own transaction, the
    // writer's row of "WriterBatch" ("Writer" this writer's random id, "Batch" the batch's
    // number), so that a batch whose COMMIT got no answer is looked up on the next
    // connection instead of being sent twice. False where the table cannot be made (reported
    // once): each COPY then commits by itself, as before. Throws DbError when the connection
    // is lost.
    bool batch_markers(ov::sqlstore::Connection& connection);
    // The BEGIN of the next batch's transaction, with its marker; its number in batch.
    std::string begin_batch(ov::sqlstore::Connection& connection, int64_t& batch);
    // A marker was refused on a working connection: batches go without one from now on
    // (reported).
    void markers_refused(ov::sqlstore::Connection& connection, const ov::sqlstore::DbError& error);
    // Whether the batch was committed. Throws DbError.
    bool batch_committed(ov::sqlstore::Connection& connection,
                         const ov::sqlstore::BatchMarker& marker);
    int64_t writer_id();

    // A device writer's batch got no answer to its COMMIT: it is looked up first on the next
    // connection, before any other batch of this writer moves the marker on.
    void note_uncertain(qlm_snmp_sql_device_writer* writer) { m_uncertain_writer = writer; }

    bool connected() const { return m_connection.has_value(); }
    // Items to store: alarms and data records in the queues, rows taken by device writers
    // and not yet stored, and the spool's items.
    size_t waiting_count() const;
    // A device writer holds rows to send (program thread).
    void note_pending(qlm_snmp_sql_device_writer* writer);
    // Runs the purge now (tests and the benchmark): 0 or the first failure.
    int purge_old_rows();

  protected:
    void note_result(int rc, const std::string& cause) override;

  private:
    void close();
    void bound_queue();
    // Sends the rows of every device writer that holds some: 0, or the first failure.
    int flush_pending();
    // Stores the spool's items in one transaction, with one COPY per group: 0 (or none), or
    // sql_write_retry.
    int store_spooled();
    // Reports the spool stored (refused rows, rows stored already) and removes it: 0.
    int spool_stored(size_t refused, size_t stored_before);
    // Rows of a spool group in a COPY, in halves inside savepoints when the server refuses
    // it: the number of rows refused (each reported). Throws DbError when the connection is
    // lost.
    size_t copy_spooled(ov::sqlstore::Connection& connection, const std::string& copy_text,
                        const ov::sqlstore::SpoolRows& rows, size_t first, size_t last);
    // The row of a queued alarm: a raise numbered (once, when first asked), a release with
    // its row's number or, for an alarm raised before this writer, unknown_rise_number.
    ov::sqlstore::AlarmListRow numbered_alarm_row(const qlm_snmp_alarm_entry& entry);
    // Gives such a release the number of its row: false when no open row is left for it.
    // step: the statement run, for a report. Throws DbError.
    bool find_release_row(ov::sqlstore::Connection& connection, ov::sqlstore::AlarmListRow& release,
                          std::string& step);
    // Releases the open trap alarms of AlarmList that no run holds (once, on the first
    // connection: release_unheld_trap_alarms).
    void release_unheld_trap_rows();
    // Whether alarm rows carry their number on this connection (checked once per connection;
    // the column is added once per writer when it is missing). Throws DbError.
    bool rise_numbers_stored(ov::sqlstore::Connection& connection);

    SqlWriterConfig m_config;
    size_t m_max_queued_data;
    std::chrono::seconds m_reconnect_interval;
    std::optional<ov::sqlstore::Connection> m_connection;
    uint64_t m_generation = 0;
    std::optional<std::chrono::steady_clock::time_point> m_last_attempt;
    int64_t m_last_purge = 0;
    int32_t m_execute_counter = 0;
    bool m_lost_during_drain = false;

    ov::platform::Complaint m_connect_complaint;
    ov::platform::Complaint m_statement_complaint;
    ov::platform::Complaint m_overflow_complaint;
    size_t m_dropped = 0;  // data records dropped by the bound and not yet reported
    std::vector<qlm_snmp_sql_device_writer*> m_pending_writers;  // program thread

    int64_t m_writer_id = 0;          // random, positive: this writer's marker row
    int64_t m_batch = 0;              // the number of the last batch begun
    uint64_t m_batch_generation = 0;  // the connection the marker table was checked on
    bool m_batch_table = false;
    bool m_batch_table_refused = false;                        // reported once; not tried again
    qlm_snmp_sql_device_writer* m_uncertain_writer = nullptr;  // program thread
    // The spool's store sent its COMMIT and got no answer: its items may be stored.
    bool m_spool_uncertain = false;

    ov::sqlstore::RaiseNumbers m_raise_numbers;
    uint64_t m_rise_numbers_generation = 0;  // the connection they were checked on
    bool m_rise_numbers_stored = false;
    bool m_rise_number_refused = false;  // the column could not be added: not tried again

    std::string m_spool_path;
    std::shared_ptr<WriterInterrupt> m_interrupt;
    std::optional<ov::sqlstore::WriterSpool> m_spooled;  // taken in, not yet stored
    std::string m_spool_blocked;  // why no spool may be written over the file
};
