#pragma once
// Traps for the trap tests, sent by snmptrap from the snmp package.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/snmp/child_process.h"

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
