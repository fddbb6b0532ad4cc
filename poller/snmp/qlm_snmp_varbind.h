#pragma once
// One variable binding of a reply or a trap: the name and the value in the system's own
// form (owned payload, 32-bit sub-identifiers).
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/snmp_value.h"

class qlm_snmp_varbind {
  public:
    // The buffer size of a value's text wherever the system shows one.
    static constexpr size_t value_text_room = 1408;

    qlm_snmp_varbind() = default;
    qlm_snmp_varbind(snmp_oid name, snmp_value value);

    const snmp_oid& name() const { return m_name; }
    const snmp_value& value() const { return m_value; }
    uint32_t syntax() const { return m_value.syntax; }

    // The value's text (snmp_value_to_text) into out, room bytes with the NUL.
    int value_text(char* out, size_t room) const;
    std::string value_text() const;

    // The value as a 32-bit integer for the integer syntaxes (INT, CNTR32, GAUGE32,
    // TIMETICKS, UINT32: the 32 bits as they are; CNTR64: the value saturated to
    // INT32_MAX), 0 for every other syntax.
    int32_t int_value() const;

    // True when the name (or the OID value) has at least the sub-identifiers of prefix and
    // begins with them. value_starts_with is false for a value that is no OID.
    bool name_starts_with(const snmp_oid& prefix) const;
    bool value_starts_with(const snmp_oid& prefix) const;

    // True for noSuchObject, noSuchInstance, endOfMibView and NULL: the agent gave no value.
    bool is_no_value() const;

    bool operator==(const qlm_snmp_varbind&) const = default;

  private:
    snmp_oid m_name;
    snmp_value m_value;
};

// True for noSuchObject, noSuchInstance, endOfMibView and NULL: no value from the agent.
bool snmp_value_is_no_value(const snmp_value& value);

// True when oid has at least the sub-identifiers of prefix and begins with them.
bool snmp_oid_starts_with(const snmp_oid& oid, const snmp_oid& prefix);
