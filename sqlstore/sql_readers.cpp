/*
 * Two readers over the store. The data reader keeps a list of devices, each with its measure ids
 * and one value array per measure. SetPeriod builds the time grid and step, and it must come
 * before Read, which uses a ReaderSession to ask each device's table for averages per grid cell.
 * Its accessors address measures by a flat column number that runs through the devices in the
 * order they were added. The alarm reader opens its own connection and turns every AlarmList row
 * into a record.
 */
#include "sql_readers.h"

#include <cmath>
#include <optional>
#include <string>

#include "model/alarm_list_release.h"
#include "model/period_arithmetic.h"
#include "model/snmp_value.h"
#include "sqlstore/db_open.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/reader_connection.h"
#include "sqlstore/wall_time.h"

using namespace ov::sqlstore;

namespace {

// NULL, non-finite values and values of magnitude 1e30 or more all become missing_value; the bound
// is the same one the FILTER in read_cells applies, so 1e31 reads as missing.
double stored_value(const Result& result, int row, int column) {
    if (result.is_null(row, column))
        return missing_value;
    const double value = result.float8(row, column, missing_value);
    return std::isfinite(value) && std::fabs(value) < 1e30 ? value : missing_value;
}

}  // namespace

CQLMSQLDataReaderDevice::~CQLMSQLDataReaderDevice() = default;

// A linear search that takes the first matching measure id; null when the measure has no array
// yet, for example after AddMeasure and before the next Read.
const double* CQLMSQLDataReaderDevice::FindValues(int32_t measure_id) {
    for (size_t i = 0; i < measure_ids.size(); ++i) {
        if (measure_ids[i] == measure_id)
            return i < values.size() && !values[i].empty() ? values[i].data() : nullptr;
    }
    return nullptr;
}

CQLMSQLDataReader::CQLMSQLDataReader() = default;
CQLMSQLDataReader::~CQLMSQLDataReader() = default;

int32_t CQLMSQLDataReader::GetCount() {
    return static_cast<int32_t>(m_times.size());
}

void CQLMSQLDataReader::SetPeriod(double start, double stop, int32_t interval_type,
                                  double interval) {
    m_start = start;
    m_stop = stop;
    // The shared grid refuses a step of nothing or backwards (the server could not group by
    // it). Its rows run up to stop inclusive; a cell starting at stop lies outside the window.
    m_times =
        time_grid(start, stop, interval_type, interval, static_cast<size_t>(sql_reader_max_cells));
    // For example, grid times 0, 10, ..., 60 with stop 60 lose the 60 and keep six cells.
    if (!m_times.empty() && m_times.back() >= stop)
        m_times.pop_back();
    // One interval measured from 0 gives the cell width in seconds; it stays 0 only for an empty
    // grid, and Read never calls read_cells then, so the zero is never sent as a divisor.
    m_step = m_times.empty() ? 0.0 : add_period_units(interval_type, 0.0, interval);
}

int32_t CQLMSQLDataReader::Read() {
    const DbReporter reporter;
    ReaderSession session;
    if (const int32_t opened = session.open(reporter); opened < 0)
        return opened;
    // Counts the devices whose read failed; the result is -failures, so two failed devices give -2
    // and a clean read gives 0.
    int32_t failures = 0;
    const size_t count = m_times.size();
    bool asked = false;
    // Devices without measures are skipped and do not count as asked, so a reader whose devices
    // have no measures still probes the server below.
    for (auto& device : m_devices) {
        if (device->measure_ids.empty())
            continue;
        asked = true;
        const std::string table = device_table_name(device->device_id());
        std::vector<std::vector<double>> values;
        const int32_t rc = reporter.run(
            "Открытие " + table, ReportKind::data_operation, ReportSeverity::error, [&] {
                session.with_table(
                    table, [&](Connection& connection, const std::vector<std::string>& present) {
                        // Reset inside the step because with_table may run it a second time, and
                        // that run must not see cells from the failed one.
                        values.assign(device->measure_ids.size(),
                                      std::vector<double>(count, missing_value));
                        if (count == 0 || present.empty())
                            return;  // nothing stored for the device: no value in any cell
                        read_cells(connection, table, device->measure_ids, present, values);
                    });
            });
        // The old arrays stay in place, so the accessors keep returning the previous read for this
        // device.
        if (rc < 0) {
            ++failures;  // this device keeps what it had
            // A session that can no longer reach the server ends the whole read, and the devices
            // after this one are not tried.
            if (!session.usable())
                return ovsql_e_no_connection;  // the database went away or stopped answering
            continue;
        }
        // On success there is one array of count cells per measure id, in the same order, and it
        // replaces the previous arrays.
        device->values = std::move(values);
    }
    // A read of nothing still says whether the database can be reached: the service asks
    // so while it is away.
    if (!asked && !session.answers())
        return ovsql_e_no_connection;
    return -failures;
}

