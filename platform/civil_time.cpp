/*
 * Splits a count of seconds into a UTC civil date and time, using whole-day arithmetic over
 * 400-year eras.
 */
#include "platform/civil_time.h"

namespace ov::platform {

civil_time civil_from_seconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Floors the division for negatives: -1 gives day -1 and 86399 seconds, which is 1969-12-31
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days counted in eras of 400 years from 0000-03-01, so that the leap day ends a year.
    days += 719468;
    // Floor division by the era length. Day 0 (1970-01-01) gives era 4 and day of era 135080, then
    // month index 10, which maps to January 1970.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
}

}  // namespace ov::platform
