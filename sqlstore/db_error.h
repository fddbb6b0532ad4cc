#pragma once
// Failures of database steps: the records the server (or libpq) gave, and the error that
// carries them with the system's message naming the object and the cause.
#include <string>
#include <vector>

#include "platform/error.h"

namespace ov::sqlstore {

// One error record: where it comes from ("PostgreSQL 42P07" with the server's SQLSTATE,
// "libpq" for the client side, "OVSQL" for our own checks) and what it says.
struct ErrorRecord {
    std::string source;
    std::string sqlstate;  // empty unless the server gave one
    std::string message;

    bool operator==(const ErrorRecord&) const = default;
};

// What kept a step from being done.
enum class DbTrouble {
    refused,      // the server answered with an error, or a check of our own failed
    unreachable,  // the connect failed, or the connection broke
    no_answer,    // the server did not answer in time; the connection is closed
};

// A database step that failed. what() is the whole message: "<object> failed: <cause>".
class DbError : public ov::Error {
  public:
    DbError(const std::string& what, std::vector<ErrorRecord> records,
            DbTrouble trouble = DbTrouble::refused);

    const std::vector<ErrorRecord>& records() const { return m_records; }
    // The SQLSTATE of the first record, empty when there is none.
    std::string sqlstate() const;
    DbTrouble trouble() const { return m_trouble; }
    // The database could not be used at all, as opposed to a step it refused.
    bool no_connection() const { return m_trouble != DbTrouble::refused; }

  private:
    std::vector<ErrorRecord> m_records;
    DbTrouble m_trouble = DbTrouble::refused;
};

// A failure of our own (a name that cannot be used, a damaged stored value): one record
// from "OVSQL" with the message.
DbError own_error(const std::string& message);

// One line of text for a library message: line ends become blanks, trailing blanks go.
std::string one_line(std::string text);

}  // namespace ov::sqlstore
