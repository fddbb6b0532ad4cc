/*
 * Connects net-snmp to the layer's own types. It serialises use of the library behind one
 * process-wide lock, owns transports and large fd sets, and converts received PDUs into
 * qlm_snmp_reply objects. to_reply drives the conversion: add_variables converts each varbind's
 * name with to_snmp_oid and its value with to_snmp_value. Trap PDUs are then given both forms: an
 * SNMPv1 trap gains the SNMPv2 variables, and an SNMPv2 trap or inform gains the SNMPv1 header
 * fields. A failure gives nullopt with the reason in *why.
 */
#include "poller/snmp/netsnmp_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ov::snmp {

// The lock is returned, so the caller holds it for as long as it uses the library. The mutex is
// recursive, so code that already holds it may call helpers such as TransportFree, which lock
// again. The one-time setup runs under the lock, the first time any caller locks.
std::unique_lock<std::recursive_mutex> lock_library() {
    static std::recursive_mutex mutex;
    static std::once_flag once;
    std::unique_lock<std::recursive_mutex> lock(mutex);
    std::call_once(once, [] {
        // Sets up transports and counters; the configuration files and MIBs of init_snmp()
        // are not wanted: the layer speaks numeric OIDs only.
        netsnmp_session unused;
        snmp_sess_init(&unused);
    });
    return lock;
}

void TransportFree::operator()(netsnmp_transport* transport) const noexcept {
    auto lock = lock_library();
    if (transport->f_close) {
        transport->f_close(transport);
    }
    netsnmp_transport_free(transport);
}

LargeFdSet::LargeFdSet(int fd) : m_fd(fd) {
    // The set is sized for fd + 1 descriptors, 0 to fd, enough for the single descriptor it holds.
    netsnmp_large_fd_set_init(&m_set, fd + 1);
    NETSNMP_LARGE_FD_ZERO(&m_set);
    NETSNMP_LARGE_FD_SET(fd, &m_set);
}

LargeFdSet::~LargeFdSet() {
    netsnmp_large_fd_set_cleanup(&m_set);
}

std::string session_error_text(void* handle) {
    int system_error = 0;
    int library_error = 0;
    char* text = nullptr;
    // owner frees the text that snmp_sess_error allocates on every path. When the library gives no
    // text, its standard text for library_error is used.
    snmp_sess_error(handle, &system_error, &library_error, &text);
    std::unique_ptr<char, decltype(&std::free)> owner(text, &std::free);
    return text ? std::string(text) : std::string(snmp_api_errstring(library_error));
}

std::pair<std::string, uint16_t> message_source(const netsnmp_pdu& pdu) {
    // Without transport data at least as long as a sockaddr, the source is an empty address with
    // port 0. The same is given for any address family other than IPv4 and IPv6.
    if (!pdu.transport_data || pdu.transport_data_length < static_cast<int>(sizeof(sockaddr))) {
        return {};
    }
    // The remote address comes first in every address record the UDP transports keep.
    netsnmp_sockaddr_storage address;
    std::memset(&address, 0, sizeof address);
    // The copy is bounded by both sizes, and the zero fill leaves the rest of the storage empty
    // when the record is shorter.
    std::memcpy(&address, pdu.transport_data,
                std::min(sizeof address, static_cast<size_t>(pdu.transport_data_length)));
    char text[INET6_ADDRSTRLEN] = {};
    if (address.sa.sa_family == AF_INET) {
        inet_ntop(AF_INET, &address.sin.sin_addr, text, sizeof text);
        return {text, ntohs(address.sin.sin_port)};
    }
    if (address.sa.sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &address.sin6.sin6_addr, text, sizeof text);
        return {text, ntohs(address.sin6.sin6_port)};
    }
    return {};
}

// The library's oid type may be wider than 32 bits; one sub-identifier above 4294967295 fails the
// whole conversion. A count of 0 gives an empty OID.
std::optional<snmp_oid> to_snmp_oid(const oid* ids, size_t count) {
    snmp_oid result;
    result.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (ids[i] > std::numeric_limits<uint32_t>::max()) {
            return std::nullopt;
        }
        result.push_back(static_cast<uint32_t>(ids[i]));
    }
    return result;
}

