#include "service/service_settings.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "model/event_log_helper.h"
#include "model/service_helpers.h"
#include "platform/error.h"
#include "platform/settings.h"
#include "rpc/rpc_server.h"

namespace ov::service {
namespace {

constexpr uint16_t service_category = 4;

const char* kind_name(setting_kind kind) {
    return kind == setting_kind::number ? "number" : "text";
}

// What the process knows of each settings file it reads.
struct FileState {
    std::optional<uint32_t> storage_type;  // as last read whole
    bool troubled = false;                 // a trouble is reported and not over yet
};

std::mutex g_mutex;
std::map<std::string, FileState> g_files;  // guarded by g_mutex

}  // namespace

const std::map<std::string, known_setting>& known_settings() {
    constexpr auto text = [] { return known_setting{}; };
    constexpr auto secret = [] { return known_setting{setting_kind::text, 0, 0, true}; };
    constexpr auto number = [](int64_t low, int64_t high) {
        return known_setting{setting_kind::number, low, high};
    };
    constexpr int64_t port_max = 65535;
    constexpr int64_t u32_max = UINT32_MAX;
    // The ranges are those the readers take; a value outside them would be replaced by a
    // default or refused later, where nobody sees it.
    static const std::map<std::string, known_setting> settings = {
        // The service itself.
        {"ServiceState", number(0, 1)},
        {"StorageType", number(0, u32_max)},
        {"BlobPassPhrase", secret()},
        {"SystemdUnitDir", text()},
        // The polling engine and device detection.
        {"SnmpAgentPort", number(1, port_max)},
        {"SnmpTrapPort", number(1, port_max)},
        {"SnmpTrapAddress", text()},
        {"SnmpRequestVariables", number(1, 1000)},
        {"BrevilonEnterprise", number(1, u32_max)},
        // The client transport (rpc/rpc_server.cpp reads them with these ranges).
        {"RpcSocketPath", text()},
        {"RpcSocketMode",
         known_setting{setting_kind::text, 0, 0, false, text_form::octal_file_mode}},
        {"RpcSocketGroup", text()},
        {"RpcTcpPort", number(0, port_max)},
        {"RpcTcpAddress", text()},
        {"RpcCertificateFile", text()},
        {"RpcKeyFile", text()},
        {"RpcMaxFrameSize", number(64 * 1024, int64_t{1} << 30)},
        {"RpcMaxConnections", number(1, port_max)},
        {"RpcMaxLocalConnections", number(1, port_max)},
        {"RpcMaxStartups", number(1, port_max)},
        {"RpcMaxConnectionsPerAccount", number(1, port_max)},
        {"RpcRequestTimeout", number(1, 3600)},
        {"RpcHandshakeTimeout", number(1, 3600)},
        {"RpcLoginAnswerTime", number(0, 60000)},
        {"RpcLoginFailures", number(0, 1000)},
        {"RpcLoginFailureWindow", number(1, 86400)},
        {"RpcLoginBlockTime", number(1, 86400)},
        {"RpcLoginBlockTimeMax", number(1, 7 * 86400)},
        {"RpcRequestBudget", number(64 * 1024, int64_t{1} << 40)},
        {"RpcRequestBudgetPerCaller", number(64 * 1024, int64_t{1} << 40)},
        {"RpcRequestBudgetReserve", number(0, (int64_t{1} << 40) - 64 * 1024)},
        {"RpcMaxStartupsPerAddress", number(1, port_max)},
        // Notifications.
        {"CommandTimeLimit", number(1, 86400)},
        {"CommandUser", text()},
        {"SmtpCAFile", text()},
        {"SmtpAllowUnverified", number(0, 1)},
        {"SmtpAuthMechanism", text()},
        {"ICQLoginHost", text()},
        {"ICQLoginPort", number(1, port_max)},
        {"ModemDevice", text()},
        // The SQL storage; the flag is the configuration's, which may hold any 32-bit value.
        {"DBHost", text()},
        {"DBName", text()},
        {"DBWindowsAccount", number(INT32_MIN, INT32_MAX)},
        {"DBUserName", text()},
        {"DBPassword", secret()},
        // The alarm history one answer holds (service/client_interface.cpp cuts it further to
        // what fits in a frame).
        {"AlarmListMaxRecords", number(1, INT32_MAX)},
    };
    return settings;
}

namespace {

// The value as the line writes it, with control characters shown as escapes.
std::string written_value(const ov::platform::Settings::Value& value, bool secret) {
    if (secret)
        return std::holds_alternative<int64_t>(value) ? "number:(not shown)" : "text:(not shown)";
    if (const auto* number = std::get_if<int64_t>(&value))
        return "number:" + std::to_string(*number);
    std::string out = "text:";
    for (const char c : std::get<std::string>(value)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            out += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The form the reader of an octal file mode takes: octal digits up to 07777.
// An empty text counts as a missing value.
bool octal_file_mode(const std::string& text) {
    unsigned bits = 0;
    for (const char c : text) {
        if (c < '0' || c > '7')
            return false;
        bits = bits * 8 + static_cast<unsigned>(c - '0');
        if (bits > 07777)
            return false;
    }
    return true;
}

std::string range_text(const known_setting& rule) {
    return std::to_string(rule.low) + " to " + std::to_string(rule.high);
}

// What is wrong with one known value; empty when it may stand.
std::string value_problem(const known_setting& rule, const ov::platform::Settings::Value& value) {
    const auto* number = std::get_if<int64_t>(&value);
    if ((number != nullptr) != (rule.kind == setting_kind::number)) {
        // A value of the other type would be taken for a missing one, and its default used
        // without a word.
        std::string need = std::string("it must be ") + kind_name(rule.kind) + ":";
        if (rule.kind == setting_kind::number)
            need += " (" + range_text(rule) + ")";
        return std::string("is ") + (number ? "a number" : "a text") + ", " + need;
    }
    if (number && (*number < rule.low || *number > rule.high))
        return "is outside " + range_text(rule);
    if (rule.form == text_form::octal_file_mode && !octal_file_mode(std::get<std::string>(value)))
        return "is no octal file mode (up to 7777, such as text:0660)";
    return {};
}

// A number that must be at least another one (which may be missing: its default stands).
struct at_least {
    const char* name;
    const char* other;
    // Defaults of the two when missing; none: the rule holds only when the value is there.
    std::optional<int64_t> name_default;
    int64_t other_default;
};

const std::vector<at_least>& at_least_rules() {
    // A frame that fits in no budget could never be received; a longest block shorter than
    // the first could never be.
    static const ov::rpc::RpcServerOptions rpc;
    static const std::vector<at_least> rules = {
        {"RpcRequestBudget", "RpcMaxFrameSize", static_cast<int64_t>(rpc.requestBudget),
         rpc.maxFrameSize},
        {"RpcRequestBudgetPerCaller", "RpcMaxFrameSize", std::nullopt, rpc.maxFrameSize},
        {"RpcLoginBlockTimeMax", "RpcLoginBlockTime", rpc.loginLimits.maxBlock.count(),
         rpc.loginLimits.block.count()},
    };
    return rules;
}

using Entries = std::map<std::string, ov::platform::Settings::Entry>;

// A number of the file that may stand by itself, for the rules between values.
const ov::platform::Settings::Entry* usable_number(const Entries& entries, const char* name) {
    const auto found = entries.find(name);
    if (found == entries.end() || !std::holds_alternative<int64_t>(found->second.value))
        return nullptr;
    const auto known = known_settings().find(name);
    if (known != known_settings().end() &&
        !value_problem(known->second, found->second.value).empty())
        return nullptr;
    return &found->second;
}

// Each value that does not fit the other one it must match, with the line to mend: the
// value's own when it is in the file, else the other's.
void relation_problems(const Entries& entries, std::vector<std::pair<size_t, std::string>>& wrong) {
    for (const at_least& rule : at_least_rules()) {
        const auto* value = usable_number(entries, rule.name);
        const auto* other = usable_number(entries, rule.other);
        if ((!value && !rule.name_default) || (!value && !other))
            continue;
        const int64_t have = value ? std::get<int64_t>(value->value) : *rule.name_default;
        const int64_t need = other ? std::get<int64_t>(other->value) : rule.other_default;
        if (have >= need)
            continue;
        if (value) {
            const std::string where =
                other ? "line " + std::to_string(other->line) : std::string("its default");
            wrong.emplace_back(value->line, "line " + std::to_string(value->line) + ": " +
                                                rule.name + "=number:" + std::to_string(have) +
                                                " is less than " + rule.other + " " +
                                                std::to_string(need) + " (" + where +
                                                "); it must be at least that");
        } else {
            wrong.emplace_back(other->line, "line " + std::to_string(other->line) + ": " +
                                                rule.other + "=number:" + std::to_string(need) +
                                                " is more than " + rule.name + " " +
                                                std::to_string(have) + " (its default); set " +
                                                rule.name + " to at least that");
        }
    }
}

// The reserve of the request budget must leave the other accounts a frame of the largest
// size; the line to mend is the reserve's own.
void reserve_problem(const Entries& entries, std::vector<std::pair<size_t, std::string>>& wrong) {
    const auto* reserve = usable_number(entries, "RpcRequestBudgetReserve");
    if (!reserve)
        return;
    static const ov::rpc::RpcServerOptions rpc;
    const auto* budget = usable_number(entries, "RpcRequestBudget");
    const auto* frame = usable_number(entries, "RpcMaxFrameSize");
    const int64_t whole = budget ? std::get<int64_t>(budget->value) : rpc.requestBudget;
    const int64_t largest = frame ? std::get<int64_t>(frame->value) : rpc.maxFrameSize;
    const int64_t have = std::get<int64_t>(reserve->value);
    // A budget below the frame is its own rule's to name.
    if (whole < largest || have <= whole - largest)
        return;
    auto where = [](const ov::platform::Settings::Entry* entry) {
        return entry ? "line " + std::to_string(entry->line) : std::string("its default");
    };
    wrong.emplace_back(
        reserve->line,
        "line " + std::to_string(reserve->line) + ": RpcRequestBudgetReserve=number:" +
            std::to_string(have) + " leaves less than RpcMaxFrameSize " + std::to_string(largest) +
            " (" + where(frame) + ") of RpcRequestBudget " + std::to_string(whole) + " (" +
            where(budget) + "); it must be at most " + std::to_string(whole - largest));
}

}  // namespace

void check_settings_file(const std::string& path) {
    // Throws naming the file and the damaged line.
    const auto entries = ov::platform::Settings(path).entries();
    std::vector<std::pair<size_t, std::string>> wrong;
    for (const auto& [name, entry] : entries) {
        const auto known = known_settings().find(name);
        if (known == known_settings().end())
            continue;
        const std::string problem = value_problem(known->second, entry.value);
        if (problem.empty())
            continue;
        wrong.emplace_back(entry.line, "line " + std::to_string(entry.line) + ": " + name + "=" +
                                           written_value(entry.value, known->second.secret) + " " +
                                           problem);
    }
    relation_problems(entries, wrong);
    reserve_problem(entries, wrong);
    if (wrong.empty())
        return;
    std::sort(wrong.begin(), wrong.end());
    std::string text;
    for (const auto& [line, what] : wrong)
        text += (text.empty() ? "" : "; ") + what;
    throw ov::Error("Settings file '" + path + "' holds values that cannot be used: " + text);
}

uint32_t storage_type_setting(const std::string& path) {
    try {
        ov::platform::Settings settings(path);
        const uint32_t type = get_storage_type(settings);
        {
            std::lock_guard lock(g_mutex);
            g_files[path].storage_type = type;
        }
        settings_read_whole(path);
        return type;
    } catch (const ov::Error& e) {
        std::optional<uint32_t> kept;
        {
            std::lock_guard lock(g_mutex);
            kept = g_files[path].storage_type;
        }
        if (!kept)
            throw;
        report_settings_trouble(path, e.what(),
                                "the service keeps the values it read before (StorageType " +
                                    std::to_string(*kept) + ") until the file is repaired");
        return *kept;
    }
}

void report_settings_trouble(const std::string& path, const std::string& cause,
                             const std::string& consequence) {
    {
        std::lock_guard lock(g_mutex);
        FileState& state = g_files[path];
        if (state.troubled)
            return;
        state.troubled = true;
    }
    report_event(event_settings_trouble, event_type_error, service_category,
                 cause + "; " + consequence, 7);
}

void settings_read_whole(const std::string& path) {
    {
        std::lock_guard lock(g_mutex);
        FileState& state = g_files[path];
        if (!state.troubled)
            return;
        state.troubled = false;
    }
    report_event(event_settings_whole_again, event_type_information, service_category,
                 "Settings file '" + path + "' is read whole again", 2);
}

}  // namespace ov::service
