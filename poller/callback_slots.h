#pragma once
// The callbacks through which results leave the engine. Prepare replaces them on the
// service's thread while the poll thread calls them, so each call copies the current
// pointer under a short lock and calls it outside the lock: a replacement takes effect
// with the next call, and no call ever sees half a replacement.
#include <cstdint>
#include <mutex>

#include "poller/ovrdr_api.h"

namespace ov::poller {

struct CallbackSet {
    addDataCallback add_data = nullptr;
    raiseAlarmCallback raise_alarm = nullptr;
    releaseAlarmCallback release_alarm = nullptr;
    addTrapCallback add_trap = nullptr;
};

class CallbackSlots {
  public:
    void set(const CallbackSet& callbacks);
    CallbackSet get() const;

    // Each calls the current callback when one is set (a null one is skipped).
    void addData(int64_t time, int32_t reserved, int32_t device_id, int32_t count,
                 const snmp_value* values, const int32_t* measure_ids) const;
    void raiseAlarm(qlm_snmp_alarm_record* record) const;
    void releaseAlarm(qlm_snmp_alarm_record* record) const;
    void addTrap(int64_t time, int32_t count, const char* const* oid_texts,
                 const char* const* value_texts) const;

  private:
    mutable std::mutex m_mutex;
    CallbackSet m_callbacks;  // guarded by m_mutex
};

}  // namespace ov::poller
