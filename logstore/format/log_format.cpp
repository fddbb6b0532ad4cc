/*
 * Builds and parses the log file names, time texts, headers and record lines that the writer and
 * the reader share. A file name is a series prefix, the 14-digit text of append_time_text and an
 * optional "_<n>" sequence before ".log". parse_log_file_name reverses this: it recognises the
 * prefix, reads a data file's hex device id, then hands the rest to parse_start_and_sequence. Time
 * texts are written through civil_from_seconds and read back through the line decoder's parser.
 * The folder helpers wrap mkdir, stat and readdir and report failure as errno values rather than
 * by throwing.
 */
#include "logstore/format/log_format.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>

#include "model/log_line_decoding.h"
#include "model/shared_helpers.h"
#include "platform/civil_time.h"
#include "platform/numbers.h"

namespace ov::logstore {
namespace {

constexpr std::string_view data_prefix = "dev";
constexpr std::string_view alarm_prefix = "Alarms";
constexpr std::string_view trap_prefix = "Traps";
constexpr std::string_view log_suffix = ".log";

// Lets unique_ptr close the directory on every return path of folder_names.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Writes the magnitude with to_chars, then the sign, then zeros until the digits reach width: 7
// with width 2 gives "07", and -5 with width 4 gives "-0005".
void append_digits(std::string& out, int64_t value, int width) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
    (void)ec;
    if (value < 0)
        out += '-';
    for (auto n = end - buffer; n < width; ++n)
        out += '0';
    out.append(buffer, end);
}

// Empty text counts as not all digits, so a name ending in "_.log" is rejected.
bool all_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return !text.empty();
}

// Has no overflow check: parse_start_and_sequence allows at most 9 digits, which stays below
// INT32_MAX.
int64_t digits_value(std::string_view text) {
    int64_t v = 0;
    for (char c : text)
        v = v * 10 + (c - '0');
    return v;
}

// After the series' prefix in out: the start's time text, "_<n>" for a later file of the
// same second, ".log".
std::string series_file_name(std::string out, int64_t start, int32_t sequence) {
    append_time_text(out, start);
    // A sequence of 0 writes no suffix; a sequence of 2 gives "<prefix><14 digits>_2.log".
    if (sequence > 0) {
        out += '_';
        out += std::to_string(sequence);
    }
    out += log_suffix;
    return out;
}

// "<14 digits>[_<n>].log" after a prefix: the start and the sequence.
bool parse_start_and_sequence(std::string_view rest, int64_t& start, int32_t& sequence) {
    // The shortest valid rest is the 14 time digits plus ".log", which is 18 characters.
    if (rest.size() < 14 + log_suffix.size())
        return false;
    if (rest.substr(rest.size() - log_suffix.size()) != log_suffix)
        return false;
    rest.remove_suffix(log_suffix.size());
    // The first 14 characters must be a valid time text; parse_time_text also rejects fields out
    // of range.
    auto parsed = parse_time_text(rest.substr(0, 14));
    if (!parsed)
        return false;
    start = *parsed;
    rest.remove_prefix(14);
    sequence = 0;
    if (rest.empty())
        return true;
    if (rest.front() != '_')
        return false;
    rest.remove_prefix(1);
    // A leading zero is refused, so "_01" and "_0" do not parse and each sequence has one
    // spelling; sequence 0 is only ever the plain name.
    if (!all_digits(rest) || rest.size() > 9 || rest.front() == '0')
        return false;
    sequence = static_cast<int32_t>(digits_value(rest));
    return true;
}

}  // namespace

// --- Folder ------------------------------------------------------------------------------

std::string log_folder() {
    return module_folder() + "LOG/";
}

