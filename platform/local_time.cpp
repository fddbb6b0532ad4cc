/*
 * Works out the zone's constant data-file shift by sampling the local offset at noon in
 * mid-January and mid-July of a year. The smaller offset is the standard one, and any difference
 * between the samples means daylight saving. The shorthand functions take the current year from
 * the UTC clock and apply the resulting ZoneShift.
 */
#include "platform/local_time.h"

#include <ctime>

#include "platform/chart_time.h"

namespace ov::platform {

// Counts years from March so a leap day falls last. For 1970-01-01 the year becomes 1969: era 4,
// year_of_era 369, day_of_year 306, day_of_era 135080, and 4*146097 + 135080 - 719468 = 0.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years: year -1 gives (-400)/400 = -1.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

namespace {

int32_t current_year() {
    const time_t now = std::time(nullptr);
    std::tm utc{};
    // If gmtime_r fails, 1970 is used.
    if (gmtime_r(&now, &utc) == nullptr)
        return 1970;
    return utc.tm_year + 1900;
}

}  // namespace

ZoneShift zone_shift_for_year(int32_t year) {
    reload_time_zone();
    // Noon on 15 January and 15 July: far from any change, one in each half of the year.
    const int32_t january = local_offset_at(days_from_civil(year, 1, 15) * 86400 + 43200);
    const int32_t july = local_offset_at(days_from_civil(year, 7, 15) * 86400 + 43200);
    ZoneShift shift;
    // January +3600 and July +7200 give standard 3600 with daylight saving, so a data-file offset
    // of 7200. January +46800 and July +43200 give standard 43200.
    shift.standard_offset = january < july ? january : july;
    shift.has_daylight_saving = january != july;
    return shift;
}

ZoneShift current_zone_shift() {
    return zone_shift_for_year(current_year());
}

int64_t to_data_file_time(int64_t utc) {
    return current_zone_shift().to_data_file_time(utc);
}

int64_t from_data_file_time(int64_t file_time) {
    return current_zone_shift().from_data_file_time(file_time);
}

int64_t to_local_standard_time(int64_t utc) {
    return current_zone_shift().to_local_standard_time(utc);
}

}  // namespace ov::platform
