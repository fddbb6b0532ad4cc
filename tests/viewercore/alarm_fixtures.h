/*
 * Builds alarm list records for tests from an AlarmSpec whose defaults describe an unreleased
 * check alarm, with tests overriding single fields through designated initializers. It also joins
 * the records' raw bytes into one buffer for a reader. alarmRecord fills the raised part through
 * fill_alarm_list_record and then adds the release part. alarmBytes keeps the records in the order
 * given.
 */
#pragma once
// Alarm list records for the alarm bar's tests and pictures, and their bytes as the service
// sends them.
#include <cstdint>
#include <string>
#include <vector>

#include "model/alarm_record.h"
#include "model/measure_types.h"

namespace ov::viewer::testing {

struct AlarmSpec {
    int64_t raised = 0;
    int64_t released = 0;
    int32_t type = alarm_type_check;
    int32_t device = 100;
    int32_t measure = 101;
    int32_t alarm = 10;
    std::string deviceCaption = "Сервер";
    std::string measureCaption = "Температура";
    std::string alarmName = "Дежурный";
    double value = 27.5;
    int32_t comparer = comparer_greater;
    double border = 25.0;
    double releaseValue = 24.0;
    int32_t releaseComparer = comparer_less;
    double releaseBorder = 24.5;
    std::string releaseAlarmName = "Отбой";
};

inline qlm_snmp_alarm_list_record alarmRecord(const AlarmSpec& s) {
    qlm_snmp_alarm_list_record r;
    fill_alarm_list_record(s.raised, s.device, s.measure, 500, s.comparer, s.border, s.alarm,
                           s.value, s.deviceCaption, s.measureCaption, s.alarmName, s.type, r);
    r.set_release_time(s.released);
    // Release fields are written only for a released alarm; with released at 0 the record keeps
    // what fill_alarm_list_record left in them.
    if (s.released != 0) {
        r.set_release_value(s.releaseValue);
        r.set_release_comparer(s.releaseComparer);
        r.set_release_border_value(s.releaseBorder);
        r.set_release_alarm_name(s.releaseAlarmName);
    }
    return r;
}

// An empty list gives an empty buffer.
inline std::vector<uint8_t> alarmBytes(const std::vector<qlm_snmp_alarm_list_record>& records) {
    std::vector<uint8_t> out;
    for (const auto& r : records)
        out.insert(out.end(), r.bytes().begin(), r.bytes().end());
    return out;
}

}  // namespace ov::viewer::testing
