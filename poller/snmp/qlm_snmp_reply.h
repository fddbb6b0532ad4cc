#pragma once
// A message that arrived on a session: a GetResponse on an agent session, a trap or an
// inform on the trap session. Replies are plain values; the session's queue owns them.
#include <cstdint>
#include <string>
#include <vector>

#include "model/snmp_value.h"
#include "poller/snmp/qlm_snmp_varbind.h"

// PDU types as they travel on the wire.
inline constexpr int32_t snmp_pdu_get = 0xA0;
inline constexpr int32_t snmp_pdu_get_next = 0xA1;
inline constexpr int32_t snmp_pdu_response = 0xA2;
inline constexpr int32_t snmp_pdu_trap_v1 = 0xA4;
inline constexpr int32_t snmp_pdu_inform = 0xA6;
inline constexpr int32_t snmp_pdu_trap_v2 = 0xA7;

// The error status of a reply whose answer would not fit a message (RFC 3416).
inline constexpr int32_t snmp_error_too_big = 1;

// Message versions as they travel on the wire.
inline constexpr int32_t snmp_version_1 = 0;
inline constexpr int32_t snmp_version_2c = 1;

// Objects a trap is described by (RFC 3584).
inline const snmp_oid snmp_oid_sys_up_time{1, 3, 6, 1, 2, 1, 1, 3, 0};
inline const snmp_oid snmp_oid_trap_oid{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
inline const snmp_oid snmp_oid_trap_enterprise{1, 3, 6, 1, 6, 3, 1, 1, 4, 3, 0};
inline const snmp_oid snmp_oid_trap_address{1, 3, 6, 1, 6, 3, 18, 1, 3, 0};
inline const snmp_oid snmp_oid_standard_traps{1, 3, 6, 1, 6, 3, 1, 1, 5};

struct qlm_snmp_reply {
    int32_t pdu_type = 0;
    int32_t version = snmp_version_2c;
    int32_t request_id = 0;
    int32_t error_status = 0;
    int32_t error_index = 0;
    // The sender: the numeric address without the port ("192.168.1.5", "::1"), and its port.
    std::string source_address;
    uint16_t source_port = 0;
    // Trap fields. An SNMPv1 trap carries them in its header; for an SNMPv2 trap or inform
    // they are derived from snmpTrapOID.0 and sysUpTime.0 as RFC 3584 maps them back.
    snmp_oid enterprise;
    int32_t generic_trap = 0;
    int32_t specific_trap = 0;
    uint32_t time_stamp = 0;    // hundredths of a second since the agent started
    std::string agent_address;  // SNMPv1: the agent-addr field; else the source
    // The variables. An SNMPv1 trap is presented as RFC 3584 turns it into SNMPv2 form:
    // sysUpTime.0, snmpTrapOID.0, its own variables, snmpTrapAddress.0 and
    // snmpTrapEnterprise.0 (its community is not added: it is a secret).
    std::vector<qlm_snmp_varbind> variables;

    bool is_trap() const {
        return pdu_type == snmp_pdu_trap_v1 || pdu_type == snmp_pdu_trap_v2 ||
               pdu_type == snmp_pdu_inform;
    }
    // The last variable, or nullptr when there is none.
    const qlm_snmp_varbind* last_variable() const {
        return variables.empty() ? nullptr : &variables.back();
    }
    // The value of the first variable with that name, or nullptr.
    const snmp_value* find(const snmp_oid& name) const;
};
