// The time texts the storage binds and copies, worked out without the C library, against
// the C library's own over the years the server's timestamps hold and the edges of months,
// leap days and centuries.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "sqlstore/wall_time.h"

namespace ov::sqlstore {
namespace {

std::string library_text(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[40];
    return std::string(text, std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts));
}

TEST(TimestampText, AgreesWithTheCLibraryAcrossItsRange) {
    EXPECT_EQ(timestamp_text(0), "1970-01-01 00:00:00");
    EXPECT_EQ(timestamp_text(-1), "1969-12-31 23:59:59");
    EXPECT_EQ(timestamp_text(951782400), "2000-02-29 00:00:00");
    EXPECT_EQ(timestamp_text(4107542399), "2100-02-28 23:59:59");
    EXPECT_EQ(timestamp_text(4107542400), "2100-03-01 00:00:00");
    EXPECT_EQ(timestamp_text(-30610224000), "1000-01-01 00:00:00");
    EXPECT_EQ(timestamp_text(253402300799), "9999-12-31 23:59:59");
    // Every few hours and some seconds from the year 1000 to 9999, both sides of 1970.
    for (int64_t t = -30610224000; t < 253402300800; t += 7 * 86400 + 3 * 3600 + 17)
        ASSERT_EQ(timestamp_text(t), library_text(t)) << t;
    // Beyond four digits the text is still the C library's, for the server to refuse.
    EXPECT_EQ(timestamp_text(10'000'000'000'000), library_text(10'000'000'000'000));
    EXPECT_EQ(timestamp_text(-30610224001), library_text(-30610224001));
}

}  // namespace
}  // namespace ov::sqlstore
