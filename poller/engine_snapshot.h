#pragma once
// What clients read while polling runs: the current values of every device's measures and
// the listed alarms not yet released as list records, published by the poll thread after each cycle
// as one immutable snapshot. Readers on other threads take the current snapshot and never touch the
// running configuration, so they need no lock against the poll thread and cannot see a cycle half
// done.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "model/alarm_record.h"

class qlm_snmp_device;
class qlm_snmp_device_reader;

namespace ov::poller {

struct MeasureValue {
    int32_t measure_id = -1;
    bool has_value = false;  // false: no answer, or no measure type
    // The value storage in its stored form: data_size bytes from data_first of the device's
    // bytes (DeviceValues::data).
    uint32_t data_first = 0;
    uint32_t data_size = 0;
    double value = 0.0;  // value_to_double of it; the missing value without one
};

struct DeviceValues {
    int32_t device_id = -1;
    std::vector<MeasureValue> measures;  // the measures of the device's list, in order
    // The stored forms of the values, one after the other: two blocks per device instead of
    // one per measure, as every cycle captures the devices whose values changed.
    std::vector<uint8_t> bytes;

    std::span<const uint8_t> data(const MeasureValue& entry) const {
        return std::span<const uint8_t>(bytes).subspan(entry.data_first, entry.data_size);
    }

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
    // The values of the device with that id, or nullptr.
    const DeviceValues* find_device(int32_t device_id) const;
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
