/*
 * Converts between UTC instants, chart times and wall-clock seconds through the platform
 * chart-time helpers and one shared epoch offset, and formats wall seconds as timestamp text.
 */
#include "sqlstore/wall_time.h"

#include <cmath>
#include <ctime>

#include "platform/chart_time.h"
#include "platform/civil_time.h"

namespace ov::sqlstore {

using ov::platform::chart_time_epoch_offset;

// The chart time is floored before the offset is taken away, so a fraction of a second falls to
// the earlier whole second.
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

// Writes the value's last width digits right to left, zero-padded: 7 with width 2 gives "07".
void put_digits(char* at, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::string timestamp_text(int64_t wall_seconds) {
    const platform::civil_time civil = platform::civil_from_seconds(wall_seconds);
    // Other years keep the C library's form, which the server refuses as before.
    if (civil.year >= 1000 && civil.year <= 9999) {
        // Position 10 is never written and keeps its space, the separator between date and time.
        std::string text(19, ' ');
        put_digits(&text[0], civil.year, 4);
        text[4] = '-';
        put_digits(&text[5], civil.month, 2);
        text[7] = '-';
        put_digits(&text[8], civil.day, 2);
        put_digits(&text[11], civil.hour, 2);
        text[13] = ':';
        put_digits(&text[14], civil.minute, 2);
        text[16] = ':';
        put_digits(&text[17], civil.second, 2);
        return text;
    }
    // Outside years 1000 to 9999 the seconds are read as UTC by gmtime_r, so no zone shifts them;
    // a failure gives the 1970 text.
    const time_t t = static_cast<time_t>(wall_seconds);
    struct tm parts {};
    if (!gmtime_r(&t, &parts))
        return "1970-01-01 00:00:00";
    char text[40];
    const size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text, n);
}

}  // namespace ov::sqlstore
