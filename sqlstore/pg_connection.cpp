/*
 * Wraps libpq for the storage layer. Params turns C++ values into the three parallel arrays that
 * the PQexecParams family takes. CopyRows builds escaped COPY text while recording where each row
 * ends. Result owns a PGresult and parses its text cells. Connection opens a PGconn, either
 * blocking or step by step with each socket reported, and runs statements with the blocking libpq
 * calls or, when an answer bound is set, through the send/poll/get loop in answer(); every outcome
 * passes through checked(), which turns failures into DbError. Transaction sends BEGIN, and its
 * destructor sends ROLLBACK unless commit() cleared its open flag.
 */
#include "sqlstore/pg_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/error.h"

namespace ov::sqlstore {

namespace {

// Deleter for memory that libpq allocates (escaped names and literals, password verifiers,
// unescaped bytea), which must be released with PQfreemem.
struct FreeMem {
    void operator()(void* p) const { PQfreemem(p); }
};
using LibpqText = std::unique_ptr<char, FreeMem>;

// Notices ("table does not exist, skipping") are not failures; libpq would print them.
void ignore_notice(void*, const char*) {}

// A null conn gets a fixed text because there is no connection to ask; libpq's own message goes
// through one_line before it is used in messages.
std::string connection_message(PGconn* conn) {
    return one_line(conn ? PQerrorMessage(conn) : "the connection is closed");
}

// Only FATAL_ERROR and BAD_RESPONSE count as failure here; NONFATAL_ERROR, the OK states and the
// COPY states do not.
bool failed_status(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
}

// Whole seconds are shown as seconds: 5000 gives "5 s", 1500 gives "1500 ms", 0 gives "0 s".
std::string duration_text(int ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// libpq's text calls take NUL-terminated strings, so an embedded NUL would end a value early;
// callers reject such text before it reaches libpq.
bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// Accepts only a whole decimal integer: from_chars must succeed, stop exactly at the terminating
// NUL and consume at least one character. "42" passes; "42x", "", "+5", " 5" and values outside
// Int's range fail.
template <class Int>
bool parse_int(const char* text, Int& out) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && ptr != text;
}

}  // namespace

// Doubles each embedded quote and wraps the result, so a"b becomes "a""b" and an empty name
// becomes "". Unlike quote_identifier, it does no encoding check and needs no connection.
std::string quote_name(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// ---------------------------------------------------------------------------------------
// Params

Params& Params::add(int32_t value) {
    // Integers go as decimal text with the binary flag false, so libpq sends them in text format.
    m_values.push_back(Value{std::to_string(value), false});
    return *this;
}

Params& Params::add(int64_t value) {
    m_values.push_back(Value{std::to_string(value), false});
    return *this;
}

// NaN and the infinities get the spellings PostgreSQL's float input accepts. Other values take
// to_chars' shortest round-trip form: 0.1 gives "0.1" and 1e300 gives "1e+300".
Params& Params::add(double value) {
    std::string text;
    if (std::isnan(value)) {
        text = "NaN";
    } else if (std::isinf(value)) {
        text = value > 0 ? "Infinity" : "-Infinity";
    } else {
        char buffer[64];
        const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
        text.assign(buffer, ec == std::errc() ? ptr : buffer);
    }
    m_values.push_back(Value{std::move(text), false});
    return *this;
}

// "t" and "f" are the server's own text form of a boolean.
Params& Params::add_bool(bool value) {
    m_values.push_back(Value{std::string(value ? "t" : "f"), false});
    return *this;
}

Params& Params::add(std::string_view text) {
    m_values.push_back(Value{std::string(text), false});
    return *this;
}

// Bytes go with the binary flag set, so the server takes them as they are, with no bytea escaping.
// The std::string keeps any zero bytes, and lengths() gives their true size.
Params& Params::add_bytes(const std::vector<uint8_t>& bytes) {
    m_values.push_back(Value{std::string(bytes.begin(), bytes.end()), true});
    return *this;
}

// nullopt marks SQL NULL; values() turns it into a null pointer, which is how the PQexecParams
// family receives NULL.
Params& Params::add_null() {
    m_values.push_back(Value{std::nullopt, false});
    return *this;
}

std::vector<const char*> Params::values() const {
    std::vector<const char*> out;
    out.reserve(m_values.size());
    for (const auto& v : m_values)
        out.push_back(v.bytes ? v.bytes->c_str() : nullptr);
    return out;
}

std::vector<int> Params::lengths() const {
    std::vector<int> out;
    out.reserve(m_values.size());
    for (const auto& v : m_values)
        out.push_back(v.bytes ? static_cast<int>(v.bytes->size()) : 0);
    return out;
}

std::vector<int> Params::formats() const {
    std::vector<int> out;
    out.reserve(m_values.size());
    for (const auto& v : m_values)
        out.push_back(v.binary ? 1 : 0);
    return out;
}

// ---------------------------------------------------------------------------------------
// CopyRows

void CopyRows::separate() {
    // Puts a tab before every field of a row except the first, so the fields a, b, c become
    // "a\tb\tc" before end_row adds the newline.
    if (m_row_has_field)
        m_data += '\t';
    m_row_has_field = true;
}

CopyRows& CopyRows::add(std::string_view text) {
    // The NUL check runs before separate(), so a refused text leaves the open row unchanged.
    if (has_nul(text))
        throw own_error("A text holds a NUL character: COPY cannot send it");
    separate();
    // plain marks the start of the run not yet copied. Each escapable character flushes that run,
    // writes its two-character escape and moves plain past itself. For "a\tb", 'a' is flushed,
    // then the escape "\t" is written, and 'b' is appended after the loop.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escape = c == '\\'   ? "\\\\"
                             : c == '\t' ? "\\t"
                             : c == '\n' ? "\\n"
                             : c == '\r' ? "\\r"
                                         : nullptr;
        if (!escape)
            continue;
        m_data.append(text.data() + plain, i - plain);
        m_data += escape;
        plain = i + 1;
    }
    m_data.append(text.data() + plain, text.size() - plain);
    return *this;
}

CopyRows& CopyRows::add(int32_t value) {
    return add(static_cast<int64_t>(value));
}

CopyRows& CopyRows::add(int64_t value) {
    separate();
    // 24 bytes hold the longest int64 text, -9223372036854775808, which has 20 characters.
    char buffer[24];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    m_data.append(buffer, ec == std::errc() ? ptr : buffer);
    return *this;
}

CopyRows& CopyRows::add(double value) {
    separate();
    if (std::isnan(value)) {
        m_data += "NaN";
    } else if (std::isinf(value)) {
        m_data += value > 0 ? "Infinity" : "-Infinity";
    } else {
        char buffer[64];
        const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
        m_data.append(buffer, ec == std::errc() ? ptr : buffer);
    }
    return *this;
}

CopyRows& CopyRows::add_null() {
    separate();
    // \N is COPY's NULL in text form. Because add(text) doubles backslashes, a text value of \N
    // arrives as \\N and stays a string.
    m_data += "\\N";
    return *this;
}

// The recorded offset lies just past the newline, so each row's end is also where the next row
// starts; text() and erase_front depend on this. An end_row with no fields still records a row
// holding only a newline.
void CopyRows::end_row() {
    m_data += '\n';
    m_row_ends.push_back(m_data.size());
    m_row_has_field = false;
}

// m_row_has_field is left as it is. The row must already end in its newline, because its recorded
// end is taken as the start of the next row.
void CopyRows::add_row_text(std::string_view row) {
    m_data.append(row);
    m_row_ends.push_back(m_data.size());
}

// Cuts m_data back to the end of the last ended row, or to empty if no row was ended, which drops
// every field added since.
void CopyRows::drop_open_row() {
    m_data.resize(m_row_ends.empty() ? 0 : m_row_ends.back());
    m_row_has_field = false;
}

// last is clamped to the number of ended rows, and an empty or reversed range gives an empty view.
// With ends {4, 9, 15}, text(1, 3) spans offsets 4 to 15. The view points into m_data, so any
// later add or erase invalidates it.
std::string_view CopyRows::text(size_t first, size_t last) const {
    last = std::min(last, m_row_ends.size());
    if (first >= last)
        return {};
    const size_t begin = first == 0 ? 0 : m_row_ends[first - 1];
    return std::string_view(m_data).substr(begin, m_row_ends[last - 1] - begin);
}

// After the cut, every remaining end moves down by the cut length: ends {4, 9, 15} with count 1
// cut 4 bytes and become {5, 11}. Fields of an open row past the last end move with the data and
// stay open.
void CopyRows::erase_front(size_t count) {
    count = std::min(count, m_row_ends.size());
    if (count == 0)
        return;
    const size_t cut = m_row_ends[count - 1];
    m_data.erase(0, cut);
    m_row_ends.erase(m_row_ends.begin(), m_row_ends.begin() + static_cast<ptrdiff_t>(count));
    for (size_t& end : m_row_ends)
        end -= cut;
}

void CopyRows::clear() {
    m_data.clear();
    m_row_ends.clear();
    m_row_has_field = false;
}

// ---------------------------------------------------------------------------------------
// Result

Result::Result(PGresult* result, std::string context)
    : m_result(result), m_context(std::move(context)) {}

// A default-constructed Result has a null m_result and reads as zero rows and columns without
// calling libpq.
int Result::rows() const {
    return m_result ? PQntuples(m_result.get()) : 0;
}

int Result::columns() const {
    return m_result ? PQnfields(m_result.get()) : 0;
}

std::string Result::column_name(int column) const {
    const char* name = m_result ? PQfname(m_result.get(), column) : nullptr;
    return name ? name : std::string();
}

int Result::column(std::string_view name) const {
    // PQfnumber folds unquoted names to lower case; compare exactly instead.
    for (int i = 0; i < columns(); ++i) {
        if (column_name(i) == name)
            return i;
    }
    return -1;
}

int Result::required_column(std::string_view name) const {
    const int index = column(name);
    if (index < 0) {
        throw own_error("The result of '" + m_context + "' has no column '" + std::string(name) +
                        "'");
    }
    return index;
}

// A missing result counts as NULL, so text() and the typed readers return their empty value or
// fallback without touching libpq.
bool Result::is_null(int row, int column) const {
    return !m_result || PQgetisnull(m_result.get(), row, column) != 0;
}

// The length comes from PQgetlength, so the copy takes the cell's full stored length.
std::string Result::text(int row, int column) const {
    if (is_null(row, column))
        return {};
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<size_t>(PQgetlength(m_result.get(), row, column)));
}