namespace {

snmp_value bytes_value(uint32_t syntax, const netsnmp_variable_list& variable) {
    snmp_value value;
    value.syntax = syntax;
    if (variable.val.string && variable.val_len > 0) {
        value.bytes.assign(variable.val.string, variable.val.string + variable.val_len);
    }
    return value;
}

std::optional<snmp_value> unsigned_value(uint32_t syntax, const netsnmp_variable_list& variable,
                                         std::string* why) {
    // The library keeps these numbers in a long; a number above 4294967295 is refused rather than
    // cut.
    const auto number = static_cast<unsigned long>(*variable.val.integer);
    if (number > std::numeric_limits<uint32_t>::max()) {
        *why = "an unsigned 32-bit value out of range";
        return std::nullopt;
    }
    return snmp_value::unsigned32(syntax, static_cast<uint32_t>(number));
}

snmp_value counter64_value(const counter64& number) {
    return snmp_value::counter64(static_cast<uint32_t>(number.high),
                                 static_cast<uint32_t>(number.low));
}

}  // namespace

std::optional<snmp_value> to_snmp_value(const netsnmp_variable_list& variable, std::string* why) {
    snmp_value value;
    // NULL and the exception values carry no data, so they are answered before the data pointer is
    // checked. The exceptions keep their tag as the syntax, and NULL gives a default value.
    switch (variable.type) {
        case ASN_NULL:
            return value;
        case SNMP_NOSUCHOBJECT:
        case SNMP_NOSUCHINSTANCE:
        case SNMP_ENDOFMIBVIEW:
            value.syntax = variable.type;
            return value;
        default:
            break;
    }
    // This check comes before any case reads through val; for example, an INTEGER with no data is
    // refused instead of read.
    if (variable.val.string == nullptr) {
        // Only an empty string or OID may come without data.
        const bool may_be_empty = variable.type == ASN_OCTET_STR || variable.type == ASN_BIT_STR ||
                                  variable.type == ASN_OPAQUE || variable.type == ASN_NSAP ||
                                  variable.type == ASN_OBJECT_ID;
        if (!may_be_empty || variable.val_len != 0) {
            *why = "a value without its data";
            return std::nullopt;
        }
    }
    switch (variable.type) {
        case ASN_INTEGER: {
            const long number = *variable.val.integer;
            // A long may hold 64 bits, so an INTEGER outside the 32-bit signed range is refused.
            if (number < INT32_MIN || number > INT32_MAX) {
                *why = "an INTEGER out of the 32-bit range";
                return std::nullopt;
            }
            return snmp_value::integer(static_cast<int32_t>(number));
        }
        case ASN_COUNTER:
            return unsigned_value(SNMP_SYNTAX_CNTR32, variable, why);
        case ASN_GAUGE:
            return unsigned_value(SNMP_SYNTAX_GAUGE32, variable, why);
        case ASN_TIMETICKS:
            return unsigned_value(SNMP_SYNTAX_TIMETICKS, variable, why);
        case ASN_UINTEGER:
            return unsigned_value(SNMP_SYNTAX_UINT32, variable, why);
        case ASN_COUNTER64:
            return counter64_value(*variable.val.counter64);
        case ASN_OCTET_STR:
            return bytes_value(SNMP_SYNTAX_OCTETS, variable);
        case ASN_BIT_STR:
            return bytes_value(SNMP_SYNTAX_BITS, variable);
        case ASN_IPADDRESS:
            return bytes_value(SNMP_SYNTAX_IPADDR, variable);
        case ASN_OPAQUE:
            return bytes_value(SNMP_SYNTAX_OPAQUE, variable);
        case ASN_NSAP:
            return bytes_value(SNMP_SYNTAX_NSAPADDR, variable);
        case ASN_OBJECT_ID: {
            // val_len counts bytes, so the sub-identifier count is val_len / sizeof(oid): 16 bytes
            // with an 8-byte oid give 2. Missing data gives an empty OID, which the check above
            // allows only when val_len is 0.
            auto id = variable.val.objid
                          ? to_snmp_oid(variable.val.objid, variable.val_len / sizeof(oid))
                          : std::optional<snmp_oid>(snmp_oid{});
            if (!id) {
                *why = "an OID value with a sub-identifier beyond 32 bits";
                return std::nullopt;
            }
            return snmp_value::object_id(std::move(*id));
        }
        // Numbers that agents wrap in an Opaque; net-snmp has already decoded them.
        case ASN_OPAQUE_COUNTER64:
        case ASN_OPAQUE_U64:
            return counter64_value(*variable.val.counter64);
        case ASN_OPAQUE_I64: {
            // The halves are masked to 32 bits, joined, and read as a two's-complement int64: high
            // 0xFFFFFFFF with low 0xFFFFFFFE gives -2, stored as -2.0. Magnitudes above 2^53 lose
            // precision in the double.
            const auto high = static_cast<uint64_t>(variable.val.counter64->high) & 0xFFFFFFFFu;
            const auto low = static_cast<uint64_t>(variable.val.counter64->low) & 0xFFFFFFFFu;
            return snmp_value::from_double(
                static_cast<double>(static_cast<int64_t>((high << 32) | low)));
        }
        case ASN_OPAQUE_FLOAT:
            return snmp_value::from_double(static_cast<double>(*variable.val.floatVal));
        case ASN_OPAQUE_DOUBLE:
            return snmp_value::from_double(*variable.val.doubleVal);
        default:
            *why = "a value of the unknown syntax " + std::to_string(variable.type);
            return std::nullopt;
    }
}

