#pragma once
// The plug-in interface of the PostgreSQL storage (OVSQL.so), compiled by the plug-in and
// by every host that loads it. The host binds each export by name with dlsym (the *_ptr
// types). The configuration store exports have the same names and types as those of the
// file store (logstore/cfgfile/ovcfgrdr_api.h), so a host binds either store with one type;
// the configuration editor calls dllfCreateDatabaseObjects to set a database up, and the
// service calls it to test a connection.
//
// Results are HRESULT values as signed 32-bit integers: 0 success, a positive value a
// success with a remark (ovsql_db_s_endofrowset), a negative value a failure. Every
// failure is also reported with its cause: to the caller's log callback where there is
// one, else to the event log (category 7). No export lets an exception out. Passwords are
// only handed to libpq: no report, message or log line holds one.
#include <cstdint>

class qlm_snmp_config;
class qlm_snmp_alarm_record;
class CQLMCommonDataReader;
class CQLMSNMPAlarmCommonReader;
struct snmp_value;

#if defined(OVSQL_BUILDING)
#define OVSQL_API __attribute__((visibility("default")))
#else
#define OVSQL_API
#endif

// Result codes.
inline constexpr int32_t ovsql_s_ok = 0;
// The stored configuration has no settings row: nothing was loaded.
inline constexpr int32_t ovsql_db_s_endofrowset = 0x00040EC6;
// A step failed (the report says which and why).
inline constexpr int32_t ovsql_e_fail = static_cast<int32_t>(0x80004005u);
// The database could not be used at all: the connect failed (the server is away, did not
// answer in time or refused the login), or a read got no answer in time. Given by
// dllfLoadConfig and by the readers' Read, so that a host can leave the database alone for a
// while instead of waiting on it again; reported like every other failure.
inline constexpr int32_t ovsql_e_no_connection = static_cast<int32_t>(0x800708CAu);
// A null configuration or text argument.
inline constexpr int32_t ovsql_e_invalidarg = static_cast<int32_t>(0x80070057u);

