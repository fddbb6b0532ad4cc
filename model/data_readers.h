#pragma once
// The reader interface: one family of classes through which stored measurements and alarms
// are read. The storage plug-ins (log files, SQL) implement it and hand their readers to the
// service, which uses and deletes them across the module border; the viewer implements it
// with readers filled from the service's answers. Every module compiles this one header, so
// all implementations share one order of virtual functions. Never reorder, insert or remove
// a virtual function here: a plug-in built against another order would call the wrong one.
//
// Times in the data readers are chart times (platform/chart_time.h); 1.7E+308 means "no
// value" in every value array. Alarm records are the 1120-byte qlm_snmp_alarm_list_record,
// whose times are UTC seconds.
//
// A reader is used by one thread at a time; ReadAsync hands it to a worker thread of its own
// until the completion has been called.
#include <cstdint>
#include <functional>

class qlm_snmp_alarm_list_record;

// Called on the reader's worker thread once ReadAsync's Read has finished (the reader's
// GetCount and data are ready). It must not destroy the reader.
using ReadDoneCallback = std::function<void()>;

// The base of every data and alarm reader. It is never deleted through this type, so its
// destructor is protected and not virtual; the two derived interfaces add the virtual ones.
class CQLMSNMPCommonDataReader {
  public:
    // Rows (data readers) or records (alarm readers) the last Read produced.
    virtual int32_t GetCount() = 0;
    // Reads the stored data for the set window and columns, or every stored alarm. Negative
    // when the store could not be read, wholly or in part (the reader has reported why, and
    // what it holds is not what is stored): a caller must not take it for an empty store.
    // Otherwise 0 or more, a count each storage defines.
    virtual int32_t Read() = 0;
    // Runs Read on a new thread, then calls done there.
    virtual void ReadAsync(ReadDoneCallback done) = 0;
    // Client alarm readers take their records from size / 1120 records of 1120 bytes; the
    // storage readers do nothing.
    virtual void SetRecords(const void* bytes, uint32_t size) = 0;
    // Client data readers take their columns from a data table answer: measure_count pairs
    // (device id, measure id) and size bytes of doubles (the time column, then one column per
    // pair); the storage readers do nothing.
    virtual void SetTable(int32_t measure_count, const int32_t* pairs, const double* values,
                          uint32_t size) = 0;

  protected:
    CQLMSNMPCommonDataReader() = default;
    CQLMSNMPCommonDataReader(const CQLMSNMPCommonDataReader&) = default;
    CQLMSNMPCommonDataReader& operator=(const CQLMSNMPCommonDataReader&) = default;
    ~CQLMSNMPCommonDataReader() = default;
};

// Alarm readers: created by a storage plug-in's dllfGetDataAlarmReader, deleted by the
// caller through the virtual destructor.
class CQLMSNMPAlarmCommonReader : public CQLMSNMPCommonDataReader {
  public:
    // The index-th record of the last Read; null outside 0 .. GetCount() - 1. Valid until the
    // next Read or the reader's destruction.
    virtual const qlm_snmp_alarm_list_record* GetRecord(int32_t index) = 0;
    virtual ~CQLMSNMPAlarmCommonReader();
};

// Data readers: created by a storage plug-in's dllfGetDataReader, deleted by the caller
// through the virtual destructor. A column is one (device id, measure id) pair, numbered in
// the order in which the reader keeps them.
class CQLMCommonDataReader : public CQLMSNMPCommonDataReader {
  public:
    // The time window (chart times) and the row grid: a row every interval units of the
    // interval type (a period unit code, model/period_arithmetic.h).
    virtual void SetPeriod(double start, double stop, int32_t interval_type, double interval) = 0;
    // Device entries the reader keeps.
    virtual int32_t GetDeviceCount() = 0;
    // Adds a column.
    virtual void AddMeasure(int32_t device_id, int32_t measure_id) = 0;
    virtual void RemoveMeasure(int32_t device_id, int32_t measure_id) = 0;
    // GetCount() values of the column, one per row; null for a column that does not exist.
    // Valid until the reader is changed or read again.
    virtual const double* GetValues(int32_t column) = 0;
    // The values of the pair's column; null when the pair is no column.
    virtual const double* FindValues(int32_t device_id, int32_t measure_id) = 0;
    // The time of each row; null without rows.
    virtual const double* GetTimes() = 0;
    virtual double GetStart() = 0;
    virtual double GetStop() = 0;
    // Columns over all devices.
    virtual int32_t GetMeasureCount() = 0;
    // The pair's column number; -1 when the pair is no column.
    virtual int32_t FindColumn(int32_t device_id, int32_t measure_id) = 0;
    virtual ~CQLMCommonDataReader();
};

// Data readers that also keep display settings per column (the viewer's reader; the log-file
// reader answers with constants and ignores the setters). Colours are COLORREF values
// (0x00BBGGRR).
class CQLMSNMPDataReader : public CQLMCommonDataReader {
  public:
    virtual int32_t GetIntervalType() = 0;
    virtual double GetInterval() = 0;
    virtual int32_t GetDevice(int32_t column) = 0;
    virtual int32_t GetMeasure(int32_t column) = 0;
    // The measure whose values the column shows (a counter-calculating measure shows its
    // source's).
    virtual int32_t GetSourceMeasureId(int32_t column) = 0;
    virtual double GetMax(int32_t column) = 0;
    virtual double GetMin(int32_t column) = 0;
    virtual void SetMax(int32_t column, double value) = 0;
    virtual void SetMin(int32_t column, double value) = 0;
    // Raises the maximum to the value when it is greater.
    virtual void UpdateMax(int32_t column, double value) = 0;
    // Lowers the minimum to the value when it is smaller.
    virtual void UpdateMin(int32_t column, double value) = 0;
    virtual int32_t GetScaleType(int32_t column) = 0;
    virtual void SetScaleType(int32_t column, int32_t scale_type) = 0;
    virtual uint32_t GetColor(int32_t column) = 0;
    virtual void SetColor(int32_t column, uint32_t color) = 0;
    virtual void SetCurrentValue(int32_t column, double value) = 0;
    virtual double GetCurrentValue(int32_t column) = 0;
    ~CQLMSNMPDataReader() override;
};
