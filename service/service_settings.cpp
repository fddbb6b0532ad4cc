#include "service/service_settings.h"

#include <mutex>
#include <optional>
#include <variant>

#include "model/event_log_helper.h"
#include "model/service_helpers.h"
#include "platform/error.h"
#include "platform/settings.h"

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

const std::map<std::string, setting_kind>& known_settings() {
    static const std::map<std::string, setting_kind> settings = {
        {"ServiceState", setting_kind::number},
        {"StorageType", setting_kind::number},
        {"BlobPassPhrase", setting_kind::text},
        {"SnmpAgentPort", setting_kind::number},
        {"SnmpTrapPort", setting_kind::number},
        {"SnmpTrapAddress", setting_kind::text},
        {"BrevilonEnterprise", setting_kind::number},
        {"RpcSocketPath", setting_kind::text},
        {"RpcSocketMode", setting_kind::text},
        {"RpcSocketGroup", setting_kind::text},
        {"RpcTcpPort", setting_kind::number},
        {"RpcTcpAddress", setting_kind::text},
        {"RpcCertificateFile", setting_kind::text},
        {"RpcKeyFile", setting_kind::text},
        {"RpcMaxFrameSize", setting_kind::number},
        {"RpcMaxConnections", setting_kind::number},
        {"CommandTimeLimit", setting_kind::number},
        {"CommandUser", setting_kind::text},
        {"SmtpCAFile", setting_kind::text},
        {"SmtpAllowUnverified", setting_kind::number},
        {"SmtpAuthMechanism", setting_kind::text},
        {"ICQLoginHost", setting_kind::text},
        {"ICQLoginPort", setting_kind::number},
        {"ModemDevice", setting_kind::text},
        {"DBHost", setting_kind::text},
        {"DBName", setting_kind::text},
        {"DBWindowsAccount", setting_kind::number},
        {"DBUserName", setting_kind::text},
        {"DBPassword", setting_kind::text},
        {"SystemdUnitDir", setting_kind::text},
        // Per-caller bounds of the client transport.
        {"RpcRequestBudgetPerCaller", setting_kind::number},
        {"RpcMaxStartupsPerAddress", setting_kind::number},
    };
    return settings;
}

void check_settings_file(const std::string& path) {
    // Throws naming the file and the damaged line.
    const auto entries = ov::platform::Settings(path).entries();
    std::string wrong;
    for (const auto& [name, entry] : entries) {
        const auto known = known_settings().find(name);
        if (known == known_settings().end())
            continue;
        const bool is_number = std::holds_alternative<int64_t>(entry.value);
        if (is_number == (known->second == setting_kind::number))
            continue;
        // A value of the other type would be taken for a missing one, and its default used
        // without a word.
        wrong += (wrong.empty() ? "" : "; ") + std::string("line ") + std::to_string(entry.line) +
                 ": " + name + " is " + (is_number ? "a number" : "a text") + ", it must be " +
                 kind_name(known->second) + ":";
    }
    if (!wrong.empty())
        throw ov::Error("Settings file '" + path + "' holds values of the wrong type: " + wrong);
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
