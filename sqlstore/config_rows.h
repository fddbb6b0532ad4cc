#pragma once
// The configuration tables read whole, in list order, into plain rows: the load reads and
// checks everything first and only then builds the configuration from these rows, so a
// table that cannot be read leaves the caller's configuration untouched.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/config_items.h"
#include "sqlstore/db_report.h"
#include "sqlstore/pg_connection.h"

namespace ov::sqlstore {

struct SettingsRow {
    std::string email_address;
    std::string email_server;
    int32_t email_server_port = 0;
    int32_t email_server_authorization = 0;
    std::string email_server_user_name;
    std::string email_server_password;
    std::string icq_number;
    std::string icq_password;
    int32_t icq_proxy_usage = 0;
    int32_t icq_proxy_type = 0;
    std::string icq_proxy_address;
    int32_t icq_proxy_port = 0;
    int32_t icq_proxy_authorization = 0;
    std::string icq_proxy_user_name;
    std::string icq_proxy_password;
    int32_t modem_com_port = 0;
    int32_t modem_pin_usage = 0;
    std::string modem_pin_code;
    int32_t next_id = 0;
    int32_t storage_period_code = 0;
    // Columns a row written elsewhere may leave NULL: the configuration keeps its own.
    std::optional<bool> email_ssl;
    std::optional<int32_t> modem_speed;
    std::optional<int32_t> delete_obsolete_files;
    std::optional<std::string> obsolete_files_folder;
};

struct NamedRow {
    int32_t id = 0;
    std::string name;
    int32_t icon_index = 0;
};

struct MeasureTypeRow : NamedRow {
    std::string unit;
    int32_t calc_type_id = -1;
    int32_t volume_type_id = -1;
    int32_t speed_type_id = -1;
    int32_t kind = 0;
};

struct ArrayItemRow : NamedRow {
    int32_t type_id = 0;
};

struct DeviceTypeRow : NamedRow {
    std::string vendor;
    snmp_oid system_oid;
    int32_t detection_function_code = 0;
    std::vector<std::unique_ptr<qlm_snmp_oid_value>> identification_values;
};

struct TypeMeasureRow : NamedRow {
    int32_t parent_id = -1;
    double multiplier = 0.0;
    int32_t type_id = -1;
    int32_t device_type_id = 0;
    int32_t kind = 0;
    snmp_oid oid;
    double adder = 0.0;
};

struct TrapRowCommon : NamedRow {
    int32_t parent_id = -1;
    int32_t owner_id = 0;  // device type or device
    int32_t is_generic = 0;
    int32_t generic = 0;
    int32_t is_specific = 0;
    int32_t specific = 0;
    int32_t kind = 0;
    snmp_oid oid;
};

struct TrapRow : TrapRowCommon {
    int32_t active = 0;
    int32_t alarm_id = -1;
};

struct TrapValueRow : NamedRow {
    int32_t parent_id = -1;
    int32_t trap_id = 0;
    int32_t check_filter_procedure_no = 0;
    int32_t value_source_code = 0;
    snmp_oid oid;
    std::vector<std::unique_ptr<qlm_snmp_trap_value_fiter>> filters;
};

struct AlarmRow : NamedRow {
    int32_t life_time = 0;
    int32_t need_email = 0;
    std::string mail_subject;
    std::string mail_text;
    int32_t need_sms = 0;
    std::string sms_text;
    int32_t need_icq = 0;
    std::string icq_text;
    int32_t need_sound = 0;
    std::string sound_file;
    int32_t need_command = 0;
    std::string command_line;
    std::vector<std::string> mail_recipients;
    std::vector<std::string> sms_recipients;
    std::vector<std::string> icq_recipients;
    int32_t need_voice_call = 0;
    std::vector<std::string> voice_call_recipients;
};

struct ControlValueRow : NamedRow {
    std::vector<uint8_t> alarm_value;
    std::vector<uint8_t> release_value;
    int32_t comparer = 0;
    int32_t release_comparer = 0;
    int32_t release_alarm_id = -1;
    int32_t alarm_id = -1;
    int32_t type_id = -1;
};

struct DeviceRow : NamedRow {
    int32_t read_period = 0;
    std::string address;
    std::string community;
    int32_t type_id = -1;
};

struct MeasureRow : NamedRow {
    int32_t parent_id = -1;
    double multiplier = 0.0;
    int32_t active = 0;
    int32_t readable = 0;
    int32_t visible = 0;
    int32_t source_id = -1;
    int32_t device_id = 0;
    int32_t type_id = -1;
    int32_t kind = 0;
    snmp_oid oid;
    double adder = 0.0;
};

struct CheckRow : NamedRow {
    int32_t measure_id = 0;
    int32_t control_value_id = -1;
    int32_t enabled = 0;
    int32_t release_enabled = 0;
    std::optional<std::vector<uint8_t>> check_state;
};

struct AccessEntryRow {
    std::string sid;
    int32_t admin = 0;
    std::optional<int32_t> row_order;
};

struct AccessMeasureRow {
    int32_t measure_id = 0;
    std::string sid;
    std::optional<int32_t> entry_row_order;
};

struct ConfigRows {
    SettingsRow settings;
    std::vector<MeasureTypeRow> measure_types;
    std::vector<ArrayItemRow> array_items;
    std::vector<DeviceTypeRow> device_types;
    std::vector<TypeMeasureRow> type_measures;
    std::vector<TrapRowCommon> type_traps;
    std::vector<TrapValueRow> type_trap_values;
    std::vector<AlarmRow> alarms;
    std::vector<ControlValueRow> control_values;
    std::vector<DeviceRow> devices;
    std::vector<MeasureRow> measures;
    std::vector<CheckRow> checks;
    std::vector<TrapRow> traps;
    std::vector<TrapValueRow> trap_values;
    std::vector<AccessEntryRow> access_entries;
    std::vector<AccessMeasureRow> access_measures;
};

// Reads every table on the connection (the caller holds the snapshot's transaction).
// Nothing when the Config table has no row. Each table is one step reported as
// "Открытие таблицы <name>"; a failure is reported and thrown as StepFailed.
std::optional<ConfigRows> read_config_rows(Connection& connection, const DbReporter& reporter);

// A step that failed and was reported: the result the operation ends with.
struct StepFailed {
    int32_t result;
};

// Runs a step through the reporter (a step kind, an error); throws StepFailed when it fails.
template <class Step>
void run_step(const DbReporter& reporter, std::string_view name, Step&& step) {
    const int32_t result =
        reporter.run(name, ReportKind::step, ReportSeverity::error, std::forward<Step>(step));
    if (result < 0)
        throw StepFailed{result};
}

// The stored forms of the blocks the tables keep as bytes: a count, then each record as
// the configuration blob writes it.
std::vector<uint8_t> encode_identification_values(const qlm_snmp_device_type& type);
std::vector<uint8_t> encode_filters(const qlm_snmp_trap_value& value);
// Throw DbError naming what is damaged.
std::vector<std::unique_ptr<qlm_snmp_oid_value>> decode_identification_values(
    const std::vector<uint8_t>& bytes, const std::string& where);
std::vector<std::unique_ptr<qlm_snmp_trap_value_fiter>> decode_filters(
    const std::vector<uint8_t>& bytes, const std::string& where);

}  // namespace ov::sqlstore
