/*
 * Answers the editor's detection requests on the caller's thread. detect_device_type resolves the
 * host, opens a session of its own and matches the first sysObjectID it gets back against the
 * configured device types. define_device builds a new device from a type and passes it, with a
 * session for non-1-Wire types, to that type's discovery builder. Both get the agent's address
 * from resolve_agent and their session from open_session, with the configured time-out. New ids
 * are taken, and the type is set, only under the lock that every detection shares.
 * read_detection_options supplies the port and enterprise number that both calls use.
 */
#include "poller/device_detection.h"

#include <exception>
#include <limits>
#include <mutex>
#include <utility>

#include "model/config.h"
#include "model/config_items.h"
#include "model/event_log_helper.h"
#include "platform/numbers.h"
#include "platform/settings.h"
#include "poller/discovery_builders.h"
#include "poller/engine_events.h"
#include "poller/engine_settings.h"
#include "poller/snmp/qlm_snmp_reply.h"
#include "poller/snmp/snmp_endpoint.h"

namespace ov::poller {
namespace {

// A new device is polled once a minute until the editor says otherwise.
constexpr int32_t new_device_read_period = 60;

// Where detection finds the agent, and what the new device keeps as its address.
struct AgentAddress {
    std::string target;  // the resolved address with its port
    std::string stored;  // the resolved address, with the port when the host text named one
};

std::optional<AgentAddress> resolve_agent(std::string_view host, uint16_t agent_port) {
    const bool names_port = parse_snmp_endpoint(host, 0).has_value();
    const std::optional<snmp_endpoint> endpoint = parse_snmp_endpoint(host, agent_port);
    if (!endpoint)
        return std::nullopt;
    const std::optional<snmp_endpoint> resolved = resolve_snmp_endpoint(*endpoint);
    if (!resolved)
        return std::nullopt;
    return AgentAddress{resolved->text(), names_port ? resolved->text() : resolved->host};
}

// A session to the agent with the detection's time-out; null, with the session's error in
// *error, when it cannot be bound.
std::unique_ptr<qlm_snmp_session> open_session(const AgentAddress& agent,
                                               std::string_view community,
                                               const DetectionOptions& options, int32_t* error) {
    auto session = std::make_unique<qlm_snmp_session>(options.agent_port);
    session->open();
    session->set_timeout(options.timeout_ms);
    // The target already holds the port, so the port given to the session's constructor does not
    // decide where the request goes.
    const int32_t result = session->connect(agent.target, community);
    if (result != 0) {
        if (error)
            *error = result < 0 ? result : -1;
        return nullptr;
    }
    return session;
}

}  // namespace

DetectionOptions read_detection_options(const ov::platform::Settings& settings) {
    DetectionOptions options;
    options.agent_port = read_snmp_settings(settings).agent_port;
    try {
        if (const std::optional<int64_t> number = settings.number("BrevilonEnterprise")) {
            // An enterprise number must be positive and fit 32 bits. Zero, negatives and anything
            // above 4294967295 are reported once as a warning and leave brevilon_enterprise empty.
            if (*number >= 1 && *number <= std::numeric_limits<uint32_t>::max()) {
                options.brevilon_enterprise = static_cast<uint32_t>(*number);
            } else {
                report_event(event_poll_failed, event_type_warning, 0,
                             ov::platform::c_format(
                                 "Setting BrevilonEnterprise in '%s' is no enterprise number "
                                 "(%lld); it is not used",
                                 settings.path().c_str(), static_cast<long long>(*number)),
                             1);
            }
        }
    } catch (const std::exception& e) {
        // When the settings cannot be read, the options are still returned with the agent port
        // that was read before the try.
        report_event(event_poll_failed, event_type_error, 0,
                     std::string("Detection settings cannot be read: ") + e.what(), 1);
    }
    return options;
}

int32_t detect_device_type(qlm_snmp_config& config, std::string_view host,
                           std::string_view community, const DetectionOptions& options,
                           uint16_t* agent_port) {
    // The port comes from the parse alone, before resolution, so it is reported even when the host
    // cannot be resolved.
    if (agent_port) {
        const std::optional<snmp_endpoint> endpoint = parse_snmp_endpoint(host, options.agent_port);
        *agent_port = endpoint ? endpoint->port : uint16_t{0};
    }
    const std::optional<AgentAddress> agent = resolve_agent(host, options.agent_port);
    if (!agent)
        return detected_no_answer;
    const std::unique_ptr<qlm_snmp_session> session =
        open_session(*agent, community, options, nullptr);
    if (!session)
        return detected_no_answer;
    qlm_snmp_reply answer;
    // A failed GET and an empty answer both count as no answer, the same as a session that cannot
    // be bound.
    if (session->get(oid_sys_object_id, &answer) != 0 || answer.variables.empty())
        return detected_no_answer;
    const qlm_snmp_varbind& variable = answer.variables.front();
    // An answer that is not an OID skips the type search and falls through to the warning and
    // detected_no_type.
    if (variable.syntax() == SNMP_SYNTAX_OID) {
        // The first match in list order wins. A type with an empty system OID never matches.
        for (const qlm_snmp_device_type* type : config.device_types()) {
            if (!type->system_oid().empty() && variable.value_starts_with(type->system_oid()))
                return type->id();
        }
    }
    // The detection's answer holds a type id only: the identifier the administrator needs to
    // describe a type for this device goes to the service's log.
    report_event(event_detected_no_type, event_type_warning, 0,
                 ov::platform::c_format("Device %.*s answered sysObjectID %s, which no device "
                                        "type of the configuration begins",
                                        static_cast<int>(host.size()), host.data(),
                                        variable.value_text().c_str()),
                 1);
    return detected_no_type;
}

int32_t define_device(qlm_snmp_config& config, std::string_view host, std::string_view community,
                      int32_t device_type_id, std::unique_ptr<qlm_snmp_device>& device,
                      const DetectionOptions& options) {
    // An id that names no type gives -1 before anything is resolved or made.
    qlm_snmp_device_type* type = config.device_type_at(config.device_type_index(device_type_id));
    if (!type)
        return -1;
    const bool one_wire = type->detection_function_code() == detection_function_one_wire;

    std::optional<AgentAddress> agent;
    std::string address;
    if (one_wire) {
        // A port name is no host: it is kept as given, as the 1-Wire reader reads it.
        address = std::string(host);
        if (address.empty())
            return -1;
    } else {
        agent = resolve_agent(host, options.agent_port);
        if (!agent)
            return -1;
        address = agent->stored;
    }

    // The device starts with id 0 and an empty name. Its real id comes under the lock below, and
    // its name comes from sysName when a session answers.
    auto made = std::make_unique<qlm_snmp_device>(0, std::string(), -1, new_device_read_period,
                                                  std::move(address), std::string(community));
    {
        // Concurrent detections share this lock, so two new devices never draw the same id from
        // the configuration's counter.
        std::lock_guard lock(detection_id_mutex());
        made->set_id(config.new_id());
        made->set_device_type(type, config);
    }

    std::unique_ptr<qlm_snmp_session> session;
    // 1-Wire devices get no session, and their discovery builder receives a null session.
    if (!one_wire) {
        int32_t error = -1;
        session = open_session(*agent, community, options, &error);
        // On a session failure the made device is dropped and device is left untouched.
        if (!session)
            return error;
    }
    DiscoveryContext context(config, *made, session.get(), options);
    if (session) {
        // When sysName gives no answer the name stays empty and discovery still runs.
        if (const auto name = context.get(oid_sys_name))
            made->set_name(name->value_text());
    }
    const int32_t result = run_discovery_builder(type->detection_function_code(), context);
    // The session is closed before the device is handed out. device is only moved into when the
    // builder's result is 0 or above.
    session.reset();
    if (result >= 0)
        device = std::move(made);
    return result;
}

}  // namespace ov::poller
