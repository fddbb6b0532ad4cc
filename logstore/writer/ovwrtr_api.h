#pragma once
// The plug-in interface of the storage writers (OVWrtr.so; the SQL plug-in exports the same
// seven functions), compiled by the writer and by every host that loads it. The host binds
// each export by name with dlsym (the *_ptr types). dllfAddData and dllfAddTrap are handed
// to the polling engine as its data and trap callbacks (poller/ovrdr_api.h); the host's own
// raise and release callbacks call dllfAddAlarm and dllfReleaseAlarm.
//
// Every queueing export only copies what it is handed into a queue; dllfExecute, called by
// the program thread about every 300 ms, writes the queues out. The first call of any
// export but dllfUnPrepareWriter creates the writer. No export lets an exception out; a
// failure is answered with a non-zero result.
#include <cstdint>

class qlm_snmp_config;
class qlm_snmp_alarm_record;
struct snmp_value;

#if defined(OVWRTR_BUILDING)
#define OVWRTR_API __attribute__((visibility("default")))
#else
#define OVWRTR_API
#endif

extern "C" {

// Takes the storage period, the delete-old-files flag and (when that flag is 0) the folder
// for old files from the configuration, which stays the caller's. Called on every pass of
// the program thread, so a change counts within one pass. 0 (also for null).
OVWRTR_API int32_t dllfPrepareWriter(qlm_snmp_config* config);
typedef int32_t (*dllfPrepareWriter_ptr)(qlm_snmp_config*);

// Writes what is still queued, then destroys the writer; the next call of another export
// creates a new one. The argument is not read. Polling must have stopped: the host calls
// it after the engine's Stop and a last dllfExecute. 0; when items cannot be written (the
// disk is full, the folder is gone) the writer and its queues are kept for the next run,
// the event log says so, and the result is the failed write's code.
OVWRTR_API int32_t dllfUnPrepareWriter(void* unused);
typedef int32_t (*dllfUnPrepareWriter_ptr)(void*);

// Data callback of the engine (addDataCallback): queues a copy of the values and ids (the
// arrays stay the caller's). time is UTC seconds. 0, or -1 for a negative count or missing
// arrays.
OVWRTR_API int32_t dllfAddData(int64_t time, int32_t reserved, int32_t device_id, int32_t count,
                               const snmp_value* values, const int32_t* measure_ids);
typedef int32_t (*dllfAddData_ptr)(int64_t, int32_t, int32_t, int32_t, const snmp_value*,
                                   const int32_t*);

// The raise of an alarm: queues its raise line, taken now, and a reference to the record
// (the record stays shared; the writer drops its reference once the line is written and
// sets the record's written flag when the record is still in that state).
OVWRTR_API int32_t dllfAddAlarm(qlm_snmp_alarm_record* record);
typedef int32_t (*dllfAddAlarm_ptr)(qlm_snmp_alarm_record*);

// The release of an alarm: queues the line of the record as it is now (both times once it
// is released), with a reference as dllfAddAlarm does.
OVWRTR_API int32_t dllfReleaseAlarm(qlm_snmp_alarm_record* record);
typedef int32_t (*dllfReleaseAlarm_ptr)(qlm_snmp_alarm_record*);

// Trap callback of the engine (addTrapCallback): queues copies of the texts (the arrays
// and texts stay the caller's; a null text counts as empty). time is written as given.
OVWRTR_API int32_t dllfAddTrap(int64_t time, int32_t a, int32_t b, int32_t count,
                               const char* const* oid_texts, const char* const* value_texts);
typedef int32_t (*dllfAddTrap_ptr)(int64_t, int32_t, int32_t, int32_t, const char* const*,
                                   const char* const*);

// Writes the queued items to the log files, then retires old data files (at most one scan
// a minute). 0 when the queues were emptied; 1 when a file could not be opened, 2 when a
// write failed: the item stays queued for the next call.
OVWRTR_API int32_t dllfExecute(void);
typedef int32_t (*dllfExecute_ptr)(void);

}  // extern "C"

// The names of every export, for hosts that check a loaded writer, in the order the
// service reports missing ones.
inline constexpr const char* ovwrtr_export_names[] = {
    "dllfExecute", "dllfAddData",       "dllfAddAlarm",        "dllfReleaseAlarm",
    "dllfAddTrap", "dllfPrepareWriter", "dllfUnPrepareWriter",
};
