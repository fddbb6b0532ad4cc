/*
 * Holds one device's poll state for the engine. take_due decides when the device is polled, and
 * take_value turns each answer into the measure's value and a scaled slot. update_derived_measures
 * recomputes measures fed from another measure, publish hands the slots to the callbacks, and
 * evaluate_published_checks runs each measure's checks. Those checks raise alarm records into
 * m_open_alarms and release them. All per-item vectors are indexed by item position and sized once
 * from measure_count at construction. Every slot write, and each publish, sets m_values_changed,
 * which take_values_changed reads and clears.
 */
#include "poller/device_reader.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/measure_types.h"
#include "platform/numbers.h"
#include "poller/snmp/qlm_snmp_varbind.h"

namespace {

// Lets a raise value come from the scaled slot when it holds a double, and falls back to the
// unscaled value otherwise.
double double_of(const snmp_value& value, double otherwise) {
    return value.syntax == snmp_syntax_double ? value.dNumber : otherwise;
}

}  // namespace

std::string device_text(const qlm_snmp_device& device, const char* kind) {
    return ov::platform::c_format("%s '%s' (id %d, address '%s')", kind, device.name().c_str(),
                                  device.id(), device.network_address().c_str());
}

qlm_snmp_measure* as_measure(qlm_snmp_named_item* item) {
    // Every cycle asks for each measure several times: the kind settles the usual case
    // without a walk of the type information (only a measure tells kind_measure).
    if (item && item->kind() == kind_measure)
        return static_cast<qlm_snmp_measure*>(item);
    // Other item kinds still pass when they derive from the measure class; groups and other items
    // give null.
    return dynamic_cast<qlm_snmp_measure*>(item);
}

qlm_snmp_device_reader::qlm_snmp_device_reader(qlm_snmp_device& device,
                                               const ReaderEnvironment& environment)
    : m_device(&device), m_environment(environment) {
    // A negative measure_count counts as zero items.
    const auto items = static_cast<size_t>(std::max(device.measure_count(), 0));
    m_measure_ids.assign(items, -1);
    m_values.assign(items, snmp_value::null());
    m_no_answer.assign(items, 0);
    // m_counter_first holds one offset per position plus an end offset, so position i owns the
    // counters in [first[i], first[i+1]). Check counts 2, 0 and 3 give offsets 0, 2, 2, 5 and five
    // counters; a position without a measure owns none.
    m_counter_first.assign(items + 1, 0);
    size_t counters = 0;
    for (size_t i = 0; i < items; ++i) {
        m_counter_first[i] = static_cast<uint32_t>(counters);
        if (const auto* measure = measure_at(static_cast<int>(i)))
            counters += static_cast<size_t>(std::max(measure->check_count(), 0));
    }
    m_counter_first[items] = static_cast<uint32_t>(counters);
    m_check_counters.assign(counters, 0);
}

qlm_snmp_device_reader::~qlm_snmp_device_reader() = default;

qlm_snmp_measure* qlm_snmp_device_reader::measure_at(int position) const {
    if (position < 0 || position >= item_count())
        return nullptr;
    return as_measure(m_device->measure_at(position));
}

bool qlm_snmp_device_reader::take_due(const ov::poller::CycleTime& now) {
    // The first call schedules the device at now plus m_first_delay. The delay is then cleared, so
    // it applies only once.
    if (!m_scheduled) {
        m_scheduled = true;
        m_next_poll = now.monotonic + m_first_delay;
        m_first_delay = {};
    }
    if (now.monotonic < m_next_poll)
        return false;
    // A period below one second would poll in every cycle.
    const std::chrono::seconds period(std::max<int32_t>(m_device->read_period(), 1));
    m_next_poll += period;
    // Periods missed while the process stood still (stopped, suspended, a long stall) are
    // not polled afterwards: every reading of them would carry the time of this cycle, not
    // theirs. The schedule keeps its phase and goes on from the next period ahead.
    if (m_next_poll <= now.monotonic)
        m_next_poll += period * ((now.monotonic - m_next_poll) / period + 1);
    return true;
}

void qlm_snmp_device_reader::record_measure_id(int position) {
    // A position without a measure keeps the id -1 it got at construction.
    if (const auto* measure = measure_at(position)) {
        m_measure_ids[static_cast<size_t>(position)] = measure->id();
    }
}

void qlm_snmp_device_reader::set_value_at(int position, snmp_value value) {
    if (position < 0 || position >= item_count())
        return;
    m_values[static_cast<size_t>(position)] = std::move(value);
    m_values_changed = true;
}

void qlm_snmp_device_reader::take_value(int position, const snmp_value& value, int64_t time) {
    qlm_snmp_measure* measure = measure_at(position);
    // A measure without a type is not read at all: its slot, its no-answer flag and its value stay
    // as they were.
    if (!measure || !measure->measure_type())
        return;
    const qlm_snmp_measure_type& type = *measure->measure_type();
    const auto index = static_cast<size_t>(position);
    // No value marks the position as unanswered and stores missing_value. The checks then see the
    // measure as missing, and update_derived_measures leaves it alone.
    if (snmp_value_is_no_value(value)) {
        m_no_answer[index] = 1;
        set_value_at(position, snmp_value::from_double(missing_value));
        return;
    }
    m_no_answer[index] = 0;
    // A measure with a source takes its value from that source. The SNMP answer only decides
    // whether the position counts as answered.
    if (const qlm_snmp_measure* source = measure->source()) {
        type.set_from_source(*measure, *source);
    } else {
        measure->set_kept_snmp_value(value);
        type.set_from_snmp(*measure, time);
    }
    set_value_at(position, type.get_scaled_snmp_value(*measure));
}

