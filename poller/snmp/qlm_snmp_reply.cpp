/*
 * Finds the value of a reply's first variable with the given name by scanning the variables in
 * order.
 */
#include "poller/snmp/qlm_snmp_reply.h"

const snmp_value* qlm_snmp_reply::find(const snmp_oid& name) const {
    for (const auto& variable : variables) {
        if (variable.name() == name) {
            return &variable.value();
        }
    }
    return nullptr;
}