// Rows are shown counting from 1, so index 0 reads as "row 1".
void Result::bad_value(int row, int column, const char* type) const {
    throw own_error("Column '" + column_name(column) + "' of row " + std::to_string(row + 1) +
                    " of '" + m_context + "' holds '" + text(row, column) + "', not " + type);
}

// NULL gives the fallback. Any text parse_int rejects throws through bad_value, including values
// beyond 32 bits such as 3000000000.
int32_t Result::int32(int row, int column, int32_t fallback) const {
    if (is_null(row, column))
        return fallback;
    int32_t value = 0;
    if (!parse_int(PQgetvalue(m_result.get(), row, column), value))
        bad_value(row, column, "a 32-bit integer");
    return value;
}

int64_t Result::int64(int row, int column, int64_t fallback) const {
    if (is_null(row, column))
        return fallback;
    int64_t value = 0;
    if (!parse_int(PQgetvalue(m_result.get(), row, column), value))
        bad_value(row, column, "a 64-bit integer");
    return value;
}

// The server's spellings of the special values are matched exactly before the general parse. Any
// text left over after the number is rejected.
double Result::float8(int row, int column, double fallback) const {
    if (is_null(row, column))
        return fallback;
    const char* text = PQgetvalue(m_result.get(), row, column);
    if (std::strcmp(text, "Infinity") == 0)
        return std::numeric_limits<double>::infinity();
    if (std::strcmp(text, "-Infinity") == 0)
        return -std::numeric_limits<double>::infinity();
    if (std::strcmp(text, "NaN") == 0)
        return std::numeric_limits<double>::quiet_NaN();
    double value = 0.0;
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || ptr == text)
        bad_value(row, column, "a number");
    return value;
}

