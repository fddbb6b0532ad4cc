#pragma once
// Helpers that only the service uses: the storage type kept in the settings file, the
// expansion of the placeholders of notification texts for one alarm, and a lookup of an int
// in a list.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/settings.h"

class qlm_snmp_alarm_record;

// --- Settings --------------------------------------------------------------------------

// 0 selects the log-file plug-ins, any other value the SQL plug-in.
inline constexpr const char* storage_type_value_name = "StorageType";

// 0 when the settings file can be read and written: it exists (a missing one is created
// empty, mode 0600), its content is sound and its folder lets it be replaced. Else an errno
// value (EBADMSG for a damaged file), and *message, when given, says which file and why.
int open_settings_key(const ov::platform::Settings& settings, std::string* message = nullptr);
int open_settings_key(std::string* message = nullptr);

// StorageType of the settings file; 0 when the file or the value is missing (a missing
// file is created empty, as open_settings_key does). Throws ov::Error naming the file when
// it exists but cannot be read or is damaged, or when the stored number is not a 32-bit
// unsigned value.
uint32_t get_storage_type(const ov::platform::Settings& settings);
uint32_t get_storage_type();
// Writes StorageType. Throws ov::Error naming the file when it cannot be written.
void set_storage_type(ov::platform::Settings& settings, uint32_t value);
void set_storage_type(uint32_t value);

// --- Lists -----------------------------------------------------------------------------

// Position of the first element equal to value, -1 if none.
int index_of_value(const std::vector<int32_t>& list, int32_t value);

// --- Notification texts ----------------------------------------------------------------

// Expanded texts are cut to this many bytes, at a character boundary.
inline constexpr size_t alarm_text_limit = 4095;

// The source text with every occurrence of the placeholder replaced by the value, cut to
// alarm_text_limit bytes. The output may be the source itself. An empty placeholder
// replaces nothing.
void replace_placeholder(std::string& output, std::string_view source, std::string_view placeholder,
                         std::string_view value);

// Local time as the Russian date and time, whatever locales the host has installed: the
// short form "13.12.2026 5:16:44" ("%x %X"), or the long form "13 декабря 2026 г. 5:16:44"
// ("%#x %#X") that a released alarm's %TIME% shows.
std::string russian_date_time(int64_t utc_seconds, bool long_date = false);

// Where an expanded text goes. Device names, check names and trap texts are outside text
// (trap texts and agent names arrive from the network), so each sink gets them in a form
// that cannot change what the text does there.
enum class alarm_text_sink {
    // Mail and ICQ bodies: values as they are.
    plain_text,
    // A /bin/sh command line: each placeholder becomes a double-quoted reference to an
    // environment variable ("${ORV_DEVICE}") that carries its value, so the shell expands
    // the value but never parses it. Inside single quotes the quotes are closed around the
    // reference; inside double quotes it stands bare. A backslash-escaped "%" starts no
    // placeholder.
    command_line,
    // A mail header: CR and LF are removed from the whole text.
    mail_subject,
    // A text handed to the modem: values lose every control character; the template keeps
    // its line ends but loses Ctrl-Z and ESC, which end or cancel the message.
    sms_text,
    // A file name: a value may not add "/" or ".." (each becomes "_") nor control
    // characters.
    file_path,
};

struct alarm_text_expansion {
    std::string text;
    // command_line only: the variables to set in the child (name, value), in the order of
    // their first use, each once.
    std::vector<std::pair<std::string, std::string>> environment;
};

// Expands the placeholders of a notification text for an alarm:
//   %RTIME%      raise time (Russian short form)
//   %TIME%       release time when released, else raise time
//   %DEVICE%     device name           %DEVICE_IP%  device network address
//   %CV%         name of the check     %CVAL%       alarm threshold, "%12.4f"
//   %RVAL%       raise value, "%12.4f"
//   %VALUE%      release value when released, else raise value, "%12.4f"
//   %ALARM_TYPE% "Возврат в норму" when released, else "Выход из нормы"
//   %ALARM%      name of the notification profile (release profile when released)
//   %MEASURE%    measure name (check alarm) or the trap text (trap alarm)
// A record without source, or of a type other than trap or check alarm, gets only the time
// and device placeholders; a trap alarm has no %CV%, %CVAL% or %RVAL%, and no %ALARM% once
// released. A placeholder without a value stays in the text. Values are inserted once and
// never searched for placeholders again.
alarm_text_expansion expand_alarm_text(const qlm_snmp_alarm_record& record,
                                       std::string_view template_text, alarm_text_sink sink);
// The same for plain text, written into output (which may hold the template).
void expand_alarm_text(const qlm_snmp_alarm_record& record, std::string& output,
                       std::string_view template_text);
