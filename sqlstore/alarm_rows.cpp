/*
 * Builds the AlarmList rows of alarm raises and releases, numbers raises that share a key, and
 * writes and reads those rows with PostgreSQL statements. alarm_row_of turns a record into an
 * AlarmListRow, whose rise_number comes from RaiseNumbers. alarm_row_params binds the row's values
 * in the order for_each_alarm_value visits them, which matches the $ positions of
 * alarm_row_statement. ensure_rise_number_column decides whether the numbered statements can be
 * used; without the column the key is only the four values. A release of an alarm this writer
 * never numbered finds its row through open_row_of_release, and bind then ties the record to that
 * row's number.
 */
#include "sqlstore/alarm_rows.h"

#include <algorithm>
#include <utility>

#include "model/config_items.h"
#include "sqlstore/column_text.h"
#include "sqlstore/wall_time.h"

namespace ov::sqlstore {

namespace {

// How a record's origin is classified: it has no source, it comes from a check (a measure and a
// control value), or it comes from a trap.
enum class Source { none, check, trap };

// A source whose kind is kind_trap is a trap; a source of any other kind counts as a check.
Source source_of(const AlarmOrigin& origin) {
    if (!origin.has_source())
        return Source::none;
    return origin.source_kind == kind_trap ? Source::trap : Source::check;
}

// The key's condition: the four values from $first, and the number at $number (0: none).
std::string key_condition(int first, int number) {
    // p(5) gives "$5".
    auto p = [](int n) { return "$" + std::to_string(n); };
    // Example: key_condition(7, 11) compares RiseTime with $7, DeviceID with $8, MeasureID with
    // $9, ControlValueID with $10, and the number with $11.
    std::string where = "(\"RiseTime\"=" + p(first) +
                        "::timestamp) AND (\"DeviceID\"=" + p(first + 1) +
                        "::integer) AND (\"MeasureID\"=" + p(first + 2) +
                        "::integer) AND (\"ControlValueID\"=" + p(first + 3) + "::integer)";
    // Number 0 means there is no number parameter, because $0 is never a valid position. COALESCE
    // makes a row with a NULL RiseNumber match number 0.
    if (number != 0)
        where += " AND (COALESCE(\"RiseNumber\", 0)=" + p(number) + "::integer)";
    return where;
}

// The key at $1 to $4, the raise's values at $5 to $12, the number at $13.
std::string raise_statement(bool numbered) {
    // The INSERT ... SELECT with WHERE NOT EXISTS adds the row only when no row with the same key
    // (and the same number, when numbered) is stored, so a raise written twice inserts once. The
    // key condition reuses the selected parameters $1 to $4 and $13.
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
    // A release sets only the release columns of the row its key matches. When no row matches, the
    // UPDATE changes nothing and raises no error.
    return "UPDATE \"AlarmList\" SET \"ReleaseTime\"=$1::timestamp, \"ReleaseComparer\"=$2, "
           "\"ReleaseBorderValue\"=$3, \"ReleaseAlarmID\"=$4, \"ReleaseValue\"=$5, "
           "\"ReleaseAlarmName\"=$6 WHERE " +
           key_condition(7, numbered ? 11 : 0);
}

}  // namespace

// The key leaves out rise_number; callers pair the key with the number where they need it.
RaiseKey raise_key_of(const AlarmListRow& row) {
    return {row.rise_time, row.device_id, row.measure_id, row.control_value_id};
}

// A release_time of 0 makes a raise row. Any other value makes a release row, which fills only the
// key, rise_number, measure_caption and the release columns.
AlarmListRow alarm_row_of(const qlm_snmp_alarm_record& record, int64_t raise_time,
                          int64_t release_time, int32_t rise_number) {
    const AlarmOrigin& origin = record.origin();
    const Source source = source_of(origin);
    const bool check = source == Source::check;
    AlarmListRow row;
    row.release = release_time != 0;
    // Both times are converted from UTC seconds to wall-clock seconds and stored as text.
    row.rise_time = timestamp_text(wall_seconds_of_utc(raise_time));
    row.device_id = origin.device_id;
    // A check uses its measure and control value ids, a trap uses its source_id for both, and a
    // record without a source gets -1 for both. Example: a trap with source_id 42 gives 42 and 42.
    row.measure_id = check ? origin.measure_id : source == Source::trap ? origin.source_id : -1;
    row.control_value_id = check                    ? origin.control_value_id
                           : source == Source::trap ? origin.source_id
                                                    : -1;
    row.rise_number = rise_number;
    // This is set for both raises and releases. A check takes its measure name; any other record
    // takes its own name, such as a trap's text. open_row_of_release compares this value to tell
    // apart the rows of one key.
    row.measure_caption = column_text(check ? origin.measure_name : record.name(), width_name);
    // A release returns here, so its raise fields keep their defaults.
    if (row.release) {
        row.release_time = timestamp_text(wall_seconds_of_utc(release_time));
        // Only a check has release thresholds; other sources write 0, 0.0 and -1.
        row.release_comparer = check ? origin.release_comparer : 0;
        row.release_border_value = check ? origin.release_border_value : 0.0;
        row.release_alarm_id = check ? origin.release_alarm_id : -1;
        row.release_value = check ? record.release_value() : 0.0;
        row.release_alarm_name =
            column_text(check ? origin.release_alarm_name : std::string(), width_name);
        return row;
    }
    row.comparer = check ? origin.comparer : 0;
    // A trap writes 0.0 as its border value, and a record without a source writes -1.0.
    row.border_value = check ? origin.border_value : source == Source::trap ? 0.0 : -1.0;
    row.alarm_id = source != Source::none ? origin.alarm_id : -1;
    row.value = record.raise_value();
    row.device_caption = column_text(origin.device_name, width_name);
    row.alarm_name =
        column_text(source != Source::none ? origin.alarm_name : std::string(), width_name);
    row.alarm_type = record.type();
    return row;
}

// ---------------------------------------------------------------------------------------

int32_t RaiseNumbers::raise_number(qlm_snmp_alarm_record& record, const RaiseKey& key) {
    // A record that already has a number keeps it, so a raise written again binds the same row.
    if (const auto found = m_by_record.find(&record); found != m_by_record.end())
        return found->second.number;
    // A spooled open raise waits for its alarm: this record takes over the lowest spooled number
    // of the key. That number leaves the spooled set, and the key is dropped once its set is
    // empty. Example: spooled {1, 3} gives 1 and leaves {3}.
    if (const auto spooled = m_spooled_open.find(key); spooled != m_spooled_open.end()) {
        const int32_t number = *spooled->second.begin();
        spooled->second.erase(spooled->second.begin());
        if (spooled->second.empty())
            m_spooled_open.erase(spooled);
        hold(record, key, number);
        return number;
    }
    // Only a raise newer than every earlier one prunes m_next. Counters of keys whose time text
    // sorts before (newest minus key_span_seconds) are dropped, while the numbers in m_held stay.
    // Example: a newest raise at 10:30:00 drops the counters of keys before 09:30:00.
    const int64_t wall = wall_seconds_of_utc(record.raise_time());
    if (wall > m_newest_wall) {
        m_newest_wall = wall;
        const std::string oldest = timestamp_text(wall - key_span_seconds);
        std::erase_if(m_next, [&](const auto& entry) { return entry.first.rise_time < oldest; });
    }
    // operator[] starts a new key at 0. The loop skips numbers that a record or a spooled raise
    // already holds. Example: next is 0 and 0 and 1 are held, so the raise gets 2 and next becomes
    // 3.
    int32_t& next = m_next[key];
    while (held(key, next))
        ++next;
    const int32_t number = next++;
    hold(record, key, number);
    return number;
}

// Returns none for any record that has no entry in m_by_record.
std::optional<int32_t> RaiseNumbers::known(const qlm_snmp_alarm_record& record) const {
    const auto found = m_by_record.find(&record);
    if (found == m_by_record.end())
        return std::nullopt;
    return found->second.number;
}

// forget runs first because hold uses emplace, which would keep an earlier entry of the record
// instead of the new number.
void RaiseNumbers::bind(qlm_snmp_alarm_record& record, const RaiseKey& key, int32_t number) {
    forget(record);
    hold(record, key, number);
}

bool RaiseNumbers::held(const RaiseKey& key, int32_t number) const {
    // A number counts as held when it is in either set: the numbers that records hold, or the
    // spooled raises still waiting for their alarms.
    for (const auto* numbers : {&m_held, &m_spooled_open}) {
        const auto found = numbers->find(key);
        if (found != numbers->end() && found->second.contains(number))
            return true;
    }
    return false;
}

void RaiseNumbers::take_spooled(const std::vector<AlarmListRow>& alarms) {
    // The first pass collects the key and number of every release whose number is known. A raise
    // whose release is in the same spool is then not kept open, whichever of the two comes first.
    std::set<std::pair<RaiseKey, int32_t>> released;
    for (const AlarmListRow& row : alarms) {
        if (row.release && row.rise_number != unknown_rise_number)
            released.emplace(raise_key_of(row), row.rise_number);
    }
    for (const AlarmListRow& row : alarms) {
        // A release whose row is still unknown carries no number and is skipped.
        if (row.rise_number == unknown_rise_number)
            continue;
        const RaiseKey key = raise_key_of(row);
        // Every spooled number pushes m_next past itself, so a new raise never reuses it. Example:
        // spooled numbers 0 and 2 leave next at 3.
        int32_t& next = m_next[key];
        next = std::max(next, row.rise_number + 1);
        if (!row.release && !released.contains({key, row.rise_number}))
            m_spooled_open[key].insert(row.rise_number);
    }
}

void RaiseNumbers::forget(const qlm_snmp_alarm_record& record) {
    const auto found = m_by_record.find(&record);
    // An unknown record is ignored.
    if (found == m_by_record.end())
        return;
    // The record's number leaves m_held, and the key goes when its set empties. Erasing the
    // m_by_record entry then drops the AlarmRecordPtr held there.
    const auto held = m_held.find(found->second.key);
    if (held != m_held.end()) {
        held->second.erase(found->second.number);
        if (held->second.empty())
            m_held.erase(held);
    }
    m_by_record.erase(found);
}

void RaiseNumbers::hold(qlm_snmp_alarm_record& record, const RaiseKey& key, int32_t number) {
    // emplace leaves an existing entry of the record unchanged, which is why bind calls forget
    // first.
    m_by_record.emplace(&record, Numbered{AlarmRecordPtr::hold(&record), key, number});
    m_held[key].insert(number);
}

// ---------------------------------------------------------------------------------------

RiseNumberColumn ensure_rise_number_column(Connection& connection, bool may_add) {
    RiseNumberColumn column;
    // The query returns one row of two booleans: whether AlarmList is missing, and whether it has
    // a RiseNumber column that is not dropped. Either one being true counts as present.
    const Result found = connection.exec(
        "SELECT to_regclass('\"AlarmList\"') IS NULL, EXISTS (SELECT 1 FROM pg_attribute WHERE "
        "attrelid = to_regclass('\"AlarmList\"') AND attname = 'RiseNumber' AND NOT "
        "attisdropped)");
    if (found.rows() == 1 && (found.boolean(0, 0) || found.boolean(0, 1))) {
        column.present = true;
        return column;
    }
    // Without permission to add the column, present stays false and missing_reason stays empty.
    if (!may_add)
        return column;
    try {
        // A reader's long transaction must not hold the writer, nor the readers queued
        // behind this statement, for long.
        Transaction transaction(connection);
        // SET LOCAL applies only inside this transaction, so the five-second lock timeout ends
        // with it.
        connection.exec_script("SET LOCAL lock_timeout = '5s'");
        // IF NOT EXISTS keeps the statement from failing when another writer added the column in
        // the meantime.
        connection.exec_script(
            "ALTER TABLE \"AlarmList\" ADD COLUMN IF NOT EXISTS \"RiseNumber\" integer NULL");
        transaction.commit();
        column.present = true;
        column.added = true;
    } catch (const DbError& e) {
        // A lost connection is rethrown. Any other database error leaves the column missing, with
        // the error's text as the reason.
        if (!connection.usable())
            throw;
        column.missing_reason = e.what();
    }
    return column;
}

const std::string& alarm_row_statement(bool release, bool numbered) {
    // Built once, on first use. The first index is release and the second is numbered.
    static const std::string statements[2][2] = {
        {raise_statement(false), raise_statement(true)},
        {release_statement(false), release_statement(true)}};
    return statements[release ? 1 : 0][numbered ? 1 : 0];
}

Params alarm_row_params(const AlarmListRow& row, bool numbered) {
    Params params;
    // The visiting order matches the $ numbers. A raise binds its key to $1–$4, its values to
    // $5–$12 and its number to $13. A release binds its values to $1–$6, its key to $7–$10 and its
    // number to $11.
    for_each_alarm_value(row, numbered, [&](const auto& value, AlarmValue) { params.add(value); });
    return params;
}

void store_alarm_row(Connection& connection, const AlarmListRow& row, bool numbered) {
    connection.exec(alarm_row_statement(row.release, numbered), alarm_row_params(row, numbered));
}

const std::string& open_rows_statement() {
    // Lists the key's open rows lowest number first, reading NULL numbers as 0. Only the four key
    // values are bound.
    static const std::string statement =
        "SELECT COALESCE(\"RiseNumber\", 0), \"MeasureCaption\" FROM \"AlarmList\" WHERE " +
        key_condition(1, 0) + " AND \"ReleaseTime\" IS NULL ORDER BY 1";
    return statement;
}

std::optional<int32_t> open_row_of_release(Connection& connection, const AlarmListRow& release,
                                           const RaiseNumbers& numbers) {
    Params params;
    params.add(release.rise_time)
        .add(release.device_id)
        .add(release.measure_id)
        .add(release.control_value_id);
    const Result open = connection.exec(open_rows_statement(), params);
    const RaiseKey key = raise_key_of(release);
    std::optional<int32_t> lowest;
    for (int row = 0; row < open.rows(); ++row) {
        const int32_t number = open.int32(row, 0);
        // Rows that another known alarm holds are skipped. Of the remaining rows, the first whose
        // caption equals the release's wins; otherwise the first remaining one wins, which is the
        // lowest because rows come ordered by number. Example: open rows 0 and 1 with 0 held give
        // 1.
        if (numbers.held(key, number))
            continue;
        // The traps' texts tell the alarms of one trap apart: the row that names the
        // release's own is its row.
        if (!release.measure_caption.empty() && open.text(row, 1) == release.measure_caption)
            return number;
        if (!lowest)
            lowest = number;
    }
    return lowest;
}

const std::string& open_trap_alarms_statement() {
    // Trap rows are recognized by their alarm type and by MeasureID equal to ControlValueID, as
    // alarm_row_of writes them. RiseTime comes back as epoch seconds of the wall-clock reading.
    static const std::string statement =
        "SELECT EXTRACT(EPOCH FROM \"RiseTime\")::bigint, \"DeviceID\", \"MeasureID\", "
        "\"Value\", \"DeviceCaption\", \"MeasureCaption\", \"AlarmID\", \"AlarmName\" "
        "FROM \"AlarmList\" WHERE \"ReleaseTime\" IS NULL AND \"AlarmType\"=" +
        std::to_string(alarm_type_trap) +
        " AND \"MeasureID\"=\"ControlValueID\" ORDER BY \"RiseTime\"";
    return statement;
}

std::vector<AlarmRecordPtr> open_trap_alarms(Connection& connection) {
    const Result open = connection.exec(open_trap_alarms_statement());
    std::vector<AlarmRecordPtr> alarms;
    alarms.reserve(static_cast<size_t>(open.rows()));
    for (int row = 0; row < open.rows(); ++row) {
        AlarmOrigin origin;
        // A NULL id becomes -1, the same value a record without a source writes.
        origin.device_id = open.int32(row, 1, -1);
        origin.device_name = open.text(row, 4);
        origin.source_id = open.int32(row, 2, -1);
        // Each row is rebuilt as a trap origin, so source_of gives trap and alarm_row_of produces
        // the same key again.
        origin.source_kind = kind_trap;
        origin.alarm_id = open.int32(row, 6, -1);
        origin.alarm_name = open.text(row, 7);
        AlarmRecordPtr record = qlm_snmp_alarm_record::create();
        record->set_type(alarm_type_trap);
        record->set_hold_seconds(trap_alarm_hold_seconds);
        // The wall-clock seconds are converted back to UTC for the record.
        record->set_raise_time(utc_of_wall_seconds(open.int64(row, 0)));
        record->set_raise_value(open.float8(row, 3));
        record->set_origin(std::move(origin));
        // The trap text becomes the record's name, which alarm_row_of writes back as
        // measure_caption.
        record->set_name(open.text(row, 5));
        alarms.push_back(std::move(record));
    }
    return alarms;
}

}  // namespace ov::sqlstore
