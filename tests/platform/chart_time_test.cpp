// Chart times under several zones across their daylight-saving changes: the local wall clock
// in seconds since 0001-01-01, jumping where the zone's clocks jump, and the way back.
#include "platform/chart_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include "scoped_time_zone.h"

namespace ov::test {
namespace {

using ov::platform::chart_time_epoch_offset;
using ov::platform::ChartTimeConverter;
using ov::platform::to_chart_time;
using ov::platform::utc_from_chart_time;

using ScopedZone = ov::test::ScopedTimeZone;

// Seconds since 0001-01-01 of a wall-clock reading, worked out by hand: the days before 1970
// (719162) plus the days of the date since 1970.
constexpr double wall(int64_t days_since_1970, int hour, int minute, int second) {
    return static_cast<double>((719162 + days_since_1970) * 86400 + hour * 3600 + minute * 60 +
                               second);
}

TEST(ChartTime, EpochOffsetIsTheDaysFromYearOneTo1970) {
    EXPECT_EQ(chart_time_epoch_offset, 719162LL * 86400);
    ScopedZone zone("UTC0");
    EXPECT_EQ(to_chart_time(0), 62135596800.0);
    EXPECT_EQ(utc_from_chart_time(62135596800.0), 0);
    EXPECT_EQ(utc_from_chart_time(62135596800.75), 0);  // fractions go towards the past
}

struct ZoneCase {
    const char* name;
    const char* tz;         // POSIX rules: no time-zone database needed
    int64_t change;         // a daylight-saving change (UTC)
    int32_t before;         // offset east of UTC just before it
    int32_t after;          // and from it on
    int local_hour_before;  // wall clock one second before the change: hh:59:59
    int local_hour_after;   // wall clock at the change: hh:00:00
};

const ZoneCase zone_cases[] = {
    {"BerlinSpring", "CET-1CEST,M3.5.0,M10.5.0/3", 1711846800, 3600, 7200, 1, 3},
    {"BerlinAutumn", "CET-1CEST,M3.5.0,M10.5.0/3", 1729990800, 7200, 3600, 2, 2},
    {"NewYorkSpring", "EST5EDT,M3.2.0,M11.1.0", 1710054000, -18000, -14400, 1, 3},
    {"NewYorkAutumn", "EST5EDT,M3.2.0,M11.1.0", 1730613600, -14400, -18000, 1, 1},
    {"SydneyAutumn", "AEST-10AEDT,M10.1.0,M4.1.0/3", 1712419200, 39600, 36000, 2, 2},
    {"SydneySpring", "AEST-10AEDT,M10.1.0,M4.1.0/3", 1728143999 + 1, 36000, 39600, 1, 3},
    {"StJohnsSpring", "NST3:30NDT,M3.2.0,M11.1.0", 1710048600, -12600, -9000, 1, 3},
};

class ChartTimeAcrossChange : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ChartTimeAcrossChange, FollowsTheWallClock) {
    const ZoneCase& c = GetParam();
    ScopedZone zone(c.tz);
    ASSERT_EQ(ov::platform::local_offset_at(c.change - 1), c.before);
    ASSERT_EQ(ov::platform::local_offset_at(c.change), c.after);

    const double just_before = to_chart_time(c.change - 1);
    const double at = to_chart_time(c.change);
    EXPECT_EQ(just_before, static_cast<double>(c.change - 1 + c.before + chart_time_epoch_offset));
    EXPECT_EQ(at - just_before, 1.0 + (c.after - c.before));
    // The wall clock reads hh:59:59 and then hh:00:00 of another hour.
    EXPECT_EQ(std::fmod(just_before, 3600.0), 3599.0) << c.name;
    EXPECT_EQ(std::fmod(at, 3600.0), 0.0) << c.name;
    EXPECT_EQ(std::floor(std::fmod(just_before, 86400.0) / 3600), c.local_hour_before) << c.name;
    EXPECT_EQ(std::floor(std::fmod(at, 86400.0) / 3600), c.local_hour_after) << c.name;
}

TEST_P(ChartTimeAcrossChange, TheWayBackGivesTheInstant) {
    const ZoneCase& c = GetParam();
    ScopedZone zone(c.tz);
    for (int64_t d = -7200; d <= 7200; d += 599) {
        const int64_t utc = c.change + d;
        const int64_t back = utc_from_chart_time(to_chart_time(utc));
        if (c.after < c.before && d >= 0 && d < c.before - c.after) {
            // The repeated hour: the same reading an hour earlier comes back.
            EXPECT_EQ(back, utc - (c.before - c.after)) << c.name << " " << d;
        } else {
            EXPECT_EQ(back, utc) << c.name << " " << d;
        }
    }
    if (c.after > c.before) {
        // A reading the clocks skip is taken with the offset before the change.
        const double skipped =
            static_cast<double>(c.change + c.before + chart_time_epoch_offset + 60);
        EXPECT_EQ(utc_from_chart_time(skipped), c.change + 60);
    }
}

TEST_P(ChartTimeAcrossChange, TheConverterAgreesWithEveryLookUp) {
    const ZoneCase& c = GetParam();
    ScopedZone zone(c.tz);
    ChartTimeConverter converter;
    // In order, as a file is read, and then jumping around, as the file names are.
    for (int64_t utc = c.change - 5400; utc <= c.change + 5400; utc += 7)
        ASSERT_EQ(converter(utc), to_chart_time(utc)) << c.name << " " << utc - c.change;
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int64_t> near(-86400, 86400);
    for (int i = 0; i < 2000; ++i) {
        const int64_t utc = c.change + near(random);
        ASSERT_EQ(converter(utc), to_chart_time(utc)) << c.name << " " << utc - c.change;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, ChartTimeAcrossChange, ::testing::ValuesIn(zone_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ChartTime, NoonInBerlinInWinterAndSummer) {
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 2024-01-15 11:00 UTC is 12:00 CET; 2024-07-15 10:00 UTC is 12:00 CEST.
    EXPECT_EQ(to_chart_time(1705316400), wall(19737, 12, 0, 0));
    EXPECT_EQ(to_chart_time(1721037600), wall(19919, 12, 0, 0));
}

TEST(ChartTime, ZonesWithoutDaylightSaving) {
    {
        ScopedZone zone("IST-5:30");
        EXPECT_EQ(to_chart_time(0), wall(0, 5, 30, 0));
        EXPECT_EQ(utc_from_chart_time(wall(0, 5, 30, 0)), 0);
    }
    {
        ScopedZone zone("UTC0");
        EXPECT_EQ(to_chart_time(1705316400), wall(19737, 11, 0, 0));
    }
}

}  // namespace
}  // namespace ov::test