// Creates only one level, with mode 0750; a path of PATH_MAX or more returns ENAMETOOLONG before
// any system call.
int ensure_folder(const std::string& folder) {
    if (!path_fits(folder))
        return ENAMETOOLONG;
    if (::mkdir(folder.c_str(), 0750) == 0)
        return 0;
    // EEXIST alone does not prove a folder, because a plain file of that name gives it too; stat
    // decides, and a non-directory gives ENOTDIR.
    if (errno != EEXIST)
        return errno;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool path_fits(std::string_view path) {
    // PATH_MAX includes the terminating NUL, so the length must stay strictly below it.
    return path.size() < PATH_MAX;
}

std::vector<std::string> folder_names(const std::string& folder, int& error) {
    error = 0;
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        // An unopenable folder gives an empty list and its errno, which is ENOENT when the folder
        // does not exist.
        error = errno;
        return names;
    }
    while (true) {
        // readdir returns null both at the end and on failure; clearing errno first lets 0 mean
        // the end. Names read before an error are still returned.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            error = errno;
            break;
        }
        const std::string_view name = item->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

// --- Time texts ----------------------------------------------------------------------------

void append_time_text(std::string& out, int64_t seconds) {
    // The year is padded to 4 digits and the other fields to 2; a year above 9999 writes more
    // digits, and parse_start_and_sequence would not read such a name.
    const platform::civil_time t = platform::civil_from_seconds(seconds);
    append_digits(out, t.year, 4);
    append_digits(out, t.month, 2);
    append_digits(out, t.day, 2);
    append_digits(out, t.hour, 2);
    append_digits(out, t.minute, 2);
    append_digits(out, t.second, 2);
}

std::string time_text(int64_t seconds) {
    std::string out;
    out.reserve(14);
    append_time_text(out, seconds);
    return out;
}

std::optional<int64_t> parse_time_text(std::string_view text) {
    // The reader decodes the same texts: one parser keeps the two sides agreeing.
    return ov::logline::time_text_seconds(text);
}

// --- File names ----------------------------------------------------------------------------

std::string data_file_prefix(int32_t device_id) {
    // "dev%4.4X_": the id's 32 bits in upper-case hex, at least four digits.
    char hex[16];
    // The cast to uint32_t writes a negative id's 32 bits, so -1 gives "devFFFFFFFF_". to_chars
    // writes lower-case hex, which the loop below turns to upper case.
    auto [end, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(device_id), 16);
    (void)ec;
    std::string out(data_prefix);
    // Pads to four digits: 163 is "a3", which becomes "00A3".
    for (auto n = end - hex; n < 4; ++n)
        out += '0';
    for (const char* p = hex; p != end; ++p)
        out += (*p >= 'a' && *p <= 'f') ? char(*p - 'a' + 'A') : *p;
    out += '_';
    return out;
}

std::string data_file_name(int32_t device_id, int64_t start, int32_t sequence) {
    return series_file_name(data_file_prefix(device_id), start, sequence);
}

std::string alarm_file_name(int64_t start, int32_t sequence) {
    return series_file_name(std::string(alarm_prefix), start, sequence);
}

std::string trap_file_name(int64_t start, int32_t sequence) {
    return series_file_name(std::string(trap_prefix), start, sequence);
}

std::optional<log_file_name> parse_log_file_name(std::string_view name) {
    log_file_name result;
    if (name.starts_with(alarm_prefix)) {
        result.kind = log_file_kind::alarm;
        name.remove_prefix(alarm_prefix.size());
    } else if (name.starts_with(trap_prefix)) {
        result.kind = log_file_kind::trap;
        name.remove_prefix(trap_prefix.size());
    } else if (name.starts_with(data_prefix)) {
        result.kind = log_file_kind::data;
        name.remove_prefix(data_prefix.size());
        const auto underscore = name.find('_');
        // The id must have 4 to 8 hex digits, matching the padded minimum and the 32-bit maximum.
        if (underscore == std::string_view::npos || underscore < 4 || underscore > 8)
            return std::nullopt;
        uint32_t id = 0;
        for (char c : name.substr(0, underscore)) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            // At most 8 digits are read, so no bits are shifted out; "FFFFFFFF" comes back as -1
            // through the cast below.
            id = id << 4 | static_cast<uint32_t>(digit);
        }
        result.device_id = static_cast<int32_t>(id);
        name.remove_prefix(underscore + 1);
    } else {
        return std::nullopt;
    }
    // What remains after the prefix, and after the id's "_" for data files, must be the time, an
    // optional sequence and ".log".
    if (!parse_start_and_sequence(name, result.start, result.sequence))
        return std::nullopt;
    return result;
}