// The cell of a row is floor((seconds - wall_start) / m_step). With wall_start 1000 and step 60, a
// row at 1130 falls in cell 2.
void CQLMSQLDataReader::read_cells(Connection& connection, const std::string& table,
                                   const std::vector<int32_t>& measure_ids,
                                   const std::vector<std::string>& present,
                                   std::vector<std::vector<double>>& values) const {
    // Every cell of the grid is a group: the server numbers the cell of each row from the
    // wall-clock seconds. Each column is averaged over its own values, so a row without one
    // measure still counts for the others. Columns of measures never written to the table
    // have no value.
    std::string sql =
        "SELECT floor((extract(epoch from \"StartTime\") - $1::double precision) / "
        "$2::double precision)::bigint AS cell";
    for (int32_t id : measure_ids) {
        const std::string column = device_column_name(id);
        // A NULL column for an absent measure keeps the result columns lined up with measure_ids,
        // so result column m + 1 always belongs to measure m.
        if (std::find(present.begin(), present.end(), column) == present.end()) {
            sql += ", NULL::double precision";
        } else {
            const std::string q = quote_name(column);
            // Placeholders of magnitude 1e30 or more are left out of the average; a cell with no
            // other values averages to NULL and reads as missing.
            sql += ", avg(" + q + ") FILTER (WHERE abs(" + q + ") < 1e30)";
        }
    }
    sql += " FROM " + quote_name(table) +
           " WHERE \"StartTime\" >= $3::timestamp AND \"StartTime\" < $4::timestamp"
           " GROUP BY 1 ORDER BY 1";
    const double wall_start = wall_seconds_of_chart(m_start);
    const double wall_stop = wall_seconds_of_chart(m_stop);
    Params params;
    params.add(wall_start);
    params.add(m_step);
    // The seconds are rounded up to whole seconds, so a window starting at 1000.4 asks for rows
    // from 1001 on, and the upper bound is exclusive.
    params.add(timestamp_text(static_cast<int64_t>(std::ceil(wall_start))));
    params.add(timestamp_text(static_cast<int64_t>(std::ceil(wall_stop))));
    const Result rows = connection.exec(sql, params);
    const size_t count = m_times.size();
    for (int r = 0; r < rows.rows(); ++r) {
        const int64_t cell = rows.int64(r, 0, -1);
        // Rows whose cell falls outside the grid are ignored; so are rows without a cell, whose
        // int64 reads as the default -1.
        if (cell < 0 || static_cast<size_t>(cell) >= count)
            continue;
        for (size_t m = 0; m < values.size(); ++m)
            values[m][static_cast<size_t>(cell)] = stored_value(rows, r, static_cast<int>(m) + 1);
    }
}

void CQLMSQLDataReader::ReadAsync(ReadDoneCallback /*done*/) {}
void CQLMSQLDataReader::SetRecords(const void* /*bytes*/, uint32_t /*size*/) {}
void CQLMSQLDataReader::SetTable(int32_t, const int32_t*, const double*, uint32_t) {}

