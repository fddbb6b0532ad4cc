#pragma once
// What clients read while polling runs: the current values of every device's measures and
// the listed alarms not yet released as list records, published by the poll thread after each cycle
// as one immutable snapshot. Readers on other threads take the current snapshot and never touch the
// running configuration, so they need no lock against the poll thread and cannot see a cycle half
// done.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "model/alarm_record.h"

class qlm_snmp_device;
class qlm_snmp_device_reader;

namespace ov::poller {

struct MeasureValue {
    int32_t measure_id = -1;
    bool has_value = false;     // false: no answer, or no measure type
    std::vector<uint8_t> data;  // the value storage in its stored form
    double value = 0.0;         // value_to_double of it; the missing value without one
};

struct DeviceValues {
    int32_t device_id = -1;
    std::vector<MeasureValue> measures;  // the measures of the device's list, in order

    // The values of a device as they stand; reader may be null (before Start).
    static std::shared_ptr<const DeviceValues> capture(const qlm_snmp_device& device,
                                                       const qlm_snmp_device_reader* reader);
    const MeasureValue* find(int32_t measure_id) const;
};

struct EngineSnapshot {
    // In the order of the configuration's device list; the first device with an id wins.
    std::vector<std::shared_ptr<const DeviceValues>> devices;
    std::vector<qlm_snmp_alarm_list_record> alarms;

    const MeasureValue* find(int32_t device_id, int32_t measure_id) const;
};

// The place where the poll thread publishes and client threads read.
class SnapshotBoard {
  public:
    void publish(std::shared_ptr<const EngineSnapshot> snapshot);
    // Null before the first publication and after clear().
    std::shared_ptr<const EngineSnapshot> current() const;
    void clear() { publish(nullptr); }

  private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const EngineSnapshot> m_current;  // guarded by m_mutex
};

}  // namespace ov::poller
