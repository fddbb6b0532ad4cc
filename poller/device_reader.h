#pragma once
// The abstract device reader that the poll cycle drives: one per configured device, with
// the device's scheduled measure ids, its last published values, the per-check counters
// of the raise gate and the device's open alarms. The SNMP and 1-Wire readers derive from
// it and implement the operations.
//
// Everything here runs on the poll thread (and in Start, before the thread runs), except
// what the comments say.
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "model/alarm_record.h"
#include "model/config_items.h"
#include "model/snmp_value.h"
#include "poller/callback_slots.h"
#include "poller/time_source.h"

namespace ov::poller {
class Pinger;
}

// What the engine gives every reader it creates.
struct ReaderEnvironment {
    const ov::poller::CallbackSlots* callbacks = nullptr;
    // The port of a device address that names none.
    uint16_t agent_port = 161;
    // The ICMP echo of the ping measures, shared by every reader; may be null (a ping then
    // gives the no-answer value).
    std::shared_ptr<ov::poller::Pinger> pinger;
    // Variables an SNMP reader puts into one GetRequest at most.
    size_t request_variables = 50;
};

// The measure an item of a device's measure list is, or nullptr (a group).
qlm_snmp_measure* as_measure(qlm_snmp_named_item* item);

// How messages name a device: "<kind> 'name' (id N, address 'address')".
std::string device_text(const qlm_snmp_device& device, const char* kind = "Device");

class qlm_snmp_device_reader {
  public:
    // The arrays are sized from the device's measure list now; the reader never follows
    // later changes of the device.
    qlm_snmp_device_reader(qlm_snmp_device& device, const ReaderEnvironment& environment);
    virtual ~qlm_snmp_device_reader();
    qlm_snmp_device_reader(const qlm_snmp_device_reader&) = delete;
    qlm_snmp_device_reader& operator=(const qlm_snmp_device_reader&) = delete;

    // --- The five operations, in slot order.
    // Polls when the read period is due (take_due). A poll that waits (ping, 1-Wire
    // conversion) ends its wait early when stop is requested.
    virtual void poll(const ov::poller::CycleTime& now, std::stop_token stop) = 0;
    // Takes in what has arrived (an SNMP reader reads its session here); publishes and
    // evaluates the checks when a poll's answers are complete, or when force is set.
    virtual void step(bool force, const ov::poller::CycleTime& now) = 0;
    // Drops queued replies.
    virtual void drop_replies() = 0;
    // Drops queued replies and requests; the next poll call polls at once.
    virtual void reset() = 0;
    // Records the ids of the active measures from position start on, count of them (and,
    // for SNMP, adds their GET variables); returns the position after the last one handled,
    // or the number of items when the list ends first.
    virtual int32_t schedule(int32_t start, int32_t count) {
        return schedule_active(start, count, [](int) { return true; });
    }

    qlm_snmp_device& device() const { return *m_device; }
    int item_count() const { return static_cast<int>(m_measure_ids.size()); }
    // The measure at a position of the device's list, nullptr for a group or outside.
    qlm_snmp_measure* measure_at(int position) const;

    // --- Schedule. The next poll is monotonic time; "not scheduled" means the next call
    // of take_due polls at once and starts the schedule from then.
    // True when a poll is due now; then the next poll moves to the first period of the
    // schedule's phase after now (a late cycle keeps the phase, and a reader several
    // periods behind polls once, not once for each period it missed).
    bool take_due(const ov::poller::CycleTime& now);
    // Polls at the next poll call (a received trap, reset()).
    void poll_at_once() {
        m_scheduled = false;
        m_first_delay = {};
    }
    // The first poll (the next one while not scheduled) waits this long after the cycle
    // that would have polled, so a large configuration's first polls spread over the read
    // period; the schedule keeps that phase. poll_at_once() cancels the wait.
    void delay_first_poll(std::chrono::milliseconds delay) { m_first_delay = delay; }
    bool is_scheduled() const { return m_scheduled; }
    ov::poller::MonotonicTime next_poll() const { return m_next_poll; }

