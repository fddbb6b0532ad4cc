/*
 * Builds a listed alarm with both its raise and its release parts. The shared routine fills the
 * raise part first, then each release field is set on the record.
 */
#include "model/alarm_list_release.h"

void fill_alarm_list_record_released(
    qlm_snmp_alarm_list_record& record, int64_t raise_time, int32_t device_id, int32_t measure_id,
    int32_t check_id, int32_t comparer, double border_value, int32_t alarm_id, double value,
    std::string_view device_caption, std::string_view measure_caption, std::string_view alarm_name,
    int32_t alarm_type, int64_t release_time, int32_t release_comparer, double release_border_value,
    int32_t release_alarm_id, double release_value, std::string_view release_alarm_name) {
    fill_alarm_list_record(raise_time, device_id, measure_id, check_id, comparer, border_value,
                           alarm_id, value, device_caption, measure_caption, alarm_name, alarm_type,
                           record);
    // These setters must come after fill_alarm_list_record, because that routine sets the release
    // time to 0. In the other order the release time would be lost.
    record.set_release_time(release_time);
    record.set_release_comparer(release_comparer);
    record.set_release_border_value(release_border_value);
    record.set_release_alarm_id(release_alarm_id);
    record.set_release_value(release_value);
    record.set_release_alarm_name(release_alarm_name);
}