// Only the server's t/f form is accepted; "true", "1" or "yes" throw.
bool Result::boolean(int row, int column, bool fallback) const {
    if (is_null(row, column))
        return fallback;
    const char* text = PQgetvalue(m_result.get(), row, column);
    if (std::strcmp(text, "t") == 0)
        return true;
    if (std::strcmp(text, "f") == 0)
        return false;
    bad_value(row, column, "a boolean");
}

// The cell holds bytea in the server's text form (results are requested as text), and
// PQunescapeBytea turns it into raw bytes. NULL and an empty bytea both give an empty vector.
std::vector<uint8_t> Result::bytes(int row, int column) const {
    if (is_null(row, column))
        return {};
    size_t length = 0;
    const auto* text =
        reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), row, column));
    std::unique_ptr<unsigned char, FreeMem> raw(PQunescapeBytea(text, &length));
    if (!raw)
        bad_value(row, column, "a byte block");
    return std::vector<uint8_t>(raw.get(), raw.get() + length);
}

std::string Result::command_status() const {
    const char* status = m_result ? PQcmdStatus(m_result.get()) : nullptr;
    return status ? status : std::string();
}

// PQcmdTuples gives an empty string for commands that carry no count. That case, a null result and
// unparsable text all give 0.
int64_t Result::affected_rows() const {
    if (!m_result)
        return 0;
    int64_t value = 0;
    const char* text = PQcmdTuples(m_result.get());
    return text && *text && parse_int(text, value) ? value : 0;
}

