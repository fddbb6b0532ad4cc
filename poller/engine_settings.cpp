/*
 * Reads the SNMP settings into an SnmpSettings, starting from the struct's member defaults and
 * replacing each value that is present and in range. A value out of range is reported as a warning
 * event naming the setting, the file and the rejected number, and only that one setting keeps its
 * default. An exception from the settings reader discards every value read so far, is reported as
 * an error, and gives all defaults.
 */
#include "poller/engine_settings.h"

#include <exception>

#include "model/event_log_helper.h"
#include "platform/numbers.h"
#include "platform/settings.h"
#include "poller/engine_events.h"

namespace ov::poller {
namespace {

uint16_t port_setting(const ov::platform::Settings& settings, const char* name,
                      uint16_t default_port) {
    const std::optional<int64_t> value = settings.number(name);
    if (!value)
        return default_port;
    // Port 0 and anything above 65535 cannot be a uint16_t port, so 70000, for example, is
    // reported and the default kept rather than cut down to 4464.
    if (*value < 1 || *value > 65535) {
        report_event(event_poll_failed, event_type_warning, 0,
                     ov::platform::c_format("Setting %s in '%s' is no port (%lld); %u is used",
                                            name, settings.path().c_str(),
                                            static_cast<long long>(*value), unsigned{default_port}),
                     1);
        return default_port;
    }
    return static_cast<uint16_t>(*value);
}

size_t request_variables_setting(const ov::platform::Settings& settings, size_t default_count) {
    const std::optional<int64_t> value = settings.number("SnmpRequestVariables");
    if (!value)
        return default_count;
    if (*value < 1 || *value > 1000) {
        report_event(event_poll_failed, event_type_warning, 0,
                     ov::platform::c_format("Setting SnmpRequestVariables in '%s' is out of its "
                                            "range 1 to 1000 (%lld); %zu is used",
                                            settings.path().c_str(), static_cast<long long>(*value),
                                            default_count),
                     1);
        return default_count;
    }
    return static_cast<size_t>(*value);
}

}  // namespace

SnmpSettings read_snmp_settings(const ov::platform::Settings& settings) {
    SnmpSettings result;
    try {
        // Each call passes the struct's own default as the fallback, so the defaults are written
        // in one place only.
        result.agent_port = port_setting(settings, "SnmpAgentPort", result.agent_port);
        result.trap_port = port_setting(settings, "SnmpTrapPort", result.trap_port);
        result.request_variables = request_variables_setting(settings, result.request_variables);
        // An empty text counts as missing, so the listening address stays the default.
        if (auto address = settings.text("SnmpTrapAddress"); address && !address->empty()) {
            result.trap_address = *address;
        }
    } catch (const std::exception& e) {
        report_event(event_poll_failed, event_type_error, 0,
                     std::string("SNMP settings cannot be read, defaults are used: ") + e.what(),
                     1);
        return SnmpSettings{};
    }
    return result;
}

}  // namespace ov::poller
