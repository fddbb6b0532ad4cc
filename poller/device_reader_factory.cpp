#include "poller/device_reader_factory.h"

#include "model/event_log_helper.h"
#include "platform/numbers.h"
#include "poller/engine_events.h"
#include "poller/onewire_device_reader.h"

namespace ov::poller {
namespace {

// The reader of a device whose protocol has no reader in this build: its active measures
// are listed as any reader lists them, and nothing is read.
class IdleDeviceReader final : public qlm_snmp_device_reader {
  public:
    using qlm_snmp_device_reader::qlm_snmp_device_reader;

    void poll(const CycleTime&, std::stop_token) override {}
    void step(bool, const CycleTime&) override {}
    void drop_replies() override {}
    void reset() override { poll_at_once(); }
    int32_t schedule(int32_t start, int32_t count) override {
        for (int i = start; i < item_count(); ++i) {
            const qlm_snmp_measure* measure = measure_at(i);
            if (!measure || !measure->active())
                continue;
            record_measure_id(i);
            if (--count == 0)
                return i + 1;
        }
        return item_count();
    }
};

}  // namespace

bool is_one_wire_device(const qlm_snmp_device& device) {
    const qlm_snmp_device_type* type = device.device_type();
    return type && type->detection_function_code() == detection_function_one_wire;
}

std::unique_ptr<qlm_snmp_device_reader> make_device_reader(qlm_snmp_device& device,
                                                           const ReaderEnvironment& environment) {
    if (is_one_wire_device(device))
        return std::make_unique<qlm_snmp_device_reader_OneWire>(device, environment);
    report_event(event_poll_failed, event_type_warning, 0,
                 platform::c_format("Device '%s' (id %d): no %s reader in this build; the "
                                    "device is not polled",
                                    device.name().c_str(), device.id(),
                                    is_one_wire_device(device) ? "1-Wire" : "SNMP"),
                 1);
    return std::make_unique<IdleDeviceReader>(device, environment);
}

}  // namespace ov::poller
