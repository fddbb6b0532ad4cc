// The log-file reader plug-in: the reader factories and the two helpers other storage code
// shares with it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "logstore/format/log_format.h"
#include "logstore/reader/log_readers.h"
#include "logstore/reader/ovlogreader_api.h"
#include "logstore/reader/reader_events.h"
#include "model/alarm_list_release.h"
#include "platform/error.h"

namespace {

// The log folder, made when it does not exist yet. A folder that cannot be made is reported
// once; the readers then find no files in it.
std::string ready_log_folder() {
    // The folder is returned even when it cannot be made, so the reader factories still build
    // their readers over it.
    std::string folder = ov::logstore::log_folder();
    // ensure_folder gives a nonzero error code on failure; the key folder + "|mkdir" makes
    // report_once report each folder's failure once per process, unless its bounded memory has
    // since been cleared.
    if (const int error = ov::logstore::ensure_folder(folder))
        ov::logstore::report_once(
            ov::logstore::event_log_file_unreadable, folder + "|mkdir",
            "Log folder '" + folder + "' cannot be created: " + ov::errno_text(error));
    return folder;
}

// Turns a null C text into an empty view, so the fill below never sees a null pointer.
std::string_view text_or_empty(const char* text) { return text ? text : ""; }

}  // namespace

extern "C" {

CQLMCommonDataReader* dllfGetDataReader(void) {
    try {
        // Any exception, such as a failed allocation, is reported as a system error code and
        // becomes null, so nothing is thrown across the C boundary.
        return new ov::logstore::CQLMDataReader(ready_log_folder());
    } catch (...) {
        ov::logstore::report_exception(ov::logstore::event_log_read_failed);
        return nullptr;
    }
}

CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader(void) {
    try {
        return new ov::logstore::CQLMSNMPAlarmReader(ready_log_folder());
    } catch (...) {
        ov::logstore::report_exception(ov::logstore::event_log_read_failed);
        return nullptr;
    }
}

char* log_folder(void) {
    try {
        const std::string folder = ov::logstore::log_folder();
        // strdup returns null when it cannot allocate, which matches the documented null result;
        // the caller releases the copy with free().
        return ::strdup(folder.c_str());
    } catch (...) {
        return nullptr;
    }
}

int32_t fill_alarm_list_record_released(
    qlm_snmp_alarm_list_record* record, int64_t raise_time, int32_t device_id, int32_t measure_id,
    int32_t check_id, int32_t comparer, double border_value, int32_t alarm_id, double value,
    const char* device_caption, const char* measure_caption, const char* alarm_name,
    int32_t alarm_type, int64_t release_time, int32_t release_comparer, double release_border_value,
    int32_t release_alarm_id, double release_value, const char* release_alarm_name) {
    // A null record is rejected before any work, with the same -1 an exception gives.
    if (!record)
        return -1;
    try {
        // This calls the overload that takes the record by reference and string views, not this
        // export, because the first argument is *record.
        fill_alarm_list_record_released(
            *record, raise_time, device_id, measure_id, check_id, comparer, border_value, alarm_id,
            value, text_or_empty(device_caption), text_or_empty(measure_caption),
            text_or_empty(alarm_name), alarm_type, release_time, release_comparer,
            release_border_value, release_alarm_id, release_value,
            text_or_empty(release_alarm_name));
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
