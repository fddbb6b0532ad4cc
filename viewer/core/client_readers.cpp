/*
 * Holds the client-side state of three readers and two config lookups. The alarm reader keeps
 * fixed-size alarm records copied out of a byte buffer. The trap reader keeps three parallel lists
 * (device, trap, flag) and decides whether a trap's alarm is open by scanning records through
 * GetCount and GetRecord. The data reader keeps its (device, measure) columns. SetTable lays the
 * received column-major doubles into one table: times first, then one column per measure, matched
 * by device and source measure id. Counter columns are then recomputed through the engine's
 * counter record, and each column's bounds are widened. Read and ReadAsync are empty here, as are
 * the setters a reader does not use.
 */
#include "viewer/core/client_readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "model/config.h"
#include "model/measure_types.h"

namespace ov::viewer {

namespace {

// SetRecords cuts the buffer into records of this many bytes.
constexpr size_t kRecordSize = qlm_snmp_alarm_list_record::size;

// A reading or a time as the counter record takes it. The missing value (and anything that
// is no finite number in the int64 range) becomes the smallest int64, which marks "missing".
int64_t toCounterInteger(double value) {
    constexpr int64_t missing = std::numeric_limits<int64_t>::min();
    // The limits sit just inside the int64 range, so the cast below is defined; NaN, infinity or
    // 1e19 all become missing.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        return missing;
    return static_cast<int64_t>(value);
}

}  // namespace

// A null config or an unknown id gives null.
qlm_snmp_device* findDevice(const qlm_snmp_config* config, int32_t device_id) {
    if (!config)
        return nullptr;
    const int index = config->index_of_device(device_id);
    return index < 0 ? nullptr : config->device_at(index);
}

// Returns the first item with the id that is a qlm_snmp_measure. Items of another kind with the
// same id are passed over.
qlm_snmp_measure* findDeviceMeasure(const qlm_snmp_device* device, int32_t measure_id) {
    if (!device)
        return nullptr;
    for (auto* item : device->measures()) {
        if (item->id() == measure_id) {
            if (auto* measure = dynamic_cast<qlm_snmp_measure*>(item))
                return measure;
        }
    }
    return nullptr;
}

// --- alarm reader ---------------------------------------------------------------------

CQLMSNMPAlarmClientReader::CQLMSNMPAlarmClientReader() = default;
CQLMSNMPAlarmClientReader::~CQLMSNMPAlarmClientReader() = default;

int32_t CQLMSNMPAlarmClientReader::GetCount() {
    return static_cast<int32_t>(m_records.size());
}

int32_t CQLMSNMPAlarmClientReader::Read() {
    return 0;
}

void CQLMSNMPAlarmClientReader::ReadAsync(ReadDoneCallback) {}

// Old records are always dropped first, and null bytes leave the list empty. A partial record at
// the end is ignored. Each record is copied into its own byte array, so the buffer's alignment
// does not matter.
void CQLMSNMPAlarmClientReader::SetRecords(const void* bytes, uint32_t size) {
    m_records.clear();
    if (!bytes)
        return;
    const size_t count = size / kRecordSize;
    m_records.reserve(count);
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        qlm_snmp_alarm_list_record::Bytes record;
        std::memcpy(record.data(), p + i * kRecordSize, kRecordSize);
        m_records.emplace_back(record);
    }
}

void CQLMSNMPAlarmClientReader::SetTable(int32_t, const int32_t*, const double*, uint32_t) {}

// The pointer points into m_records and holds only until the next SetRecords.
const qlm_snmp_alarm_list_record* CQLMSNMPAlarmClientReader::GetRecord(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= m_records.size())
        return nullptr;
    return &m_records[static_cast<size_t>(index)];
}

// --- trap reader ----------------------------------------------------------------------

CQLMSNMPTrapClientReader::CQLMSNMPTrapClientReader() = default;
CQLMSNMPTrapClientReader::~CQLMSNMPTrapClientReader() = default;

