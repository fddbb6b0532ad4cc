/*
 * Splits tab-separated log text into lines and fields and decodes them. complete_lines trims a
 * block to its last newline, take_line pulls one line off the front, and FieldReader yields the
 * fields of a line in turn. The number helpers accept a field only when it parses whole.
 * decode_alarm_line reads the fixed alarm columns in order and stops at the first bad one with a
 * negative code, which alarm_line_error_text turns into words; data_header_measure_ids maps a data
 * header's columns to measure ids.
 */
#include "model/log_line_decoding.h"

#include <charconv>
#include <cstring>

#include "platform/local_time.h"

namespace ov::logline {
namespace {

// The characters are not checked here; time_text_seconds checks that every character is a digit
// before calling this.
int64_t digits(const char* p, int n) {
    int64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

constexpr std::string_view measure_prefix = "MVal_";

// A missing text: empty, yet pointing somewhere, for callers that copy it with memcpy.
constexpr std::string_view no_text = "";

}  // namespace

// "a\nb" gives "a\n", leaving the partial line for the next block; a block without any newline
// gives an empty view.
std::string_view complete_lines(std::string_view block) {
    const size_t last = block.rfind('\n');
    return last == std::string_view::npos ? std::string_view{} : block.substr(0, last + 1);
}

// A final line without a newline is still returned, and one trailing CR is dropped so CRLF text
// splits the same way. "\n" yields one empty line and then false.
bool take_line(std::string_view& text, std::string_view& line) {
    if (text.empty())
        return false;
    const void* lf = std::memchr(text.data(), '\n', text.size());
    size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    line = text.substr(0, end);
    text.remove_prefix(lf ? end + 1 : end);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

// The text after the last tab is returned as a final field, so a line ending in a tab yields an
// empty last field and an empty line yields one empty field.
bool FieldReader::next(std::string_view& field) {
    if (m_done)
        return false;
    const void* tab = std::memchr(m_rest.data(), '\t', m_rest.size());
    if (!tab) {
        field = m_rest;
        m_rest = {};
        m_done = true;
        return true;
    }
    const auto end = static_cast<size_t>(static_cast<const char*>(tab) - m_rest.data());
    field = m_rest.substr(0, end);
    m_rest.remove_prefix(end + 1);
    return true;
}

bool FieldReader::skip() {
    std::string_view ignored;
    return next(ignored);
}

// Expects exactly 14 digits as YYYYMMDDhhmmss and checks each part only against its own range;
// second 60 passes. No time zone is applied, and hour 1, minute 2, second 3 add 3723 to the day's
// seconds.
std::optional<int64_t> time_text_seconds(std::string_view text) {
    if (text.size() != 14)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const char* p = text.data();
    const int64_t year = digits(p, 4);
    const int64_t month = digits(p + 4, 2);
    const int64_t day = digits(p + 6, 2);
    const int64_t hour = digits(p + 8, 2);
    const int64_t minute = digits(p + 10, 2);
    const int64_t second = digits(p + 12, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return ov::platform::days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// from_chars fails on an empty field, on a leading '+' or blank, and on overflow. Text left over
// after the number also rejects the field.
std::optional<int32_t> int_field(std::string_view field) {
    int32_t value = 0;
    const char* end = field.data() + field.size();
    auto [stop, ec] = std::from_chars(field.data(), end, value);
    if (ec != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

std::optional<double> double_field(std::string_view field) {
    double value = 0.0;
    const char* end = field.data() + field.size();
    auto [stop, ec] = std::from_chars(field.data(), end, value);
    if (ec != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// The quotes must hold at least one character: "\"1.5\"" gives 1.5, and "\"\"" is refused.
std::optional<double> data_value_field(std::string_view field) {
    if (field.size() < 3 || field.front() != '"' || field.back() != '"')
        return std::nullopt;
    return double_field(field.substr(1, field.size() - 2));
}

// The first column is skipped, so entry i of the result is column i + 1. A bare "MVal_" or
// "MVal_x" gives nullopt at its position, which keeps the positions of the other columns
// unchanged.
std::vector<std::optional<int32_t>> data_header_measure_ids(std::string_view line) {
    std::vector<std::optional<int32_t>> ids;
    FieldReader fields(line);
    if (!fields.skip())
        return ids;
    std::string_view field;
    while (fields.next(field)) {
        if (field.size() > measure_prefix.size() && field.starts_with(measure_prefix))
            ids.push_back(int_field(field.substr(measure_prefix.size())));
        else
            ids.push_back(std::nullopt);
    }
    return ids;
}

int32_t decode_alarm_line(std::string_view line, AlarmLineFields& out) {
    FieldReader fields(line);
    std::string_view field;
    auto time = [&](int64_t& to) {
        if (!fields.next(field))
            return false;
        auto v = time_text_seconds(field);
        if (!v)
            return false;
        to = *v;
        return true;
    };
    auto integer = [&](int32_t& to) {
        if (!fields.next(field))
            return false;
        auto v = int_field(field);
        if (!v)
            return false;
        to = *v;
        return true;
    };
    auto number = [&](double& to) {
        if (!fields.next(field))
            return false;
        auto v = double_field(field);
        if (!v)
            return false;
        to = *v;
        return true;
    };
    // Returns -1 to -9 for the first missing or damaged required column, in column order.
    if (!time(out.raise_time))
        return -1;
    if (!time(out.release_time))
        return -2;
    if (!integer(out.device_id))
        return -3;
    if (!integer(out.measure_id))
        return -4;
    if (!integer(out.control_value_id))
        return -5;
    if (!integer(out.comparer))
        return -6;
    if (!number(out.border_value))
        return -7;
    if (!integer(out.alarm_id))
        return -8;
    if (!number(out.value))
        return -9;
    // The trailing text columns are optional; a missing one becomes no_text.
    out.device_caption = fields.next(field) ? field : no_text;
    out.measure_caption = fields.next(field) ? field : no_text;
    out.alarm_name = fields.next(field) ? field : no_text;
    std::optional<int32_t> type;
    if (fields.next(field))
        type = int_field(field);
    // A missing or non-numeric alarm type becomes 2.
    out.alarm_type = type.value_or(2);
    return 0;
}

std::string alarm_line_error_text(int32_t result) {
    static constexpr const char* names[] = {
        "raise time", "release time", "device id", "measure id", "control value id",
        "comparer",   "border value", "alarm id",  "value",
    };
    // -result - 1 maps -1 to "raise time" and -9 to "value", the same order as the checks in
    // decode_alarm_line.
    if (result >= -9 && result <= -1)
        return std::string("missing or damaged ") + names[-result - 1];
    return "damaged line";
}

}  // namespace ov::logline
