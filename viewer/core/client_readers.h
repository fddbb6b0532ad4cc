#pragma once
// The viewer's readers: the storage readers' interface, filled from the service's answers
// instead of a file or a database, so the chart, the grids and the export read a window's
// data the same way whatever stored it. Only the GUI thread touches them: the load workers
// return bytes, and the GUI thread hands those to SetTable and SetRecords.
#include <cstdint>
#include <vector>

#include "model/alarm_record.h"
#include "model/data_readers.h"

class qlm_snmp_config;
class qlm_snmp_device;
class qlm_snmp_measure;

namespace ov::viewer {

// "No value" in every value array and current value.
inline constexpr double kNoValue = 1.7e308;

// A (device id, measure id) pair as a data request names a column.
struct MeasurePair {
    int32_t device = 0;
    int32_t measure = 0;
    bool operator==(const MeasurePair&) const = default;
};

// A counted array of 1120-byte alarm records (the alarm bar's two lists, and the alarms a
// window's traps are checked against).
class CQLMSNMPAlarmClientReader : public CQLMSNMPAlarmCommonReader {
  public:
    CQLMSNMPAlarmClientReader();
    ~CQLMSNMPAlarmClientReader() override;

    int32_t GetCount() override;
    // The service fills this reader; there is nothing to read.
    int32_t Read() override;
    void ReadAsync(ReadDoneCallback done) override;
    // size / 1120 whole records; a trailing partial record is dropped.
    void SetRecords(const void* bytes, uint32_t size) override;
    void SetTable(int32_t measure_count, const int32_t* pairs, const double* values,
                  uint32_t size) override;
    // Null outside 0 .. GetCount() - 1.
    const qlm_snmp_alarm_list_record* GetRecord(int32_t index) override;

  private:
    std::vector<qlm_snmp_alarm_list_record> m_records;
};

// The alarm records plus the (device, trap) pairs a window shows.
class CQLMSNMPTrapClientReader : public CQLMSNMPAlarmClientReader {
  public:
    CQLMSNMPTrapClientReader();
    ~CQLMSNMPTrapClientReader() override;

    virtual int32_t GetTrapDeviceCount();
    virtual int32_t GetTrapCount();
    // 0 outside the pairs.
    virtual int32_t GetTrapDevice(int32_t index);
    virtual int32_t GetTrap(int32_t index);
    // The first pair with both ids, -1 when none.
    virtual int32_t FindTrap(int32_t device_id, int32_t trap_id);
    // Appends the pair; duplicates are kept.
    virtual void AddTrap(int32_t device_id, int32_t trap_id);
    virtual void RemoveTrap(int32_t device_id, int32_t trap_id);
    // The first alarm record of the pair's device and trap decides: open while its release
    // time is 0. False when no record matches or the index is outside the pairs.
    virtual bool IsTrapAlarmOpen(int32_t index);

  private:
    std::vector<int32_t> m_devices;
    std::vector<int32_t> m_traps;
    std::vector<int32_t> m_flags;  // 0 when added, not otherwise used
};

// The measure columns of a window with their display settings and the last data table.
// The configuration is the main connection's; the reader does not own it, and the window
// that owns the reader is closed before that configuration is replaced. The counter
// calculation writes into the value storages of that configuration's measures, which
// nothing else in the viewer reads.
class CQLMSNMPDataClientReader : public CQLMSNMPDataReader {
  public:
    // A column's settings when it is added.
    static constexpr uint32_t kDefaultColor = 0x646464;
    static constexpr int32_t kDefaultScaleType = 2;

    explicit CQLMSNMPDataClientReader(qlm_snmp_config* config);
    ~CQLMSNMPDataClientReader() override;

    // Rows of the last table minus one (its last row is never shown); -1 before a table.
    int32_t GetCount() override;
    int32_t Read() override;
    void ReadAsync(ReadDoneCallback done) override;
    void SetRecords(const void* bytes, uint32_t size) override;
    // A getDataTable answer: the time column, then one column per pair in request order.
    // Whole rows only; a pair the table does not hold leaves its columns without values.
    void SetTable(int32_t measure_count, const int32_t* pairs, const double* values,
                  uint32_t size) override;

    void SetPeriod(double start, double stop, int32_t interval_type, double interval) override;
    int32_t GetDeviceCount() override;
    void AddMeasure(int32_t device_id, int32_t measure_id) override;
    void RemoveMeasure(int32_t device_id, int32_t measure_id) override;
    const double* GetValues(int32_t column) override;
    const double* FindValues(int32_t device_id, int32_t measure_id) override;
    const double* GetTimes() override;
    double GetStart() override;
    double GetStop() override;
    int32_t GetMeasureCount() override;
    int32_t FindColumn(int32_t device_id, int32_t measure_id) override;

    int32_t GetIntervalType() override;
    double GetInterval() override;
    int32_t GetDevice(int32_t column) override;
    int32_t GetMeasure(int32_t column) override;
    int32_t GetSourceMeasureId(int32_t column) override;
    double GetMax(int32_t column) override;
    double GetMin(int32_t column) override;
    // Both leave the bound unchanged for kNoValue.
    void SetMax(int32_t column, double value) override;
    void SetMin(int32_t column, double value) override;
    void UpdateMax(int32_t column, double value) override;
    void UpdateMin(int32_t column, double value) override;
    int32_t GetScaleType(int32_t column) override;
    void SetScaleType(int32_t column, int32_t scale_type) override;
    uint32_t GetColor(int32_t column) override;
    void SetColor(int32_t column, uint32_t color) override;
    void SetCurrentValue(int32_t column, double value) override;
    double GetCurrentValue(int32_t column) override;
    // The first column of the device whose GetSourceMeasureId is the id, -1 when none.
    virtual int32_t FindSourceColumn(int32_t device_id, int32_t source_measure_id);

    qlm_snmp_config* config() const { return m_config; }
    // The pairs a data request sends (device, source measure) and a current-value request
    // sends (device, own measure), in column order.
    std::vector<MeasurePair> dataRequestPairs();
    std::vector<MeasurePair> currentValuePairs();

  private:
    struct Column {
        int32_t device = 0;
        int32_t measure = 0;
        double max = 0.0;
        double min = 0.0;
        int32_t scale_type = kDefaultScaleType;
        uint32_t color = kDefaultColor;
        double current = kNoValue;
    };

    bool valid(int32_t column) const;
    // The table column (0 = times) as a pointer, null outside the table.
    double* tableColumn(int32_t index);
    void updateBounds(int32_t column);
    // Computes a counter-derived column from its source's raw readings in place; false when
    // the device, the measure or its source is not in the configuration.
    bool calculateCounterColumn(int32_t column);

    qlm_snmp_config* m_config;
    std::vector<Column> m_columns;
    std::vector<double> m_table;  // (m_tableColumns + 1) x m_rows, column by column
    int32_t m_tableColumns = 0;
    int32_t m_rows = 0;
    double m_start = 0.0;
    double m_stop = 0.0;
    int32_t m_intervalType = 0;
    double m_interval = 0.0;
};

// The device with that id in the configuration, null when none (or no configuration).
qlm_snmp_device* findDevice(const qlm_snmp_config* config, int32_t device_id);
// The measure with that id in the device's item list, null when none.
qlm_snmp_measure* findDeviceMeasure(const qlm_snmp_device* device, int32_t measure_id);

}  // namespace ov::viewer
