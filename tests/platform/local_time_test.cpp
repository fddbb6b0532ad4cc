// The data-file time shift under several zones, across their daylight-saving changes: a
// constant the whole year (the summer offset in zones that keep daylight saving), exactly
// undone by the way back, while the zone's real local offset does change at those instants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/local_time.h"
#include "scoped_time_zone.h"

namespace ov::test {
namespace {

using ov::platform::ZoneShift;

using TimeZoneGuard = ov::test::ScopedTimeZone;

long real_offset(int64_t utc) {
    const time_t t = static_cast<time_t>(utc);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

struct ZoneCase {
    const char* name;
    const char* tz;    // POSIX rules, so no time-zone database is needed
    int32_t standard;  // seconds east of UTC
    bool daylight;
    int64_t change;  // a daylight-saving change in 2024 (UTC), 0 when the zone has none
};

class DataFileShift : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(DataFileShift, IsOneConstantAcrossTheDaylightSavingChange) {
    const ZoneCase& c = GetParam();
    TimeZoneGuard tz(c.tz);
    const ZoneShift shift = ov::platform::zone_shift_for_year(2024);
    EXPECT_EQ(shift.standard_offset, c.standard);
    EXPECT_EQ(shift.has_daylight_saving, c.daylight);
    const int32_t expected = c.standard + (c.daylight ? 3600 : 0);
    EXPECT_EQ(shift.data_file_offset(), expected);

    const int64_t change = c.change != 0 ? c.change : 1711846800;
    if (c.daylight) {
        // The instants straddle a real change of the local offset...
        ASSERT_NE(real_offset(change - 1), real_offset(change)) << "no change at " << change;
    }
    for (int64_t utc : {change - 86400, change - 3600, change - 1, change, change + 1,
                        change + 3600, change + 86400 * 180}) {
        // ... while the file time moves with UTC, second for second, and comes back exactly.
        EXPECT_EQ(shift.to_data_file_time(utc), utc + expected) << utc;
        EXPECT_EQ(shift.from_data_file_time(shift.to_data_file_time(utc)), utc);
        EXPECT_EQ(shift.to_local_standard_time(utc), utc + c.standard);
    }
    EXPECT_EQ(shift.to_data_file_time(change) - shift.to_data_file_time(change - 1), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DataFileShift,
    ::testing::Values(
        ZoneCase{"utc", "UTC0", 0, false, 0},
        // Spring forward on 31 March 2024, 01:00 UTC.
        ZoneCase{"berlin", "CET-1CEST,M3.5.0,M10.5.0/3", 3600, true, 1711846800},
        // Fall back on 27 October 2024, 01:00 UTC.
        ZoneCase{"berlin_autumn", "CET-1CEST,M3.5.0,M10.5.0/3", 3600, true, 1729990800},
        // Spring forward on 10 March 2024, 07:00 UTC.
        ZoneCase{"new_york", "EST5EDT,M3.2.0,M11.1.0", -18000, true, 1710054000},
        // Southern summer: daylight saving ends on 7 April 2024, 03:00 local (6 April, 16:00 UTC).
        ZoneCase{"sydney", "AEST-10AEDT,M10.1.0,M4.1.0/3", 36000, true, 1712419200},
        // Winter is the "daylight" time here: the summer offset is still the shift.
        ZoneCase{"dublin", "IST-1GMT0,M10.5.0,M3.5.0/1", 0, true, 1729990800},
        ZoneCase{"tokyo", "JST-9", 32400, false, 0},
        ZoneCase{"kathmandu", "<+0545>-5:45", 20700, false, 0}),
    [](const ::testing::TestParamInfo<ZoneCase>& p) { return std::string(p.param.name); });

TEST(DataFileShift, FollowsAChangedZone) {
    {
        TimeZoneGuard tz("UTC0");
        EXPECT_EQ(ov::platform::to_data_file_time(1000), 1000);
    }
    TimeZoneGuard tz("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(ov::platform::to_data_file_time(1000), 1000 + 7200);
    EXPECT_EQ(ov::platform::from_data_file_time(1000 + 7200), 1000);
    EXPECT_EQ(ov::platform::to_local_standard_time(1000), 1000 + 3600);
}

}  // namespace
}  // namespace ov::test
