/*
 * Implements the variable binding's accessors. Value text is produced by the snmp_value text
 * functions. integer syntaxes are read as a 32-bit number. The prefix tests apply to the name or
 * to an OID value. One shared test recognises the placeholders an agent sends instead of data.
 */
#include "poller/snmp/qlm_snmp_varbind.h"

#include <algorithm>
#include <limits>
#include <utility>

// An empty prefix matches every OID and equal OIDs match. The size check comes first so that
// std::equal never reads past the end of oid.
bool snmp_oid_starts_with(const snmp_oid& oid, const snmp_oid& prefix) {
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

qlm_snmp_varbind::qlm_snmp_varbind(snmp_oid name, snmp_value value)
    : m_name(std::move(name)), m_value(std::move(value)) {}

int qlm_snmp_varbind::value_text(char* out, size_t room) const {
    return snmp_value_to_text(m_value, out, room);
}

std::string qlm_snmp_varbind::value_text() const {
    return snmp_value_text(m_value, value_text_room);
}

int32_t qlm_snmp_varbind::int_value() const {
    switch (m_value.syntax) {
        case SNMP_SYNTAX_INT:
            return m_value.sNumber;
        case SNMP_SYNTAX_CNTR32:
        case SNMP_SYNTAX_GAUGE32:
        case SNMP_SYNTAX_TIMETICKS:
        case SNMP_SYNTAX_UINT32:
            return static_cast<int32_t>(m_value.uNumber);
        case SNMP_SYNTAX_CNTR64: {
            // The two halves are joined and then clamped: hipart 1 with lopart 0 gives 4294967296,
            // which becomes 2147483647. A 32-bit unsigned 4294967295 above becomes -1.
            const uint64_t number = (static_cast<uint64_t>(m_value.hipart) << 32) | m_value.lopart;
            constexpr auto most = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
            return static_cast<int32_t>(std::min(number, most));
        }
        default:
            return 0;
    }
}

bool qlm_snmp_varbind::name_starts_with(const snmp_oid& prefix) const {
    return snmp_oid_starts_with(m_name, prefix);
}

bool qlm_snmp_varbind::value_starts_with(const snmp_oid& prefix) const {
    // The syntax is checked first because the oid member is meaningful only for OID values.
    return m_value.syntax == SNMP_SYNTAX_OID && snmp_oid_starts_with(m_value.oid, prefix);
}

bool qlm_snmp_varbind::is_no_value() const {
    return snmp_value_is_no_value(m_value);
}

bool snmp_value_is_no_value(const snmp_value& value) {
    switch (value.syntax) {
        case SNMP_SYNTAX_NULL:
        case SNMP_SYNTAX_NOSUCHOBJECT:
        case SNMP_SYNTAX_NOSUCHINSTANCE:
        case SNMP_SYNTAX_ENDOFMIBVIEW:
            return true;
        default:
            return false;
    }
}
