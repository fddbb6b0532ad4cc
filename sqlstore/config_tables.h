/*
 * Lists, per stored table, the column names that insert_statement and select_statement turn into
 * statements, so a name's position in its array is its parameter number in the INSERT and its
 * result column in the SELECT. Each array deduces to std::array<const char*, N>, which passes as
 * the std::span<const char* const> those builders take. Every array but config_columns has a
 * RowOrder column, the one the SELECT sorts by. Reordering, inserting or removing a name changes
 * every later position, so each place that binds or reads these columns by position must change
 * with it.
 */
#pragma once
// The configuration tables as the save writes and the load reads them: each table's
// columns in the order the statements bind them.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace ov::sqlstore::tables {

// Mail_Address binds as $1 and Obsolete_Files_Folder as $24; Mail_Server_SSL sits at $21, after
// StopragePeriod rather than with the other mail columns, and grouping it with them would renumber
// every column in between.
inline constexpr std::array config_columns = {
    "Mail_Address",
    "Mail_Server",
    "Mail_Server_Port",
    "Mail_Server_Authorization",
    "Mail_Server_User_Name",
    "Mail_Server_Password",
    "Icq_Number",
    "Icq_Password",
    "Icq_Proxy_Useage",
    "Icq_Proxy_Type",
    "Icq_Proxy_Address",
    "Icq_Proxy_Port",
    "Icq_Proxy_Authorization",
    "Icq_Proxy_Username",
    "Icq_Proxy_Password",
    "Modem_Port",
    "Modem_Use_Pin",
    "Modem_Pin",
    "Sequencer",
    "StopragePeriod",
    "Mail_Server_SSL",
    "Modem_Speed",
    "Delete_Obsolete_Files",
    "Obsolete_Files_Folder",
};

inline constexpr std::array measure_type_columns = {
    "MeasureTypeID",
    "Name",
    "IconID",
    "MeasureName",
    "CalcMeasureTypeID",
    "VolumeMeasureTypeID",
    "SpeedMeasureTypeID",
    "MeasureTypeClassID",
    "RowOrder",
};

// Five columns, so its INSERT binds $1 to $5, with RowOrder as $5.
inline constexpr std::array measure_array_item_columns = {
    "MeasureArrayItemID", "Name", "IconID", "MeasureTypeID", "RowOrder",
};

inline constexpr std::array device_type_columns = {
    "DeviceTypeID",         "Name",     "IconID", "VendorName", "SysOid", "Type_Def_Function",
    "IdentificationValues", "RowOrder",
};

// Spellings such as Multyplexor here, StopragePeriod above and isReadeble or CheckFilterPdcedureNo
// below are the names the statements use verbatim; correcting one changes which column the
// statement names.
inline constexpr std::array device_type_measure_columns = {
    "MeasureID",    "Name",           "IconID", "ParentItemID", "Multyplexor", "MeasureTypeID",
    "DeviceTypeID", "MeasureClassID", "OID",    "Adder",        "RowOrder",
};

inline constexpr std::array device_type_trap_columns = {
    "DeviceTypeTrapID", "Name",       "IconID",   "ParentItemID", "DeviceTypeID", "isGeneric",
    "Generic",          "isSpecific", "Specific", "TrapClassID",  "OID",          "RowOrder",
};

inline constexpr std::array device_type_trap_value_columns = {
    "DeviceTypeTrapValueID",
    "Name",
    "IconID",
    "ParentItemID",
    "DeviceTypeTrapID",
    "CheckFilterPdcedureNo",
    "ToStringProcedureNo",
    "OID",
    "RowOrder",
};

// Twenty-two columns, so its INSERT binds $1 through $22, with RowOrder as $22.
inline constexpr std::array alarm_columns = {
    "AlarmID",   "Name",          "IconID",        "LiveTime", "SendMail", "MailSubject",
    "MailText",  "SendSMS",       "SmsText",       "SendICQ",  "IcqText",  "PlaySound",
    "SoundFile", "ExecuteShell",  "ExecuteString", "MailTo",   "SmsTo",    "IcqTo",
    "Deleted",   "SendVoiceCall", "VoiceCallTo",   "RowOrder",
};

inline constexpr std::array control_value_columns = {
    "ControlValueID",  "ControlValue",   "ReleaseValue", "Comparer",
    "ReleaseComparer", "ReleaseAlarmID", "AlarmID",      "MeasureTypeID",
    "Deleted",         "Name",           "IconID",       "RowOrder",
};

inline constexpr std::array device_columns = {
    "DeviceID",        "Name",         "IconID",  "ReadPeriod", "DeviceAddress",
    "DeviceCommunity", "DeviceTypeID", "Deleted", "RowOrder",
};

// Sixteen columns; RowOrder binds as $16.
inline constexpr std::array measure_columns = {
    "MeasureID",      "Name",      "IconID",        "ParentItemID", "Multyplexor",   "isActive",
    "isReadeble",     "isVisable", "upToMeasureID", "DeviceID",     "MeasureTypeID", "Deleted",
    "MeasureClassID", "OID",       "Adder",         "RowOrder",
};

inline constexpr std::array check_columns = {
    "MeasureControlValueID",
    "MeasureID",
    "ControlValueID",
    "Enable",
    "ReleaseEnable",
    "Deleted",
    "Name",
    "IconID",
    "CheckState",
    "RowOrder",
};

inline constexpr std::array trap_columns = {
    "TrapID",     "Name",     "IconID",      "ParentItemID", "DeviceID", "isGeneric", "Generic",
    "isSpecific", "Specific", "TrapClassID", "isActive",     "AlarmID",  "OID",       "RowOrder",
};

inline constexpr std::array trap_value_columns = {
    "TrapValueID",         "Name", "IconID",  "ParentItemID", "TrapID", "CheckFilterPdcedureNo",
    "ToStringProcedureNo", "OID",  "Filters", "RowOrder",
};

// Three columns: SID as $1, isAdmin as $2, RowOrder as $3.
inline constexpr std::array access_entry_columns = {"SID", "isAdmin", "RowOrder"};

// Both RowOrder ($3) and EntryRowOrder ($4) are bound; RowOrder is the one select_statement sorts
// by.
inline constexpr std::array access_entry_measure_columns = {
    "MeasureID",
    "SID",
    "RowOrder",
    "EntryRowOrder",
};

// The item tables in the order the save empties them.
inline constexpr std::array item_tables = {
    "DeviceTypeMeasures",
    "DeviceTypes",
    "MeasureArrayItems",
    "MeasureTypes",
    "Alarms",
    "ControlValues",
    "Devices",
    "Measures",
    "MeasureControlValues",
    "AccessEntryMeasures",
    "AccessEntries",
    "TrapValues",
    "Traps",
    "DeviceTypeTrapValues",
    "DeviceTypeTraps",
};

// INSERT INTO "table" ("c1", ...) VALUES ($1, ...)
std::string insert_statement(std::string_view table, std::span<const char* const> columns);
// SELECT "c1", ... FROM "table" ORDER BY "RowOrder" (rows without one last)
std::string select_statement(std::string_view table, std::span<const char* const> columns);

}  // namespace ov::sqlstore::tables
