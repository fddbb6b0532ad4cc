/*
 * Builds test values in the SNMP layer's own types. oid_of turns dotted text into an snmp_oid, the
 * value helpers each set a syntax and the field that syntax uses, and pump_until drives a
 * session's pump until a test's condition holds.
 */
#pragma once
// Helpers shared by the SNMP layer's tests.
#include <chrono>
#include <functional>
#include <string>

#include "model/snmp_value.h"
#include "poller/snmp/qlm_snmp_session.h"

namespace ov::test {

// Takes text with or without a leading dot: ".1.3.6" and "1.3.6" both give {1, 3, 6}. Each piece
// goes through std::stoul, which throws on an empty or non-numeric piece.
inline snmp_oid oid_of(const std::string& text) {
    snmp_oid id;
    for (size_t pos = text.front() == '.' ? 1 : 0; pos < text.size();) {
        const size_t dot = text.find('.', pos);
        id.push_back(static_cast<uint32_t>(std::stoul(text.substr(pos, dot - pos))));
        pos = dot == std::string::npos ? text.size() : dot + 1;
    }
    return id;
}

// Pumps the session until the condition holds or the bound passes; the condition's last
// result.
inline bool pump_until(qlm_snmp_session& session, const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The condition is read once more at the deadline, so one met during the last pump
            // still counts.
            return condition();
        }
        session.pump(50);
    }
    return true;
}

inline snmp_value int_value(int32_t number) {
    snmp_value value;
    value.syntax = SNMP_SYNTAX_INT;
    value.sNumber = number;
    return value;
}

inline snmp_value unsigned_value(uint32_t syntax, uint32_t number) {
    snmp_value value;
    value.syntax = syntax;
    value.uNumber = number;
    return value;
}

inline snmp_value counter64_value(uint64_t number) {
    snmp_value value;
    value.syntax = SNMP_SYNTAX_CNTR64;
    // Splits the number into two 32-bit halves. 12345678901234 gives hipart 2874 and lopart
    // 1942892530, since 2874 × 4294967296 + 1942892530 = 12345678901234.
    value.hipart = static_cast<uint32_t>(number >> 32);
    value.lopart = static_cast<uint32_t>(number);
    return value;
}

inline snmp_value bytes_value(uint32_t syntax, const std::string& bytes) {
    snmp_value value;
    value.syntax = syntax;
    value.bytes.assign(bytes.begin(), bytes.end());
    return value;
}

inline snmp_value oid_value(const std::string& text) {
    snmp_value value;
    value.syntax = SNMP_SYNTAX_OID;
    value.oid = oid_of(text);
    return value;
}

inline snmp_value syntax_only(uint32_t syntax) {
    snmp_value value;
    value.syntax = syntax;
    return value;
}

}  // namespace ov::test
