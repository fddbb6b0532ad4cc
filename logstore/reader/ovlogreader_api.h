#pragma once
// The plug-in interface of the log-file reader (OVLogReader.so), compiled by the reader and by
// every host that loads it. The host binds each export by name with dlsym (the *_ptr types).
// No export lets an exception out.
#include <cstdint>

class CQLMCommonDataReader;
class CQLMSNMPAlarmCommonReader;
class qlm_snmp_alarm_list_record;

#if defined(OVLOGREADER_BUILDING)
#define OVLOGREADER_API __attribute__((visibility("default")))
#else
#define OVLOGREADER_API
#endif

extern "C" {

// A new data reader over the log folder, which is created when missing; null when none can be
// made. The caller owns the reader and deletes it (its destructor is virtual); the plug-in
// stays loaded while any reader lives.
OVLOGREADER_API CQLMCommonDataReader* dllfGetDataReader(void);
typedef CQLMCommonDataReader* (*dllfGetDataReader_ptr)(void);

// A new alarm reader over the log folder, which is created when missing; null when none can
// be made. Owned and deleted by the caller, as above.
OVLOGREADER_API CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader(void);
typedef CQLMSNMPAlarmCommonReader* (*dllfGetDataAlarmReader_ptr)(void);

// The log folder: the data folder + "LOG/", as a new NUL-terminated text on every call. The
// caller owns it and frees it with free(); null when there is no memory.
OVLOGREADER_API char* log_folder(void);
typedef char* (*log_folder_ptr)(void);

// Fills a listed alarm with its raise part (as fill_alarm_list_record does, which also sets
// the alarm type and a release time of 0) and then its release part. Texts are UTF-8 and cut
// to their 256-byte fields at a character boundary; a null text counts as empty. The record
// stays the caller's. 0, or -1 for a null record.
OVLOGREADER_API int32_t fill_alarm_list_record_released(
    qlm_snmp_alarm_list_record* record, int64_t raise_time, int32_t device_id, int32_t measure_id,
    int32_t check_id, int32_t comparer, double border_value, int32_t alarm_id, double value,
    const char* device_caption, const char* measure_caption, const char* alarm_name,
    int32_t alarm_type, int64_t release_time, int32_t release_comparer, double release_border_value,
    int32_t release_alarm_id, double release_value, const char* release_alarm_name);
typedef int32_t (*fill_alarm_list_record_released_ptr)(qlm_snmp_alarm_list_record*, int64_t,
                                                       int32_t, int32_t, int32_t, int32_t, double,
                                                       int32_t, double, const char*, const char*,
                                                       const char*, int32_t, int64_t, int32_t,
                                                       double, int32_t, double, const char*);

}  // extern "C"

// The names of every export, for hosts that check a loaded reader.
inline constexpr const char* ovlogreader_export_names[] = {
    "dllfGetDataReader",
    "dllfGetDataAlarmReader",
    "log_folder",
    "fill_alarm_list_record_released",
};
