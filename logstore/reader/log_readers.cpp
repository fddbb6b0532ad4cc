/*
 * Provides an alarm reader and a data reader. The alarm reader scans its catalog of alarm files
 * into the catalog's shared record list. The data reader keeps one catalog and one table per
 * device over a common time grid and zone conversion. Both can read on a background thread through
 * AsyncRead, which runs the read and then a completion callback, first joining any earlier read.
 * SetPeriod rebuilds the grid and resets every column, while AddMeasure and RemoveMeasure bump a
 * device's layout counter so its decoders map their fields again. Columns are numbered across
 * devices, first in device order and then in column order.
 */
#include "logstore/reader/log_readers.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>

#include "logstore/reader/reader_events.h"
#include "model/period_arithmetic.h"
#include "model/snmp_value.h"

namespace ov::logstore {

// --- AsyncRead -------------------------------------------------------------------------------

AsyncRead::~AsyncRead() {
    // Joining in the destructor keeps a running read from outliving the object.
    join();
}

void AsyncRead::join() {
    if (m_thread.joinable())
        m_thread.join();
}

void AsyncRead::start(std::function<void()> read, ReadDoneCallback done) {
    // Only one read runs at a time: a new start waits for the previous thread to finish.
    join();
    auto job = [read = std::move(read), done = std::move(done)] {
        read();
        if (done) {
            // An exception from the callback is reported here, because one escaping the thread
            // function would terminate the process.
            try {
                done();
            } catch (...) {
                report_exception(event_log_read_failed);
            }
        }
    };
    try {
        m_thread = std::thread([job] {
            // Names the thread so it can be told apart in thread listings.
            pthread_setname_np(pthread_self(), "logread");
            job();
        });
    } catch (...) {
        // No thread to be had: the caller still gets its read and its completion.
        job();
    }
}

// --- CQLMSNMPAlarmReader ---------------------------------------------------------------------

CQLMSNMPAlarmReader::CQLMSNMPAlarmReader(std::string folder) : m_catalog(std::move(folder)) {}

CQLMSNMPAlarmReader::~CQLMSNMPAlarmReader() {
    // Joins before the members are destroyed, because the background read uses m_catalog.
    m_async.join();
}

int32_t CQLMSNMPAlarmReader::GetCount() {
    // Counts the records ordered by the last finish().
    return static_cast<int32_t>(m_catalog.records().size());
}

int32_t CQLMSNMPAlarmReader::Read() {
    int32_t result = -1;
    try {
        // A folder not made yet holds no alarms; one that cannot be listed cannot be read.
        const int32_t error = m_catalog.Scan();
        // Files are loaded even when the scan failed; only the result is overridden afterwards.
        result = m_catalog.LoadFiles();
        if (error != 0 && error != ENOENT)
            result = -1;
    } catch (...) {
        report_exception(event_log_read_failed);
    }
    try {
        // Runs even when scanning or loading threw, so lines loaded before the failure are still
        // listed.
        m_catalog.records().finish();
    } catch (...) {
        report_exception(event_log_read_failed);
    }
    return result;
}

void CQLMSNMPAlarmReader::ReadAsync(ReadDoneCallback done) {
    try {
        // The background read discards Read's result; the caller learns of completion only through
        // done.
        m_async.start([this] { Read(); }, std::move(done));
    } catch (...) {
        report_exception(event_log_read_failed);
    }
}

void CQLMSNMPAlarmReader::SetRecords(const void*, uint32_t) {}

void CQLMSNMPAlarmReader::SetTable(int32_t, const int32_t*, const double*, uint32_t) {}

const qlm_snmp_alarm_list_record* CQLMSNMPAlarmReader::GetRecord(int32_t index) {
    const AlarmRecordList& records = m_catalog.records();
    // An out-of-range index, including any index before the first read, yields nullptr.
    if (index < 0 || static_cast<size_t>(index) >= records.size())
        return nullptr;
    return &records.record(static_cast<size_t>(index));
}

// --- CQLMDataReader ----------------------------------------------------------------------------

CQLMDataReader::CQLMDataReader(std::string folder) : m_folder(std::move(folder)) {}

CQLMDataReader::~CQLMDataReader() {
    m_async.join();
}

int32_t CQLMDataReader::GetCount() {
    // With no devices there are no columns, so the rows of the grid are not counted.
    return m_devices.empty() ? 0 : static_cast<int32_t>(m_grid.rows());
}

const double* CQLMDataReader::GetTimes() {
    return m_devices.empty() || m_grid.rows() == 0 ? nullptr : m_grid.times.data();
}

int32_t CQLMDataReader::Read() {
    try {
        if (m_devices.empty())
            return 0;
        // The zone is taken afresh on each read, so a change of zone applies to the lines read
        // now.
        m_times.refresh();
        int error = 0;
        // The folder is listed once, and all devices' catalogs scan that one list.
        const std::vector<ListedFile> files =
            listed_log_files(listed_folder_names(m_folder, error));
        // A folder not made yet holds no data; one that cannot be listed cannot be read.
        if (error != 0 && error != ENOENT)
            return -1;
        for (const auto& device : m_devices) {
            device->catalog.Scan(files);
            device->catalog.LoadFiles();
        }
        // On success, the result is the number of devices read.
        return static_cast<int32_t>(m_devices.size());
    } catch (...) {
        report_exception(event_log_read_failed);
        return -1;
    }
}

void CQLMDataReader::ReadAsync(ReadDoneCallback done) {
    try {
        m_async.start([this] { Read(); }, std::move(done));
    } catch (...) {
        report_exception(event_log_read_failed);
    }
}

void CQLMDataReader::SetRecords(const void*, uint32_t) {}

void CQLMDataReader::SetTable(int32_t, const int32_t*, const double*, uint32_t) {}

void CQLMDataReader::SetPeriod(double start, double stop, int32_t interval_type, double interval) {
    m_grid.start = start;
    m_grid.stop = stop;
    m_grid.interval_type = interval_type;
    m_grid.interval = interval;
    try {
        // time_grid may throw; the handler then empties the grid and every column, so the row
        // count and the column lengths stay equal.
        m_grid.times = time_grid(start, stop, interval_type, interval);
        for (const auto& device : m_devices) {
            // Every column is resized to the new row count and filled with missing values.
            for (DeviceTable::Column& column : device->table.columns)
                column.values.assign(m_grid.rows(), missing_value);
            // What was read went into the old rows: the new ones are read afresh.
            device->catalog.Forget();
        }
    } catch (...) {
        report_exception(event_log_read_failed);
        m_grid.times.clear();
        for (const auto& device : m_devices)
            for (DeviceTable::Column& column : device->table.columns)
                column.values.clear();
    }
}

int32_t CQLMDataReader::GetDeviceCount() {
    return static_cast<int32_t>(m_devices.size());
}

CQLMDataReader::DeviceEntry* CQLMDataReader::find_device(int32_t device_id) {
    for (const auto& device : m_devices)
        if (device->device_id == device_id)
            return device.get();
    return nullptr;
}

void CQLMDataReader::AddMeasure(int32_t device_id, int32_t measure_id) {
    try {
        DeviceEntry* device = find_device(device_id);
        if (!device) {
            // A new device shares the reader's grid, zone conversion and read buffer.
            m_devices.push_back(
                std::make_unique<DeviceEntry>(m_folder, device_id, m_grid, m_times));
            device = m_devices.back().get();
            device->catalog.ShareReadBuffer(m_read_buffer);
        }
        DeviceTable::Column column;
        column.measure_id = measure_id;
        // The new column gets one missing value per current row, matching the other columns.
        column.values.assign(m_grid.rows(), missing_value);
        device->table.columns.push_back(std::move(column));
        // Bumping the layout makes this device's decoders map their fields again before the next
        // line.
        ++device->table.layout;
        // Lines read before had no field for the new column.
        device->catalog.Forget();
    } catch (...) {
        report_exception(event_log_read_failed);
    }
}

void CQLMDataReader::RemoveMeasure(int32_t device_id, int32_t measure_id) {
    const auto device = std::find_if(m_devices.begin(), m_devices.end(),
                                     [&](const auto& d) { return d->device_id == device_id; });
    if (device == m_devices.end())
        return;
    auto& columns = (*device)->table.columns;
    const auto column = std::find_if(columns.begin(), columns.end(),
                                     [&](const auto& c) { return c.measure_id == measure_id; });
    if (column == columns.end())
        return;
    columns.erase(column);
    ++(*device)->table.layout;
    // A device left with no columns is dropped, so its files are no longer read.
    if (columns.empty())
        m_devices.erase(device);
}

DeviceTable::Column* CQLMDataReader::column_at(int32_t column) {
    if (column < 0)
        return nullptr;
    // Columns are numbered across devices: with devices of 2 and 3 columns, column 3 is the second
    // column of the second device.
    auto rest = static_cast<size_t>(column);
    for (const auto& device : m_devices) {
        if (rest < device->table.columns.size())
            return &device->table.columns[rest];
        rest -= device->table.columns.size();
    }
    return nullptr;
}

const double* CQLMDataReader::GetValues(int32_t column) {
    const DeviceTable::Column* found = column_at(column);
    return found ? found->values.data() : nullptr;
}

const double* CQLMDataReader::FindValues(int32_t device_id, int32_t measure_id) {
    // An unknown pair gives -1, which column_at turns into nullptr.
    return GetValues(FindColumn(device_id, measure_id));
}

int32_t CQLMDataReader::FindColumn(int32_t device_id, int32_t measure_id) {
    int32_t number = 0;
    for (const auto& device : m_devices) {
        for (const DeviceTable::Column& column : device->table.columns) {
            // Counts in the same device-then-column order as column_at, so the number found here
            // indexes GetValues.
            if (device->device_id == device_id && column.measure_id == measure_id)
                return number;
            ++number;
        }
    }
    return -1;
}

int32_t CQLMDataReader::GetMeasureCount() {
    size_t count = 0;
    for (const auto& device : m_devices)
        count += device->table.columns.size();
    return static_cast<int32_t>(count);
}

// The window as SetPeriod gave it.
double CQLMDataReader::GetStart() {
    return m_grid.start;
}
double CQLMDataReader::GetStop() {
    return m_grid.stop;
}

// Display settings belong to the viewer's reader; this one answers with constants.
int32_t CQLMDataReader::GetIntervalType() {
    // These constants do not follow the values that SetPeriod stored in the grid.
    return 1;
}
double CQLMDataReader::GetInterval() {
    return 1.0;
}
int32_t CQLMDataReader::GetDevice(int32_t) {
    return -1;
}
int32_t CQLMDataReader::GetMeasure(int32_t) {
    return -1;
}
int32_t CQLMDataReader::GetSourceMeasureId(int32_t) {
    return -1;
}
double CQLMDataReader::GetMax(int32_t) {
    return missing_value;
}
double CQLMDataReader::GetMin(int32_t) {
    return missing_value;
}
void CQLMDataReader::SetMax(int32_t, double) {}
void CQLMDataReader::SetMin(int32_t, double) {}
void CQLMDataReader::UpdateMax(int32_t, double) {}
void CQLMDataReader::UpdateMin(int32_t, double) {}
int32_t CQLMDataReader::GetScaleType(int32_t) {
    return 0;
}
void CQLMDataReader::SetScaleType(int32_t, int32_t) {}
uint32_t CQLMDataReader::GetColor(int32_t) {
    return 0;
}
void CQLMDataReader::SetColor(int32_t, uint32_t) {}
void CQLMDataReader::SetCurrentValue(int32_t, double) {}
double CQLMDataReader::GetCurrentValue(int32_t) {
    return missing_value;
}

}  // namespace ov::logstore