// ---------------------------------------------------------------------------------------
// Connection

namespace {

// The connect of PQconnectdbParams, step by step, so that each socket it uses is known while
// it waits on it; bounded as a whole. A connect that fails leaves its message in the result.
PGconn* connect_watched(const char* const* keys, const char* const* values,
                        const ConnectLimits& limits, const SocketWatch& watch,
                        std::string& failure) {
    // expand_dbname is 0, as in open(). A null conn or one already bad is returned at once, so the
    // caller reports libpq's message.
    PGconn* conn = PQconnectStartParams(keys, values, 0);
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return conn;
    // A single deadline covers the whole connect; a connect_seconds of 0 or less means 15 s, as in
    // open().
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::seconds(limits.connect_seconds > 0 ? limits.connect_seconds : 15);
    int watched = -1;
    // Starting as WRITING follows libpq's nonblocking connect sequence, in which the first wait is
    // for the socket to become writable.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        const int socket = PQsocket(conn);
        // libpq may change sockets as it tries other addresses; watch is called only when the
        // socket differs from the last one reported.
        if (socket != watched) {
            watched = socket;
            watch(socket);
        }
        // ceil rounds up, so 0.3 ms left becomes 1 ms, and poll never gets a zero timeout while
        // time remains.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            PQfinish(conn);
            failure = "timeout expired";  // as libpq words its own connect bound
            return nullptr;
        }
        // Waits in whichever direction the last PQconnectPoll asked for.
        pollfd ready{socket, static_cast<short>(status == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                     0};
        const int n = ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
        // An interrupted poll does not end the connect.
        if (n < 0 && errno != EINTR) {
            failure = errno_text(errno);
            PQfinish(conn);
            return nullptr;
        }
        // A poll timeout loops back, so the deadline check above ends the connect.
        if (n == 0)
            continue;
        status = PQconnectPoll(conn);
    }
    // On success the final socket is reported once more, even if it was already reported; a failed
    // conn is returned for the caller to read its message.
    if (PQstatus(conn) == CONNECTION_OK)
        watch(PQsocket(conn));
    return conn;
}

}  // namespace

// A bare timeout becomes a ConnectLimits whose statement and answer bounds keep their default of
// 0.
Connection Connection::open(const ConnectionSettings& settings, int connect_timeout_seconds) {
    ConnectLimits limits;
    limits.connect_seconds = connect_timeout_seconds;
    return open(settings, limits);
}

Connection Connection::open(const ConnectionSettings& settings, const ConnectLimits& limits) {
    // An empty SocketWatch makes the three-argument open use the blocking PQconnectdbParams.
    return open(settings, limits, SocketWatch());
}