void qlm_snmp_device_reader::update_derived_measures() {
    for (int position = 0; position < item_count(); ++position) {
        qlm_snmp_measure* measure = measure_at(position);
        if (!measure || !measure->measure_type() || !measure->source())
            continue;
        const auto index = static_cast<size_t>(position);
        // Skipping unanswered positions keeps their missing_value instead of a value derived from
        // the source.
        if (m_no_answer[index])
            continue;
        measure->measure_type()->set_from_source(*measure, *measure->source());
        set_value_at(position, measure->measure_type()->get_scaled_snmp_value(*measure));
    }
}

bool qlm_snmp_device_reader::has_no_answer(int position) const {
    if (position < 0 || position >= item_count())
        return false;
    return m_no_answer[static_cast<size_t>(position)] != 0;
}

void qlm_snmp_device_reader::publish(int64_t time) {
    // The changed flag is set even without callbacks. The arrays handed over are parallel, one
    // entry per item position.
    m_values_changed = true;
    if (!m_environment.callbacks)
        return;
    m_environment.callbacks->addData(time, 0, m_device->id(), item_count(), m_values.data(),
                                     m_measure_ids.data());
}

bool qlm_snmp_device_reader::take_values_changed() {
    return std::exchange(m_values_changed, false);
}

qlm_snmp_alarm_record* qlm_snmp_device_reader::find_open_alarm(int32_t check_id) const {
    for (const auto& record : m_open_alarms) {
        // Only unreleased records of this device and check match. Released records stay in the
        // list until remove_open_alarm takes them out.
        if (record->device_id() == m_device->id() && record->source_id() == check_id &&
            !record->is_released()) {
            return record.get();
        }
    }
    return nullptr;
}

void qlm_snmp_device_reader::append_open_alarm(AlarmRecordPtr record) {
    if (record)
        m_open_alarms.push_back(std::move(record));
}

bool qlm_snmp_device_reader::remove_open_alarm(const qlm_snmp_alarm_record* record) {
    // The record is found by identity, not by content.
    const auto it = std::find(m_open_alarms.begin(), m_open_alarms.end(), record);
    if (it == m_open_alarms.end())
        return false;
    m_open_alarms.erase(it);
    return true;
}

int32_t& qlm_snmp_device_reader::counter_slot(int position, int check) {
    const auto index = static_cast<size_t>(position);
    // m_counter_first.size() − 1 is the item count, so an out-of-range position throws instead of
    // indexing.
    if (position < 0 || index >= m_counter_first.size() - 1)
        throw std::out_of_range("check counter of position " + std::to_string(position));
    const size_t slot = m_counter_first[index] + static_cast<size_t>(check);
    if (slot < m_counter_first[index + 1])
        return m_check_counters[slot];
    // Checks beyond those counted at construction get a counter in the map, created at zero on
    // first use.
    return m_extra_counters[{position, check}];
}

int32_t qlm_snmp_device_reader::check_counter(int position, int check) const {
    if (position < 0 || position >= item_count() || check < 0)
        return 0;
    const auto index = static_cast<size_t>(position);
    const size_t slot = m_counter_first[index] + static_cast<size_t>(check);
    if (slot < m_counter_first[index + 1])
        return m_check_counters[slot];
    const auto extra = m_extra_counters.find({position, check});
    return extra != m_extra_counters.end() ? extra->second : 0;
}

void qlm_snmp_device_reader::evaluate_checks(int position, int64_t time, double value,
                                             double raise_value, RaiseGate gate) {
    const qlm_snmp_measure* measure = measure_at(position);
    if (!measure)
        return;
    for (int c = 0; c < measure->check_count(); ++c) {
        const qlm_snmp_measure_control_value* check = measure->check_at(c);
        if (!check)
            continue;
        const bool raise = check->alarm_condition(value, time) != 0;
        if (raise) {
            int32_t* counter =
                gate == RaiseGate::three_in_a_row ? &counter_slot(position, c) : nullptr;
            // With three_in_a_row the counter goes 0→1 on the first raising evaluation and 1→2 on
            // the second, and the third sees 2 > 1 and raises. Any evaluation that does not raise
            // resets the counter to 0. Without the gate an alarm is raised at once.
            const bool gate_open = !counter || *counter > 1;
            if (!find_open_alarm(check->id()) && gate_open) {
                append_open_alarm(
                    qlm_snmp_alarm_record::for_check(*m_device, *check, time, raise_value));
            } else if (counter && *counter < std::numeric_limits<int32_t>::max()) {
                ++*counter;
            }
        } else if (gate == RaiseGate::three_in_a_row) {
            counter_slot(position, c) = 0;
        }

        // The release test runs after the raise in the same pass, so an alarm just raised is
        // released at once when its release condition also holds. The release value is the type's
        // scaled value, or the given value when the measure has no type.
        qlm_snmp_alarm_record* open = find_open_alarm(check->id());
        if (open && check->release_condition(value, time) != 0) {
            open->release(time, measure->measure_type()
                                    ? measure->measure_type()->get_scaled_value(*measure)
                                    : value);
        }
    }
}

void qlm_snmp_device_reader::evaluate_published_checks(int64_t time) {
    for (int position = 0; position < item_count(); ++position) {
        const qlm_snmp_measure* measure = measure_at(position);
        if (!measure || measure->check_count() == 0)
            continue;
        double value = missing_value;
        // An unanswered or untyped measure is checked with missing_value. Its raise value is the
        // slot's double when the slot holds one.
        if (!has_no_answer(position) && measure->measure_type()) {
            value = measure->measure_type()->value_to_double(measure->value());
        }
        const double raise_value = double_of(m_values[static_cast<size_t>(position)], value);
        evaluate_checks(position, time, value, raise_value, RaiseGate::three_in_a_row);
    }
}
