#pragma once
// The data reader's connection, kept from one read to the next: a data table is asked for
// every few seconds by every viewer, and a new connection costs a TCP handshake and a
// password exchange, and the columns of each device table a catalog query, several times
// the query itself. The columns are asked for again once device tables may have changed
// (a writer prepared one, a configuration was saved) and after any failure on the table;
// the connection is made anew when it broke, while idle too (a restarted server, its
// backend ended), or the stored settings changed.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sqlstore/db_report.h"
#include "sqlstore/db_settings.h"
#include "sqlstore/pg_connection.h"

namespace ov::sqlstore {

// Device tables may have gained columns, or the configuration that names them changed.
void note_device_tables_changed();

// What a reader keeps between reads: one connection and the columns of the tables it read.
struct KeptReaderState {
    std::optional<Connection> connection;
    DbSettings settings;  // the connection's
    uint64_t tables_generation = 0;
    // Table name -> its column names; an empty list for a table that does not exist.
    std::map<std::string, std::vector<std::string>> columns;
};

// One read's use of the kept state: the process's own while no other read holds it, else
// a state of its own that goes with the read (two viewers' tables never wait on each other).
class ReaderSession {
  public:
    ReaderSession();
    ~ReaderSession();
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    // A connection with the stored settings: the kept one when it is still usable and its
    // settings are those stored, else a new one within the reading limits. 0,
    // ovsql_e_no_connection when the connect failed, or ovsql_e_fail (settings that cannot
    // be read are reported; settings that are not there are not).
    int32_t open(const DbReporter& reporter);

    // Runs step(connection, columns of the table) for one device table; columns is empty
    // when the table does not exist. When the step fails (DbError) on what was kept (the
    // connection or the columns), both are made anew and the step runs once more; its
    // second failure, or a failure on what was fresh, is thrown. A step that ran out of
    // time is not run again: the caller would wait twice as long for the same answer.
    template <class Step>
    void with_table(const std::string& table, Step&& step) {
        while (true) {
            const bool kept = m_connection_reused || m_state->columns.count(table) != 0;
            try {
                step(*m_state->connection, columns(table));
                return;
            } catch (const DbError& e) {
                m_state->columns.erase(table);
                if (!kept || out_of_time(e) || !renew())
                    throw;
            }
        }
    }

    // Whether the server answers now, asked through the connection open() gave: a kept
    // connection may look open to a server that went silent. For a read that asks nothing
    // else, so that it still tells whether the database can be reached.
    bool answers();

    // False once the connection broke and could not be made anew.
    bool usable() const { return m_state->connection && m_state->connection->usable(); }

  private:
    // The server cancelled the statement at its bound, or gave no answer at all.
    static bool out_of_time(const DbError& error);
    const std::vector<std::string>& columns(const std::string& table);
    // After a failure on kept things: a new connection when the old one broke. False when
    // nothing can be renewed.
    bool renew();

    std::unique_lock<std::mutex> m_lock;
    std::unique_ptr<KeptReaderState> m_own;
    KeptReaderState* m_state = nullptr;
    bool m_connection_reused = false;
};

}  // namespace ov::sqlstore
