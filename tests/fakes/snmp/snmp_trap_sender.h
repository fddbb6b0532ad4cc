#pragma once
// Traps for the trap tests, sent by snmptrap from the snmp package.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/snmp/child_process.h"
#include "model/snmp_value.h"

namespace ov::test {

// snmptrap's command line: numeric OIDs only, no MIBs, no configuration files of the host.
// arguments follow snmptrap's own: options, then the agent, then the trap.
std::vector<std::string> snmptrap_command(const std::vector<std::string>& arguments);

// Runs snmptrap to its end (bounded); its exit status, or nothing when it hung.
std::optional<int> send_trap(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds bound = std::chrono::seconds(5));

// Starts snmptrap and returns at once (for informs, which wait for their acknowledgement).
std::unique_ptr<ChildProcess> start_trap(const std::vector<std::string>& arguments);

}  // namespace ov::test

namespace ov::test {

// A burst of SNMPv2c traps written straight to a UDP socket bound to source (a loopback
// address), as fast as the socket takes them: each carries sysUpTime.0, snmpTrapOID.0 =
// trap_oid and trap_sequence_oid = its number in the burst, from first on. Returns how many
// went out.
inline const snmp_oid trap_sequence_oid{1, 3, 6, 1, 4, 1, 99999, 10, 1, 0};
size_t send_trap_burst(const std::string& source, const std::string& address, uint16_t port,
                       const snmp_oid& trap_oid, size_t count, int32_t first = 0);

}  // namespace ov::test