int32_t CQLMSNMPTrapClientReader::GetTrapDeviceCount() {
    return static_cast<int32_t>(m_devices.size());
}

int32_t CQLMSNMPTrapClientReader::GetTrapCount() {
    return static_cast<int32_t>(m_traps.size());
}

int32_t CQLMSNMPTrapClientReader::GetTrapDevice(int32_t index) {
    // An index outside the list gives 0, as in GetTrap.
    return index >= 0 && index < GetTrapDeviceCount() ? m_devices[static_cast<size_t>(index)] : 0;
}

int32_t CQLMSNMPTrapClientReader::GetTrap(int32_t index) {
    return index >= 0 && index < GetTrapCount() ? m_traps[static_cast<size_t>(index)] : 0;
}

// Returns the first index holding both ids, or -1 when there is none.
int32_t CQLMSNMPTrapClientReader::FindTrap(int32_t device_id, int32_t trap_id) {
    for (size_t i = 0; i < m_traps.size(); ++i) {
        if (m_traps[i] == trap_id && m_devices[i] == device_id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Appends without looking for duplicates. The three lists always grow and shrink together.
void CQLMSNMPTrapClientReader::AddTrap(int32_t device_id, int32_t trap_id) {
    m_devices.push_back(device_id);
    m_traps.push_back(trap_id);
    m_flags.push_back(0);
}

// Only the first matching entry is removed.
void CQLMSNMPTrapClientReader::RemoveTrap(int32_t device_id, int32_t trap_id) {
    const int32_t index = FindTrap(device_id, trap_id);
    if (index < 0)
        return;
    m_devices.erase(m_devices.begin() + index);
    m_traps.erase(m_traps.begin() + index);
    m_flags.erase(m_flags.begin() + index);
}

// The first record whose device and measure id match the trap decides the answer: the alarm is
// open when its release time is 0. An index outside the list, or a trap with no record, gives
// false.
bool CQLMSNMPTrapClientReader::IsTrapAlarmOpen(int32_t index) {
    if (index < 0 || index >= GetTrapCount())
        return false;
    const int32_t device = m_devices[static_cast<size_t>(index)];
    const int32_t trap = m_traps[static_cast<size_t>(index)];
    for (int32_t i = 0; i < GetCount(); ++i) {
        const qlm_snmp_alarm_list_record* record = GetRecord(i);
        if (record->device_id() == device && record->measure_id() == trap)
            return record->release_time() == 0;
    }
    return false;
}

// --- data reader ----------------------------------------------------------------------

CQLMSNMPDataClientReader::CQLMSNMPDataClientReader(qlm_snmp_config* config) : m_config(config) {}
CQLMSNMPDataClientReader::~CQLMSNMPDataClientReader() = default;

bool CQLMSNMPDataClientReader::valid(int32_t column) const {
    return column >= 0 && static_cast<size_t>(column) < m_columns.size();
}

int32_t CQLMSNMPDataClientReader::GetCount() {
    // A table without rows gives -1; callers such as captureChartSource check for at least 1.
    return m_rows - 1;
}

int32_t CQLMSNMPDataClientReader::Read() {
    return 0;
}

void CQLMSNMPDataClientReader::ReadAsync(ReadDoneCallback) {}

void CQLMSNMPDataClientReader::SetRecords(const void*, uint32_t) {}

// The table is column-major with m_rows doubles per column: index 0 holds the times and index i +
// 1 holds column i. The bound is the column count at the last SetTable, so a column added later
// has no table column.
double* CQLMSNMPDataClientReader::tableColumn(int32_t index) {
    if (index < 0 || index > m_tableColumns || m_rows <= 0)
        return nullptr;
    return m_table.data() + static_cast<size_t>(index) * static_cast<size_t>(m_rows);
}

void CQLMSNMPDataClientReader::SetTable(int32_t measure_count, const int32_t* pairs,
                                        const double* values, uint32_t size) {
    // The answer holds measure_count + 1 columns of doubles, times first, each one rows long; a
    // negative count is read as times only. Example: 2 measures and 240 bytes give 3 columns and
    // 10 rows, and any remainder is dropped.
    const int64_t received_columns = measure_count < 0 ? 1 : int64_t{measure_count} + 1;
    int64_t rows = static_cast<int64_t>(size) / 8 / received_columns;
    if (!values)
        rows = 0;
    m_tableColumns = static_cast<int32_t>(m_columns.size());
    m_rows = static_cast<int32_t>(rows);
    // Filled with kNoValue, so a column that no received pair matches stays one long gap.
    m_table.assign(static_cast<size_t>(m_tableColumns + 1) * static_cast<size_t>(m_rows), kNoValue);
    if (m_rows == 0)
        return;
    // The answer is a byte array: read it without assuming the alignment of a double.
    const auto* bytes = reinterpret_cast<const uint8_t*>(values);
    auto received = [&](int64_t column, int64_t row) {
        double v;
        std::memcpy(&v, bytes + (column * rows + row) * 8, 8);
        return v;
    };
    double* times = tableColumn(0);
    for (int64_t k = 0; k < rows; ++k)
        times[k] = received(0, k);

    for (int32_t i = 0; i < m_tableColumns; ++i) {
        const int32_t device = GetDevice(i);
        const int32_t source = GetSourceMeasureId(i);
        // The first received pair with the column's device and source measure id supplies its
        // values. Several columns that share a source read the same received column. Null pairs
        // match nothing.
        for (int32_t j = 0; j < measure_count && pairs; ++j) {
            if (pairs[2 * j] != device || pairs[2 * j + 1] != source)
                continue;
            double* column = tableColumn(i + 1);
            for (int64_t k = 0; k < rows; ++k) {
                const double v = received(j + 1, k);
                if (v != kNoValue)
                    column[k] = v;
            }
            break;
        }
    }

    // Plain columns take their bounds straight from their values. A counter column is first
    // recomputed; when that fails, its raw readings stay and no bounds are taken.
    for (int32_t o = 0; o < m_tableColumns; ++o) {
        if (GetSourceMeasureId(o) == GetMeasure(o)) {
            updateBounds(o);
        } else if (calculateCounterColumn(o)) {
            updateBounds(o);
        }
    }
}

// Only widens the stored bounds and never resets them, so bounds from earlier tables remain.
void CQLMSNMPDataClientReader::updateBounds(int32_t column) {
    const double* values = tableColumn(column + 1);
    if (!values)
        return;
    for (int32_t k = 0; k < m_rows; ++k) {
        if (values[k] == kNoValue)
            continue;
        UpdateMax(column, values[k]);
        UpdateMin(column, values[k]);
    }
}

bool CQLMSNMPDataClientReader::calculateCounterColumn(int32_t column) {
    qlm_snmp_device* device = findDevice(m_config, GetDevice(column));
    qlm_snmp_measure* measure = findDeviceMeasure(device, GetMeasure(column));
    qlm_snmp_measure* source =
        measure ? findDeviceMeasure(device, measure->source_measure_id()) : nullptr;
    // Returns false when the measure, its source or either measure type is not in the config.
    if (!source || !measure->measure_type() || !source->measure_type())
        return false;
    // With one row or none there is nothing to difference, and the column is left as it is.
    if (GetCount() < 1)
        return true;
    double* values = tableColumn(column + 1);
    const double* times = tableColumn(0);
    constexpr int64_t missing = std::numeric_limits<int64_t>::min();

    // The stored totals go through the engine's own counter record, so the column reads a
    // drop as the engine does: one between two 32-bit readings is a wrap, any other a reset
    // (the service lost its state, the device restarted). A reset gives no value for its
    // row, as a missing reading does, never a negative amount; the rows after it count from
    // the new reading.
    std::optional<qlm_snmp_counter_calc_value> record;  // none until a reading is the base
    // Every row is computed, the last (never shown) one too: left raw, its counter reading
    // would widen the column's bounds by a value the column never shows.
    for (int32_t i = 0; i < m_rows; ++i) {
        const int64_t raw = toCounterInteger(values[i]);
        const int64_t time = toCounterInteger(times[i]);
        // Every row is cleared before it is read, so any row not computed ends as a gap.
        values[i] = kNoValue;
        if (raw == missing || time == missing) {
            // Nothing to take the next row's difference from.
            record.reset();
            continue;
        }
        // The first usable reading after the start or after a gap only seeds the record; its own
        // row stays a gap.
        if (!record) {
            record.emplace();
            record->current_reading = record->previous_reading = raw;
            record->total = record->previous_total = raw;
            record->current_time = record->previous_time = time;
            continue;
        }
        record->update(raw, time);
        const bool reset =
            record->current_reading < record->previous_reading && record->delta() == 0;
        if (reset)
            continue;
        // Writes the counter record into the config's source measure and sets the derived measure
        // from it, so both objects' current values change.
        source->value() = record->to_bytes();
        source->set_value_time(time);
        measure->measure_type()->set_from_source(*measure, *source);
        values[i] = measure->measure_type()->value_to_double(measure->value());
    }
    return true;
}

void CQLMSNMPDataClientReader::SetPeriod(double start, double stop, int32_t interval_type,
                                         double interval) {
    // GetStart is compared with the first row time to tell whether a table was shortened.
    m_start = start;
    m_stop = stop;
    m_intervalType = interval_type;
    m_interval = interval;
}

int32_t CQLMSNMPDataClientReader::GetDeviceCount() {
    // One device entry per column, so this equals the measure count.
    return GetMeasureCount();
}

// Appends without looking for duplicates. The new column has no table data until the next
// SetTable.
void CQLMSNMPDataClientReader::AddMeasure(int32_t device_id, int32_t measure_id) {
    Column column;
    column.device = device_id;
    column.measure = measure_id;
    m_columns.push_back(column);
}

void CQLMSNMPDataClientReader::RemoveMeasure(int32_t device_id, int32_t measure_id) {
    const int32_t index = FindColumn(device_id, measure_id);
    // Only the first matching column is removed.
    if (index >= 0)
        m_columns.erase(m_columns.begin() + index);
}

const double* CQLMSNMPDataClientReader::GetValues(int32_t column) {
    // Gives null for an unknown column and for one added since the last SetTable.
    if (!valid(column))
        return nullptr;
    return tableColumn(column + 1);
}

const double* CQLMSNMPDataClientReader::FindValues(int32_t device_id, int32_t measure_id) {
    const int32_t column = FindColumn(device_id, measure_id);
    return column < 0 ? nullptr : GetValues(column);
}

const double* CQLMSNMPDataClientReader::GetTimes() {
    return tableColumn(0);
}

double CQLMSNMPDataClientReader::GetStart() {
    return m_start;
}

double CQLMSNMPDataClientReader::GetStop() {
    return m_stop;
}

int32_t CQLMSNMPDataClientReader::GetMeasureCount() {
    return static_cast<int32_t>(m_columns.size());
}

int32_t CQLMSNMPDataClientReader::FindColumn(int32_t device_id, int32_t measure_id) {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].device == device_id && m_columns[i].measure == measure_id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CQLMSNMPDataClientReader::GetIntervalType() {
    return m_intervalType;
}

double CQLMSNMPDataClientReader::GetInterval() {
    return m_interval;
}

int32_t CQLMSNMPDataClientReader::GetDevice(int32_t column) {
    return valid(column) ? m_columns[static_cast<size_t>(column)].device : 0;
}

int32_t CQLMSNMPDataClientReader::GetMeasure(int32_t column) {
    return valid(column) ? m_columns[static_cast<size_t>(column)].measure : 0;
}

// Gives the column's own id unless its measure names a source whose type is a counter calculation.
// In that case the source's id is both what the service is asked for and what SetTable matches
// against.
int32_t CQLMSNMPDataClientReader::GetSourceMeasureId(int32_t column) {
    const int32_t own = GetMeasure(column);
    const qlm_snmp_measure* measure =
        findDeviceMeasure(findDevice(m_config, GetDevice(column)), own);
    if (!measure || measure->source_measure_id() < 0)
        return own;
    const qlm_snmp_measure* source =
        findDeviceMeasure(findDevice(m_config, GetDevice(column)), measure->source_measure_id());
    if (!source || !source->measure_type() ||
        source->measure_type()->kind() != kind_measure_type_CounterCalc)
        return own;
    return source->id();
}

double CQLMSNMPDataClientReader::GetMax(int32_t column) {
    return valid(column) ? m_columns[static_cast<size_t>(column)].max : 0.0;
}

double CQLMSNMPDataClientReader::GetMin(int32_t column) {
    return valid(column) ? m_columns[static_cast<size_t>(column)].min : 0.0;
}

void CQLMSNMPDataClientReader::SetMax(int32_t column, double value) {
    // kNoValue is never stored as a bound, as in SetMin.
    if (valid(column) && value != kNoValue)
        m_columns[static_cast<size_t>(column)].max = value;
}

void CQLMSNMPDataClientReader::SetMin(int32_t column, double value) {
    if (valid(column) && value != kNoValue)
        m_columns[static_cast<size_t>(column)].min = value;
}

void CQLMSNMPDataClientReader::UpdateMax(int32_t column, double value) {
    // Only raises the stored maximum; UpdateMin only lowers the minimum.
    if (valid(column) && value > m_columns[static_cast<size_t>(column)].max)
        SetMax(column, value);
}

void CQLMSNMPDataClientReader::UpdateMin(int32_t column, double value) {
    if (valid(column) && value < m_columns[static_cast<size_t>(column)].min)
        SetMin(column, value);
}

int32_t CQLMSNMPDataClientReader::GetScaleType(int32_t column) {
    return valid(column) ? m_columns[static_cast<size_t>(column)].scale_type : kDefaultScaleType;
}

void CQLMSNMPDataClientReader::SetScaleType(int32_t column, int32_t scale_type) {
    if (valid(column))
        m_columns[static_cast<size_t>(column)].scale_type = scale_type;
}

uint32_t CQLMSNMPDataClientReader::GetColor(int32_t column) {
    return valid(column) ? m_columns[static_cast<size_t>(column)].color : kDefaultColor;
}

void CQLMSNMPDataClientReader::SetColor(int32_t column, uint32_t color) {
    if (valid(column))
        m_columns[static_cast<size_t>(column)].color = color;
}

void CQLMSNMPDataClientReader::SetCurrentValue(int32_t column, double value) {
    if (valid(column))
        m_columns[static_cast<size_t>(column)].current = value;
}

double CQLMSNMPDataClientReader::GetCurrentValue(int32_t column) {
    return valid(column) ? m_columns[static_cast<size_t>(column)].current : kNoValue;
}

// Returns the first column whose device and requested source id match, or -1.
int32_t CQLMSNMPDataClientReader::FindSourceColumn(int32_t device_id, int32_t source_measure_id) {
    for (int32_t i = 0; i < GetMeasureCount(); ++i) {
        if (GetDevice(i) == device_id && GetSourceMeasureId(i) == source_measure_id)
            return i;
    }
    return -1;
}

// Counter columns are requested by their source id, so the service sends the raw counter readings.
// currentValuePairs asks by each column's own measure id instead.
std::vector<MeasurePair> CQLMSNMPDataClientReader::dataRequestPairs() {
    std::vector<MeasurePair> pairs;
    for (int32_t i = 0; i < GetMeasureCount(); ++i)
        pairs.push_back({GetDevice(i), GetSourceMeasureId(i)});
    return pairs;
}

std::vector<MeasurePair> CQLMSNMPDataClientReader::currentValuePairs() {
    std::vector<MeasurePair> pairs;
    for (int32_t i = 0; i < GetMeasureCount(); ++i)
        pairs.push_back({GetDevice(i), GetMeasure(i)});
    return pairs;
}

}  // namespace ov::viewer
