#pragma once
// The command channel behind ExecuteCommand: its settings, its lock, its result texts.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "notify/alarmer/debug_sink.h"
#include "platform/settings.h"

namespace ov::notify::alarmer {

// Number: the longest a command may run, in seconds (1 to 86400); missing or below 1: 60.
inline constexpr char setting_command_time_limit[] = "CommandTimeLimit";
inline constexpr int64_t default_command_time_limit_seconds = 60;
inline constexpr int64_t max_command_time_limit_seconds = 86400;
// Text: the account commands run as when the process runs as root; missing or empty:
// "nobody". An account with user id 0 is refused.
inline constexpr char setting_command_user[] = "CommandUser";
inline constexpr char default_command_user[] = "nobody";

// The static texts of the results.
namespace command_text {
inline constexpr char ok[] = "OK";
inline constexpr char empty[] = "Empty command line";
inline constexpr char not_started[] = "The command interpreter /bin/sh could not be started";
inline constexpr char timed_out[] =
    "The command was stopped at its time limit (setting CommandTimeLimit)";
inline constexpr char bad_variable[] =
    "A variable for the command is not of the form ORV_<NAME>=value";
inline constexpr char bad_account[] =
    "The account for commands (setting CommandUser) does not exist or is root";
inline constexpr char no_settings[] = "The settings file cannot be read";
inline constexpr char status_lost[] = "The end of the command could not be observed";
inline constexpr char unexpected[] = "Unexpected failure in the notification library";
}  // namespace command_text

inline constexpr char command_debug_title[] = "Выполнение команды";

// "exit status N" for 1 to 255, "signal N" for 1 to 64: static texts. Out of range: a
// static text that says so.
const char* exit_status_text(int status);
const char* signal_text(int signal);

// Entries "ORV_<NAME>=value" (NAME of letters, digits and "_") as name and value; false
// when an entry has another form. A null list is empty.
bool parse_command_environment(const char* const* entries,
                               std::vector<std::pair<std::string, std::string>>& out);

struct CommandResult {
    int32_t code = 0;
    const char* message = command_text::ok;  // static
};

// Runs the command as ExecuteCommand describes (ovalarmer_api.h), one at a time in the
// process. Throws nothing but bad_alloc.
CommandResult execute_command(const char* command_line, const char* const* environment,
                              const DebugReporter& debug, const platform::Settings& settings);

}  // namespace ov::notify::alarmer
