/*
 * Reads a 1-Wire device's temperature sensors once per due poll. The constructor turns the network
 * address into a serial device path and takes that port's shared bus from the registry. poll holds
 * a BusSession for the whole pass and writes one value per readable active measure. It then
 * releases the bus, publishes the values and runs the checks on every double that is not missing.
 * Last, report_pass reports the pass's first failure, or a recovery.
 */
#include "poller/onewire_device_reader.h"

#include <optional>
#include <utility>

#include "model/event_log_helper.h"
#include "model/measure_types.h"
#include "platform/numbers.h"
#include "poller/engine_events.h"
#include "poller/onewire/bus.h"
#include "poller/onewire/rom.h"

qlm_snmp_device_reader_OneWire::qlm_snmp_device_reader_OneWire(qlm_snmp_device& device,
                                                               const ReaderEnvironment& environment,
                                                               ov::onewire::BusRegistry& buses)
    : qlm_snmp_device_reader(device, environment),
      m_device_path(ov::onewire::onewire_device_path(device.network_address())) {
    // With no path, m_bus stays null and every pass fails with the no-port message.
    if (!m_device_path.empty())
        m_bus = buses.bus(m_device_path);
}

qlm_snmp_device_reader_OneWire::qlm_snmp_device_reader_OneWire(qlm_snmp_device& device,
                                                               const ReaderEnvironment& environment)
    : qlm_snmp_device_reader_OneWire(device, environment, ov::onewire::BusRegistry::shared()) {}

qlm_snmp_device_reader_OneWire::~qlm_snmp_device_reader_OneWire() = default;

void qlm_snmp_device_reader_OneWire::step(bool, const ov::poller::CycleTime&) {}

void qlm_snmp_device_reader_OneWire::drop_replies() {}

// Makes the next poll due at once rather than at its usual time.
void qlm_snmp_device_reader_OneWire::reset() {
    poll_at_once();
}

void qlm_snmp_device_reader_OneWire::poll(const ov::poller::CycleTime& now, std::stop_token stop) {
    if (!take_due(now))
        return;

    // The bus stays held from the first sensor to the last, so a detection searching the
    // same port never cuts into the pass.
    std::optional<ov::onewire::BusSession> session;
    std::string failure;
    if (m_bus) {
        session.emplace(m_bus->acquire(stop));
        // A stop while waiting for the bus drops the pass before any value is written.
        if (session->open_result() == ov::onewire::code::stopped) {
            poll_at_once();
            return;
        }
        // A port that did not open still lets the loop run, so every sensor is written as missing
        // and the port's error becomes the pass's failure.
        if (session->open_result() != 0)
            failure = session->last_error();
    } else {
        failure = "the address names no serial port (COMn or a device path)";
    }

    for (int position = 0; position < item_count(); ++position) {
        qlm_snmp_measure* measure = measure_at(position);
        if (!measure || !measure->active())
            continue;
        // The engine schedules only the first measure; every active one is named in the
        // report.
        record_measure_id(position);
        if (!measure->readable())
            continue;
        // Stays missing_value when the OID carries no ROM or the session is not open.
        double value = missing_value;
        const std::optional<ov::onewire::Rom> rom = ov::onewire::rom_from_oid(measure->oid());
        if (!rom) {
            // Only the first failure of a pass is kept, so the report names its earliest cause.
            if (failure.empty()) {
                failure = ov::platform::c_format(
                    "measure '%s' (id %d): its OID %s carries no ROM code (8 sub-identifiers)",
                    measure->name().c_str(), measure->id(), oid_to_text(measure->oid()).c_str());
            }
        } else if (session && session->open_result() == 0) {
            const ov::onewire::TemperatureResult reading = session->read_temperature(*rom);
            if (reading.code == ov::onewire::code::stopped) {
                // Half a pass is not reported: the values read so far stay in the measures
                // and the next start polls again at once.
                poll_at_once();
                return;
            }
            // A negative code gives missing_value whatever reading.value holds; otherwise the read
            // value is taken as it stands.
            value = reading.code < 0 ? missing_value : reading.value;
            if (is_missing_value(value) && failure.empty())
                failure = session->last_error();
        }
        take_value(position, snmp_value::from_double(value), now.wall);
    }
    // Releasing the bus before publishing and checking lets a detection waiting on the same port
    // start sooner.
    session.reset();

    publish(now.wall);

    // Only measures that got a reading are checked: a sensor without one has nothing to
    // compare, whatever its multiplier and adder would make of the no-value marker.
    for (int position = 0; position < item_count(); ++position) {
        const qlm_snmp_measure* measure = measure_at(position);
        if (!measure || !measure->measure_type() || measure->check_count() == 0)
            continue;
        const snmp_value& reported = values()[static_cast<size_t>(position)];
        if (reported.syntax != snmp_syntax_double || is_missing_value(reported.dNumber))
            continue;
        evaluate_checks(position, now.wall, measure->measure_type()->get_scaled_value(*measure),
                        reported.dNumber, RaiseGate::none);
    }

    report_pass(failure);
}

void qlm_snmp_device_reader_OneWire::report_pass(const std::string& failure) {
    if (failure.empty()) {
        // A recovery event goes out only when release reports that failures were complained of
        // before, so a pass that keeps succeeding reports nothing.
        if (m_complaint.release()) {
            report_event(ov::poller::event_poll_recovered, event_type_information, 0,
                         device_text(device(), "1-Wire device") + ": every sensor reads again", 7);
        }
        return;
    }
    // complain decides whether this failure is reported now; failures it holds back are counted in
    // suppressed and named in the next report.
    if (!m_complaint.complain())
        return;
    std::string text = device_text(device(), "1-Wire device") + ": " + failure;
    if (m_complaint.suppressed() > 0)
        text += ov::platform::c_format(" (%u failed polls not reported)", m_complaint.suppressed());
    report_event(ov::poller::event_poll_failed, event_type_warning, 0, text, 1);
}
