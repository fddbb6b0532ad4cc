#pragma once
// The plug-in interface of the polling engine OVRdr.so, compiled by the engine and by every
// host that loads it. The host binds each export by name with dlsym (the *_ptr types) and
// hands the engine six callbacks with Prepare.
//
// Times are 64-bit UTC seconds since 1970 unless a callback says otherwise. The model
// objects (configuration, device, alarm records, list records, values) are the classes of
// libovmodel.so, which the engine and the host share.
//
// No export lets an exception out; a failure is reported to the event log and answered
// with the export's "nothing" value.
#include <cstdint>

class qlm_snmp_config;
class qlm_snmp_device;
class qlm_snmp_alarm_record;
class qlm_snmp_alarm_list_record;
struct snmp_value;

#if defined(OVRDR_BUILDING)
#define OVRDR_API __attribute__((visibility("default")))
#else
#define OVRDR_API
#endif

extern "C" {

// ---- Callbacks (arguments of Prepare, in this order). Their results are not read, except
// that SaveConfig returns the result of saveConfigCallback.

// Poll thread, once per device whose poll produced a result. values[i] is the scaled value
// (syntax snmp_syntax_double, or NULL before the first answer) of the item whose id is
// measure_ids[i] (-1 for groups and unscheduled items); both arrays belong to the engine
// and are valid only during the call: the receiver copies what it keeps.
typedef int32_t (*addDataCallback)(int64_t time, int32_t reserved, int32_t device_id, int32_t count,
                                   const snmp_value* values, const int32_t* measure_ids);

// Poll thread, once per new alarm / once per released alarm. The record is valid during
// the call; a receiver that keeps it takes a reference (AlarmRecordPtr::hold(record),
// model/alarm_record.h) and drops it when done. The receiver that stores the record sets
// its written flag once the current state (raise, then release) is stored; the engine keeps
// a released record listed until then.
typedef int32_t (*raiseAlarmCallback)(qlm_snmp_alarm_record* record);
typedef int32_t (*releaseAlarmCallback)(qlm_snmp_alarm_record* record);

// Poll thread, once per received trap. time is local standard time in seconds (UTC shifted
// by the zone's standard offset, no daylight saving). The two -1 words are kept for the
// receivers' record layout. The arrays and their texts (UTF-8) belong to the engine and
// are valid only during the call: the receiver copies what it keeps.
typedef int32_t (*addTrapCallback)(int64_t time, int32_t minus_one_a, int32_t minus_one_b,
                                   int32_t count, const char* const* oid_texts,
                                   const char* const* value_texts);

// By Prepare while there is no running configuration, on the caller's thread: fills the
// configuration. 0 when it was loaded; load_config_nothing_stored when nothing is stored yet
// (the configuration stays empty and is used as it is, as a first start with no stored
// file); any other value when it cannot be loaded (the store has reported why).
typedef int32_t (*loadConfigCallback)(qlm_snmp_config* config);

// The load's answer when nothing is stored yet: a success that loaded nothing (the value of
// the database's "end of rowset", which the SQL store answers for a new database).
inline constexpr int32_t load_config_nothing_stored = 0x00040EC6;
inline constexpr bool load_config_succeeded(int32_t result) {
    return result == 0 || result == load_config_nothing_stored;
}

// By SaveConfig only: stores the configuration.
typedef int32_t (*saveConfigCallback)(qlm_snmp_config* config);

// ---- Exports.

// Starts polling (when prepared and not running): one device reader per device, the
// counter state read back, the poll thread started. A second Start while polling runs does
// nothing; a Start after Stop starts the poll thread again with the same readers.
OVRDR_API void Start(void);
typedef void (*Start_ptr)(void);

// Asks the poll thread to end after its current cycle; returns at once.
OVRDR_API void Stop(void);
typedef void (*Stop_ptr)(void);

// The running configuration, borrowed: owned by the engine until UnPrepare, which the
// caller must not call while it uses the object. Null before Prepare and after UnPrepare.
// Its measures' values belong to the poll thread; read current values through
// getDeviceMeasureData and getDeviceMeasureDoubleData.
OVRDR_API qlm_snmp_config* getMainConfig(void);
typedef qlm_snmp_config* (*getMainConfig_ptr)(void);

// A Prepare without a running configuration creates one and fills it through loadConfig;
// every Prepare replaces the six callbacks (null callbacks are not called). When the load
// fails there is no running configuration (getMainConfig stays null, Start polls nothing and
// the counter state file is left alone) and the next Prepare loads again.
OVRDR_API void Prepare(addDataCallback add_data, raiseAlarmCallback raise_alarm,
                       releaseAlarmCallback release_alarm, addTrapCallback add_trap,
                       loadConfigCallback load_config, saveConfigCallback save_config);
typedef void (*Prepare_ptr)(addDataCallback, raiseAlarmCallback, releaseAlarmCallback,
                            addTrapCallback, loadConfigCallback, saveConfigCallback);

// The result of saveConfigCallback with the running configuration; 0 when there is no
// running configuration or no callback.
OVRDR_API int32_t SaveConfig(void);
typedef int32_t (*SaveConfig_ptr)(void);

// The id of the first configured device type whose system OID begins the sysObjectID the
// host answers, -1 when none does (also before Prepare and after UnPrepare). Runs on the
// caller's thread and waits for the agent (up to 10.3 s). The configuration argument is not
// read.
OVRDR_API int32_t testDevice(qlm_snmp_config* config, const char* host, const char* community);
typedef int32_t (*testDevice_ptr)(qlm_snmp_config*, const char*, const char*);

// testDevice, telling in *agent_port the UDP port the agent was asked on: the one the host
// names, otherwise the SnmpAgentPort setting; 0 when no agent was asked (the host text is no
// address, or nothing is prepared). A host's message about a device that did not answer
// (testDevice_no_answer) names this port. Not among the numbered exports below; a host that
// finds it missing uses testDevice.
OVRDR_API int32_t testDeviceOnPort(qlm_snmp_config* config, const char* host, const char* community,
                                   uint16_t* agent_port);
typedef int32_t (*testDeviceOnPort_ptr)(qlm_snmp_config*, const char*, const char*, uint16_t*);

// Builds a new device for the host from the device type and what its discovery builder
// finds; 0 on success, negative on failure. On success *out_device is a new device that the
// caller owns and deletes; it is not part of any configuration. On failure *out_device is
// left as it was. For a 1-Wire device type host is the port (COMn or a device path). Only
// the next object id of the configuration argument is used (it may be null, or the running
// configuration itself): the new objects take ids that follow it, and on success it is
// advanced past them. A host thus never touches the running configuration to set the ids.
OVRDR_API int32_t defineDeviceMeasureAndTrap(qlm_snmp_config* config, const char* host,
                                             const char* community, qlm_snmp_device** out_device,
                                             int32_t device_type_id);
typedef int32_t (*defineDeviceMeasureAndTrap_ptr)(qlm_snmp_config*, const char*, const char*,
                                                  qlm_snmp_device**, int32_t);

// Copies the current value storage of the measure (its measure type's stored form, as of
// the last completed poll cycle) into buffer. Returns the number of bytes copied; 0 when
// the device or the measure is unknown (a group, too), when the measure has no value, or
// before Prepare and after UnPrepare; minus the needed size, copying nothing, when size
// is too small or buffer is null.
OVRDR_API int32_t getDeviceMeasureData(int32_t device_id, int32_t measure_id, uint8_t* buffer,
                                       int32_t size);
typedef int32_t (*getDeviceMeasureData_ptr)(int32_t, int32_t, uint8_t*, int32_t);

// A new list record describing open alarm number index, as of the last completed poll
// cycle; the unknown record for an index outside the list or when nothing is prepared.
// The caller owns the record and deletes it (it is a plain, non-polymorphic object of
// libovmodel.so; std::unique_ptr<qlm_snmp_alarm_list_record> does it). Null only when
// memory runs out.
OVRDR_API qlm_snmp_alarm_list_record* getCurrentAlarmRecord(int32_t index);
typedef qlm_snmp_alarm_list_record* (*getCurrentAlarmRecord_ptr)(int32_t);

// The number of listed alarms (released ones count until their release is stored), as of
// the last completed poll cycle; 0 when nothing is prepared.
OVRDR_API int32_t getCurrentAlarmRecordCount(void);
typedef int32_t (*getCurrentAlarmRecordCount_ptr)(void);

// Stops polling, waits for the poll thread to end, and destroys the running configuration
// with its readers, sessions and the trap session. Alarm records that receivers still
// hold stay alive until they drop them.
OVRDR_API void UnPrepare(void);
typedef void (*UnPrepare_ptr)(void);

// The measure's current value as a double (its measure type's value_to_double), as of the
// last completed poll cycle; 1.7E+308 when the device or the measure is unknown or has no
// value, and before Prepare and after UnPrepare.
OVRDR_API double getDeviceMeasureDoubleData(int32_t device_id, int32_t measure_id);
typedef double (*getDeviceMeasureDoubleData_ptr)(int32_t, int32_t);

}  // extern "C"

// What testDevice answers for a host that gave no answer at all (it could not be resolved, or
// said nothing within the time-out); -1 is a host that answered with an identifier no device
// type begins.
inline constexpr int32_t testDevice_no_answer = -2;

// The names of every export, in the order of their ordinals (1 to 12), for hosts that check
// a loaded engine.
inline constexpr const char* ovrdr_export_names[] = {
    "Start",
    "Stop",
    "getMainConfig",
    "Prepare",
    "SaveConfig",
    "testDevice",
    "defineDeviceMeasureAndTrap",
    "getDeviceMeasureData",
    "getCurrentAlarmRecord",
    "getCurrentAlarmRecordCount",
    "UnPrepare",
    "getDeviceMeasureDoubleData",
};
