#pragma once
// The starter set-up of a fresh checkout: a local snmpd's configuration with the values it
// answers, and a configuration of one device on that agent - a few system and interface
// measures and one check that fires - so the service has something to poll and to store at
// once. The run command and the end-to-end test share it.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class qlm_snmp_config;

namespace ov::service::starter {

// A value the agent answers from an override line.
struct AgentValue {
    std::string oid;   // numeric, ".1.3.6..."
    std::string type;  // override type: integer, counter, octet_str
    std::string value;
};

// Ids the tests and the documentation refer to. The measure types are the standard ones
// (ids 10 to 49 with their value names) and two of the starter's own.
inline constexpr int32_t device_id = 100;
inline constexpr int32_t temperature_type_id = 10;  // the standard "Температура"
inline constexpr int32_t profile_id = 60;
inline constexpr int32_t overheat_control_id = 61;
inline constexpr int32_t device_type_id = 70;
// The sysObjectID net-snmp's agent answers on Linux; the device type carries it.
inline constexpr const char* agent_system_oid = ".1.3.6.1.4.1.8072.3.2.10";
// The agent's temperature and the threshold above which the check raises its alarm.
inline constexpr int32_t agent_temperature = 45;
inline constexpr double overheat_threshold = 40.0;
inline constexpr double overheat_release = 35.0;
// Seconds between two polls of the device. A check raises its alarm on the third poll in a
// row that meets it, so the alarm comes about two periods after the first data.
inline constexpr int32_t read_period = 5;
inline constexpr const char* agent_address = "127.0.0.1";
inline constexpr const char* community = "public";

// The values the agent's override lines give (system values, interface counters and the
// temperature the check fires on).
std::vector<AgentValue> agent_values();

// The text of an snmpd.conf for 127.0.0.1:port, read-only community "public" for loopback
// callers, state kept in state_folder, and the override lines of agent_values().
std::string snmpd_conf_text(uint16_t port, const std::string& state_folder);

// Fills an empty configuration: the standard measure types and two of its own, a
// notification profile, the overheat control value, the device type of the agent (its
// system OID, the interface counters measured as speeds) and one device of that type at
// 127.0.0.1 (the agent port comes from the SnmpAgentPort setting) with every measure active
// and the overheat check on its temperature. Every object shows the picture of the default
// icon lists for its kind.
void fill_config(qlm_snmp_config& config);

struct Options {
    uint16_t agent_port = 16161;
    uint16_t trap_port = 16162;
};

// In the data folder of the process: writes "snmpd/snmpd.conf" every time (the agent belongs
// to the starter set-up). When there is no "Orvane.cfg", also writes the starter
// configuration and sets SnmpAgentPort, SnmpTrapPort, SnmpTrapAddress (127.0.0.1) and
// ServiceState (1) in the settings file of the process. An existing configuration and its
// settings are left as they are, and the agent then listens on their SnmpAgentPort (the
// option's port when they name none). Tells what it did on out. Throws ov::Error naming the
// file and the cause.
void write_starter_files(const Options& options, std::ostream& out);

}  // namespace ov::service::starter
