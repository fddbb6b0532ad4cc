#pragma once
// A small database layer over libpq, shaped by what the storage needs: one connection
// (PQfinish on destruction), statements whose values are always bound parameters, result
// sets (PQclear on destruction) read by column name, transactions that roll back unless
// committed, and errors that carry the server's SQLSTATE and message.
//
// Names in statements are quoted identifiers (quote_identifier, or quote_name for our
// own fixed names); values never enter a statement's text.
#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlstore/connection_settings.h"
#include "sqlstore/db_error.h"

namespace ov::sqlstore {

// A fixed name of ours as a quoted identifier ("AlarmList" -> "\"AlarmList\""): embedded
// double quotes are doubled, as PQescapeIdentifier does. Names from outside go through
// Connection::quote_identifier, which also checks their encoding.
std::string quote_name(std::string_view name);

// The values bound to one statement, $1 upwards in the order added. Numbers are sent as
// text in the C locale (doubles in their shortest exact form), byte blocks in binary.
class Params {
  public:
    Params& add(int32_t value);
    Params& add(int64_t value);
    Params& add(double value);
    Params& add_bool(bool value);
    // Valid UTF-8 without NUL (column_text makes it so).
    Params& add(std::string_view text);
    Params& add(const char* text) { return add(std::string_view(text)); }
    Params& add_bytes(const std::vector<uint8_t>& bytes);
    Params& add_null();

    int count() const { return static_cast<int>(m_values.size()); }
    // Arrays for PQexecParams, valid while this object lives and is not changed.
    std::vector<const char*> values() const;
    std::vector<int> lengths() const;
    std::vector<int> formats() const;

  private:
    struct Value {
        std::optional<std::string> bytes;  // nullopt: NULL
        bool binary = false;
    };
    std::vector<Value> m_values;
};

// Rows in the text form of COPY ... FROM STDIN: fields separated by tabs, each row ended by a
// newline, NULL as \N. A backslash, tab, newline or carriage return inside a text is sent as
// its escape, so a value is only ever data: it cannot end its field or its row, and COPY
// data is never read as SQL. The rows are kept apart, so a part of them can be sent alone.
class CopyRows {
  public:
    // Valid UTF-8 (column_text makes it so); a NUL cannot be sent and throws DbError.
    CopyRows& add(std::string_view text);
    CopyRows& add(const char* text) { return add(std::string_view(text)); }
    CopyRows& add(int32_t value);
    CopyRows& add(int64_t value);
    // In its shortest exact form; NaN and the infinities as the server spells them.
    CopyRows& add(double value);
    CopyRows& add_null();
    // Ends the row the fields since the last end_row() make.
    void end_row();
    // Drops the row begun and not ended (its fields are not sent).
    void drop_open_row();
    // Appends a whole row already in this text form, its newline included (as text() gives
    // it), after the rows ended so far; no row may be open.
    void add_row_text(std::string_view row);

    size_t rows() const { return m_row_ends.size(); }
    bool empty() const { return m_row_ends.empty(); }
    // The text of the ended rows [first, last).
    std::string_view text(size_t first, size_t last) const;
    // Removes the first count rows.
    void erase_front(size_t count);
    void clear();

  private:
    void separate();

    std::string m_data;
    std::vector<size_t> m_row_ends;  // the end of each ended row in m_data
    bool m_row_has_field = false;
};

// The rows of one statement's result, in text form.
class Result {
  public:
    Result() = default;
    // Takes ownership; context names the statement for messages about its values.
    Result(PGresult* result, std::string context);
    Result(Result&&) noexcept = default;
    Result& operator=(Result&&) noexcept = default;

    int rows() const;
    int columns() const;
    std::string column_name(int column) const;
    // Position of a column by its exact name, -1 if absent.
    int column(std::string_view name) const;
    // As column(), but throws DbError naming the column and the statement when absent.
    int required_column(std::string_view name) const;

    bool is_null(int row, int column) const;
    std::string text(int row, int column) const;
    // The value read as the type; NULL gives the fallback. A value that is not of the type
    // throws DbError naming the column, the row and the statement.
    int32_t int32(int row, int column, int32_t fallback = 0) const;
    int64_t int64(int row, int column, int64_t fallback = 0) const;
    double float8(int row, int column, double fallback = 0.0) const;
    bool boolean(int row, int column, bool fallback = false) const;
    std::vector<uint8_t> bytes(int row, int column) const;