Connection Connection::open(const ConnectionSettings& settings, const ConnectLimits& limits,
                            const SocketWatch& watch) {
    const std::string user = login_name(settings);
    std::string shown_host = settings.host.empty() ? std::string("local socket") : settings.host;
    // Every connect failure becomes a DbError of trouble unreachable, with one libpq record
    // carrying the same message.
    auto failure = [&](const std::string& where, const std::string& cause) {
        const std::string message = "Connection to database '" + settings.database + "' as '" +
                                    user + "' on '" + where + "' failed: " + cause;
        return DbError(message, {ErrorRecord{"libpq", {}, message}}, DbTrouble::unreachable);
    };

    // A settings error is reported against the configured host, or "local socket" when none is
    // set; later failures name the resolved endpoint.
    Endpoint endpoint;
    try {
        endpoint = connection_endpoint(settings);
    } catch (const ov::Error& e) {
        throw failure(shown_host, e.what());
    }
    shown_host = endpoint_text(endpoint);
    if (has_nul(settings.database) || has_nul(user))
        throw failure(shown_host, "a name holds a NUL character");

    // libpq's connect_timeout gets the same value as connect_watched's deadline. A limit of 0 or
    // less means 15 s here, so libpq is never asked to wait without end.
    const std::string timeout =
        std::to_string(limits.connect_seconds > 0 ? limits.connect_seconds : 15);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    // put stores c_str pointers, so every value must be a named string that outlives the connect
    // call. That is why encoding, application and options are locals and not temporaries.
    auto put = [&](const char* key, const std::string& value) {
        keys.push_back(key);
        values.push_back(value.c_str());
    };
    if (!endpoint.host.empty())
        put("host", endpoint.host);
    if (!endpoint.port.empty())
        put("port", endpoint.port);
    put("dbname", settings.database);
    put("user", user);
    // With os_account set, no password key is passed at all.
    if (!settings.os_account)
        put("password", settings.password);
    put("connect_timeout", timeout);
    const std::string encoding = "UTF8";
    put("client_encoding", encoding);
    const std::string application = "OVSQL";
    put("application_name", application);
    // The server's own bound, so that it also stops the work of a statement nobody waits for.
    const std::string options = "-c statement_timeout=" + std::to_string(limits.statement_ms);
    // Passed only for a positive bound; otherwise the server's own statement_timeout setting stays
    // in force.
    if (limits.statement_ms > 0)
        put("options", options);
    // Both arrays end in a null pointer, which is how PQconnectdbParams finds their end.
    keys.push_back(nullptr);
    values.push_back(nullptr);

    // expand_dbname 0: a database name is only ever a name, never a connection string.
    std::string failed_connect;
    PGconn* conn = watch
                       ? connect_watched(keys.data(), values.data(), limits, watch, failed_connect)
                       : PQconnectdbParams(keys.data(), values.data(), 0);
    // When the conn reports a non-empty host or port, that replaces the configured one in
    // messages, including the failure message below.
    if (conn) {
        const char* host = PQhost(conn);
        const char* port = PQport(conn);
        Endpoint actual = endpoint;
        if (host && *host)
            actual.host = host;
        if (port && *port)
            actual.port = port;
        shown_host = endpoint_text(actual);
    }
    // There are three causes: libpq's message when a conn exists, connect_watched's own text after
    // a timeout or poll error, and otherwise a null conn from libpq, which is reported as out of
    // memory.
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const std::string cause = conn                      ? connection_message(conn)
                                  : !failed_connect.empty() ? failed_connect
                                                            : "out of memory";
        if (conn)
            PQfinish(conn);
        throw failure(shown_host, cause);
    }
    // The notice processor is installed only on a connection that succeeded.
    PQsetNoticeProcessor(conn, ignore_notice, nullptr);
    // This description is repeated in every later statement error on this connection.
    return Connection(
        conn, "database '" + settings.database + "' as '" + user + "' on '" + shown_host + "'",
        limits.answer_ms);
}

Connection::Connection(PGconn* conn, std::string description, int answer_ms)
    : m_conn(conn), m_description(std::move(description)), m_answer_ms(answer_ms) {}

// The moved-from object is left with a null handle, so its destructor does not finish the
// connection a second time.
Connection::Connection(Connection&& other) noexcept
    : m_conn(std::exchange(other.m_conn, nullptr)),
      m_description(std::move(other.m_description)),
      m_answer_ms(other.m_answer_ms) {}

