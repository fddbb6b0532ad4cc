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

// A database step that failed. what() is the whole message: "<object> failed: <cause>".
class DbError : public ov::Error {
  public:
    DbError(const std::string& what, std::vector<ErrorRecord> records);

    const std::vector<ErrorRecord>& records() const { return m_records; }
    // The SQLSTATE of the first record, empty when there is none.
    std::string sqlstate() const;

  private:
    std::vector<ErrorRecord> m_records;
};

// A failure of our own (a name that cannot be used, a damaged stored value): one record
// from "OVSQL" with the message.
DbError own_error(const std::string& message);

// One line of text for a library message: line ends become blanks, trailing blanks go.
std::string one_line(std::string text);

}  // namespace ov::sqlstore
