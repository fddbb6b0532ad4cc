/*
 * Runs an external command and turns how it ended into a numeric code and a static message.
 * execute_command checks the line and parses the ORV_ variables. It reads the time limit and user
 * from the settings and, as root, looks up a non-root account. Only then does it take
 * g_command_mutex and call run_command. Each failure goes through failed, which reports the line
 * and code to the debug reporter.
 */
#include "notify/alarmer/command_channel.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <optional>

#include "notify/alarmer/command_runner.h"
#include "platform/error.h"

namespace ov::notify::alarmer {
namespace {

constexpr int kMaxSignal = 64;
// A command killed by signal 9 yields code 128 + 9 = 137.
constexpr int32_t kSignalBase = 128;

// Commands run one at a time: a test call waits for the dispatcher's command and the
// other way round.
std::mutex g_command_mutex;

bool valid_variable_name(std::string_view name) {
    constexpr std::string_view prefix = "ORV_";
    // The name must start with ORV_ and have at least one more character: "ORV_" alone fails,
    // while "ORV_level_2" passes.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

struct CommandSettings {
    std::chrono::seconds time_limit{default_command_time_limit_seconds};
    std::string user = default_command_user;
};

// Throws ov::Error naming the file when it cannot be read.
CommandSettings read_settings(const platform::Settings& settings) {
    CommandSettings out;
    // A limit that is absent or below 1 keeps the default, one above the maximum is clamped to it,
    // and an empty user keeps the default user.
    if (auto limit = settings.number(setting_command_time_limit); limit && *limit >= 1)
        out.time_limit = std::chrono::seconds(std::min(*limit, max_command_time_limit_seconds));
    if (auto user = settings.text(setting_command_user); user && !user->empty())
        out.user = *user;
    return out;
}

CommandResult failed(const DebugReporter& debug, const std::string& report_text, int32_t code,
                     const char* message) {
    debug.report(command_debug_title, report_text.c_str(), code);
    return CommandResult{code, message};
}

}  // namespace

const char* exit_status_text(int status) {
    // Function-local statics are built once, so the returned pointers stay valid for the life of
    // the process.
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> t;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = "exit status " + std::to_string(i);
        return t;
    }();
    if (status < 0 || static_cast<size_t>(status) >= texts.size())
        return "exit status out of range";
    return texts[static_cast<size_t>(status)].c_str();
}

const char* signal_text(int signal) {
    static const std::array<std::string, kMaxSignal + 1> texts = [] {
        std::array<std::string, kMaxSignal + 1> t;
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = "signal " + std::to_string(i);
        return t;
    }();
    if (signal < 1 || signal > kMaxSignal)
        return "signal out of range";
    return texts[static_cast<size_t>(signal)].c_str();
}

bool parse_command_environment(const char* const* entries,
                               std::vector<std::pair<std::string, std::string>>& out) {
    // A null array means no variables and succeeds. Only the first '=' splits, so "ORV_A=x=y"
    // gives the value "x=y". On a bad entry the function returns false, and entries already
    // appended stay in out.
    for (const char* const* entry = entries; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos || !valid_variable_name(text.substr(0, equals)))
            return false;
        out.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return true;
}

CommandResult execute_command(const char* command_line, const char* const* environment,
                              const DebugReporter& debug, const platform::Settings& settings) {
    const std::string line = command_line != nullptr ? command_line : "";
    if (line.empty())
        return failed(debug, line, OVALARMER_COMMAND_EMPTY, command_text::empty);

    CommandSpec spec;
    spec.command_line = line;
    if (!parse_command_environment(environment, spec.environment))
        return failed(debug, line, OVALARMER_COMMAND_BAD_VARIABLE, command_text::bad_variable);

    CommandSettings values;
    try {
        values = read_settings(settings);
    } catch (const ov::Error& e) {
        return failed(debug, line + " (" + e.what() + ")", OVALARMER_COMMAND_NO_SETTINGS,
                      command_text::no_settings);
    }
    spec.time_limit = values.time_limit;
    // Only a root process switches account, and it refuses an account that is missing or has uid
    // 0.
    if (geteuid() == 0) {
        spec.account = find_command_account(values.user);
        if (!spec.account || spec.account->uid == 0)
            return failed(debug, line + " (account \"" + values.user + "\")",
                          OVALARMER_COMMAND_BAD_ACCOUNT, command_text::bad_account);
    }

    // The lock is taken after all checks, so a rejected call never waits for a running command.
    std::lock_guard hold(g_command_mutex);
    const CommandOutcome outcome = run_command(spec);
    switch (outcome.end) {
        case CommandEnd::exited:
            if (outcome.value == 0)
                return CommandResult{0, command_text::ok};
            // A non-zero status becomes the code itself: exit 3 gives code 3 and the text "exit
            // status 3".
            return failed(debug, line, outcome.value, exit_status_text(outcome.value));
        case CommandEnd::signalled:
            return failed(debug, line, kSignalBase + outcome.value, signal_text(outcome.value));
        case CommandEnd::timed_out:
            return failed(debug, line, OVALARMER_COMMAND_TIMED_OUT, command_text::timed_out);
        case CommandEnd::not_started:
            return failed(debug, line + " (" + errno_text(outcome.value) + ")",
                          OVALARMER_COMMAND_NOT_STARTED, command_text::not_started);
        case CommandEnd::lost:
            // A lost status, or any value outside the listed ends, falls through to the
            // status-lost result below.
            break;
    }
    return failed(debug, line + " (" + errno_text(outcome.value) + ")",
                  OVALARMER_COMMAND_STATUS_LOST, command_text::status_lost);
}

}  // namespace ov::notify::alarmer
