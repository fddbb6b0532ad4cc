#pragma once
// Decoding the lines of the storage's log files: the pieces of text a file hands a reader,
// turned into numbers without trusting them. Files may be cut off by a crash, copied from
// elsewhere or damaged, so every function takes any bytes and answers "nothing" for what it
// cannot read, never reading outside the text it was given.
//
// Line forms (fields separated by TAB, lines ended by LF):
//   data header   StartDateTime, then MVal_<measure id> per column
//   data line     <14-digit time>, then "<value>" per column ("%.15E" in double quotes)
//   alarm line    <raise time> <release time> device id, measure id, control value id,
//                 comparer, border value, alarm id, value, device caption, measure caption,
//                 alarm name, alarm type
// A 14-digit time is "%Y%m%d%H%M%S" of seconds taken as UTC.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::logline {

// The part of a block up to and including its last LF: the lines a writer has finished.
// Empty when the block holds no LF.
std::string_view complete_lines(std::string_view block);

// Takes the next line off the front of text, without its LF and without a CR before the LF.
// False when text is empty.
bool take_line(std::string_view& text, std::string_view& line);

// The TAB-separated fields of one line, front to back. A line of n TABs has n + 1 fields.
class FieldReader {
  public:
    explicit FieldReader(std::string_view line) : m_rest(line) {}
    // The next field; false once every field has been taken.
    bool next(std::string_view& field);
    // Skips the next field; false when there is none.
    bool skip();

  private:
    std::string_view m_rest;
    bool m_done = false;
};

// The seconds of a 14-digit time text read as UTC; nothing for any other text or for a field
// out of its range (month 13, hour 24, second 61).
std::optional<int64_t> time_text_seconds(std::string_view text);

// A whole field as a 32-bit integer ("%d"); nothing for any other text or a number that does
// not fit.
std::optional<int32_t> int_field(std::string_view field);

// A whole field as a double ("%f", "%E", "nan", "inf"); nothing for any other text.
std::optional<double> double_field(std::string_view field);

// The value of a data line's field: the number between its double quotes. Nothing for a field
// too short to hold quotes and a number, without its quotes, or with no number between them.
std::optional<double> data_value_field(std::string_view field);

// The measure id of each column of a data header (every field after the first): the number
// after "MVal_"; nothing for a field of another form.
std::vector<std::optional<int32_t>> data_header_measure_ids(std::string_view line);

// The fields of one alarm line.
struct AlarmLineFields {
    int64_t raise_time = 0;
    int64_t release_time = 0;  // 0 for a raise line
    int32_t device_id = 0;
    int32_t measure_id = 0;
    int32_t control_value_id = 0;
    int32_t comparer = 0;
    double border_value = 0.0;
    int32_t alarm_id = 0;
    double value = 0.0;
    std::string_view device_caption = "";  // views into the decoded line
    std::string_view measure_caption = "";
    std::string_view alarm_name = "";
    int32_t alarm_type = 2;  // a line without the field is a check alarm's
};

// Decodes an alarm line into fields: 0, or -n when field n (1 to 9: the two times, the five
// integers and two numbers before the texts) is missing or cannot be read; the line is then
// to be dropped. The three texts may be missing (empty); a missing or unreadable alarm type
// gives 2.
int32_t decode_alarm_line(std::string_view line, AlarmLineFields& fields);

// What a result of decode_alarm_line names: "missing or damaged raise time" and so on.
std::string alarm_line_error_text(int32_t result);

}  // namespace ov::logline
