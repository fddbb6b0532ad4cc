/*
 * Holds the current callback set under a mutex: set replaces all four pointers together, and get
 * returns a copy. Each forwarding method takes its pointer from such a copy, so the callback runs
 * with the mutex already released.
 */
#include "poller/callback_slots.h"

namespace ov::poller {

void CallbackSlots::set(const CallbackSet& callbacks) {
    std::lock_guard lock(m_mutex);
    m_callbacks = callbacks;
}

CallbackSet CallbackSlots::get() const {
    std::lock_guard lock(m_mutex);
    return m_callbacks;
}

void CallbackSlots::addData(int64_t time, int32_t reserved, int32_t device_id, int32_t count,
                            const snmp_value* values, const int32_t* measure_ids) const {
    if (auto callback = get().add_data)
        callback(time, reserved, device_id, count, values, measure_ids);
}

void CallbackSlots::raiseAlarm(qlm_snmp_alarm_record* record) const {
    if (auto callback = get().raise_alarm)
        callback(record);
}

void CallbackSlots::releaseAlarm(qlm_snmp_alarm_record* record) const {
    if (auto callback = get().release_alarm)
        callback(record);
}

void CallbackSlots::addTrap(int64_t time, int32_t count, const char* const* oid_texts,
                            const char* const* value_texts) const {
    // The callback's two arguments after time are filled here with -1 each; callers pass only the
    // time, the count and the texts.
    if (auto callback = get().add_trap)
        callback(time, -1, -1, count, oid_texts, value_texts);
}

}  // namespace ov::poller
