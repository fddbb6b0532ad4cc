#pragma once
// What the poll cycle does with each received trap: report it to storage through the trap
// callback, whatever its sender; and when the sender is a configured device, re-evaluate
// the checks of the measures the trap names, raise the trap alarms configured for the
// device, and let the device be polled at once.
//
// Traps are outside input from any sender: at most variable_cap variables of a trap are
// taken (the first cut is reported), and every text is as long as its content.
//
// Threads: the poll thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "poller/config_reader.h"
#include "poller/snmp/qlm_snmp_reply.h"

class qlm_snmp_trap;

namespace ov::poller {

// The devices by the sender a trap from them carries: a device's address text, and its
// host part when it carries a port ("127.0.0.5:16161"); the first device of the list wins.
// The comparison is textual; no name is looked up. Built once per running configuration,
// which does not change while it runs.
class TrapSenders {
  public:
    explicit TrapSenders(const qlm_snmp_config& config);
    // Null when no device has that address.
    qlm_snmp_device* find(const std::string& sender) const;

  private:
    std::unordered_map<std::string, qlm_snmp_device*> m_devices;
};

class SnmpTrapHandler final : public TrapHandler {
  public:
    // Variables of one trap beyond this many are not taken.
    static constexpr size_t variable_cap = 256;

    void handle(qlm_snmp_config_reader& engine, const qlm_snmp_reply& trap,
                const CycleTime& now) override;

    // Traps whose variables were cut.
    uint64_t cut_traps() const { return m_cut_traps; }

  private:
    uint64_t m_cut_traps = 0;
    std::optional<TrapSenders> m_senders;  // of the engine handled first
};

// The alarm text of a configured trap: its name, then for every binding in order and every
// variable of the trap in order whose OID begins the binding's name, a blank and the
// binding's value (or name) as the variable's value source turns it into text. At most
// trap_text_characters characters, cut at a character boundary.
inline constexpr size_t trap_text_characters = 1023;
std::string trap_alarm_text(const qlm_snmp_trap& trap,
                            const std::vector<qlm_snmp_varbind>& bindings);

// True when the received bindings raise the configured trap's alarm: a binding named
// snmpTrapOID.0 whose OID value begins with the trap's OID (a trap with an empty OID
// matches every trap that carries snmpTrapOID.0).
bool trap_raises(const qlm_snmp_trap& trap, const std::vector<qlm_snmp_varbind>& bindings);

// The first device of the configuration whose address names the sender (TrapSenders).
qlm_snmp_device* device_of_trap_sender(const qlm_snmp_config& config, const std::string& sender);

// UTC seconds as local standard time (the zone's standard offset, no daylight saving): the
// time the trap callback carries.
int64_t trap_callback_time(int64_t utc_seconds);

}  // namespace ov::poller
