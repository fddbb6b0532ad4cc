/*
 * Answers the client queries from a published EngineSnapshot alone; every function accepts a null
 * snapshot and answers it like an unknown device, measure or alarm index, so callers can pass
 * whatever SnapshotBoard::current() returned.
 */
#include "poller/engine_queries.h"

#include <cstring>

#include "model/snmp_value.h"

namespace ov::poller {

int32_t copy_measure_data(const EngineSnapshot* snapshot, int32_t device_id, int32_t measure_id,
                          uint8_t* buffer, int32_t size) {
    const DeviceValues* device = snapshot ? snapshot->find_device(device_id) : nullptr;
    const MeasureValue* entry = device ? device->find(measure_id) : nullptr;
    // A measure with no stored bytes answers 0 like an unknown one, so a positive result always
    // means bytes were copied.
    if (!entry || !entry->has_value || entry->data_size == 0)
        return 0;
    const std::span<const uint8_t> data = device->data(*entry);
    const auto needed = static_cast<int32_t>(data.size());
    // The caller sizes its buffer in two calls: an 8-byte value asked for with size 4 returns -8
    // and copies nothing, and a second call with 8 bytes returns 8.
    if (!buffer || size < needed)
        return -needed;
    std::memcpy(buffer, data.data(), data.size());
    return needed;
}

double measure_double(const EngineSnapshot* snapshot, int32_t device_id, int32_t measure_id) {
    const MeasureValue* entry = snapshot ? snapshot->find(device_id, measure_id) : nullptr;
    return entry && entry->has_value ? entry->value : missing_value;
}

qlm_snmp_alarm_list_record alarm_record_at(const EngineSnapshot* snapshot, int32_t index) {
    if (!snapshot || index < 0 || static_cast<size_t>(index) >= snapshot->alarms.size()) {
        return qlm_snmp_alarm_list_record::unknown();
    }
    return snapshot->alarms[static_cast<size_t>(index)];
}

int32_t alarm_count(const EngineSnapshot* snapshot) {
    return snapshot ? static_cast<int32_t>(snapshot->alarms.size()) : 0;
}

}  // namespace ov::poller
