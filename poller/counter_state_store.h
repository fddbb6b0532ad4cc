#pragma once
// Where the engine keeps its running state across a restart (the counter state file in the
// service; a stand-in in tests). The store sees only the devices and their readers, not the
// engine that owns them.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/alarm_record.h"

class qlm_snmp_config;
class qlm_snmp_device_reader;

namespace ov::poller {

// The engine's devices in list order, and the reader of each at the same place (the list is
// shorter while the readers are being made); and its open trap alarms, which belong to no
// reader: what a write stores, and where a read puts those it restores (none when null).
struct EngineState {
    qlm_snmp_config& devices;
    const std::vector<std::unique_ptr<qlm_snmp_device_reader>>& readers;
    std::vector<AlarmRecordPtr>* trap_alarms = nullptr;
};

// Read into the new readers at Start, written after a completed cycle at most once per
// state_write_interval while polling runs, and when the poll thread ends. Results are the
// store's codes (0 on success); the engine does not act on them.
class CounterStateStore {
  public:
    virtual ~CounterStateStore() = default;
    virtual int32_t read_state(const EngineState& engine) = 0;
    virtual int32_t write_state(const EngineState& engine) = 0;
};

}  // namespace ov::poller
