/*
 * Builds the immutable value copies an EngineSnapshot is made of, looks values up in them, and
 * publishes snapshots for other threads. capture walks one device's measure list once, packing
 * every answered measure's stored bytes into one shared block and recording its double. Lookups
 * are linear scans by id, first match wins. SnapshotBoard swaps its current pointer under its
 * mutex; a reader's shared_ptr keeps its snapshot alive after the lock is dropped, even when a
 * newer one replaces it.
 */
#include "poller/engine_snapshot.h"

#include <algorithm>

#include "model/config_items.h"
#include "model/measure_types.h"
#include "poller/device_reader.h"

namespace ov::poller {

std::shared_ptr<const DeviceValues> DeviceValues::capture(const qlm_snmp_device& device,
                                                          const qlm_snmp_device_reader* reader) {
    auto values = std::make_shared<DeviceValues>();
    values->device_id = device.id();
    // A negative measure count reserves nothing instead of turning into a huge size_t.
    values->measures.reserve(static_cast<size_t>(std::max(device.measure_count(), 0)));
    // Room for the usual stored form of 8 bytes each, so that the measures are walked once.
    values->bytes.reserve(values->measures.capacity() * sizeof(double));
    for (int position = 0; position < device.measure_count(); ++position) {
        const qlm_snmp_measure* measure = as_measure(device.measure_at(position));
        // Entries that as_measure rejects get no MeasureValue, so positions in measures need not
        // match positions in the device's list.
        if (!measure)
            continue;
        MeasureValue entry;
        entry.measure_id = measure->id();
        const qlm_snmp_measure_type* type = measure->measure_type();
        // Without a reader every measure with a type counts as answered; with one, a position it
        // marks as unanswered gets the missing value and no bytes.
        const bool answered = !(reader && reader->has_no_answer(position));
        if (type && answered) {
            entry.has_value = true;
            // The offset is taken before the insert: after two 8-byte values the third starts at
            // 16.
            entry.data_first = static_cast<uint32_t>(values->bytes.size());
            entry.data_size = static_cast<uint32_t>(measure->value().size());
            values->bytes.insert(values->bytes.end(), measure->value().begin(),
                                 measure->value().end());
            entry.value = type->value_to_double(measure->value());
        } else {
            entry.value = missing_value;
        }
        values->measures.push_back(entry);
    }
    return values;
}

const MeasureValue* DeviceValues::find(int32_t measure_id) const {
    for (const auto& entry : measures) {
        if (entry.measure_id == measure_id)
            return &entry;
    }
    return nullptr;
}

const MeasureValue* EngineSnapshot::find(int32_t device_id, int32_t measure_id) const {
    const DeviceValues* device = find_device(device_id);
    return device ? device->find(measure_id) : nullptr;
}

const DeviceValues* EngineSnapshot::find_device(int32_t device_id) const {
    for (const auto& device : devices) {
        if (device && device->device_id == device_id)
            return device.get();
    }
    return nullptr;
}

void SnapshotBoard::publish(std::shared_ptr<const EngineSnapshot> snapshot) {
    std::shared_ptr<const EngineSnapshot> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_current, std::move(snapshot));
    }
    // The old snapshot is freed outside the lock, so readers never wait for it.
}

std::shared_ptr<const EngineSnapshot> SnapshotBoard::current() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

}  // namespace ov::poller
