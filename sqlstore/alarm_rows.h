#pragma once
// The rows of AlarmList as the SQL writer stores them. A raise inserts a row, a release fills
// that row's release columns. A row is found by its raise time, device, measure and control
// value, and by its rise number: several alarms of one source raised within one second (two
// traps of one configured trap 0.1 s apart) share the first four, so each raise gets the
// next number of those four, kept with the record for its release. The statements find a row
// by all five, so a raise written again (after a lost connection, from the spool, or
// announced again after a restart) adds nothing, and each release lands on its own row.
//
// An alarm raised before the writer started (restored after a restart and announced again,
// its raise stored by an earlier writer) has no number the writer knows: its release ends an
// open row of its key that no other alarm holds (the one with its trap text, else the
// lowest-numbered), and keeps that number, so a release written again ends the same row.
//
// Rows stored before the column existed have no number: they count as number 0, the number
// of the first raise of its four values.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/alarm_record.h"
#include "sqlstore/pg_connection.h"

namespace ov::sqlstore {

// The column that tells raises of one source within one second apart.
inline constexpr const char* rise_number_column = "RiseNumber";
// The number of a release whose row is not known yet (kept so in the spool): it is found
// when the release is stored.
inline constexpr int32_t unknown_rise_number = -1;

// What one raise or release writes: the values of its statement, taken from the alarm
// record (and the spool keeps them as they are).
struct AlarmListRow {
    bool release = false;
    // The row's key. Times are the wall-clock texts the columns hold.
    std::string rise_time;
    int32_t device_id = -1;
    int32_t measure_id = -1;
    int32_t control_value_id = -1;
    int32_t rise_number = 0;
    // A raise.
    int32_t comparer = 0;
    double border_value = 0.0;
    int32_t alarm_id = -1;
    double value = 0.0;
    std::string device_caption;
    // Also in a release made from a record (not a value of its statement): it tells the rows
    // of one key apart when the release's row must be found.
    std::string measure_caption;
    std::string alarm_name;
    int32_t alarm_type = 0;
    // A release.
    std::string release_time;
    int32_t release_comparer = 0;
    double release_border_value = 0.0;
    int32_t release_alarm_id = -1;
    double release_value = 0.0;
    std::string release_alarm_name;

    bool operator==(const AlarmListRow&) const = default;
};

// What a value of a row is, for a visitor that reads or writes it as text.
enum class AlarmValue { time, text, number };

// Calls visit(value, kind) for each value of the row's statement, in the order the numbered
// statement binds them: a release's values, then the key (a raise: the key, then the raise's
// values), then the number when with_number. Row: AlarmListRow, const or not.
template <class Row, class Visit>
void for_each_alarm_value(Row& row, bool with_number, Visit&& visit) {
    if (row.release) {
        visit(row.release_time, AlarmValue::time);
        visit(row.release_comparer, AlarmValue::number);
        visit(row.release_border_value, AlarmValue::number);
        visit(row.release_alarm_id, AlarmValue::number);
        visit(row.release_value, AlarmValue::number);
        visit(row.release_alarm_name, AlarmValue::text);
    }
    visit(row.rise_time, AlarmValue::time);
    visit(row.device_id, AlarmValue::number);
    visit(row.measure_id, AlarmValue::number);
    visit(row.control_value_id, AlarmValue::number);
    if (!row.release) {
        visit(row.comparer, AlarmValue::number);
        visit(row.border_value, AlarmValue::number);
        visit(row.alarm_id, AlarmValue::number);
        visit(row.value, AlarmValue::number);
        visit(row.device_caption, AlarmValue::text);
        visit(row.measure_caption, AlarmValue::text);
        visit(row.alarm_name, AlarmValue::text);
        visit(row.alarm_type, AlarmValue::number);
    }
    if (with_number)
        visit(row.rise_number, AlarmValue::number);
}

// The four values that raises of one source in one second share, as the row holds them (two
// instants that read the same on the wall clock, an hour apart when it is set back, are one
// key there).
struct RaiseKey {
    std::string rise_time;  // "YYYY-MM-DD HH:MM:SS", so the texts sort as the times do
    int32_t device_id = -1;
    int32_t measure_id = -1;
    int32_t control_value_id = -1;

