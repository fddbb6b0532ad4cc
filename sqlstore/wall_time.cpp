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

std::string timestamp_text(int64_t wall_seconds) {
    const time_t t = static_cast<time_t>(wall_seconds);
    struct tm parts {};
    if (!gmtime_r(&t, &parts))
        return "1970-01-01 00:00:00";
    char text[40];
    const size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text, n);
}

}  // namespace ov::sqlstore
