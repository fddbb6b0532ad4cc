/*
 * Builds DbError values, including errors of our own, and flattens library messages onto one line.
 */
#include "sqlstore/db_error.h"

namespace ov::sqlstore {

DbError::DbError(const std::string& what, std::vector<ErrorRecord> records, DbTrouble trouble)
    : ov::Error(what), m_records(std::move(records)), m_trouble(trouble) {}

std::string DbError::sqlstate() const {
    // Only the first record counts, so an error with no records has an empty SQLSTATE.
    return m_records.empty() ? std::string() : m_records.front().sqlstate;
}

DbError own_error(const std::string& message) {
    return DbError(message, {ErrorRecord{"OVSQL", {}, message}});
}

std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    // Leading blanks stay: "\tx\r\n" becomes " x".
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace ov::sqlstore
