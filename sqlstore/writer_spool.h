#pragma once
// The SQL writer's spool: what it still held when it was stopped with the database away,
// kept in a file of the data folder until the next start has stored it.
//
// The file is text, one item a line, fields separated by tabs and escaped as COPY escapes
// them (a backslash, tab, newline or carriage return inside a text is its escape):
//
//   OVSQL spool 1
//   spool    <id>: the marker its store commits (see qlm_snmp_sql_writer::batch_markers),
//            so that a store whose COMMIT got no answer is not repeated; absent: none
//   raise    <the values of its statement, in the order it binds them: for_each_alarm_value>
//   release  <the same>; a rise number of -1: the row of an alarm raised before the writer
//            that kept it, found when the release is stored
//   unless   <writer> <batch> ...: the next group's rows may be stored already (their
//            COMMIT got no answer); they are left out when one of those markers is stored
//   rows     <device> <row count> <column item ids>
//   <row>    the rows of that device's table, in COPY's text form: StartTime, then a value or
//            \N per column
//   end      <alarm count> <row count> <SHA-256 of every byte before this line>
//
// Alarms are in the order they were queued, rows in the order they were taken per device.
// A file that does not read back whole (cut short, changed, not a spool) is damaged: it is
// set aside under a new name, never read in part.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sqlstore/alarm_rows.h"
#include "sqlstore/pg_connection.h"

namespace ov::sqlstore {

// The spool's name in the data folder.
inline constexpr const char* spool_file_name = "OVSQL.spool";

// A batch marker: the writer's id and the batch's number.
struct BatchMarker {
    int64_t writer = 0;
    int64_t batch = 0;
    bool operator==(const BatchMarker&) const = default;
};

// Rows of one device's table under one column list, each in COPY's text form ending with a
// newline; unless: markers of which any, when stored, says the rows are stored already.
class SpoolRows {
  public:
    SpoolRows(int32_t device_id, std::vector<int32_t> columns, std::vector<BatchMarker> unless = {})
        : m_device_id(device_id), m_columns(std::move(columns)), m_unless(std::move(unless)) {}

    int32_t device_id() const { return m_device_id; }
    const std::vector<int32_t>& columns() const { return m_columns; }
    const std::vector<BatchMarker>& unless() const { return m_unless; }
    void add_unless(const BatchMarker& marker) { m_unless.push_back(marker); }
    // One row's text, its newline included.
    void add(std::string_view row) { m_rows.add_row_text(row); }
    size_t rows() const { return m_rows.rows(); }
    bool empty() const { return m_rows.empty(); }
    // The text of rows [first, last).
    std::string_view text(size_t first, size_t last) const { return m_rows.text(first, last); }
    void drop_front(size_t count) { m_rows.erase_front(count); }

  private:
    int32_t m_device_id;
    std::vector<int32_t> m_columns;
    std::vector<BatchMarker> m_unless;
    CopyRows m_rows;
};

struct WriterSpool {
    int64_t id = 0;  // the marker of its store; 0: none
    std::vector<AlarmListRow> alarms;
    // One group per device and column list, so that the rows of devices polled side by side
    // are stored with one COPY per table; a device's groups are in the order of its rows.
    std::vector<SpoolRows> data;

    size_t data_rows() const;
    size_t items() const { return alarms.size() + data_rows(); }
    bool empty() const { return items() == 0; }
    // Appends a row to the device's last group when it has the same columns, else to a new
    // group after every other.
    void add_row(int32_t device_id, const std::vector<int32_t>& columns, std::string_view row,
                 const std::vector<BatchMarker>& unless = {});
    // Drops the oldest rows (by their start times, across the devices) until at most keep
    // are left; the number dropped.
    size_t keep_newest_rows(size_t keep);

  private:
    // The device's last group in data, when known; a miss is looked for from the back.
    std::unordered_map<int32_t, size_t> m_last_group;
};

// The file's bytes.
std::string spool_text(const WriterSpool& spool);

// What a spool file held. damaged: problem says what is wrong with it.
struct SpoolParse {
    WriterSpool spool;
    std::string problem;
};
SpoolParse parse_spool(std::string_view text);

// Writes the spool in place of the file at path: a new file beside it (mode 0600), synced,
// renamed over it, the folder synced. Throws ov::Error naming the file and the cause; the
// file that was there stays as it was.
void write_spool_file(const std::string& path, const WriterSpool& spool);

struct SpoolRead {
    enum class State { absent, read, damaged, unreadable };
    State state = State::absent;
    WriterSpool spool;
    std::string problem;  // damaged or unreadable: what is wrong
};
SpoolRead read_spool_file(const std::string& path);

// Renames a damaged spool beside itself as "<path>.damaged-<YYYYMMDD-HHMMSS>" (with a
// counter when that name is taken), never over another file. The new path; throws ov::Error
// naming the file and the cause.
std::string set_spool_aside(const std::string& path, int64_t wall_seconds);

}  // namespace ov::sqlstore
