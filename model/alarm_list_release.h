#pragma once
// Filling the release part of a listed alarm, for the readers that read stored alarms back
// (the log-file reader and the SQL alarm reader).
#include <cstdint>
#include <string_view>

#include "model/alarm_record.h"

// Fills the raise part through fill_alarm_list_record (which also sets the release time to 0
// and the alarm type), then the release part: release time, comparer, border value, alarm id,
// value and the alarm name, cut to its 256-byte field (terminator included) at a character
// boundary. The unset words are left as they are (zero in a new record).
void fill_alarm_list_record_released(
    qlm_snmp_alarm_list_record& record, int64_t raise_time, int32_t device_id, int32_t measure_id,
    int32_t check_id, int32_t comparer, double border_value, int32_t alarm_id, double value,
    std::string_view device_caption, std::string_view measure_caption, std::string_view alarm_name,
    int32_t alarm_type, int64_t release_time, int32_t release_comparer, double release_border_value,
    int32_t release_alarm_id, double release_value, std::string_view release_alarm_name);
