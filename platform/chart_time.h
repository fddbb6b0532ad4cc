#pragma once
// Chart time: the local wall-clock reading of an instant, in seconds since 0001-01-01 00:00,
// as a double. Data tables handed to the clients carry their times in this form, and the
// clients send their query windows in it. Every conversion between UTC and chart time goes
// through this one helper, so the readers, the service and the viewer agree on it.
//
// The wall clock follows the process's time zone (TZ, else /etc/localtime) with its daylight
// saving: around a change the chart times of two instants an hour apart can be equal (the
// repeated hour in autumn) or two hours apart (the skipped hour in spring).
#include <cstdint>

namespace ov::platform {

// Seconds from 0001-01-01 00:00 to 1970-01-01 00:00 (proleptic Gregorian).
inline constexpr int64_t chart_time_epoch_offset = 62135596800;

// Re-reads TZ (as tzset does), so a changed zone counts from the next conversion.
void reload_time_zone();

// The offset east of UTC, in seconds, of the process's zone at the UTC instant.
int32_t local_offset_at(int64_t utc);

// The chart time of a UTC instant.
double to_chart_time(int64_t utc);

// The UTC instant of a chart time (fractions of a second are dropped towards the past). A
// wall-clock reading that occurs twice gives the first instant; a reading the clocks skip is
// taken with the offset in force before the change.
int64_t utc_from_chart_time(double chart_time);

// Chart times of many instants in a row (a reader decoding a file): remembers the offset of
// the last hour it looked up, so a run of nearby instants costs one zone look-up per hour.
// Zones change their offset at most once within any hour, which makes the cache exact. One
// object per thread.
class ChartTimeConverter {
  public:
    double operator()(int64_t utc);

  private:
    int64_t m_from = 1;  // [m_from, m_to) has m_offset; empty at first
    int64_t m_to = 0;
    int32_t m_offset = 0;
};

}  // namespace ov::platform
