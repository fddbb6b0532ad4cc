#pragma once
// The snmpd that the starter configuration polls: its address, its community and the values
// its override lines give.
#include "fakes/snmp/snmpd_fixture.h"
#include "service/tools/starter_config.h"

namespace ov::service::test {

inline ov::test::SnmpdOptions starter_agent_options() {
    ov::test::SnmpdOptions options;
    options.address = starter::agent_address;
    options.community = starter::community;
    for (const auto& value : starter::agent_values())
        options.overrides.push_back({value.oid, value.type, value.value});
    return options;
}

}  // namespace ov::service::test
