#include "sqlstore/wall_time.h"

#include <cmath>
#include <ctime>

#include "platform/chart_time.h"

namespace ov::sqlstore {

using ov::platform::chart_time_epoch_offset;

int64_t wall_seconds_of_utc(int64_t utc) {
    return static_cast<int64_t>(std::floor(ov::platform::to_chart_time(utc))) -
           chart_time_epoch_offset;
}

int64_t utc_of_wall_seconds(int64_t wall_seconds) {
    return ov::platform::utc_from_chart_time(
        static_cast<double>(wall_seconds + chart_time_epoch_offset));
}

double wall_seconds_of_chart(double chart_time) {
    return chart_time - static_cast<double>(chart_time_epoch_offset);
}

double chart_of_wall_seconds(double wall_seconds) {
    return wall_seconds + static_cast<double>(chart_time_epoch_offset);
}

namespace {

void put_digits(char* at, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::string timestamp_text(int64_t wall_seconds) {
    // The civil date of a day count (days since 1970-01-01), worked out directly: the writer
    // words a time for every record it stores.
    constexpr int64_t seconds_per_day = 86400;
    const int64_t days = wall_seconds >= 0 ? wall_seconds / seconds_per_day
                                           : -((-wall_seconds - 1) / seconds_per_day) - 1;
    const int64_t second_of_day = wall_seconds - days * seconds_per_day;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t day_of_era = z - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    if (year >= 1000 && year <= 9999) {
        std::string text(19, ' ');
        put_digits(&text[0], year, 4);
        text[4] = '-';
        put_digits(&text[5], month, 2);
        text[7] = '-';
        put_digits(&text[8], day, 2);
        put_digits(&text[11], second_of_day / 3600, 2);
        text[13] = ':';
        put_digits(&text[14], second_of_day / 60 % 60, 2);
        text[16] = ':';
        put_digits(&text[17], second_of_day % 60, 2);
        return text;
    }
    const time_t t = static_cast<time_t>(wall_seconds);
    struct tm parts {};
    if (!gmtime_r(&t, &parts))
        return "1970-01-01 00:00:00";
    char text[40];
    const size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text, n);
}

}  // namespace ov::sqlstore