namespace {

bool add_variables(const netsnmp_pdu& pdu, qlm_snmp_reply& reply, std::string* why) {
    size_t count = 0;
    for (const netsnmp_variable_list* variable = pdu.variables; variable;
         variable = variable->next_variable)
        ++count;
    // An SNMPv1 trap gains up to four variables in its SNMPv2 form.
    reply.variables.reserve(count + (pdu.command == SNMP_MSG_TRAP ? 4 : 0));
    for (const netsnmp_variable_list* variable = pdu.variables; variable;
         variable = variable->next_variable) {
        auto name = to_snmp_oid(variable->name, variable->name_length);
        if (!name) {
            *why = "a variable name with a sub-identifier beyond 32 bits";
            return false;
        }
        auto value = to_snmp_value(*variable, why);
        if (!value) {
            *why += " in " + oid_to_text(*name);
            return false;
        }
        reply.variables.emplace_back(std::move(*name), std::move(*value));
    }
    return true;
}

// RFC 3584, 3.1: the SNMPv2 form of an SNMPv1 trap.
void present_v1_trap(qlm_snmp_reply& reply) {
    snmp_oid trap_oid;
    // Generic traps 0 to 5 map to the standard trap OID with generic + 1 as the last
    // sub-identifier, so generic 2 ends in .3. Any other generic value, enterprise-specific 6
    // included, becomes enterprise.0.specific: enterprise E with specific 7 gives E.0.7.
    if (reply.generic_trap >= 0 && reply.generic_trap < 6) {
        trap_oid = snmp_oid_standard_traps;
        trap_oid.push_back(static_cast<uint32_t>(reply.generic_trap) + 1);
    } else {
        trap_oid = reply.enterprise;
        trap_oid.push_back(0);
        trap_oid.push_back(static_cast<uint32_t>(reply.specific_trap));
    }
    std::vector<qlm_snmp_varbind> variables;
    variables.reserve(reply.variables.size() + 4);
    // sysUpTime and snmpTrapOID come first and the trap's own variables next; the agent address
    // and the enterprise are appended after them.
    variables.emplace_back(snmp_oid_sys_up_time,
                           snmp_value::unsigned32(SNMP_SYNTAX_TIMETICKS, reply.time_stamp));
    variables.emplace_back(snmp_oid_trap_oid, snmp_value::object_id(trap_oid));
    for (auto& variable : reply.variables) {
        variables.push_back(std::move(variable));
    }
    snmp_value address;
    address.syntax = SNMP_SYNTAX_IPADDR;
    in_addr agent{};
    // An agent address that does not parse as IPv4 leaves agent zero, so the value is four zero
    // bytes. Otherwise it holds the address bytes in network order.
    inet_pton(AF_INET, reply.agent_address.c_str(), &agent);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&agent.s_addr);
    address.bytes.assign(bytes, bytes + 4);
    variables.emplace_back(snmp_oid_trap_address, std::move(address));
    variables.emplace_back(snmp_oid_trap_enterprise, snmp_value::object_id(reply.enterprise));
    reply.variables = std::move(variables);
}

