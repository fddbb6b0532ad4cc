#pragma once
// The settings file as the service reads it. At start it is checked whole: a file that
// cannot be read, a damaged line or a known value of the wrong type stops the service with
// a message that names the file, the line and what is wrong, so a service manager sees the
// failure instead of a service that runs and does nothing. While the service runs, a file
// damaged later changes nothing: the values read last are kept, and the trouble is reported
// once until the file reads whole again.
#include <cstdint>
#include <map>
#include <string>

namespace ov::service {

// Event ids of the settings file (category 4).
inline constexpr uint32_t event_settings_trouble = 0xC0000101;
inline constexpr uint32_t event_settings_whole_again = 0x40000101;

enum class setting_kind { number, text };

// The form a text value must have where its reader takes only some texts.
enum class text_form { any, octal_file_mode };

// What a known value must be: its type and, for a number, the range its reader takes.
struct known_setting {
    setting_kind kind = setting_kind::text;
    int64_t low = INT64_MIN;
    int64_t high = INT64_MAX;
    // Not repeated in a message (a pass phrase or a password).
    bool secret = false;
    text_form form = text_form::any;
};

// The values the system reads, by name, with what each must be. Other names are left
// alone: the file may hold values of other programs.
const std::map<std::string, known_setting>& known_settings();

// Throws ov::Error naming the file: it cannot be read, a line is damaged (the line and the
// cause), or known values have the other type, lie outside their range, have the wrong
// form or do not fit another value they must match (a request budget below the frame size),
// each with its line, its name, its value and what it must be.
void check_settings_file(const std::string& path);

// StorageType as last read from the whole file. When the file cannot be read (damaged,
// unreadable, an impossible value) after an earlier reading, the earlier value is kept and
// the trouble reported once; without an earlier reading, throws ov::Error.
uint32_t storage_type_setting(const std::string& path);

// Reports trouble with the settings file once (until it reads whole again): cause names the
// file and what is wrong, consequence what the service does about it.
void report_settings_trouble(const std::string& path, const std::string& cause,
                             const std::string& consequence);
// The file read whole: a reported trouble is over, which is reported once.
void settings_read_whole(const std::string& path);

}  // namespace ov::service
