#pragma once
// The readers of the SQL storage: measured values averaged over the cells of a time grid,
// and the alarm list. The data reader reads through the process's kept connection
// (reader_connection.h); the alarm reader opens and closes its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/alarm_record.h"
#include "model/data_readers.h"

namespace ov::sqlstore {
class Connection;
}

// The most cells a data table may have (the grid is cut there).
inline constexpr int32_t sql_reader_max_cells = 2'000'000;

// The columns of one device.
class CQLMSQLDataReaderDevice {
  public:
    explicit CQLMSQLDataReaderDevice(int32_t device_id) : m_device_id(device_id) {}
    virtual ~CQLMSQLDataReaderDevice();
    // The values of the measure's first column, null when it is none.
    virtual const double* FindValues(int32_t measure_id);

    int32_t device_id() const { return m_device_id; }
    std::vector<int32_t> measure_ids;
    // One per measure id; empty until the first successful Read.
    std::vector<std::vector<double>> values;

  private:
    int32_t m_device_id;
};

class CQLMSQLDataReader : public CQLMCommonDataReader {
  public:
    CQLMSQLDataReader();
    ~CQLMSQLDataReader() override;

    int32_t GetCount() override;
    // One grouped query per device: the averages of each cell, computed by the server. 0, or
    // minus the number of devices whose query failed (reported; they keep what they had);
    // ovsql_e_no_connection without a connection. A reader without measures only asks
    // whether the database answers.
    int32_t Read() override;
    void ReadAsync(ReadDoneCallback done) override;
    void SetRecords(const void* bytes, uint32_t size) override;
    void SetTable(int32_t measure_count, const int32_t* pairs, const double* values,
                  uint32_t size) override;
    // The cells start at start and are interval units of the type long, as many as start
    // before stop (at most sql_reader_max_cells). An interval type outside 0 to 6, an
    // interval below 1 or a window that is not finite gives no cells.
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

  private:
    CQLMSQLDataReaderDevice* find_device(int32_t device_id) const;
    // One device's grouped query into its value arrays (count cells each); present: the
    // table's columns. Throws DbError.
    void read_cells(ov::sqlstore::Connection& connection, const std::string& table,
                    const std::vector<int32_t>& measure_ids,
                    const std::vector<std::string>& present,
                    std::vector<std::vector<double>>& values) const;

    double m_start = 0.0;
    double m_stop = 0.0;
    double m_step = 0.0;  // seconds per cell, 0 for no grid
    std::vector<std::unique_ptr<CQLMSQLDataReaderDevice>> m_devices;
    std::vector<double> m_times;
};

class CQLMSQLAlarmReader : public CQLMSNMPAlarmCommonReader {
  public:
    CQLMSQLAlarmReader();
    ~CQLMSQLAlarmReader() override;

    int32_t GetCount() override;
    // Every row of AlarmList in the order they were added. The number of records, or -1
    // when the table cannot be read (reported; no records).
    int32_t Read() override;
    void ReadAsync(ReadDoneCallback done) override;
    void SetRecords(const void* bytes, uint32_t size) override;
    void SetTable(int32_t measure_count, const int32_t* pairs, const double* values,
                  uint32_t size) override;
    const qlm_snmp_alarm_list_record* GetRecord(int32_t index) override;

  private:
    std::vector<qlm_snmp_alarm_list_record> m_records;
};