extern "C" {

// Receives every report of dllfCreateDatabaseObjects: the text (UTF-8, valid only during
// the call) and the step's result.
typedef void (*databaseLogCallback)(const char* text, int32_t result);

// Stores the whole configuration (the caller's; it is only read) in the configuration
// tables, in one transaction: a save that fails leaves the stored configuration as it
// was. The connection uses the configuration's own database settings, which are written to
// the settings file (DBHost, DBName, DBWindowsAccount, DBUserName, DBPassword) once the
// tables are committed. 0, or the failure (reported to the event log).
OVSQL_API int32_t dllfSaveConfig(qlm_snmp_config* config);
typedef int32_t (*dllfSaveConfig_ptr)(qlm_snmp_config*);

// The same save under its second name.
OVSQL_API int32_t dllfSaveConfigInt(qlm_snmp_config* config);
typedef int32_t (*dllfSaveConfigInt_ptr)(qlm_snmp_config*);

// Loads the stored configuration into a newly constructed configuration (the caller's),
// from one snapshot of the tables, then copies the database settings of the settings file
// into it. 0 when everything was read; ovsql_db_s_endofrowset when the tables hold no
// settings row (nothing stored yet: only the database settings are set); a failure when
// the settings cannot be read, the database cannot be reached (ovsql_e_no_connection) or a
// table cannot be read (reported; the configuration is then left as it was handed in).
OVSQL_API int32_t dllfLoadConfig(qlm_snmp_config* config);
typedef int32_t (*dllfLoadConfig_ptr)(qlm_snmp_config*);

// Sets a database up, or only tests a connection:
//  - drop_and_create_database: connects as the administrator to the server's "postgres"
//    database, drops the database when it exists and creates it anew (UTF-8);
//  - create_login (with user_windows_account 0): in that database, as the administrator,
//    drops the user's role when it can and creates it with its password, with the rights
//    to connect and to create the tables;
//  - run_schema_script: connects as the user and creates the configuration tables, the
//    alarm table and the function GetDateTable;
//  - none of the three: opens and closes the user's connection.
// Every step is reported to log (or the event log when log is null), successful ones too
// when report_success is not 0. Texts are UTF-8; host as DBHost. 0, or the first failing
// step's result.
OVSQL_API int32_t dllfCreateDatabaseObjects(uint8_t report_success, databaseLogCallback log,
                                            uint8_t drop_and_create_database, uint8_t create_login,
                                            uint8_t run_schema_script, const char* host,
                                            const char* database, uint8_t admin_windows_account,
                                            const char* admin_user, const char* admin_password,
                                            uint8_t user_windows_account, const char* user,
                                            const char* password);
typedef int32_t (*dllfCreateDatabaseObjects_ptr)(uint8_t, databaseLogCallback, uint8_t, uint8_t,
                                                 uint8_t, const char*, const char*, uint8_t,
                                                 const char*, const char*, uint8_t, const char*,
                                                 const char*);

// The error records of the calling thread's last failed database step, one line each
// ("<source> <message>"), or "NO SPECIFIED SOURCE" when there is none, copied into text
// (size bytes, NUL included, cut at a character boundary). Returns the length of the whole
// text without the NUL, so a caller can ask again with room enough; -1 for a null text
// with a size above 0.
OVSQL_API int32_t getLastError(char* text, int32_t size);
typedef int32_t (*getLastError_ptr)(char*, int32_t);

// --- The writer role: the seven exports of the log-file writer (logstore/writer/
// ovwrtr_api.h), with the same names and types, so the service binds either writer. Values go
// into one table per device and alarms into AlarmList; traps are not stored. While the
// database is away the items stay queued (data records up to a bound, the oldest dropped
// first, reported) and are written once it is back; a stop meanwhile keeps them in the spool
// "OVSQL.spool" of the data folder, which the next writer stores first.

// Copies what the writer needs of the configuration (the caller's, only read): the storage
// period and each device's measure list. 0 (also for null).
OVSQL_API int32_t dllfPrepareWriter(qlm_snmp_config* config);
typedef int32_t (*dllfPrepareWriter_ptr)(qlm_snmp_config*);
// Writes what is still queued, then destroys the writer. When items cannot be written (the
// database is away) they are written to the spool (mode 0600, replaced at once), the event
// log says how many and where (and how many the bound left out), and the result is not 0;
// the next writer made stores the spool's items before anything else and removes it. When
// the spool cannot be written the writer and its queues stay for the next run, and the event
// log says they are lost if the service ends first. The argument is not read.
OVSQL_API int32_t dllfUnPrepareWriter(void* unused);
typedef int32_t (*dllfUnPrepareWriter_ptr)(void*);
// For a stop that cannot wait for a database that does not answer: cuts off the statement
// the writer waits for (it fails as on a lost connection, its rows stay with the writer) and
// lets the writer open no connection until the next writer is made, so that the stop's last
// dllfExecute and dllfUnPrepareWriter end at once and the items go to the spool. Any thread,
// also while another writer export runs. 0. Optional for a host: the log-file writer has
// no such export.
OVSQL_API int32_t dllfInterruptWriter(void);
typedef int32_t (*dllfInterruptWriter_ptr)(void);
// Queues a copy of the values and ids (the arrays stay the caller's). time is UTC seconds.
OVSQL_API int32_t dllfAddData(int64_t time, int32_t reserved, int32_t device_id, int32_t count,
                              const snmp_value* values, const int32_t* measure_ids);
typedef int32_t (*dllfAddData_ptr)(int64_t, int32_t, int32_t, int32_t, const snmp_value*,
                                   const int32_t*);
// Queue a reference to the record (shared; dropped once stored, when the record's written
// flag is set): the raise inserts its row, the release fills the row's release columns.
OVSQL_API int32_t dllfAddAlarm(qlm_snmp_alarm_record* record);
typedef int32_t (*dllfAddAlarm_ptr)(qlm_snmp_alarm_record*);
OVSQL_API int32_t dllfReleaseAlarm(qlm_snmp_alarm_record* record);
typedef int32_t (*dllfReleaseAlarm_ptr)(qlm_snmp_alarm_record*);
// Accepted and dropped: the database keeps no traps.
OVSQL_API int32_t dllfAddTrap(int64_t time, int32_t a, int32_t b, int32_t count,
                              const char* const* oid_texts, const char* const* value_texts);
typedef int32_t (*dllfAddTrap_ptr)(int64_t, int32_t, int32_t, int32_t, const char* const*,
                                   const char* const*);
// Writes the queues to the database and purges rows older than the storage period (open
// alarms stay). 0 when the queues were emptied, else not 0 (the items stay queued).
OVSQL_API int32_t dllfExecute(void);
typedef int32_t (*dllfExecute_ptr)(void);

// --- The reader role, with the names and types of the log-file reader's factories.
// A new data reader over the device tables; null when none can be made. The caller owns it
// and deletes it (its destructor is virtual). The readers' Read gives ovsql_e_no_connection
// when the database could not be used at all.
OVSQL_API CQLMCommonDataReader* dllfGetDataReader(void);
typedef CQLMCommonDataReader* (*dllfGetDataReader_ptr)(void);
// A new alarm reader over AlarmList; null when none can be made. Owned by the caller.
OVSQL_API CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader(void);
typedef CQLMSNMPAlarmCommonReader* (*dllfGetDataAlarmReader_ptr)(void);

}  // extern "C"

// The exports of the writer role, as ovwrtr_export_names lists them.
inline constexpr const char* ovsql_writer_export_names[] = {
    "dllfExecute", "dllfAddData",       "dllfAddAlarm",        "dllfReleaseAlarm",
    "dllfAddTrap", "dllfPrepareWriter", "dllfUnPrepareWriter",
};

// The exports of the reader role.
inline constexpr const char* ovsql_reader_export_names[] = {
    "dllfGetDataReader",
    "dllfGetDataAlarmReader",
};

// The exports of the configuration store role and the database set-up, in the order the
// service reports missing ones.
inline constexpr const char* ovsql_config_store_export_names[] = {
    "dllfSaveConfig",
    "dllfLoadConfig",
    "dllfCreateDatabaseObjects",
};

// Every export the plug-in has.
inline constexpr const char* ovsql_export_names[] = {
    "dllfSaveConfig",    "dllfSaveConfigInt",      "dllfLoadConfig",  "dllfCreateDatabaseObjects",
    "getLastError",      "dllfExecute",            "dllfAddData",     "dllfAddAlarm",
    "dllfReleaseAlarm",  "dllfAddTrap",            "dllfPrepareWriter", "dllfUnPrepareWriter",
    "dllfGetDataReader", "dllfGetDataAlarmReader",
};
