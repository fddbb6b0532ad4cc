#include "viewer/core/chart_axis.h"

#include <gtest/gtest.h>

#include <QDate>
#include <cctype>
#include <cmath>
#include <string>

namespace ov::viewer {
namespace {

// Chart time of a local wall-clock reading.
double at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(QDate(1, 1, 1).daysTo(QDate(year, month, day))) * 86400.0 +
           hour * 3600 + minute * 60 + second;
}

struct TickCase {
    const char* name;
    double start;
    double stop;
    int width;
    double step;
    QString firstLabel;
    QString firstDate;
    size_t count;
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeTickChoice : public ::testing::TestWithParam<TickCase> {};

TEST_P(TimeTickChoice, RoundTimesThatFitTheWidth) {
    const TickCase& c = GetParam();
    const int labelWidth = 80;
    EXPECT_EQ(timeTickStep(c.stop - c.start, c.width, labelWidth), c.step);
    const std::vector<TimeTick> ticks = timeTicks(c.start, c.stop, c.width, labelWidth);
    ASSERT_EQ(ticks.size(), c.count);
    EXPECT_EQ(ticks.front().label, c.firstLabel);
    EXPECT_EQ(ticks.front().date, c.firstDate);
    // Labels a label's width apart at least, every one inside the period.
    const double pixels = std::max(c.width, 2 * labelWidth) / (c.stop - c.start);
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i].time, c.start);
        EXPECT_LE(ticks[i].time, c.stop);
        if (i > 0) {
            EXPECT_GE((ticks[i].time - ticks[i - 1].time) * pixels, labelWidth - 1e-9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeTickChoice,
    ::testing::Values(
        // 02:43:12 to 02:45:39 on a wide chart: every 10 seconds from 02:43:20.
        TickCase{"MinutesWide", at(2026, 12, 15, 2, 43, 12), at(2026, 12, 15, 2, 45, 39), 1200, 10,
                 QStringLiteral("02:43:20"), QStringLiteral("15.12.2026"), 14},
        // An hour in 640 pixels: every 10 minutes on the whole ten.
        TickCase{"HourNarrow", at(2026, 12, 15, 9, 7), at(2026, 12, 15, 10, 7), 640, 600,
                 QStringLiteral("09:10"), QStringLiteral("15.12.2026"), 6},
        // A day in 640 pixels: every three hours from midnight.
        TickCase{"DayNarrow", at(2026, 12, 14, 22, 30), at(2026, 12, 15, 22, 30), 640, 10800,
                 QStringLiteral("00:00"), QStringLiteral("15.12.2026"), 8},
        // The last 23 hours in 330 pixels (a window of 640 with its legend): every six hours,
        // not midnight alone.
        TickCase{"DayInALegendsRoom", at(2026, 12, 14, 12, 30), at(2026, 12, 15, 11, 30), 330,
                 21600, QStringLiteral("18:00"), QStringLiteral("14.12.2026"), 3},
        // A week: days, the year written once.
        TickCase{"Week", at(2026, 12, 8, 12), at(2026, 12, 15, 12), 800, 86400,
                 QStringLiteral("09.12"), QStringLiteral("2026"), 7},
        // A month in 330 pixels (a window of 640 with its legend): every other Monday, not the
        // 1st of the month alone.
        TickCase{"MonthNarrow", at(2026, 11, 15, 10, 53), at(2026, 12, 15, 10, 53), 330,
                 14 * 86400.0, QStringLiteral("23.11"), QStringLiteral("2026"), 2},
        // Two months in 300 pixels: Mondays are too close, so the 1st of the month.
        TickCase{"Months", at(2026, 10, 20), at(2026, 12, 20), 300, 30 * 86400.0,
                 QStringLiteral("11.2026"), QString(), 2},
        // Three years in 400 pixels: the 1st of January of each year.
        TickCase{"Years", at(2024, 6, 1), at(2027, 6, 1), 400, 365 * 86400.0,
                 QStringLiteral("01.2025"), QString(), 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TimeTicks, TheDateIsWrittenOnlyWhereTheDayChanges) {
    const std::vector<TimeTick> ticks =
        timeTicks(at(2026, 12, 14, 18), at(2026, 12, 15, 6), 640, 80);
    ASSERT_FALSE(ticks.empty());
    int dated = 0;
    for (const TimeTick& tick : ticks) {
        if (tick.date.isEmpty())
            continue;
        ++dated;
        EXPECT_TRUE(tick.time == ticks.front().time || tick.label == QStringLiteral("00:00"))
            << tick.label.toStdString();
    }
    EXPECT_EQ(dated, 2);
    EXPECT_EQ(ticks.front().date, QStringLiteral("14.12.2026"));

    // Where midnight's date would run into the first tick's, midnight's alone is written.
    const std::vector<TimeTick> narrow =
        timeTicks(at(2026, 12, 14, 18), at(2026, 12, 15, 6), 120, 40, 80);
    ASSERT_GE(narrow.size(), 3u);
    EXPECT_EQ(narrow.front().label, QStringLiteral("18:00"));
    EXPECT_TRUE(narrow.front().date.isEmpty());
    int midnights = 0;
    for (const TimeTick& tick : narrow) {
        if (tick.label == QStringLiteral("00:00")) {
            ++midnights;
            EXPECT_EQ(tick.date, QStringLiteral("15.12.2026"));
        }
    }
    EXPECT_EQ(midnights, 1);
}

TEST(TimeTicks, AnEmptyOrReversedPeriodHasAtMostOneTick) {
    EXPECT_TRUE(timeTicks(at(2026, 1, 2), at(2026, 1, 1), 640, 80).empty());
    EXPECT_EQ(timeTicks(at(2026, 1, 1), at(2026, 1, 1), 640, 80).size(), 1u);
    EXPECT_TRUE(timeTicks(at(2026, 1, 1), at(2026, 1, 1), 0, 80).size() <= 1u);
}

struct NumberCase {
    double value;
    int decimals;
    const char* russian;
};

TEST(GroupedNumber, PlainDigitsOrAPrefixNeverAnExponent) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QString nbsp(QChar(0x00A0));
    for (const NumberCase& c : {NumberCase{1500000, 0, "1 500 000"}, NumberCase{27, 0, "27"},
                                NumberCase{-0.25, 2, "-0,25"}, NumberCase{173.77347, 2, "173,77"},
                                NumberCase{1.5e9, 0, "1,5 Г"}, NumberCase{2e12, 0, "2 Т"},
                                NumberCase{1.7e30, 0, "1,7·10³⁰"}}) {
        QString expected = QString::fromUtf8(c.russian);
        expected.replace(QLatin1Char(' '), nbsp);
        const QString text = groupedNumber(c.value, c.decimals, ru);
        EXPECT_EQ(text, expected) << c.value;
        EXPECT_FALSE(text.contains(QLatin1Char('e'))) << c.value;
    }
}

struct AxisCase {
    double first;
    double step;
    double largest;
    std::vector<double> values;
    std::vector<const char*> russian;
};

// Every label of one axis in one form: digits below a thousand million, else the unit of the
// largest tick with the decimals its step needs.
TEST(AxisNumber, OneAxisReadsInOneUnit) {
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QString nbsp(QChar(0x00A0));
    for (const AxisCase& c :
         {AxisCase{0, 2e8, 8e8, {0, 2e8, 8e8}, {"0", "200 000 000", "800 000 000"}},
          AxisCase{0, 2e8, 1e9, {0, 2e8, 8e8, 1e9}, {"0", "0,2 Г", "0,8 Г", "1,0 Г"}},
          AxisCase{-1e9, 5e8, 1e9, {-1e9, -5e8, 0, 1e9}, {"-1,0 Г", "-0,5 Г", "0", "1,0 Г"}},
          AxisCase{1e9, 1e5, 1.0005e9, {1e9, 1.0001e9}, {"1,0000 Г", "1,0001 Г"}},
          AxisCase{0, 5e11, 2e12, {5e11, 2e12}, {"0,5 Т", "2,0 Т"}},
          AxisCase{0, 2e9, 1e10, {4e9, 1e10}, {"4 Г", "10 Г"}}}) {
        ValueTicks ticks;
        ticks.first = c.first;
        ticks.step = c.step;
        ticks.decimals = 0;
        for (size_t i = 0; i < c.values.size(); ++i) {
            QString expected = QString::fromUtf8(c.russian[i]);
            expected.replace(QLatin1Char(' '), nbsp);
            EXPECT_EQ(axisNumber(c.values[i], ticks, c.largest, ru), expected)
                << c.values[i] << " on an axis up to " << c.largest;
        }
    }
}

TEST(ValueTicks, RoundStepsWithTheDecimalsTheyNeed) {
    ValueTicks t = valueTicks(0.0, 1.7e6, 6);
    EXPECT_EQ(t.step, 500000.0);
    EXPECT_EQ(t.first, 0.0);
    EXPECT_EQ(t.decimals, 0);
    t = valueTicks(26.3, 27.9, 5);
    EXPECT_DOUBLE_EQ(t.step, 0.5);
    EXPECT_DOUBLE_EQ(t.first, 26.5);
    EXPECT_EQ(t.decimals, 1);
    t = valueTicks(5.0, 5.0, 5);
    EXPECT_EQ(t.first, 5.0);
}

struct ScaleCase {
    const char* name;
    double low;
    double high;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueScaleBounds : public ::testing::TestWithParam<ScaleCase> {};

// Whatever the values, the range is finite, holds them, and walking its ticks from the
// first by the step ends within the count asked for, every step moving the tick.
TEST_P(ValueScaleBounds, FiniteAndWalkedInAFewSteps) {
    const ScaleCase& c = GetParam();
    for (int maxTicks : {2, 5, 12}) {
        const ValueScale s = valueScale(c.low, c.high, maxTicks);
        ASSERT_TRUE(std::isfinite(s.min) && std::isfinite(s.max)) << maxTicks;
        ASSERT_LT(s.min, s.max);
        if (c.low <= c.high) {
            EXPECT_LE(s.min, std::max(c.low, -1e300));
            EXPECT_GE(s.max, std::min(c.high, 1e300));
        }
        ASSERT_GT(s.ticks.step, 0.0);
        int ticks = 0;
        for (double v = s.ticks.first; v <= s.max; v += s.ticks.step) {
            ASSERT_NE(v + s.ticks.step, v) << "a step that does not move the tick";
            ASSERT_LE(++ticks, maxTicks + 1);
        }
        EXPECT_GE(ticks, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ChartValues, ValueScaleBounds,
    ::testing::Values(ScaleCase{"a temperature", 32, 40}, ScaleCase{"one value", 5, 5},
                      ScaleCase{"a jump to 10^3", 32, 1e3}, ScaleCase{"a jump to 10^9", 32, 1e9},
                      ScaleCase{"a jump to -10^9", -1e9, 40},
                      ScaleCase{"a 32-bit counter", 4294000000.0, 4294032768.0},
                      ScaleCase{"a 64-bit counter standing still", 1.8e19, 1.8e19},
                      ScaleCase{"a 64-bit counter creeping", 1.8e19, 1.8e19 + 65536},
                      ScaleCase{"the largest values", -1.7e308, 1.7e308},
                      ScaleCase{"no values", 1.0, 0.0},
                      ScaleCase{"not a number", std::nan(""), 3.0}),
    [](const ::testing::TestParamInfo<ScaleCase>& param) {
        std::string name = param.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ValueScale, AMarginOfATwentiethAndTheOldRangeOfOneValue) {
    ValueScale s = valueScale(20.0, 40.0, 12);
    EXPECT_DOUBLE_EQ(s.min, 19.0);
    EXPECT_DOUBLE_EQ(s.max, 41.0);
    EXPECT_EQ(s.ticks, valueTicks(19.0, 41.0, 12));
    s = valueScale(5.0, 5.0, 5);
    EXPECT_EQ(s.min, 4.0);
    EXPECT_EQ(s.max, 6.0);
    s = valueScale(1.0, 0.0, 5);
    EXPECT_EQ(s.min, 0.0);
    EXPECT_EQ(s.max, 1.0);
}

}  // namespace
}  // namespace ov::viewer