bool is_data_file_name(std::string_view name) {
    // This check is looser than parse_log_file_name: any name that starts with "dev" and ends with
    // ".log" counts, such as "devX.log". The length check keeps the prefix and the suffix from
    // overlapping.
    return name.size() >= data_prefix.size() + log_suffix.size() && name.starts_with(data_prefix) &&
           name.ends_with(log_suffix);
}

// --- Headers -------------------------------------------------------------------------------

std::string data_file_header(std::span<const int32_t> columns) {
    // The columns give the MVal order; no columns gives just "StartDateTime\n".
    std::string out = "StartDateTime";
    for (int32_t id : columns) {
        out += "\tMVal_";
        out += std::to_string(id);
    }
    out += '\n';
    return out;
}

// --- Record lines --------------------------------------------------------------------------

void append_data_value(std::string& out, double value) {
    out += "\t\"";
    // to_chars writes "inf" or "nan" without an 'e', and the exponent rewriting below depends on
    // that 'e'.
    if (!std::isfinite(value)) {
        out += ov::platform::format_exponent3(value, 15);
    } else {
        // to_chars with a precision gives printf's "%.15e" digits without the locale and
        // the formatting machinery: this runs for every value of every record.
        char buffer[40];
        const auto [end, ec] =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 15);
        (void)ec;
        const std::string_view text(buffer, static_cast<size_t>(end - buffer));
        const size_t e = text.find('e');
        out.append(text.substr(0, e));
        out += 'E';
        // Scientific to_chars always writes the exponent's sign and at least two digits. 1.5
        // becomes "1.500000000000000e+00" and then "...E+000"; an exponent of -100 keeps its three
        // digits.
        out += text[e + 1];  // the sign
        const std::string_view exponent = text.substr(e + 2);
        for (size_t n = exponent.size(); n < 3; ++n)
            out += '0';
        out.append(exponent);
    }
    out += '"';
}

void append_field_text(std::string& out, std::string_view text) {
    // Replaces byte for byte, so the text keeps its length.
    for (char c : text)
        out += (c == '\t' || c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
}

std::string field_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_field_text(out, text);
    return out;
}

std::string alarm_line_text(const alarm_line& line) {
    std::string out;
    out.reserve(128 + line.device_caption.size() + line.measure_caption.size() +
                line.alarm_name.size());
    // A release time of 0, on a raise line, is still written as the time text of second 0 rather
    // than left empty.
    append_time_text(out, line.raise_time);
    out += '\t';
    append_time_text(out, line.release_time);
    // The fields follow the order of alarm_file_header.
    out += ov::platform::c_format("\t%d\t%d\t%d\t%d\t%f\t%d\t%f\t", line.device_id, line.measure_id,
                                  line.control_value_id, line.comparer, line.border_value,
                                  line.alarm_id, line.value);
    append_field_text(out, line.device_caption);
    out += '\t';
    append_field_text(out, line.measure_caption);
    out += '\t';
    append_field_text(out, line.alarm_name);
    out += '\t';
    out += std::to_string(line.alarm_type);
    out += '\n';
    return out;
}

std::string trap_lines_text(int64_t time, int32_t a, int32_t b, std::span<const std::string> oids,
                            std::span<const std::string> values) {
    std::string stamp;
    // The stamp is formatted once and reused on the TRAP line and on each VAR line.
    append_time_text(stamp, time);
    std::string out = "TRAP\t" + stamp + '\t' + std::to_string(a) + '\t' + std::to_string(b) + '\n';
    const size_t count = oids.size() < values.size() ? oids.size() : values.size();
    for (size_t i = 0; i < count; ++i) {
        out += "VAR\t";
        out += stamp;
        out += '\t';
        append_field_text(out, oids[i]);
        out += '\t';
        append_field_text(out, values[i]);
        out += '\n';
    }
    return out;
}

}  // namespace ov::logstore
