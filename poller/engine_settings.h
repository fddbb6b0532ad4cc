#pragma once
// The engine's settings (settings file of the data folder):
//   SnmpAgentPort   number  the port of a device address that names none (161)
//   SnmpTrapPort    number  the port the trap session listens on (162)
//   SnmpTrapAddress text    the address the trap session listens on ("0.0.0.0": all)
//   SnmpRequestVariables number  variables per GetRequest (50; 1 to 1000)
#include <cstddef>
#include <cstdint>
#include <string>

namespace ov::platform {
class Settings;
}

namespace ov::poller {

struct SnmpSettings {
    uint16_t agent_port = 161;
    uint16_t trap_port = 162;
    std::string trap_address = "0.0.0.0";
    size_t request_variables = 50;
};

// A missing value takes its default; a value out of range, and a settings file that
// cannot be read, are reported and give the defaults.
SnmpSettings read_snmp_settings(const ov::platform::Settings& settings);

}  // namespace ov::poller
