/*
 * Turns an alarm record into its alarm-file line in one of three shapes, chosen by the record's
 * origin: no source, a trap, or a measure check. In each shape the released flag picks the raise
 * fields or the release fields.
 */
#include "logstore/writer/writer_records.h"

#include "model/config_items.h"

ov::logstore::alarm_line alarm_line_of(const qlm_snmp_alarm_record& record, bool released) {
    const AlarmOrigin& origin = record.origin();
    ov::logstore::alarm_line line;
    line.raise_time = record.raise_time();
    line.release_time = released ? record.release_time() : 0;
    line.alarm_type = record.type();
    line.device_caption = origin.device_name;

    // Without a source, only the times, the type and the device caption come from the record, and
    // everything else is a fixed placeholder.
    if (!origin.has_source()) {
        line.device_id = -1;
        line.measure_id = -1;
        line.control_value_id = -1;
        line.comparer = 0;
        line.border_value = missing_value;
        line.alarm_id = -1;
        line.value = missing_value;
        line.measure_caption = alarm_file_unknown_name;
        line.alarm_name = alarm_file_unknown_name;
        return line;
    }

    line.device_id = origin.device_id;
    if (origin.source_kind == kind_trap) {
        line.measure_id = origin.source_id;
        line.control_value_id = origin.source_id;
        line.comparer = 0;
        line.border_value = 0.0;
        line.alarm_id = released ? origin.alarm_id : -1;
        // The release value is 0 until the release.
        line.value = released ? record.release_value() : 0.0;
        line.measure_caption = record.name();
        // A trap without a profile logs "Unknown" in both states. One with a profile logs an empty
        // name on the raise and the profile's name on the release.
        if (origin.alarm_id == -1)
            line.alarm_name = alarm_file_unknown_name;
        else
            line.alarm_name = released ? origin.alarm_name : std::string();
        return line;
    }

    line.measure_id = origin.measure_id;
    line.control_value_id = origin.control_value_id;
    line.comparer = released ? origin.release_comparer : origin.comparer;
    line.border_value = released ? origin.release_border_value : origin.border_value;
    line.alarm_id = released ? origin.release_alarm_id : origin.alarm_id;
    line.value = released ? record.release_value() : record.raise_value();
    line.measure_caption =
        origin.measure_id == -1 ? std::string(alarm_file_unknown_name) : origin.measure_name;
    const std::string& alarm_name = released ? origin.release_alarm_name : origin.alarm_name;
    // The name follows the alarm id chosen above. A release whose release alarm id is -1 logs
    // "Unknown" even when the raise had a profile.
    line.alarm_name = line.alarm_id == -1 ? std::string(alarm_file_unknown_name) : alarm_name;
    return line;
}
