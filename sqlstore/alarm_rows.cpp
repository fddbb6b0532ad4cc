#include "sqlstore/alarm_rows.h"

#include "model/config_items.h"
#include "sqlstore/column_text.h"
#include "sqlstore/wall_time.h"

namespace ov::sqlstore {

namespace {

enum class Source { none, check, trap };

Source source_of(const AlarmOrigin& origin) {
    if (!origin.has_source())
        return Source::none;
    return origin.source_kind == kind_trap ? Source::trap : Source::check;
}

// The key's condition: the four values from $first, and the number at $number (0: none).
std::string key_condition(int first, int number) {
    auto p = [](int n) { return "$" + std::to_string(n); };
    std::string where = "(\"RiseTime\"=" + p(first) +
                        "::timestamp) AND (\"DeviceID\"=" + p(first + 1) +
                        "::integer) AND (\"MeasureID\"=" + p(first + 2) +
                        "::integer) AND (\"ControlValueID\"=" + p(first + 3) + "::integer)";
    if (number != 0)
        where += " AND (COALESCE(\"RiseNumber\", 0)=" + p(number) + "::integer)";
    return where;
}

// The key at $1 to $4, the raise's values at $5 to $12, the number at $13.
std::string raise_statement(bool numbered) {
    return std::string(
               "INSERT INTO \"AlarmList\" (\"RiseTime\", \"DeviceID\", \"MeasureID\", "
               "\"ControlValueID\", \"Comparer\", \"BorderValue\", \"AlarmID\", "
               "\"Value\", \"DeviceCaption\", \"MeasureCaption\", \"AlarmName\", "
               "\"AlarmType\"") +
           (numbered ? ", \"RiseNumber\"" : "") +
           ") SELECT $1::timestamp, $2::integer, $3::integer, $4::integer, $5::integer, "
           "$6::double precision, $7::integer, $8::double precision, $9::varchar, "
           "$10::varchar, $11::varchar, $12::integer" +
           (numbered ? ", $13::integer" : "") +
           " WHERE NOT EXISTS (SELECT 1 FROM \"AlarmList\" WHERE " +
           key_condition(1, numbered ? 13 : 0) + ")";
}

// The release's values at $1 to $6, the key at $7 to $10, the number at $11.
std::string release_statement(bool numbered) {
    return "UPDATE \"AlarmList\" SET \"ReleaseTime\"=$1::timestamp, \"ReleaseComparer\"=$2, "
           "\"ReleaseBorderValue\"=$3, \"ReleaseAlarmID\"=$4, \"ReleaseValue\"=$5, "
           "\"ReleaseAlarmName\"=$6 WHERE " +
           key_condition(7, numbered ? 11 : 0);
}

}  // namespace

RaiseKey raise_key_of(const qlm_snmp_alarm_record& record) {
    const AlarmOrigin& origin = record.origin();
    const Source source = source_of(origin);
    RaiseKey key;
    key.raise_time = record.raise_time();
    key.device_id = origin.device_id;
    key.measure_id = source == Source::check  ? origin.measure_id
                     : source == Source::trap ? origin.source_id
                                              : -1;
    key.control_value_id = source == Source::check  ? origin.control_value_id
                           : source == Source::trap ? origin.source_id
                                                    : -1;
    return key;
}

AlarmListRow alarm_row_of(const qlm_snmp_alarm_record& record, int64_t raise_time,
                          int64_t release_time, int32_t rise_number) {
    const AlarmOrigin& origin = record.origin();
    const Source source = source_of(origin);
    const bool check = source == Source::check;
    const RaiseKey key = raise_key_of(record);
    AlarmListRow row;
    row.release = release_time != 0;
    row.rise_time = timestamp_text(wall_seconds_of_utc(raise_time));
    row.device_id = key.device_id;
    row.measure_id = key.measure_id;
    row.control_value_id = key.control_value_id;
    row.rise_number = rise_number;
    if (row.release) {
        row.release_time = timestamp_text(wall_seconds_of_utc(release_time));
        row.release_comparer = check ? origin.release_comparer : 0;
        row.release_border_value = check ? origin.release_border_value : 0.0;
        row.release_alarm_id = check ? origin.release_alarm_id : -1;
        row.release_value = check ? record.release_value() : 0.0;
        row.release_alarm_name =
            column_text(check ? origin.release_alarm_name : std::string(), width_name);
        return row;
    }
    row.comparer = check ? origin.comparer : 0;
    row.border_value = check ? origin.border_value : source == Source::trap ? 0.0 : -1.0;
    row.alarm_id = source != Source::none ? origin.alarm_id : -1;
    row.value = record.raise_value();
    row.device_caption = column_text(origin.device_name, width_name);
    row.measure_caption = column_text(check ? origin.measure_name : record.name(), width_name);
    row.alarm_name =
        column_text(source != Source::none ? origin.alarm_name : std::string(), width_name);
    row.alarm_type = record.type();
    return row;
}

// ---------------------------------------------------------------------------------------

int32_t RaiseNumbers::number_of(qlm_snmp_alarm_record& record) {
    if (const auto found = m_by_record.find(&record); found != m_by_record.end())
        return found->second.number;
    const RaiseKey key = raise_key_of(record);
    if (key.raise_time > m_newest) {
        m_newest = key.raise_time;
        std::erase_if(m_next, [this](const auto& entry) {
            return entry.first.raise_time < m_newest - key_span_seconds;
        });
    }
    const int32_t number = m_next[key]++;
    m_by_record.emplace(&record, Numbered{AlarmRecordPtr::hold(&record), number});
    return number;
}

void RaiseNumbers::forget(const qlm_snmp_alarm_record& record) {
    m_by_record.erase(&record);
}

// ---------------------------------------------------------------------------------------

RiseNumberColumn ensure_rise_number_column(Connection& connection, bool may_add) {
    RiseNumberColumn column;
    const Result found = connection.exec(
        "SELECT to_regclass('\"AlarmList\"') IS NULL, EXISTS (SELECT 1 FROM pg_attribute WHERE "
        "attrelid = to_regclass('\"AlarmList\"') AND attname = 'RiseNumber' AND NOT "
        "attisdropped)");
    if (found.rows() == 1 && (found.boolean(0, 0) || found.boolean(0, 1))) {
        column.present = true;
        return column;
    }
    if (!may_add)
        return column;
    try {
        // A reader's long transaction must not hold the writer, nor the readers queued
        // behind this statement, for long.
        Transaction transaction(connection);
        connection.exec_script("SET LOCAL lock_timeout = '5s'");
        connection.exec_script(
            "ALTER TABLE \"AlarmList\" ADD COLUMN IF NOT EXISTS \"RiseNumber\" integer NULL");
        transaction.commit();
        column.present = true;
        column.added = true;
    } catch (const DbError& e) {
        if (!connection.usable())
            throw;
        column.missing_reason = e.what();
    }
    return column;
}

const std::string& alarm_row_statement(bool release, bool numbered) {
    static const std::string statements[2][2] = {
        {raise_statement(false), raise_statement(true)},
        {release_statement(false), release_statement(true)}};
    return statements[release ? 1 : 0][numbered ? 1 : 0];
}

Params alarm_row_params(const AlarmListRow& row, bool numbered) {
    Params params;
    for_each_alarm_value(row, numbered, [&](const auto& value, AlarmValue) { params.add(value); });
    return params;
}

void store_alarm_row(Connection& connection, const AlarmListRow& row, bool numbered) {
    connection.exec(alarm_row_statement(row.release, numbered), alarm_row_params(row, numbered));
}

}  // namespace ov::sqlstore
