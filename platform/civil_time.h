#pragma once
// The civil date and time of a count of seconds since 1970-01-01 00:00:00 taken as UTC
// (proleptic Gregorian, any year), worked out directly: the writers word a time for every
// record they store, and the C library's gmtime is slower and bound to time_t.
#include <cstdint>

namespace ov::platform {

struct civil_time {
    int64_t year;
    int64_t month, day, hour, minute, second;
};

civil_time civil_from_seconds(int64_t seconds);

}  // namespace ov::platform
