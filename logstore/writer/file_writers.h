#pragma once
// The per-file writers of the log-file storage: one open file each, opened for appending,
// a header written only when the file is created, a new file when the period is over.
//
// A file writer is used by one thread at a time (the program thread's execute).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logstore/format/log_format.h"
#include "platform/local_time.h"
#include "platform/unique_fd.h"

struct snmp_value;

// Result codes of the writes (0 is success).
inline constexpr int file_write_open_failed = 1;
inline constexpr int file_write_failed = 2;

// The period of every series: a file covers at most this many seconds after its first item.
inline constexpr int32_t log_file_period_seconds = 86400;

// The open file of one series. The base writes the alarm file.
class qlm_snmp_file_writer {
  public:
    qlm_snmp_file_writer(std::string folder, int32_t period);
    virtual ~qlm_snmp_file_writer();
    qlm_snmp_file_writer(const qlm_snmp_file_writer&) = delete;
    qlm_snmp_file_writer& operator=(const qlm_snmp_file_writer&) = delete;

    // The path of the file of the series that starts at start_time (UTC), the sequence-th
    // file started within that second (0: the plain name).
    virtual std::string make_file_name(int64_t start_time, int32_t sequence) const;
    // The header a new file of the series begins with.
    virtual std::string header_text() const;

    // Opens the file for an item of start_time: a file of that name is created with the
    // header, or appended to when it already has this very header; a file of that name
    // with another header (written before a restart, or by another column set within the
    // same second) is left alone and the next sequence number is tried. 0, or
    // file_write_open_failed with last_error() naming the path and the cause.
    int open_file(int64_t start_time);
    // Writes whole lines and hands them to the system at once. On a failure the file is cut
    // back to where the text began, so no half line stays: file_write_failed.
    int write_text(std::string_view text);
    // A new file is due for an item of that time: none is open, or the time is later than
    // start time + period.
    bool needs_new_file(int64_t item_time) const;
    void close_file();

    bool is_open() const { return m_file.valid(); }
    int64_t start_time() const { return m_start_time; }
    int32_t period() const { return m_period; }
    const std::string& folder() const { return m_folder; }
    // The path of the open file (empty while none is open).
    const std::string& path() const { return m_path; }
    // The path and the cause of the last failure.
    const std::string& last_error() const { return m_last_error; }

    // The alarm file's line.
    int write_alarm_line(const ov::logstore::alarm_line& line);

  protected:
    int fail(int code, std::string message);

  private:
    // The file at path has exactly the header (and so may be appended to).
    bool has_header(const std::string& path, const std::string& header) const;

    std::string m_folder;
    int32_t m_period;
    ov::platform::UniqueFd m_file;
    std::string m_path;
    int64_t m_start_time = 0;
    int64_t m_size = 0;  // bytes in the open file: where a failed write is cut back to
    std::string m_last_error;
};

// The alarm file: "Alarms<start>.log" with the alarm header (the base's own two slots).
class qlm_snmp_alarm_writer : public qlm_snmp_file_writer {
  public:
    using qlm_snmp_file_writer::qlm_snmp_file_writer;
    ~qlm_snmp_alarm_writer() override;
};

// The trap file: "Traps<start>.log"; times as the engine gives them, not shifted.
class qlm_snmp_trap_writer : public qlm_snmp_file_writer {
  public:
    using qlm_snmp_file_writer::qlm_snmp_file_writer;
    ~qlm_snmp_trap_writer() override;

    std::string make_file_name(int64_t start_time, int32_t sequence) const override;
    std::string header_text() const override;

    // The TRAP line and one VAR line per variable.
    int write_trap(int64_t time, int32_t a, int32_t b, std::span<const std::string> oids,
                   std::span<const std::string> values);
};

// The data files of one device: "dev<id>_<start>.log", whose header lists the columns.
// Times in the name and the lines are shifted to the zone's data-file time.
class qlm_snmp_data_writer : public qlm_snmp_file_writer {
  public:
    qlm_snmp_data_writer(std::string folder, int32_t period, int32_t device_id);
    ~qlm_snmp_data_writer() override;

    std::string make_file_name(int64_t start_time, int32_t sequence) const override;
    std::string header_text() const override;

    // Writes one record line. A new file starts when none is open, when the period is over,
    // or when the record holds a measure id that is not a column; in the last case the
    // columns become the record's measure ids in its order. The line carries one value per
    // column in the header's order: a column the record has no value for gets the missing
    // value. Negative ids (groups, items without a measure) are no columns.
    virtual int add_record(int64_t time, std::span<const int32_t> measure_ids,
                           std::span<const snmp_value> values);

    int32_t device_id() const { return m_device_id; }
    const std::vector<int32_t>& columns() const { return m_columns; }
    void set_zone_shift(const ov::platform::ZoneShift& zone) { m_zone = zone; }
    const ov::platform::ZoneShift& zone_shift() const { return m_zone; }

  private:
    int32_t m_device_id;
    std::vector<int32_t> m_columns;
    ov::platform::ZoneShift m_zone;
    std::string m_line;  // reused for every line
};

// The double a value is stored as: its double; the missing value for a value that carries
// no number (no answer yet, an SNMP exception) and for one that is not finite.
double data_file_value(const snmp_value& value);