// Finishes the connection already held before taking the other's; a move into itself changes
// nothing.
Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (m_conn)
            PQfinish(m_conn);
        m_conn = std::exchange(other.m_conn, nullptr);
        m_description = std::move(other.m_description);
        m_answer_ms = other.m_answer_ms;
    }
    return *this;
}

Connection::~Connection() {
    if (m_conn)
        PQfinish(m_conn);
}

Result Connection::checked(PGresult* result, const std::string& what) {
    // A connection lost in the middle of a step: its record names the database and its
    // server, since a report built from the records alone must say which database went away.
    const auto record_text = [this](const std::string& cause) {
        return usable() ? cause : cause + " (" + m_description + ")";
    };
    // A live connection means the server answered and refused; a dead one means it went away
    // mid-statement.
    const DbTrouble trouble = usable() ? DbTrouble::refused : DbTrouble::unreachable;
    // A null result means libpq could not send or lost the connection, so the connection's own
    // message is the cause.
    if (!result) {
        const std::string cause = connection_message(m_conn);
        throw DbError("Statement '" + what + "' on " + m_description + " failed: " + cause,
                      {ErrorRecord{"libpq", {}, record_text(cause)}}, trouble);
    }
    const ExecStatusType status = PQresultStatus(result);
    // Only these statuses pass ownership of result to a Result. Everything else, including
    // NONFATAL_ERROR and the COPY states, is treated as a failure below.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return Result(result, what);

    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    // The primary message is used in preference to the full error text, and the detail, if any, is
    // appended in parentheses.
    std::string cause = primary ? primary : PQresultErrorMessage(result);
    if (detail && *detail)
        cause += std::string(" (") + detail + ")";
    cause = one_line(cause);
    // When the result carries no text, the connection's message stands in for it.
    if (cause.empty())
        cause = connection_message(m_conn);
    const std::string sqlstate = state ? state : "";
    // The result is cleared only after its fields were copied into cause and sqlstate, because
    // state, primary and detail point into it.
    PQclear(result);
    // With a SQLSTATE, the record's source reads "PostgreSQL <code>" and the message leads with
    // that code; without one, the source is libpq.
    const std::string source = sqlstate.empty() ? std::string("libpq") : "PostgreSQL " + sqlstate;
    throw DbError("Statement '" + what + "' on " + m_description +
                      " failed: " + (sqlstate.empty() ? cause : sqlstate + " " + cause),
                  {ErrorRecord{source, sqlstate, record_text(cause)}}, trouble);
}

// With answer_ms 2500 the message ends "no answer within 2500 ms". m_conn becomes null before
// PQfinish runs, so usable() turns false and the destructor does nothing.
void Connection::give_up(const std::string& what) {
    const std::string cause = "no answer within " + duration_text(m_answer_ms) +
                              "; the connection is closed (" + m_description + ")";
    const std::string message = "Statement '" + what + "' on " + m_description +
                                " failed: " + "no answer within " + duration_text(m_answer_ms);
    // What the server still does for it is ended by its own statement bound.
    PQfinish(std::exchange(m_conn, nullptr));
    throw DbError(message, {ErrorRecord{"OVSQL", {}, cause}}, DbTrouble::no_answer);
}

template <class Send>
PGresult* Connection::answer(const std::string& what, Send&& send) {
    // A failed send returns null, so checked() reports the connection's message.
    if (!m_conn || send() != 1)
        return nullptr;
    // One deadline covers all results of the statement, not each result separately.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_answer_ms);
    PGresult* kept = nullptr;
    while (true) {
        // While PQisBusy is true, PQgetResult would block, so input is read under the deadline
        // first.
        while (PQisBusy(m_conn)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                PQclear(kept);
                give_up(what);
            }
            // A negative socket means the connection has none; returning null lets checked()
            // report it.
            pollfd ready{PQsocket(m_conn), POLLIN, 0};
            if (ready.fd < 0) {
                PQclear(kept);
                return nullptr;
            }
            const int n =
                ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
            // A poll timeout just loops back to the deadline check. Readable data is taken in with
            // PQconsumeInput, which returns 0 when the connection failed.
            if ((n < 0 && errno != EINTR) || (n > 0 && PQconsumeInput(m_conn) == 0)) {
                PQclear(kept);
                return nullptr;  // the connection broke: its message tells why
            }
        }
        // A null from PQgetResult marks the end of the statement's results.
        PGresult* next = PQgetResult(m_conn);
        if (!next)
            return kept;
        // As the blocking calls do: the last result, unless one before it failed.
        if (kept && failed_status(kept)) {
            PQclear(next);
        } else {
            PQclear(kept);
            kept = next;
        }
    }
}

