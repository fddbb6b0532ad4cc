/*
 * Picks the reader class for a device. A device whose type carries the 1-Wire detection function
 * code gets a 1-Wire reader. Every other device gets an SNMP reader, including one without a type.
 */
#include "poller/device_reader_factory.h"

#include "poller/onewire_device_reader.h"
#include "poller/snmp_device_reader.h"

namespace ov::poller {

bool is_one_wire_device(const qlm_snmp_device& device) {
    const qlm_snmp_device_type* type = device.device_type();
    return type && type->detection_function_code() == detection_function_one_wire;
}

std::unique_ptr<qlm_snmp_device_reader> make_device_reader(qlm_snmp_device& device,
                                                           const ReaderEnvironment& environment) {
    if (is_one_wire_device(device))
        return std::make_unique<qlm_snmp_device_reader_OneWire>(device, environment);
    return std::make_unique<qlm_snmp_device_reader_SNMP>(device, environment);
}

}  // namespace ov::poller
