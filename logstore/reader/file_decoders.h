#pragma once
// The decoders that turn the lines of one log file into rows of a data table or into listed
// alarms. Each catalog entry (one file) has its own decoder; the decoders of one catalog
// share what they fill.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/alarm_record.h"
#include "model/log_line_decoding.h"
#include "platform/chart_time.h"
#include "platform/local_time.h"

namespace ov::logstore {

// The row grid of a data reader, shared by all its devices.
struct DataGrid {
    double start = 0.0;  // chart times
    double stop = 0.0;
    int32_t interval_type = 1;
    double interval = 1.0;
    std::vector<double> times;  // the time of each row

    size_t rows() const { return times.size(); }
};

// The columns of one device of a data reader.
struct DeviceTable {
    struct Column {
        int32_t measure_id = 0;
        std::vector<double> values;  // one per row, missing_value for no value
    };
    std::vector<Column> columns;
    // Changes whenever a column is added or removed, so decoders map their fields afresh.
    uint64_t layout = 0;
};

// The chart time of a data file's time: the files carry UTC shifted by the zone's constant
// data-file shift (platform/local_time.h).
class DataFileTimes {
  public:
    // Takes the zone as it is now (TZ is read afresh).
    void refresh();
    double chart_time(int64_t file_time) { return m_chart(m_zone.from_data_file_time(file_time)); }

  private:
    ov::platform::ZoneShift m_zone;
    ov::platform::ChartTimeConverter m_chart;
};

// The alarms read back, one record per alarm, in the order of the last line read of each.
// Raises are indexed by their key (raise time, device, measure, control value), so pairing a
// release with its raise costs the same for the first and the millionth line. Records live in
// blocks that never move, so a growing list copies no record.
//
// One key may stand for several alarms: a trap that arrives twice within one second raises
// two alarms of the same trap, with two raise lines and two release lines of the same key.
// Each raise line is then an alarm of its own, and the releases of a key end its open raises
// in the order they were raised. A check alarm is different: an engine holds one open alarm
// per check, so a second raise line of a listed check alarm's key is that alarm announced
// again after a restart (files written before restored alarms were left out hold such lines),
// as is a second release line of it.
class AlarmRecordList {
  public:
    AlarmRecordList();
    ~AlarmRecordList();
    AlarmRecordList(const AlarmRecordList&) = delete;
    AlarmRecordList& operator=(const AlarmRecordList&) = delete;

    // A raise line: a new record, unless it repeats a listed check alarm (then nothing).
    void add_raise(const ov::logline::AlarmLineFields& line);
    // A release line: the first open raise of its key becomes the released record and moves
    // to the end of the list (a listed check alarm takes a repeated release in place); without
    // a raise, a record whose raise part is unknown is added. A trap alarm's profile, which
    // its file carries on the release line, goes to the raise part it belongs to, and its
    // release part names none.
    void add_release(const ov::logline::AlarmLineFields& line);
    // Puts the records in list order for record() (done once per read, not per line).
    void finish();

    size_t size() const { return m_order.size(); }
    // After finish(): the index-th record.
    const qlm_snmp_alarm_list_record& record(size_t index) const { return slot(m_order[index]); }

  private:
    struct Key {
        int64_t raise_time;
        int32_t device_id;
        int32_t measure_id;
        int32_t control_value_id;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept;
    };
    static constexpr uint32_t block_records = 256;
    static constexpr uint32_t none = ~uint32_t{0};
    struct Block;
    // The records of one key: the last one listed, and its open raises, oldest first (a
    // chain through m_next_open).
    struct KeyRecords {
        uint32_t latest = none;
        uint32_t first_open = none;
        uint32_t last_open = none;
    };

    static Key key_of(const ov::logline::AlarmLineFields& line);
    qlm_snmp_alarm_list_record& slot(uint32_t index) const;
    // A new zero-filled record at the end of the list.
    uint32_t new_slot();
    void move_to_end(uint32_t index);
    // The record the release line ends: its key's oldest open raise (taken off the open
    // ones), a listed check alarm, or none.
    uint32_t released_record(KeyRecords& key, const ov::logline::AlarmLineFields& line);

    std::vector<std::unique_ptr<Block>> m_blocks;
    uint32_t m_count = 0;
    // The list order: a chain through the records, first to last.
    std::vector<uint32_t> m_previous;
    std::vector<uint32_t> m_next;
    uint32_t m_first = none;
    uint32_t m_last = none;
    std::vector<uint32_t> m_next_open;  // the next open raise of the record's key
    std::vector<uint32_t> m_order;      // the chain as an array, made by finish()
    std::unordered_map<Key, KeyRecords, KeyHash> m_index;
};

// A file's decoder: the header line once, then every further line.
class CQLMFileDecoder {
  public:
    virtual ~CQLMFileDecoder();
    virtual int32_t DecodeHeader(std::string_view line);
    // 0 for a line that was used or skipped; a negative code otherwise.
    virtual int32_t DecodeLine(std::string_view line);
    // True when a result of DecodeLine means a damaged line (not one that was skipped).
    virtual bool IsDamage(int32_t result) const;
    // The cause a damaging result stands for, for the event log.
    virtual std::string DescribeDamage(int32_t result) const;
    // The file was replaced: forget its header.
    virtual void Restart();
};

// Lines of an alarm file, into the catalog's list.
class CQLMAlarmFileDecoder final : public CQLMFileDecoder {
  public:
    explicit CQLMAlarmFileDecoder(AlarmRecordList& records) : m_records(records) {}
    int32_t DecodeHeader(std::string_view line) override;
    int32_t DecodeLine(std::string_view line) override;
    std::string DescribeDamage(int32_t result) const override;

  private:
    AlarmRecordList& m_records;
};

// Lines of one device's data file, into the rows of its table.
class CQLMDataFileDecoder final : public CQLMFileDecoder {
  public:
    // A line not after the window's start or after its stop.
    static constexpr int32_t outside_window = -999;
    // A line without a first field that is a time.
    static constexpr int32_t no_time = -1;
    // A line whose time falls in no row (after the last row's time).
    static constexpr int32_t no_row = -2;
    // A line with a value field that is not a quoted number; its other values are used.
    static constexpr int32_t damaged_value = -3;

    CQLMDataFileDecoder(DeviceTable& table, const DataGrid& grid, DataFileTimes& times)
        : m_table(table), m_grid(grid), m_times(times) {}

    int32_t DecodeHeader(std::string_view line) override;
    int32_t DecodeLine(std::string_view line) override;
    bool IsDamage(int32_t result) const override;
    std::string DescribeDamage(int32_t result) const override;
    void Restart() override;

  private:
    // The row whose span (times[i], times[i + 1]] holds t; -1 for none.
    ptrdiff_t find_row(double t);
    void map_fields();

    DeviceTable& m_table;
    const DataGrid& m_grid;
    DataFileTimes& m_times;
    std::vector<std::optional<int32_t>> m_header_ids;  // per field after the time
    // The fields that fill columns, in field order, each with its run of m_used_columns (a
    // pair added twice has two columns). Fields between them are only skipped, and the fields
    // after the last are not even split.
    struct UsedField {
        size_t field = 0;  // counted after the time
        size_t first_column = 0;
        size_t column_count = 0;
    };
    std::vector<UsedField> m_used_fields;
    std::vector<size_t> m_used_columns;
    uint64_t m_mapped_layout = ~uint64_t{0};
    ptrdiff_t m_row_hint = 0;
};

}  // namespace ov::logstore