// The three arrays stay in locals for the whole call because libpq reads them during the send.
// Without an answer bound the blocking call is used, and the final 0 asks for text results, which
// Result's readers parse.
Result Connection::exec(const std::string& sql, const Params& params) {
    const auto values = params.values();
    const auto lengths = params.lengths();
    const auto formats = params.formats();
    if (m_answer_ms <= 0) {
        return checked(PQexecParams(m_conn, sql.c_str(), params.count(), nullptr, values.data(),
                                    lengths.data(), formats.data(), 0),
                       sql);
    }
    return checked(answer(sql,
                          [&] {
                              return PQsendQueryParams(m_conn, sql.c_str(), params.count(), nullptr,
                                                       values.data(), lengths.data(),
                                                       formats.data(), 0);
                          }),
                   sql);
}

// PQexec and PQsendQuery take several statements separated by semicolons, which the parameter
// variants do not.
Result Connection::exec_script(const std::string& sql) {
    if (m_answer_ms <= 0)
        return checked(PQexec(m_conn, sql.c_str()), sql);
    return checked(answer(sql, [&] { return PQsendQuery(m_conn, sql.c_str()); }), sql);
}

// checked()'s Result is discarded at once, which frees the result. Parameter types are left for
// the server to infer (count 0, null types).
void Connection::prepare(const std::string& name, const std::string& sql) {
    if (m_answer_ms <= 0) {
        checked(PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr), sql);
        return;
    }
    checked(
        answer(sql, [&] { return PQsendPrepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr); }),
        sql);
}

Result Connection::exec_prepared(const std::string& name, const Params& params) {
    const auto values = params.values();
    const auto lengths = params.lengths();
    const auto formats = params.formats();
    // This text stands for the statement in messages, because the SQL itself is known only to
    // prepare().
    const std::string what = "prepared statement " + name;
    if (m_answer_ms <= 0) {
        return checked(PQexecPrepared(m_conn, name.c_str(), params.count(), values.data(),
                                      lengths.data(), formats.data(), 0),
                       what);
    }
    return checked(answer(what,
                          [&] {
                              return PQsendQueryPrepared(m_conn, name.c_str(), params.count(),
                                                         values.data(), lengths.data(),
                                                         formats.data(), 0);
                          }),
                   what);
}

int64_t Connection::copy_in(const std::string& sql, std::string_view rows) {
    // The COPY start always uses the blocking PQexec, so the answer bound does not apply to
    // copy_in.
    PGresult* start = PQexec(m_conn, sql.c_str());
    if (!start || PQresultStatus(start) != PGRES_COPY_IN) {
        // If the start succeeded without entering COPY_IN, checked() returns a Result that is
        // dropped at once, freeing start, and the error below is thrown.
        checked(start, sql);  // throws for a refusal or a lost connection
        throw own_error("Statement '" + sql + "' on " + m_description +
                        " is not a COPY FROM STDIN");
    }
    PQclear(start);
    // In pieces, so libpq never holds a second copy of a whole batch in its buffer.
    constexpr size_t piece = size_t{1} << 16;
    bool sent = true;
    // Sending stops at the first piece libpq refuses.
    for (size_t at = 0; sent && at < rows.size(); at += piece) {
        const size_t n = std::min(piece, rows.size() - at);
        sent = PQputCopyData(m_conn, rows.data() + at, static_cast<int>(n)) == 1;
    }
    // An end with an error text makes the server refuse the whole copy.
    if (PQputCopyEnd(m_conn, sent ? nullptr : "the rows could not be sent") != 1)
        sent = false;
    // libpq's message is taken right after a failed send, before the result loop runs.
    const std::string send_failure = sent ? std::string() : connection_message(m_conn);

    // The copy's own result, then nothing. A copy the end could not reach stays in its
    // COPY_IN state: the connection is of no further use then.
    PGresult* outcome = nullptr;
    while (PGresult* next = PQgetResult(m_conn)) {
        if (PQresultStatus(next) == PGRES_COPY_IN) {
            PQclear(next);
            // A result still in COPY_IN means the end did not take effect; the end is sent again
            // with an error text, and the loop stops if even that fails.
            if (PQputCopyEnd(m_conn, "the copy was cut short") != 1)
                break;
            continue;
        }
        if (outcome)
            PQclear(next);  // the first result tells what happened
        else
            outcome = next;
    }
    // The send failure is thrown only when the server gave no outcome. Any outcome, failed or not,
    // goes to checked(), so the server's own cause is reported.
    if (!outcome && !send_failure.empty()) {
        throw DbError("Statement '" + sql + "' on " + m_description + " failed: " + send_failure,
                      {ErrorRecord{"libpq", {}, send_failure}});
    }
    // The COPY command tag carries the row count, which affected_rows parses.
    return checked(outcome, sql).affected_rows();
}

