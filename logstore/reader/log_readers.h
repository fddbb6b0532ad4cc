#pragma once
// The log-file storage's readers: the data reader answers data table queries from the
// devices' data files, the alarm reader lists every stored alarm from the alarm files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logstore/reader/catalog_readers.h"
#include "logstore/reader/file_decoders.h"
#include "model/data_readers.h"

namespace ov::logstore {

// Runs a reader's Read on a thread of its own and then the caller's completion; joins the
// thread before another starts and when the reader goes.
class AsyncRead {
  public:
    AsyncRead() = default;
    ~AsyncRead();
    AsyncRead(const AsyncRead&) = delete;
    AsyncRead& operator=(const AsyncRead&) = delete;

    // read runs on the new thread; when no thread can be started it runs here.
    void start(std::function<void()> read, ReadDoneCallback done);
    void join();

  private:
    std::thread m_thread;
};

class CQLMSNMPAlarmReader final : public CQLMSNMPAlarmCommonReader {
  public:
    // folder: the log folder, ending with "/".
    explicit CQLMSNMPAlarmReader(std::string folder);
    ~CQLMSNMPAlarmReader() override;

    int32_t GetCount() override;
    // Lists the alarm files and reads what was added to them: the number of files that could
    // not be read or held damaged lines; -1 when the folder cannot be listed (a folder not
    // made yet holds no alarms).
    int32_t Read() override;
    void ReadAsync(ReadDoneCallback done) override;
    void SetRecords(const void* bytes, uint32_t size) override;
    void SetTable(int32_t measure_count, const int32_t* pairs, const double* values,
                  uint32_t size) override;
    const qlm_snmp_alarm_list_record* GetRecord(int32_t index) override;

  private:
    QLMAlarmCatalogReader m_catalog;
    AsyncRead m_async;  // last: joined before the catalog goes
};

class CQLMDataReader final : public CQLMSNMPDataReader {
  public:
    // folder: the log folder, ending with "/".
    explicit CQLMDataReader(std::string folder);
    ~CQLMDataReader() override;

    int32_t GetCount() override;
    // Lists the folder once, then reads each device's wanted files: the number of devices;
    // -1 when the folder cannot be listed (nothing is read then; a folder not made yet holds
    // no data).
    int32_t Read() override;
    void ReadAsync(ReadDoneCallback done) override;
    void SetRecords(const void* bytes, uint32_t size) override;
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

  private:
    struct DeviceEntry {
        DeviceEntry(const std::string& folder, int32_t id, const DataGrid& grid,
                    DataFileTimes& times)
            : device_id(id), catalog(folder, id, table, grid, times) {}
        int32_t device_id;
        DeviceTable table;
        QLMDataCatalogReader catalog;  // decodes into table
    };

    DeviceEntry* find_device(int32_t device_id);
    // The column's device and its index there; null beyond the last column.
    DeviceTable::Column* column_at(int32_t column);

    std::string m_folder;
    DataGrid m_grid;
    DataFileTimes m_times;
    ReadBuffer m_read_buffer;                             // every device's catalog reads through it
    std::vector<std::unique_ptr<DeviceEntry>> m_devices;  // in the order of their first column
    AsyncRead m_async;                                    // last: joined before the devices go
};

}  // namespace ov::logstore
