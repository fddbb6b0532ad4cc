// Data readers that make no readers, or (STUB_RECORDING_READER) a data reader that keeps
// its columns as asked, journals each step and answers a value per pair on the window's
// grid, and an alarm reader that reads the records a test set.
#include "stub_loaded.h"

#ifdef STUB_RECORDING_READER
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/alarm_record.h"
#include "model/data_readers.h"
#include "model/period_arithmetic.h"

namespace {

// Keeps columns in the order AddMeasure added them. Read rebuilds the time grid from the last
// SetPeriod and fills each column with device * 1000 + measure at every time; for device 2 and
// measure 7 every value is 2007.
class recording_reader final : public CQLMCommonDataReader {
  public:
    int32_t GetCount() override { return static_cast<int32_t>(m_times.size()); }
    int32_t Read() override {
        stub_record("reader Read");
        // Each Read replaces the previous grid, so a new period takes effect only at the next
        // Read.
        m_times = time_grid(m_start, m_stop, m_unit, m_interval);
        // Values are rebuilt from scratch, so a column added since the last Read has no values
        // until the next Read.
        m_values.clear();
        for (const auto& [device, measure] : m_columns)
            m_values.emplace_back(m_times.size(), device * 1000.0 + measure);
        return 0;
    }
    // Reads at once and calls done on the caller's thread before returning.
    void ReadAsync(ReadDoneCallback done) override {
        Read();
        done();
    }
    void SetRecords(const void*, uint32_t) override {}
    void SetTable(int32_t, const int32_t*, const double*, uint32_t) override {}
    void SetPeriod(double start, double stop, int32_t unit, double interval) override {
        m_start = start;
        m_stop = stop;
        m_unit = unit;
        m_interval = interval;
    }
    int32_t GetDeviceCount() override { return 0; }
    void AddMeasure(int32_t device, int32_t measure) override {
        stub_record("reader AddMeasure " + std::to_string(device) + " " + std::to_string(measure));
        m_columns.emplace_back(device, measure);
    }
    void RemoveMeasure(int32_t, int32_t) override {}
    // Gives null for any column outside the values built by the last Read. That covers the -1 that
    // FindColumn returns for an unknown pair and columns added after the last Read.
    const double* GetValues(int32_t column) override {
        return column >= 0 && static_cast<size_t>(column) < m_values.size()
                   ? m_values[static_cast<size_t>(column)].data()
                   : nullptr;
    }
    const double* FindValues(int32_t device, int32_t measure) override {
        return GetValues(FindColumn(device, measure));
    }
    // Null before the first Read and whenever the period yields an empty grid.
    const double* GetTimes() override { return m_times.empty() ? nullptr : m_times.data(); }
    double GetStart() override { return m_start; }
    double GetStop() override { return m_stop; }
    int32_t GetMeasureCount() override { return static_cast<int32_t>(m_columns.size()); }
    // The first match wins, so adding the same pair twice makes two columns but finds only the
    // first.
    int32_t FindColumn(int32_t device, int32_t measure) override {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (m_columns[i] == std::pair{device, measure})
                return static_cast<int32_t>(i);
        }
        return -1;
    }

  private:
    // The interval starts at 1 so that a Read before any SetPeriod still has a step to build the
    // grid with.
    double m_start = 0, m_stop = 0, m_interval = 1;
    int32_t m_unit = 0;
    std::vector<std::pair<int32_t, int32_t>> m_columns;
    std::vector<double> m_times;
    std::vector<std::vector<double>> m_values;
};

// The stored alarms the alarm reader reads, as the tests set them.
std::mutex g_alarms_mutex;
// Set through stub_set_stored_alarms; every reader copies it on Read.
std::vector<qlm_snmp_alarm_list_record> g_stored_alarms;  // guarded by g_alarms_mutex

// Read takes a copy under the lock, so a later stub_set_stored_alarms changes what a reader gives
// only at its next Read.
class stored_alarm_reader final : public CQLMSNMPAlarmCommonReader {
  public:
    int32_t GetCount() override { return static_cast<int32_t>(m_records.size()); }
    int32_t Read() override {
        std::lock_guard lock(g_alarms_mutex);
        m_records = g_stored_alarms;
        return 0;
    }
    void ReadAsync(ReadDoneCallback done) override {
        Read();
        done();
    }
    void SetRecords(const void*, uint32_t) override {}
    void SetTable(int32_t, const int32_t*, const double*, uint32_t) override {}
    // The pointer refers into the reader's own copy and stays valid only until the next Read
    // replaces it. Null for an out-of-range index.
    const qlm_snmp_alarm_list_record* GetRecord(int32_t index) override {
        return index >= 0 && static_cast<size_t>(index) < m_records.size()
                   ? &m_records[static_cast<size_t>(index)]
                   : nullptr;
    }

  private:
    std::vector<qlm_snmp_alarm_list_record> m_records;
};

}  // namespace

// Makes a new reader on each call and records that it did; the caller owns the reader.
STUB_EXPORT CQLMCommonDataReader* dllfGetDataReader() {
    stub_record("reader made");
    return new recording_reader();
}

// Copies count records; a count of 0 clears the stored alarms.
STUB_EXPORT void stub_set_stored_alarms(const qlm_snmp_alarm_list_record* records, int32_t count) {
    std::lock_guard lock(g_alarms_mutex);
    g_stored_alarms.assign(records, records + count);
}

STUB_EXPORT CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader() {
    return new stored_alarm_reader();
}
#else
// Without a recording reader, only the class names are declared, enough to return null pointers:
// both factories make no reader.
class CQLMCommonDataReader;

STUB_EXPORT CQLMCommonDataReader* dllfGetDataReader() {
    return nullptr;
}

class CQLMSNMPAlarmCommonReader;

STUB_EXPORT CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader() {
    return nullptr;
}
#endif
