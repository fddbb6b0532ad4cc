#pragma once
// The local-time shifts of the stored times, from the process's time zone (TZ, else
// /etc/localtime), in one place: the data log files, their reader and the SQL side use the
// same numbers.
//
// Data log files carry their times shifted by a constant: the zone's standard offset plus
// one hour when the zone keeps daylight saving at all, the whole year (in such zones the
// summer's local time). The shift does not jump at a daylight-saving change, so every
// stored time maps back to exactly one UTC time.
#include <cstdint>

namespace ov::platform {

struct ZoneShift {
    // Seconds east of UTC of the zone's standard time.
    int32_t standard_offset = 0;
    // The zone keeps daylight saving under its current rules.
    bool has_daylight_saving = false;

    // The shift of the data log files, in seconds east of UTC.
    int32_t data_file_offset() const { return standard_offset + (has_daylight_saving ? 3600 : 0); }
    int64_t to_data_file_time(int64_t utc) const { return utc + data_file_offset(); }
    int64_t from_data_file_time(int64_t file_time) const { return file_time - data_file_offset(); }
    // UTC shifted by the standard offset alone (no daylight saving): the trap times.
    int64_t to_local_standard_time(int64_t utc) const { return utc + standard_offset; }

    bool operator==(const ZoneShift&) const = default;
};

// The zone's offsets as the current rules give them, read afresh (a changed TZ counts from
// the next call). The standard offset is the smaller of the offsets in force in January and
// in July of the current year, so zones whose "daylight" time is the winter one still get
// their summer time as the data-file shift.
ZoneShift current_zone_shift();

// The same for a given year (tests and tools).
ZoneShift zone_shift_for_year(int32_t year);

// Days from 1970-01-01 to the civil date (proleptic Gregorian), for any year; the stored
// time texts and the zone look-ups count their days with it.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);

// Shorthands with current_zone_shift().
int64_t to_data_file_time(int64_t utc);
int64_t from_data_file_time(int64_t file_time);
int64_t to_local_standard_time(int64_t utc);

}  // namespace ov::platform
