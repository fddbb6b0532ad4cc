// A storage writer that counts what it is handed and writes nothing.
#include <atomic>
#include <cstdint>
#include <string>

#include "stub_loaded.h"

class qlm_snmp_config;
class qlm_snmp_alarm_record;
struct snmp_value;

namespace {
// Data items handed over since the last flush; the atomic lets the engine's callbacks and the
// writer's calls run on different threads.
std::atomic<int> g_queued{0};
}

STUB_EXPORT int32_t dllfPrepareWriter(qlm_snmp_config*) {
    return 0;
}
STUB_EXPORT int32_t dllfUnPrepareWriter(void*) {
    // exchange reads the count and zeroes it in one step, so no item is counted twice or lost
    // between the two. Unlike dllfExecute, this always records, even "wrote 0".
    const int n = g_queued.exchange(0);
    stub_record("dllfUnPrepareWriter wrote " + std::to_string(n));
    return 0;
}
STUB_EXPORT int32_t dllfExecute() {
    const int n = g_queued.exchange(0);
    // Records only when something was queued, so idle flushes leave no lines in the journal.
    if (n > 0)
        stub_record("dllfExecute wrote " + std::to_string(n));
    return 0;
}
STUB_EXPORT int32_t dllfAddData(int64_t, int32_t, int32_t, int32_t, const snmp_value*,
                                const int32_t*) {
    // Only counts the item; its contents are never read.
    ++g_queued;
    return 0;
}
// Records the call without any of the alarm's contents; the same holds for the release below.
STUB_EXPORT int32_t dllfAddAlarm(qlm_snmp_alarm_record*) {
    stub_record("dllfAddAlarm");
    return 0;
}
STUB_EXPORT int32_t dllfReleaseAlarm(qlm_snmp_alarm_record*) {
    stub_record("dllfReleaseAlarm");
    return 0;
}
#ifndef STUB_WITHOUT_ADD_TRAP
STUB_EXPORT int32_t dllfAddTrap(int64_t, int32_t, int32_t, int32_t, const char* const*,
                                const char* const*) {
    return 0;
}
#endif
