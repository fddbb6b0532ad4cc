#include "poller/trap_handler.h"

#include <ctime>
#include <limits>

#include "model/event_log_helper.h"
#include "model/measure_types.h"
#include "platform/numbers.h"
#include "poller/engine_events.h"
#include "poller/snmp/snmp_endpoint.h"

namespace ov::poller {
namespace {

// Room enough for any text a value has: a trap's texts are as long as their content.
constexpr size_t whole_text = std::numeric_limits<size_t>::max();

// Cuts a UTF-8 text after at most `characters` characters (a byte that does not start a
// sequence counts as a character of its own, so a damaged text is cut too).
void cut_characters(std::string& text, size_t characters) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        if (seen == characters) {
            text.resize(i);
            return;
        }
        ++seen;
    }
}

// The double a measure's checks are evaluated with on the trap path: the measure's current
// value scaled; a measure that has never had a value has none.
double trap_path_value(const qlm_snmp_device_reader& reader, int position,
                       const qlm_snmp_measure& measure) {
    const qlm_snmp_measure_type* type = measure.measure_type();
    if (!type || reader.has_no_answer(position) ||
        snmp_value_is_no_value(measure.kept_snmp_value()))
        return missing_value;
    const snmp_value scaled = type->get_scaled_snmp_value(measure);
    return scaled.syntax == snmp_syntax_double ? scaled.dNumber : missing_value;
}

void reevaluate_named_measures(qlm_snmp_device_reader& reader,
                               const std::vector<qlm_snmp_varbind>& bindings, int64_t time) {
    for (int position = 0; position < reader.item_count(); ++position) {
        const qlm_snmp_measure* measure = reader.measure_at(position);
        if (!measure || !measure->readable() || !measure->active() || measure->check_count() == 0)
            continue;
        bool named = false;
        for (const qlm_snmp_varbind& binding : bindings) {
            if (binding.name_starts_with(measure->oid())) {
                named = true;
                break;
            }
        }
        // The checks raise at the first evaluation on this path, so evaluating them once
        // per named measure is the same as once per naming binding.
        if (!named)
            continue;
        const double value = trap_path_value(reader, position, *measure);
        reader.evaluate_checks(position, time, value, value,
                               qlm_snmp_device_reader::RaiseGate::none);
    }
}

}  // namespace

int64_t trap_callback_time(int64_t utc_seconds) {
    // timezone: seconds west of UTC of the zone's standard time (tzset ran when the
    // running configuration was made).
    return utc_seconds - static_cast<int64_t>(timezone);
}

std::string trap_alarm_text(const qlm_snmp_trap& trap,
                            const std::vector<qlm_snmp_varbind>& bindings) {
    std::string text = trap.name();
    for (const qlm_snmp_varbind& binding : bindings) {
        for (int i = 0; i < trap.value_count(); ++i) {
            const qlm_snmp_trap_value_common* variable = trap.value_at(i);
            if (!variable || !binding.name_starts_with(variable->oid()))
                continue;
            text += ' ';
            variable->append_value_text(binding.name(), binding.value(), text);
        }
    }
    cut_characters(text, trap_text_characters);
    return text;
}

bool trap_raises(const qlm_snmp_trap& trap, const std::vector<qlm_snmp_varbind>& bindings) {
    for (const qlm_snmp_varbind& binding : bindings) {
        if (!binding.name_starts_with(snmp_oid_trap_oid))
            continue;
        if (trap.oid().empty() || binding.value_starts_with(trap.oid()))
            return true;
    }
    return false;
}

TrapSenders::TrapSenders(const qlm_snmp_config& config) {
    for (qlm_snmp_device* device : config.devices()) {
        const std::string& address = device->network_address();
        if (address.empty())
            continue;
        m_devices.emplace(address, device);
        // Addresses may carry the agent's port; the host part is what a trap comes from.
        if (const auto endpoint = parse_snmp_endpoint(address, 1))
            m_devices.emplace(endpoint->host, device);
    }
}

qlm_snmp_device* TrapSenders::find(const std::string& sender) const {
    const auto found = m_devices.find(sender);
    return found != m_devices.end() ? found->second : nullptr;
}

qlm_snmp_device* device_of_trap_sender(const qlm_snmp_config& config, const std::string& sender) {
    return TrapSenders(config).find(sender);
}

void SnmpTrapHandler::handle(qlm_snmp_config_reader& engine, const qlm_snmp_reply& trap,
                             const CycleTime& now) {
    const std::vector<qlm_snmp_varbind>* bindings = &trap.variables;
    std::vector<qlm_snmp_varbind> kept;
    if (trap.variables.size() > variable_cap) {
        if (m_cut_traps++ == 0) {
            report_event(event_poll_failed, event_type_warning, 0,
                         platform::c_format("Trap from '%s' has %zu variables; only the first "
                                            "%zu are taken (later cuts are not reported)",
                                            trap.source_address.c_str(), trap.variables.size(),
                                            variable_cap),
                         1);
        }
        kept.assign(trap.variables.begin(),
                    trap.variables.begin() + static_cast<std::ptrdiff_t>(variable_cap));
        bindings = &kept;
    }

    // 1, 2. Reported to storage, whatever the sender.
    std::vector<std::string> oid_texts;
    std::vector<std::string> value_texts;
    oid_texts.reserve(bindings->size());
    value_texts.reserve(bindings->size());
    for (const qlm_snmp_varbind& binding : *bindings) {
        oid_texts.push_back(oid_to_text(binding.name()));
        value_texts.push_back(snmp_value_text(binding.value(), whole_text));
    }
    std::vector<const char*> oid_pointers;
    std::vector<const char*> value_pointers;
    for (size_t i = 0; i < oid_texts.size(); ++i) {
        oid_pointers.push_back(oid_texts[i].c_str());
        value_pointers.push_back(value_texts[i].c_str());
    }
    engine.callbacks().addTrap(trap_callback_time(now.wall), static_cast<int32_t>(oid_texts.size()),
                               oid_pointers.data(), value_pointers.data());

    // 3. The device that sent it, if any.
    if (!m_senders)
        m_senders.emplace(engine);
    qlm_snmp_device* device = m_senders->find(trap.source_address);
    if (!device)
        return;
    qlm_snmp_device_reader* reader = engine.reader_of_device(device->id());

    // 4. The checks of the measures the trap names.
    if (reader)
        reevaluate_named_measures(*reader, *bindings, now.wall);

    // 5. The device's trap alarms, one per configured trap; each text is complete before
    // the raise callback hands the record on.
    for (int i = 0; i < device->trap_count(); ++i) {
        const auto* configured = dynamic_cast<const qlm_snmp_trap*>(device->trap_at(i));
        if (!configured || !configured->active() || !trap_raises(*configured, *bindings))
            continue;
        AlarmRecordPtr record = qlm_snmp_alarm_record::for_trap(*device, *configured, now.wall);
        record->set_name(trap_alarm_text(*configured, *bindings));
        engine.announce_trap_alarm(std::move(record), now);
    }

    // 6. Polled at once, its schedule starting from now.
    if (reader)
        reader->poll_at_once();
}

}  // namespace ov::poller