    // Rows changed by an INSERT, UPDATE or DELETE.
    int64_t affected_rows() const;
    // The command tag ("INSERT 0 1", "COMMIT").
    std::string command_status() const;

  private:
    [[noreturn]] void bad_value(int row, int column, const char* type) const;

    struct Clear {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> m_result;
    std::string m_context;
};

// How long a connection waits on its server.
struct ConnectLimits {
    // The connect (libpq takes 2 s at the least).
    int connect_seconds = 15;
    // Each statement: the server cancels one that runs longer. 0: no bound.
    int statement_ms = 0;
    // The answer to each statement, on this side: a server that does not answer at all
    // cancels nothing, so the connection is closed after this long. 0: no bound.
    int answer_ms = 0;
};

// Told each socket a connect uses, as soon as it has one (so that another thread can shut it
// down and end the connect at once), and at last the connection's own.
using SocketWatch = std::function<void(int socket)>;

class Connection {
  public:
    // Connects (bounded by connect_timeout_seconds). Throws DbError with
    // "Connection to database 'x' as 'y' on 'h:p' failed: <libpq text>", which tells
    // no_connection().
    static Connection open(const ConnectionSettings& settings, int connect_timeout_seconds = 15);
    static Connection open(const ConnectionSettings& settings, const ConnectLimits& limits);
    // With the sockets watched: the connect is then bounded by connect_seconds as a whole.
    static Connection open(const ConnectionSettings& settings, const ConnectLimits& limits,
                           const SocketWatch& watch);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // One statement with its values bound. Throws DbError naming the statement, this
    // connection and the server's cause. With an answer bound, an answer that does not come
    // in time closes the connection and throws DbError with no_connection(); so do the other
    // statements below but copy_in.
    Result exec(const std::string& sql, const Params& params = Params());
    // Statements without values, possibly several separated by ";" (schema batches, DDL
    // whose names are quoted identifiers).
    Result exec_script(const std::string& sql);
    // A statement prepared once under a name, then run with its values.
    void prepare(const std::string& name, const std::string& sql);
    Result exec_prepared(const std::string& name, const Params& params);
    // COPY ... FROM STDIN (text format) with the rows given: the rows the server took. One
    // statement, so the server takes every row or none. Throws DbError as exec does (a row
    // the table refuses, a connection lost on the way).
    int64_t copy_in(const std::string& sql, std::string_view rows);

    // A name from outside as a quoted identifier. Throws DbError when it cannot be one
    // (invalid encoding).
    std::string quote_identifier(std::string_view name) const;
    // A text from outside as a quoted literal (for the few statements that take no
    // parameters, such as CREATE ROLE).
    std::string quote_literal(std::string_view text) const;
    // The password's verifier in the server's password_encryption form, so the clear text
    // never travels in a statement or reaches the server's log.
    std::string encrypt_password(const std::string& role, const std::string& password) const;

    // True when a table of that exact name is visible on the search path.
    bool table_exists(std::string_view table);

    // False once the server has gone away.
    bool usable() const;
    // "database 'x' as 'y' on 'h:p'", for messages.
    const std::string& description() const { return m_description; }
    PGconn* native() const { return m_conn; }

  private:
    Connection(PGconn* conn, std::string description, int answer_ms);
    Result checked(PGresult* result, const std::string& what);
    // The result of a statement that send() sent, as the blocking call would give it (the
    // last result, or the first that failed), waiting at most the answer bound.
    template <class Send>
    PGresult* answer(const std::string& what, Send&& send);
    [[noreturn]] void give_up(const std::string& what);

    PGconn* m_conn = nullptr;
    std::string m_description;
    int m_answer_ms = 0;
};

// A transaction on a connection: BEGIN at construction (with the given mode), ROLLBACK on
// destruction unless commit() succeeded.
class Transaction {
  public:
    explicit Transaction(Connection& connection, const char* begin = "BEGIN");
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

  private:
    Connection& m_connection;
    bool m_open = true;
};

}  // namespace ov::sqlstore
