#pragma once
// Device detection for the configuration editor (through the service): which configured
// device type a host answers to, by its sysObjectID; and a new device for a host, built
// from a device type and then from what the host's vendor tables, or a 1-Wire bus search,
// show (discovery_builders.h).
//
// Both run on the caller's thread while the poll thread polls. They read the lists of the
// running configuration, which do not change while it is loaded, and take new ids from its
// counter only under a lock that every detection shares. Each opens SNMP sessions of its
// own; a 1-Wire search holds the port's bus as a poll does, so the two never interleave.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "poller/snmp/qlm_snmp_session.h"

class qlm_snmp_config;
class qlm_snmp_device;

namespace ov::platform {
class Settings;
}
namespace ov::onewire {
class BusRegistry;
}

namespace ov::poller {

struct DetectionOptions {
    // The time-out of each request; every GET and walk step waits 300 ms longer.
    int32_t timeout_ms = qlm_snmp_session::default_timeout_ms;
    // The port of a host given without one.
    uint16_t agent_port = qlm_snmp_session::default_agent_port;
    // The private enterprise number under which the device family of detection function 9
    // keeps its sensor table; without it that builder finds nothing.
    std::optional<uint32_t> brevilon_enterprise;
    // Where the 1-Wire buses come from; null: the process's buses (those the poll uses).
    ov::onewire::BusRegistry* buses = nullptr;
};

// The options from the engine's settings:
//   SnmpAgentPort       number  the port of a host given without one (161)
//   BrevilonEnterprise  number  the enterprise number of detection function 9 (none)
// A value out of range, and a settings file that cannot be read, are reported and give the
// defaults.
DetectionOptions read_detection_options(const ov::platform::Settings& settings);

// What detect_device_type answers when no configured type fits: the host answered with an
// OID no type begins (or with no OID at all), or the host gave no answer (it cannot be
// resolved, or said nothing within the time-out). The editor tells the two apart.
inline constexpr int32_t detected_no_type = -1;
inline constexpr int32_t detected_no_answer = -2;

// The id of the first device type, in list order, whose system OID (of at least one
// sub-identifier) begins the sysObjectID the host answers; detected_no_type when none does,
// detected_no_answer when the host cannot be resolved or gives no answer within the time-out.
// *agent_port, when given, is set to the UDP port the agent is asked on (the one the host
// names, otherwise options.agent_port), 0 when the host text is no address.
int32_t detect_device_type(qlm_snmp_config& config, std::string_view host,
                           std::string_view community, const DetectionOptions& options,
                           uint16_t* agent_port = nullptr);

// A new device for the host from the device type with that id: named after the host's
// sysName, with the type's items and what the type's discovery builder finds. Returns the
// builder's result (0 on success) or a negative code; only a result of 0 or above hands
// the device out through `device`, which is left alone otherwise. The device is not added
// to the configuration.
//
// A 1-Wire device (detection function 6) keeps the address text as it is: it names a
// serial port, not a host, and is neither resolved nor asked for a sysName.
int32_t define_device(qlm_snmp_config& config, std::string_view host, std::string_view community,
                      int32_t device_type_id, std::unique_ptr<qlm_snmp_device>& device,
                      const DetectionOptions& options);

}  // namespace ov::poller
