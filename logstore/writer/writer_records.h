#pragma once
// The items the writer queues: copies of what the engine hands over, so nothing in a queue
// points into the engine's memory.
#include <cstdint>
#include <string>
#include <vector>

#include "logstore/format/log_format.h"
#include "model/alarm_record.h"
#include "model/snmp_value.h"

class qlm_snmp_data_writer;
class qlm_snmp_alarm_writer;
class qlm_snmp_trap_writer;

// One addDataCallback call: the time (UTC as passed), the measure ids and copies of the
// values (a value owns its payload), and the device writer that will write it.
struct qlm_snmp_data_record {
    int64_t time = 0;
    std::vector<int32_t> measure_ids;
    std::vector<snmp_value> values;
    qlm_snmp_data_writer* writer = nullptr;  // owned by the writer, lives as long as it
};

// One raise or release: the line as the alarm file logs it, taken when the alarm was
// raised or released (a release that follows at once does not change the raise's line),
// and a reference to the record, whose written flag is set once that state is stored.
struct qlm_snmp_alarm_entry {
    AlarmRecordPtr record;
    ov::logstore::alarm_line line;
    qlm_snmp_alarm_writer* writer = nullptr;
};

// One received trap: the time as passed (local standard time), the two words the engine
// passes (-1, -1), and copies of the OID and value texts.
struct qlm_snmp_trap_record {
    int64_t time = 0;
    int32_t a = -1;
    int32_t b = -1;
    std::vector<std::string> oids;
    std::vector<std::string> values;
    qlm_snmp_trap_writer* writer = nullptr;
};

// The alarm line of a record: its raise (release time 0, the raise's comparer, threshold,
// notification profile and value) or, with released set, its release (both times and the
// release's comparer, threshold, profile and value). A trap alarm logs its trap's id as
// measure and control value, comparer 0 and threshold 0, and its profile only with the
// release; a record without source logs -1 for the ids and the missing value for both
// numbers. Missing measures and profiles are logged as "Unknown".
ov::logstore::alarm_line alarm_line_of(const qlm_snmp_alarm_record& record, bool released);

// The name the alarm file gives a missing measure or notification profile.
inline constexpr const char* alarm_file_unknown_name = "Unknown";
