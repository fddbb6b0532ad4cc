#pragma once
// The log files of the file storage, as the writer writes them and the reader reads them:
// the folder, the file names, the headers, the time texts and the pieces of a record line.
//
// All files live in the data folder's "LOG/". Lines end with a single LF; fields are
// separated by TAB. Three series of files:
//   dev<id, at least four upper-case hex digits>_<start>.log   one series per device
//   Alarms<start>.log                                          every alarm line
//   Traps<start>.log                                           every received trap
// <start> is the 14-digit time text of the file's first item. A file started within the
// same second as another of its series gets "_<n>" (n from 1) before ".log", so both keep
// the 14 digits right after the prefix and sort by (start, n).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::logstore {

// --- Folder ----------------------------------------------------------------------------

// The data folder + "LOG/" (a new text on every call).
std::string log_folder();

// Creates the folder (one level) when it does not exist: 0, or the errno value.
int ensure_folder(const std::string& folder);

// A path the system can open: shorter than PATH_MAX.
bool path_fits(std::string_view path);

// The names in a folder (files and everything else; "." and ".." left out). An unreadable
// folder gives no names and sets error to the errno value.
std::vector<std::string> folder_names(const std::string& folder, int& error);

// --- Time texts --------------------------------------------------------------------------

// "%Y%m%d%H%M%S" of the seconds taken as UTC: 14 digits for the years 0 to 9999.
std::string time_text(int64_t seconds);
void append_time_text(std::string& out, int64_t seconds);

// The seconds of a 14-digit time text read as UTC; nothing for any other text or for a
// field out of its range (month 13, second 61).
std::optional<int64_t> parse_time_text(std::string_view text);

// --- File names --------------------------------------------------------------------------

enum class log_file_kind { data, alarm, trap };

struct log_file_name {
    log_file_kind kind = log_file_kind::data;
    int32_t device_id = 0;  // data files only
    int64_t start = 0;      // the 14 digits of the name, as written (data files: shifted)
    int32_t sequence = 0;   // 0 for the first file of its second
    bool operator==(const log_file_name&) const = default;
};

// "dev00A3_" for device 163: the prefix of every data file of the device.
std::string data_file_prefix(int32_t device_id);
// sequence 0 gives the plain name, n > 0 adds "_<n>".
std::string data_file_name(int32_t device_id, int64_t start, int32_t sequence = 0);
std::string alarm_file_name(int64_t start, int32_t sequence = 0);
std::string trap_file_name(int64_t start, int32_t sequence = 0);

// What a name of the three series says; nothing for any other name.
std::optional<log_file_name> parse_log_file_name(std::string_view name);

// A data file of any device: "dev*.log", the files that retention retires.
bool is_data_file_name(std::string_view name);

// --- Headers -----------------------------------------------------------------------------

// "StartDateTime", a TAB and "MVal_<id>" per column, LF.
std::string data_file_header(std::span<const int32_t> columns);

inline constexpr std::string_view alarm_file_header =
    "StartDateTime\tReleaseTime\tDevice.ID\tMeasureID\tControlValueID\tComparer\tBorderValue\t"
    "AlarmID\tValue\tDeviceCaption\tMeasureCaption\tAlarmName\tAlarmType\n";

inline constexpr std::string_view trap_file_header = "RecordType\tStartDateTime\n";

// --- Record lines ------------------------------------------------------------------------

// A TAB and the value in quotes, "%.15E" with a three-digit exponent:
// 0 -> \t"0.000000000000000E+000".
void append_data_value(std::string& out, double value);

// The text with TAB, CR, LF and NUL replaced by blanks: a name or a text from the network
// can neither end a line nor add a field.
std::string field_text(std::string_view text);
void append_field_text(std::string& out, std::string_view text);

// One alarm line, field by field (times as UTC, not shifted).
struct alarm_line {
    int64_t raise_time = 0;
    int64_t release_time = 0;  // 0: the raise line
    int32_t device_id = -1;
    int32_t measure_id = -1;
    int32_t control_value_id = -1;
    int32_t comparer = 0;
    double border_value = 0.0;
    int32_t alarm_id = -1;
    double value = 0.0;
    std::string device_caption;
    std::string measure_caption;
    std::string alarm_name;
    int32_t alarm_type = 0;

    // The time that decides the file: the release time when there is one.
    int64_t line_time() const { return release_time != 0 ? release_time : raise_time; }
    bool operator==(const alarm_line&) const = default;
};

// raise time text, TAB, release time text, then "\t%d\t%d\t%d\t%d\t%f\t%d\t%f\t%s\t%s\t%s\t%d"
// and LF; the texts pass through field_text.
std::string alarm_line_text(const alarm_line& line);

// "TRAP\t<time>\t<a>\t<b>\n", then "VAR\t<time>\t<oid>\t<value>\n" per variable (texts
// through field_text); the time is written as given. oids and values have one entry per
// variable (the shorter list decides).
std::string trap_lines_text(int64_t time, int32_t a, int32_t b, std::span<const std::string> oids,
                            std::span<const std::string> values);

}  // namespace ov::logstore
