#include "sqlstore/reader_connection.h"

#include <poll.h>

#include <atomic>
#include <cerrno>

#include "sqlstore/db_open.h"

namespace ov::sqlstore {
namespace {

std::atomic<uint64_t> g_tables_generation{1};

// The process's kept state; one read at a time uses it.
std::mutex g_kept_mutex;
KeptReaderState g_kept;  // guarded by g_kept_mutex

// A connection left idle may have lost its server meanwhile (a restart, its backend ended
// by an administrator or a crash): the server's last words and the end of the stream wait
// on the socket, and the first statement would fail on them. Taking in what is there,
// without waiting, finds that out before a read relies on the connection. An idle
// connection is sent little else (a notice, a changed parameter), so a few rounds reach the
// end of a stream that is closing.
bool still_open(const Connection& connection) {
    PGconn* conn = connection.native();
    for (int round = 0; round < 8 && PQstatus(conn) == CONNECTION_OK; ++round) {
        pollfd waiting{PQsocket(conn), POLLIN, 0};
        if (waiting.fd < 0)
            return false;
        const int ready = ::poll(&waiting, 1, 0);
        if (ready == 0 || (ready < 0 && errno != EINTR))
            break;
        if (ready > 0 && PQconsumeInput(conn) == 0)
            return false;
    }
    return PQstatus(conn) == CONNECTION_OK;
}

}  // namespace

void note_device_tables_changed() {
    g_tables_generation.fetch_add(1, std::memory_order_relaxed);
}

ReaderSession::ReaderSession() : m_lock(g_kept_mutex, std::try_to_lock) {
    if (m_lock.owns_lock()) {
        m_state = &g_kept;
    } else {
        m_own = std::make_unique<KeptReaderState>();
        m_state = m_own.get();
    }
}

ReaderSession::~ReaderSession() = default;

int32_t ReaderSession::open(const DbReporter& reporter) {
    std::optional<DbSettings> settings;
    const int32_t read = reporter.run(connect_step_name, ReportKind::step, ReportSeverity::error,
                                      [&] { settings = read_db_settings(); });
    if (read < 0)
        return read;
    if (!settings)
        return ovsql_e_fail;
    const uint64_t generation = g_tables_generation.load(std::memory_order_relaxed);
    if (m_state->tables_generation != generation) {
        m_state->columns.clear();
        m_state->tables_generation = generation;
    }
    if (m_state->connection && m_state->connection->usable() && m_state->settings == *settings &&
        still_open(*m_state->connection)) {
        m_connection_reused = true;
        return 0;
    }
    m_state->columns.clear();
    m_connection_reused = false;
    if (const int32_t rc = open_for_reading(*settings, m_state->connection); rc < 0)
        return rc;
    m_state->settings = *settings;
    return 0;
}

bool ReaderSession::answers() {
    if (!m_connection_reused)
        return true;  // connected just now: the server answered
    try {
        m_state->connection->exec("SELECT 1");
        return true;
    } catch (const DbError& e) {
        // Broken in between: a new connection answers for the server.
        return !out_of_time(e) && renew();
    }
}

bool ReaderSession::out_of_time(const DbError& error) {
    constexpr const char* query_canceled = "57014";
    return error.trouble() == DbTrouble::no_answer || error.sqlstate() == query_canceled;
}

const std::vector<std::string>& ReaderSession::columns(const std::string& table) {
    const auto kept = m_state->columns.find(table);
    if (kept != m_state->columns.end())
        return kept->second;
    std::vector<std::string> names;
    Params params;
    params.add(std::string_view(quote_name(table)));
    // The table on the search path, as the queries name it; none gives no rows.
    const Result rows = m_state->connection->exec(
        "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 "
        "AND NOT attisdropped ORDER BY attnum",
        params);
    for (int r = 0; r < rows.rows(); ++r)
        names.push_back(rows.text(r, 0));
    // A table that is not there is asked for again next time: nothing tells the reader when
    // it appears unless this process's writer made it, and an absent table reads without a
    // query, so a kept absence would also hide a database that went away.
    if (names.empty()) {
        static const std::vector<std::string> none;
        return none;
    }
    return m_state->columns.emplace(table, std::move(names)).first->second;
}

bool ReaderSession::renew() {
    if (m_state->connection && m_state->connection->usable()) {
        // Only the columns were stale; they are asked for again.
        m_connection_reused = false;
        return true;
    }
    m_state->connection.reset();
    m_state->columns.clear();
    std::optional<DbSettings> settings;
    try {
        settings = read_db_settings();
    } catch (const std::exception&) {
        return false;
    }
    if (!settings || open_for_reading(*settings, m_state->connection) < 0)
        return false;
    m_state->settings = *settings;
    m_connection_reused = false;
    return true;
}

}  // namespace ov::sqlstore