    auto operator<=>(const RaiseKey&) const = default;
};
RaiseKey raise_key_of(const AlarmListRow& row);

// The row of a queued raise (release_time 0) or release of the record: a check alarm's
// measure and control value, a trap alarm's trap id in both, -1 in both for a record without
// source.
AlarmListRow alarm_row_of(const qlm_snmp_alarm_record& record, int64_t raise_time,
                          int64_t release_time, int32_t rise_number);

// The rise numbers of the alarms one writer stores. A raise is numbered when it is first
// written (or kept in the spool), in the order of the alarm queue: the first of a key gets
// 0, the next one 1. A record keeps its number until forget(); the record is held meanwhile,
// so its address is never another record's. Program thread only.
class RaiseNumbers {
  public:
    // The number of a raise of the record: its own once it has one; else the lowest number
    // of its key that a raise kept in the spool holds for its alarm (which, not stored, is
    // announced again after the restart); else the key's next number no alarm holds.
    int32_t raise_number(qlm_snmp_alarm_record& record, const RaiseKey& key);
    // The number of the record's row, when this writer numbered its raise or found its row;
    // none for an alarm raised before the writer started.
    std::optional<int32_t> known(const qlm_snmp_alarm_record& record) const;
    // The row found for such an alarm's release.
    void bind(qlm_snmp_alarm_record& record, const RaiseKey& key, int32_t number);
    // Whether a row of the key belongs to an alarm this writer knows: a record holds its
    // number, or a raise kept in the spool without its release waits for its alarm.
    bool held(const RaiseKey& key, int32_t number) const;
    // Takes in the alarm rows of a spool before they are stored: their numbers are not given
    // again, and its open raises wait for their alarms.
    void take_spooled(const std::vector<AlarmListRow>& alarms);
    // The record's release is stored: it needs its number no longer.
    void forget(const qlm_snmp_alarm_record& record);
    size_t records() const { return m_by_record.size(); }

  private:
    // The next numbers of keys older than this behind the newest raise are let go: a new
    // raise never has their time (the numbers alarms hold stay).
    static constexpr int64_t key_span_seconds = 3600;

    struct Numbered {
        AlarmRecordPtr record;
        RaiseKey key;
        int32_t number = 0;
    };
    void hold(qlm_snmp_alarm_record& record, const RaiseKey& key, int32_t number);

    std::map<const qlm_snmp_alarm_record*, Numbered> m_by_record;
    std::map<RaiseKey, std::set<int32_t>> m_held;          // the numbers records hold
    std::map<RaiseKey, std::set<int32_t>> m_spooled_open;  // waiting for their alarms
    std::map<RaiseKey, int32_t> m_next;  // the lowest number the key's next raise may get
    int64_t m_newest_wall = 0;           // of the newest raise, wall-clock seconds
};

// Whether AlarmList holds the number column: true when it does (or was just given it), or
// when there is no AlarmList at all (its statements then fail and say so). A table without
// it is given it once per writer, when the role may: an added nullable column, so readers
// and older writers go on as before. Throws DbError when the connection is lost.
struct RiseNumberColumn {
    bool present = false;
    bool added = false;          // added now
    std::string missing_reason;  // why it could not be added
};
RiseNumberColumn ensure_rise_number_column(Connection& connection, bool may_add);

// The row's statement and its values: a raise inserts its row unless one with the same key
// is stored, a release fills the release columns of that row (none when there is no such
// row). With numbered false (a table without the number column) the key is the first four
// values.
const std::string& alarm_row_statement(bool release, bool numbered);
Params alarm_row_params(const AlarmListRow& row, bool numbered);
// Runs it. Throws DbError naming the statement.
void store_alarm_row(Connection& connection, const AlarmListRow& row, bool numbered);

// The number of the row a release of an alarm raised before the writer ends: of its key's
// open rows that numbers does not hold, the one whose caption is the release's (a trap
// alarm's text), else the lowest; none when there is no such row (its release is stored,
// or its raise never was). For a table with the number column.
const std::string& open_rows_statement();
std::optional<int32_t> open_row_of_release(Connection& connection, const AlarmListRow& release,
                                           const RaiseNumbers& numbers);

// The open rows of trap alarms (alarm type 1, the trap's id as measure and control value),
// each as a record with its raise part, origin and trap text, raise times as UTC (a wall
// reading that occurs twice gives the first). Throws DbError.
const std::string& open_trap_alarms_statement();
std::vector<AlarmRecordPtr> open_trap_alarms(Connection& connection);

}  // namespace ov::sqlstore
