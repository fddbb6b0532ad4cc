#pragma once
// The answers of the query exports, read from the published snapshot alone.
#include <cstdint>
#include <memory>

#include "model/alarm_record.h"
#include "poller/engine_snapshot.h"

namespace ov::poller {

// getDeviceMeasureData: bytes copied; 0 when unknown or without value; minus the needed
// size when the buffer is null or too small (nothing copied).
int32_t copy_measure_data(const EngineSnapshot* snapshot, int32_t device_id, int32_t measure_id,
                          uint8_t* buffer, int32_t size);
// getDeviceMeasureDoubleData: the value, or the missing value.
double measure_double(const EngineSnapshot* snapshot, int32_t device_id, int32_t measure_id);
// getCurrentAlarmRecord: the listed record at index, or the unknown record.
qlm_snmp_alarm_list_record alarm_record_at(const EngineSnapshot* snapshot, int32_t index);
// getCurrentAlarmRecordCount.
int32_t alarm_count(const EngineSnapshot* snapshot);

}  // namespace ov::poller