// RFC 3584, 3.2: the SNMPv1 fields of an SNMPv2 trap or inform.
void derive_v1_fields(qlm_snmp_reply& reply) {
    // The SNMPv2 PDU has no agent address field, so the source address of the message is taken.
    reply.agent_address = reply.source_address;
    // time_stamp changes only when sysUpTime is present as TimeTicks.
    if (const snmp_value* ticks = reply.find(snmp_oid_sys_up_time);
        ticks && ticks->syntax == SNMP_SYNTAX_TIMETICKS) {
        reply.time_stamp = ticks->uNumber;
    }
    const snmp_value* trap_oid = reply.find(snmp_oid_trap_oid);
    // Without a usable snmpTrapOID, the generic and specific fields are left as they were.
    if (!trap_oid || trap_oid->syntax != SNMP_SYNTAX_OID || trap_oid->oid.empty()) {
        return;
    }
    const snmp_oid& id = trap_oid->oid;
    // A standard trap is exactly the standard prefix plus one sub-identifier from 1 to 6, the
    // reverse of present_v1_trap: an OID ending in .3 gives generic 2 and specific 0.
    const bool standard = id.size() == snmp_oid_standard_traps.size() + 1 &&
                          snmp_oid_starts_with(id, snmp_oid_standard_traps) && id.back() >= 1 &&
                          id.back() <= 6;
    if (standard) {
        reply.generic_trap = static_cast<int32_t>(id.back()) - 1;
        reply.specific_trap = 0;
        const snmp_value* enterprise = reply.find(snmp_oid_trap_enterprise);
        reply.enterprise = enterprise && enterprise->syntax == SNMP_SYNTAX_OID
                               ? enterprise->oid
                               : snmp_oid_standard_traps;
        return;
    }
    // Any other trap is enterprise-specific. The last sub-identifier is the specific number, and
    // the rest, less a trailing 0, is the enterprise, so E.0.7 again gives enterprise E and
    // specific 7.
    reply.generic_trap = 6;
    reply.specific_trap = static_cast<int32_t>(id.back());
    reply.enterprise.assign(id.begin(), id.end() - 1);
    if (reply.enterprise.size() > 1 && reply.enterprise.back() == 0) {
        reply.enterprise.pop_back();
    }
}

}  // namespace

std::optional<qlm_snmp_reply> to_reply(const netsnmp_pdu& pdu, std::string* why) {
    qlm_snmp_reply reply;
    reply.pdu_type = static_cast<int32_t>(pdu.command);
    reply.version = static_cast<int32_t>(pdu.version);
    // When the source cannot be read, the address is empty and the port is 0.
    std::tie(reply.source_address, reply.source_port) = message_source(pdu);
    if (!add_variables(pdu, reply, why)) {
        return std::nullopt;
    }
    if (pdu.command == SNMP_MSG_TRAP) {
        auto enterprise = to_snmp_oid(pdu.enterprise, pdu.enterprise_length);
        // The header fields are range-checked before they are narrowed to 32 bits; a bad header
        // fails the whole reply.
        if (!enterprise || pdu.trap_type < 0 || pdu.trap_type > INT32_MAX ||
            pdu.specific_type < 0 || pdu.specific_type > INT32_MAX ||
            pdu.time > std::numeric_limits<uint32_t>::max()) {
            *why = "an SNMPv1 trap header out of range";
            return std::nullopt;
        }
        reply.enterprise = std::move(*enterprise);
        reply.generic_trap = static_cast<int32_t>(pdu.trap_type);
        reply.specific_trap = static_cast<int32_t>(pdu.specific_type);
        reply.time_stamp = static_cast<uint32_t>(pdu.time);
        char agent[INET_ADDRSTRLEN] = {};
        // pdu.agent_addr holds the four address bytes in network order.
        inet_ntop(AF_INET, pdu.agent_addr, agent, sizeof agent);
        reply.agent_address = agent;
        present_v1_trap(reply);
        // A v1 trap has no request id or error fields, so it returns here with those left at their
        // defaults.
        return reply;
    }
    // Responses and the other PDU types take the request id and the error status and index; only
    // SNMPv2 traps and informs also get the v1 fields.
    reply.request_id = static_cast<int32_t>(pdu.reqid);
    reply.error_status = static_cast<int32_t>(pdu.errstat);
    reply.error_index = static_cast<int32_t>(pdu.errindex);
    if (pdu.command == SNMP_MSG_TRAP2 || pdu.command == SNMP_MSG_INFORM) {
        derive_v1_fields(reply);
    }
    return reply;
}

}  // namespace ov::snmp