std::string Connection::quote_identifier(std::string_view name) const {
    if (has_nul(name))
        throw own_error("The name '" + std::string(name.data()) + "' holds a NUL character");
    // PQescapeIdentifier uses the connection's encoding; a null return means it refused the text,
    // with the reason in the connection's message. LibpqText frees the escaped copy once it has
    // been copied into the returned string.
    LibpqText quoted(PQescapeIdentifier(m_conn, name.data(), name.size()));
    if (!quoted) {
        throw own_error("The name '" + std::string(name) +
                        "' cannot be a quoted identifier: " + connection_message(m_conn));
    }
    return quoted.get();
}

std::string Connection::quote_literal(std::string_view text) const {
    if (has_nul(text))
        throw own_error("A text holds a NUL character");
    // Escaped the same way as quote_identifier, with the connection's encoding; the escaped copy
    // is freed after the return value is built.
    LibpqText quoted(PQescapeLiteral(m_conn, text.data(), text.size()));
    // The text itself stays out of the message: it may be a secret.
    if (!quoted)
        throw own_error("A text cannot be a quoted literal: " + connection_message(m_conn));
    return quoted.get();
}

std::string Connection::encrypt_password(const std::string& role,
                                         const std::string& password) const {
    // With a null algorithm, libpq takes the method from the server's password_encryption setting,
    // which it may query over this connection.
    LibpqText verifier(PQencryptPasswordConn(m_conn, password.c_str(), role.c_str(), nullptr));
    if (!verifier) {
        throw own_error("The password of role '" + role +
                        "' cannot be encrypted: " + connection_message(m_conn));
    }
    return verifier.get();
}

bool Connection::table_exists(std::string_view table) {
    Params params;
    // The name is passed as a quoted identifier, so to_regclass keeps its case and does not read a
    // dot as a schema separator: AlarmList becomes "AlarmList". to_regclass gives NULL, not an
    // error, for a name that does not exist.
    params.add(quote_name(table));
    const Result result = exec("SELECT to_regclass($1) IS NOT NULL", params);
    return result.rows() == 1 && result.boolean(0, 0);
}

// A connection closed by give_up has a null handle and so counts as unusable.
bool Connection::usable() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

// ---------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection& connection, const char* begin) : m_connection(connection) {
    // A failed BEGIN throws out of the constructor, so the destructor never runs and no ROLLBACK
    // is sent.
    m_connection.exec_script(begin);
}

Transaction::~Transaction() {
    // Skipped once commit() has run, and skipped when the connection is gone.
    if (!m_open || !m_connection.usable())
        return;
    try {
        m_connection.exec_script("ROLLBACK");
    } catch (...) {
        // The connection is going; the server rolls back what it holds.
    }
}

void Transaction::commit() {
    // m_open is cleared only after COMMIT returned without throwing. If exec_script throws, the
    // destructor still tries ROLLBACK on a usable connection.
    const Result result = m_connection.exec_script("COMMIT");
    m_open = false;
    // A transaction that had failed answers COMMIT with ROLLBACK and no error.
    if (result.command_status() != "COMMIT") {
        throw own_error("The transaction on " + m_connection.description() +
                        " was rolled back instead of committed");
    }
}

}  // namespace ov::sqlstore
