#include "platform/chart_time.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace ov::platform {
namespace {

// Far beyond any date a chart shows, and well inside what time_t and a double hold exactly.
constexpr int64_t max_chart_seconds = int64_t{1} << 50;

}  // namespace

void reload_time_zone() {
    // tzset reads TZ, which tests change; this lock only keeps two callers of a changing TZ
    // from interleaving (glibc guards the zone data itself).
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    tzset();
}

int32_t local_offset_at(int64_t utc) {
    const time_t t = static_cast<time_t>(utc);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
}

double to_chart_time(int64_t utc) {
    return static_cast<double>(utc + local_offset_at(utc) + chart_time_epoch_offset);
}

int64_t utc_from_chart_time(double chart_time) {
    if (std::isnan(chart_time))
        return -chart_time_epoch_offset;
    const double bounded = std::fmax(-static_cast<double>(max_chart_seconds),
                                     std::fmin(chart_time, static_cast<double>(max_chart_seconds)));
    const int64_t wall = static_cast<int64_t>(std::floor(bounded)) - chart_time_epoch_offset;
    // The offsets a day before and a day after: the instant lies between, and no zone changes
    // its offset twice within two days.
    const int32_t before = local_offset_at(wall - 86400);
    const int32_t after = local_offset_at(wall + 86400);
    const int64_t first = wall - before;
    const int64_t second = wall - after;
    const bool first_fits = local_offset_at(first) == before;
    const bool second_fits = local_offset_at(second) == after;
    if (first_fits && second_fits)
        return first < second ? first : second;
    if (second_fits)
        return second;
    return first;
}

double ChartTimeConverter::operator()(int64_t utc) {
    if (utc < m_from || utc >= m_to) {
        m_offset = local_offset_at(utc);
        m_from = utc;
        // The same offset an hour later means no change in between.
        m_to = local_offset_at(utc + 3600) == m_offset ? utc + 3600 : utc + 1;
    }
    return static_cast<double>(utc + m_offset + chart_time_epoch_offset);
}

}  // namespace ov::platform
