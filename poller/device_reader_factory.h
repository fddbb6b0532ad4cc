#pragma once
// The readers the engine creates for its devices: a 1-Wire reader for a device whose type
// has detection function code 6, an SNMP reader for every other device.
#include <memory>

#include "poller/device_reader.h"

namespace ov::poller {

std::unique_ptr<qlm_snmp_device_reader> make_device_reader(qlm_snmp_device& device,
                                                           const ReaderEnvironment& environment);

// True when the device is read over 1-Wire (a device without type is an SNMP device).
bool is_one_wire_device(const qlm_snmp_device& device);

}  // namespace ov::poller