int32_t CQLMSQLDataReader::GetDeviceCount() {
    return static_cast<int32_t>(m_devices.size());
}

CQLMSQLDataReaderDevice* CQLMSQLDataReader::find_device(int32_t device_id) const {
    for (const auto& device : m_devices) {
        if (device->device_id() == device_id)
            return device.get();
    }
    return nullptr;
}

// A device is created on its first measure. If values were already read, an empty array is
// appended so that values stays aligned with measure_ids, and GetValues returns null for that
// column until the next Read. A repeated measure id is added again.
void CQLMSQLDataReader::AddMeasure(int32_t device_id, int32_t measure_id) {
    CQLMSQLDataReaderDevice* device = find_device(device_id);
    if (!device)
        device = m_devices.emplace_back(std::make_unique<CQLMSQLDataReaderDevice>(device_id)).get();
    device->measure_ids.push_back(measure_id);
    if (!device->values.empty())
        device->values.emplace_back();
}

// Removes only the first occurrence of the measure, together with its array at the same index.
void CQLMSQLDataReader::RemoveMeasure(int32_t device_id, int32_t measure_id) {
    CQLMSQLDataReaderDevice* device = find_device(device_id);
    if (!device)
        return;
    for (size_t i = 0; i < device->measure_ids.size(); ++i) {
        if (device->measure_ids[i] != measure_id)
            continue;
        device->measure_ids.erase(device->measure_ids.begin() + static_cast<ptrdiff_t>(i));
        if (i < device->values.size())
            device->values.erase(device->values.begin() + static_cast<ptrdiff_t>(i));
        return;
    }
}

// Columns are numbered through the devices in insertion order: with device A holding 2 measures
// and B holding 3, column 3 is B's second measure.
const double* CQLMSQLDataReader::GetValues(int32_t column) {
    if (column < 0)
        return nullptr;
    size_t rest = static_cast<size_t>(column);
    for (const auto& device : m_devices) {
        if (rest < device->measure_ids.size())
            return rest < device->values.size() && !device->values[rest].empty()
                       ? device->values[rest].data()
                       : nullptr;
        rest -= device->measure_ids.size();
    }
    return nullptr;
}

const double* CQLMSQLDataReader::FindValues(int32_t device_id, int32_t measure_id) {
    CQLMSQLDataReaderDevice* device = find_device(device_id);
    return device ? device->FindValues(measure_id) : nullptr;
}

// The pointer is valid only until the next SetPeriod replaces the grid.
const double* CQLMSQLDataReader::GetTimes() {
    return m_times.empty() ? nullptr : m_times.data();
}

double CQLMSQLDataReader::GetStart() {
    return m_start;
}

double CQLMSQLDataReader::GetStop() {
    return m_stop;
}

int32_t CQLMSQLDataReader::GetMeasureCount() {
    size_t total = 0;
    for (const auto& device : m_devices)
        total += device->measure_ids.size();
    return static_cast<int32_t>(total);
}

// The inverse of GetValues' numbering; -1 when the device or the measure is not there.
int32_t CQLMSQLDataReader::FindColumn(int32_t device_id, int32_t measure_id) {
    size_t before = 0;
    for (const auto& device : m_devices) {
        if (device->device_id() == device_id) {
            for (size_t i = 0; i < device->measure_ids.size(); ++i) {
                if (device->measure_ids[i] == measure_id)
                    return static_cast<int32_t>(before + i);
            }
            return -1;
        }
        before += device->measure_ids.size();
    }
    return -1;
}

// ---------------------------------------------------------------------------------------

CQLMSQLAlarmReader::CQLMSQLAlarmReader() = default;
CQLMSQLAlarmReader::~CQLMSQLAlarmReader() = default;

int32_t CQLMSQLAlarmReader::GetCount() {
    return static_cast<int32_t>(m_records.size());
}

