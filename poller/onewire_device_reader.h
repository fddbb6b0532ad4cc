#pragma once
// The reader of a 1-Wire device: a bus of temperature sensors on a serial port, one sensor
// per measure, addressed by the ROM code its OID carries. A due poll holds the port's bus
// for the whole pass, reads every active sensor in list order (a conversion each), reports
// the values and evaluates the checks of every measure that got a reading, without the
// raise gate of the SNMP path.
//
// The device's network address names the port: "COMn" (or just a number) is the n-th
// serial port, an address beginning with "/" a device path.
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "platform/complaint.h"
#include "poller/device_reader.h"

namespace ov::onewire {
class BusRegistry;
class OneWireBus;
}  // namespace ov::onewire

class qlm_snmp_device_reader_OneWire final : public qlm_snmp_device_reader {
  public:
    // The bus comes from the registry (one bus per port for the whole process, shared with
    // device detection); the registry outlives the reader.
    qlm_snmp_device_reader_OneWire(qlm_snmp_device& device, const ReaderEnvironment& environment,
                                   ov::onewire::BusRegistry& buses);
    qlm_snmp_device_reader_OneWire(qlm_snmp_device& device, const ReaderEnvironment& environment);
    ~qlm_snmp_device_reader_OneWire() override;

    // A stop ends a wait for the bus or a conversion at once; the pass is then dropped
    // unreported and the next poll call polls at once.
    void poll(const ov::poller::CycleTime& now, std::stop_token stop) override;
    // Nothing arrives later: a poll does all its work on the spot.
    void step(bool force, const ov::poller::CycleTime& now) override;
    void drop_replies() override;
    void reset() override;

    // The serial device of the bus; empty when the address names no port.
    const std::string& device_path() const { return m_device_path; }

  private:
    // Reports the first failure of a pass (backed off), or the recovery after failures.
    void report_pass(const std::string& failure);

    std::string m_device_path;
    std::shared_ptr<ov::onewire::OneWireBus> m_bus;  // null when the address names no port
    ov::platform::Complaint m_complaint;
};
