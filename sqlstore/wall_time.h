#pragma once
// The time columns of the storage (device tables' StartTime, the alarm times) hold the local
// wall clock as a timestamp without zone, the reading the clients see as chart time. These
// helpers are the only way times enter or leave those columns: through the shared chart-time
// helper, so the writer, the readers and the clients agree across daylight-saving changes.
#include <cstdint>
#include <string>

namespace ov::sqlstore {

// The wall-clock reading of a UTC instant, in seconds since 1970-01-01 00:00 of the wall
// clock (what the server's extract(epoch from <timestamp>) gives back).
int64_t wall_seconds_of_utc(int64_t utc);
// The UTC instant of a wall-clock reading (a reading that occurs twice gives the first).
int64_t utc_of_wall_seconds(int64_t wall_seconds);
// Wall seconds of a chart time and back (chart time counts from 0001-01-01).
double wall_seconds_of_chart(double chart_time);
double chart_of_wall_seconds(double wall_seconds);
// "YYYY-MM-DD HH:MM:SS", the text a timestamp parameter is bound as.
std::string timestamp_text(int64_t wall_seconds);

}  // namespace ov::sqlstore