// Records are cleared first, so a failed read leaves none. Success returns the count of records.
// Failure returns the open error, or -1 when open gave no connection or the query failed on a
// connection that is still usable, or ovsql_e_no_connection when the connection broke.
int32_t CQLMSQLAlarmReader::Read() {
    m_records.clear();
    std::optional<Connection> connection;
    if (const int32_t opened = open_database(connection); opened < 0 || !connection)
        return opened < 0 ? opened : -1;
    std::vector<qlm_snmp_alarm_list_record> records;
    const int32_t rc = DbReporter().run(
        "Открытие таблицы AlarmList", ReportKind::step, ReportSeverity::error, [&] {
            const Result rows = connection->exec(
                "SELECT floor(extract(epoch from \"RiseTime\"))::bigint, "
                "floor(extract(epoch from \"ReleaseTime\"))::bigint, \"DeviceID\", "
                "\"MeasureID\", \"ControlValueID\", \"Comparer\", \"BorderValue\", \"AlarmID\", "
                "\"Value\", \"DeviceCaption\", \"MeasureCaption\", \"AlarmName\", "
                "\"ReleaseComparer\", \"ReleaseBorderValue\", \"ReleaseAlarmID\", "
                "\"ReleaseValue\", \"ReleaseAlarmName\", \"AlarmType\" FROM \"AlarmList\" "
                "ORDER BY \"AlarmListID\"");
            records.reserve(static_cast<size_t>(rows.rows()));
            for (int r = 0; r < rows.rows(); ++r) {
                // The writer never leaves a raise time out; a row without one is no alarm.
                if (rows.is_null(r, 0))
                    continue;
                // The stored seconds are wall time; they are converted to UTC for the record.
                const int64_t raise = utc_of_wall_seconds(rows.int64(r, 0));
                qlm_snmp_alarm_list_record& record = records.emplace_back();
                // Columns that are NULL take defaults: -1 for ids, 0 for comparer and type, and
                // missing_value for the border and the value.
                const int32_t device = rows.int32(r, 2, -1);
                const int32_t measure = rows.int32(r, 3, -1);
                const int32_t control = rows.int32(r, 4, -1);
                const int32_t comparer = rows.int32(r, 5, 0);
                const double border = rows.float8(r, 6, missing_value);
                const int32_t alarm = rows.int32(r, 7, -1);
                const double value = rows.float8(r, 8, missing_value);
                const int32_t type = rows.int32(r, 17, 0);
                // A NULL release time means the alarm is still raised; otherwise the release
                // fields are filled too, with 0 for NULL comparers and values and -1 for a NULL
                // release alarm id.
                if (rows.is_null(r, 1)) {
                    fill_alarm_list_record(raise, device, measure, control, comparer, border, alarm,
                                           value, rows.text(r, 9), rows.text(r, 10),
                                           rows.text(r, 11), type, record);
                } else {
                    fill_alarm_list_record_released(
                        record, raise, device, measure, control, comparer, border, alarm, value,
                        rows.text(r, 9), rows.text(r, 10), rows.text(r, 11), type,
                        utc_of_wall_seconds(rows.int64(r, 1)), rows.int32(r, 12, 0),
                        rows.float8(r, 13, 0.0), rows.int32(r, 14, -1), rows.float8(r, 15, 0.0),
                        rows.text(r, 16));
                }
            }
        });
    if (rc < 0)
        return connection->usable() ? -1 : ovsql_e_no_connection;
    m_records = std::move(records);
    return static_cast<int32_t>(m_records.size());
}

void CQLMSQLAlarmReader::ReadAsync(ReadDoneCallback /*done*/) {}
void CQLMSQLAlarmReader::SetRecords(const void* /*bytes*/, uint32_t /*size*/) {}
void CQLMSQLAlarmReader::SetTable(int32_t, const int32_t*, const double*, uint32_t) {}

// The pointer is valid only until the next Read replaces the records.
const qlm_snmp_alarm_list_record* CQLMSQLAlarmReader::GetRecord(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= m_records.size())
        return nullptr;
    return &m_records[static_cast<size_t>(index)];
}