    // --- Values as published.
    const std::vector<int32_t>& measure_ids() const { return m_measure_ids; }
    const std::vector<snmp_value>& values() const { return m_values; }
    // The id of the measure at a position is published from now on.
    void record_measure_id(int position);
    // Lets the measure at a position take a value that arrived for it at a time (an SNMP
    // binding, a sensor reading): through set_from_source when the measure has a source
    // measure, else kept as its SNMP value and converted by set_from_snmp; the published
    // value becomes the type's scaled value. noSuchObject, noSuchInstance, endOfMibView and
    // NULL are no answer: the measure keeps its storage, and it is published and
    // evaluated as the missing value until an answer comes.
    void take_value(int position, const snmp_value& value, int64_t time);
    // Recomputes every measure that has a source measure from it (before a publication).
    void update_derived_measures();
    // True when the measure at a position had no answer to the last value it was asked for.
    bool has_no_answer(int position) const;
    // Reports the values through the data callback with the time (reserved 0, the device
    // id, the number of items, the values, the measure ids).
    void publish(int64_t time);
    // Tells the engine that measure values changed, so the current values that clients
    // read are renewed after this cycle (publish() does it too).
    void mark_values_changed() { m_values_changed = true; }
    // The flag, cleared (the engine's snapshot).
    bool take_values_changed();

    // --- Alarms.
    const std::vector<AlarmRecordPtr>& open_alarms() const { return m_open_alarms; }
    // The first open alarm of this device for the check with that id, null when none. A
    // released record that still waits for its writer is not open: it blocks no new raise.
    qlm_snmp_alarm_record* find_open_alarm(int32_t check_id) const;
    void append_open_alarm(AlarmRecordPtr record);
    // Takes the record out of the open alarms, by identity; false when it is not there.
    bool remove_open_alarm(const qlm_snmp_alarm_record* record);

    enum class RaiseGate {
        // SNMP publication: raise when the condition held at the two previous
        // publications as well.
        three_in_a_row,
        // 1-Wire poll and trap: raise the first time.
        none,
    };
    // Evaluates every check of the measure at a position with the value at the time: a
    // raised condition (through the gate) creates a check alarm with raise_value in the
    // open alarms; an open alarm whose release condition holds is released with the
    // measure type's scaled value. A record found open is released by its own release
    // condition only.
    void evaluate_checks(int position, int64_t time, double value, double raise_value,
                         RaiseGate gate);
    // The SNMP publication path: every measure (active or not), valued by its type's
    // value_to_double of its storage (the missing value without an answer), raised with
    // the published value, through the three-in-a-row gate.
    void evaluate_published_checks(int64_t time);
    // The consecutive-hit counter of a check of the measure at a position.
    int32_t check_counter(int position, int check) const;

  protected:
    const ReaderEnvironment& environment() const { return m_environment; }
    // The walk of schedule(): records the id of each active measure from start on and hands
    // its position to take, which answers whether that measure counts towards count.
    template <class Take>
    int32_t schedule_active(int32_t start, int32_t count, Take take) {
        for (int position = start < 0 ? 0 : start; position < item_count(); ++position) {
            const qlm_snmp_measure* measure = measure_at(position);
            if (!measure || !measure->active())
                continue;
            record_measure_id(position);
            if (take(position) && --count == 0)
                return position + 1;
        }
        return item_count();
    }
    // The value published at a position (measures without a type stay NULL).
    void set_value_at(int position, snmp_value value);

  private:
    int32_t& counter_slot(int position, int check);

    qlm_snmp_device* m_device;
    ReaderEnvironment m_environment;
    std::vector<int32_t> m_measure_ids;
    std::vector<snmp_value> m_values;
    std::vector<uint8_t> m_no_answer;
    // The consecutive-hit counters of the checks, in one array: those of the measure at a
    // position start at m_counter_first[position] (one past the last position: the end).
    // A check beyond the count the measure had when the reader was made counts in
    // m_extra_counters.
    std::vector<uint32_t> m_counter_first;
    std::vector<int32_t> m_check_counters;
    std::map<std::pair<int, int>, int32_t> m_extra_counters;
    bool m_scheduled = false;
    std::chrono::milliseconds m_first_delay{0};
    ov::poller::MonotonicTime m_next_poll{};
    bool m_values_changed = true;
    std::vector<AlarmRecordPtr> m_open_alarms;
};
