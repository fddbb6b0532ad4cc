/*
 * Checks the chart window's table-driven helpers: the period and interval combo labels and their
 * rows, timer lengths from interval rows and from the check period setting, and the load a timer
 * tick or page switch starts. It also covers display names built from device, groups, measure and
 * unit, the colour and font conversions, and date patterns in a fixed zone. Each case is plain
 * input against an expected result; only the date test changes shared state, the time zone.
 */
#include "viewer/core/chart_periods.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "model/config.h"
#include "viewer/core/date_formats.h"
#include "viewer/core/display_forms.h"
#include "viewer/core/display_names.h"
#include "viewercore/scoped_zone.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using testing::civil;
using testing::ScopedZone;

// Labels run by row: 23 periods and 20 intervals; a row index past either end, such as 23 or -1,
// gives no row.
TEST(ChartPeriodsTest, CombosHoldTheModelsRows) {
    const QStringList periods = periodLabels();
    ASSERT_EQ(periods.size(), 23);
    EXPECT_EQ(periods[2], QStringLiteral("3 минуты"));
    EXPECT_EQ(periods[22], QStringLiteral("Три года"));
    const QStringList intervals = intervalLabels();
    ASSERT_EQ(intervals.size(), 20);
    EXPECT_EQ(intervals[0], QStringLiteral("10 секунд"));
    EXPECT_EQ(intervals[19], QStringLiteral("Квартал"));
    EXPECT_EQ(periodRow(23), nullptr);
    EXPECT_EQ(intervalRow(-1), nullptr);
}

TEST(ChartPeriodsTest, TimersFollowTheIntervalRowsAndAreCapped) {
    struct Case {
        int index;
        int ms;
    };
    // A week is 604 800 000 ms, but 30 days would be 2 592 000 000, over the 2 147 483 647 an int
    // holds, so the month and quarter rows give kMaxTimerMs.
    const Case cases[] = {
        {0, 10000},         // 10 секунд
        {2, 60000},         // 1 минута
        {14, 86400000},     // 1 сутки
        {17, 604800000},    // Неделя
        {18, kMaxTimerMs},  // Месяц: 30 days is more than a timer holds
        {19, kMaxTimerMs},  // Квартал
        {20, 0},            // outside the list: no timer
        {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timerIntervalMs(c.index), c.ms) << "row " << c.index;
    // The alarm timer follows the check period setting.
    EXPECT_EQ(alarmTimerMs(0), 10000);
    // Setting 3 gives two minutes; an unlisted setting such as 42 gives the same 10 s as setting
    // 0.
    EXPECT_EQ(alarmTimerMs(3), 120000);
    EXPECT_EQ(alarmTimerMs(42), 10000);
}

TEST(ChartPeriodsTest, TimerTicksAndPageSwitchesLoadTheRightKinds) {
    struct Case {
        int id;
        ChartPage shown;
        int count;
        LoadKind load;
    };
    // Timer 1 loads the data table only while the chart is shown, timers 2 and 4 load current
    // values for the current-values and scheme pages, and a count of zero loads nothing.
    const Case cases[] = {
        {1, ChartPage::Chart, 1, LoadKind::DataTable},
        {1, ChartPage::CurrentValues, 1, LoadKind::None},
        {2, ChartPage::CurrentValues, 1, LoadKind::CurrentValues},
        {2, ChartPage::Scheme, 1, LoadKind::CurrentValues},
        {4, ChartPage::Scheme, 1, LoadKind::CurrentValues},
        {2, ChartPage::Chart, 1, LoadKind::None},
        {3, ChartPage::DataTable, 1, LoadKind::None},  // the data table reloads on activation
        {1, ChartPage::Chart, 0, LoadKind::None},      // nothing to show
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timerLoad(c.id, c.shown, c.count), c.load)
            << "id " << c.id << " page " << static_cast<int>(c.shown);
    }
    // Switching to the chart starts timer 1 and to current values timer 2; the data table and
    // scheme pages reload their period, the chart does not.
    EXPECT_EQ(pageActivation(ChartPage::Chart).timerId, 1);
    EXPECT_EQ(pageActivation(ChartPage::CurrentValues).timerId, 2);
    EXPECT_TRUE(pageActivation(ChartPage::DataTable).reloadPeriod);
    EXPECT_TRUE(pageActivation(ChartPage::Scheme).reloadPeriod);
    EXPECT_FALSE(pageActivation(ChartPage::Chart).reloadPeriod);
}

TEST(DisplayNamesTest, DeviceGroupsMeasureAndUnit) {
    auto config = testing::makeViewerConfig();
    auto* server = config->device_at(0);
    auto* temperature = dynamic_cast<qlm_snmp_measure*>(server->measure_at(0));
    auto* humidity = dynamic_cast<qlm_snmp_measure*>(server->measure_at(2));
    auto* speed = dynamic_cast<qlm_snmp_measure*>(server->measure_at(4));
    ASSERT_TRUE(temperature && humidity && speed);
    // The name is the device in brackets, then the group path and measure joined by points, then
    // the unit in parentheses, which is empty for speed.
    EXPECT_EQ(measure_display_name(*server, *temperature), "[Сервер] Температура.(°C)");
    EXPECT_EQ(measure_display_name(*server, *humidity), "[Сервер] Зал.Влажность.(%)");
    EXPECT_EQ(measure_display_name(*server, *speed), "[Сервер] Скорость.()");
    // A type of the configuration's own names its unit itself.
    auto* seconds = config->add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(51, "Время", 45, "с"));
    auto* upTime = static_cast<qlm_snmp_measure*>(
        server->append_measure_item(std::make_unique<qlm_snmp_measure>(
            107, "Время работы", 45, nullptr, snmp_oid{1, 3, 6}, 0.01, seconds, 0.0)));
    EXPECT_EQ(measure_display_name(*server, *upTime), "[Сервер] Время работы.(с)");
    // item_path_name gives the same name without the unit; for a group row it ends at the group.
    EXPECT_EQ(item_path_name(*server, *humidity), "[Сервер] Зал.Влажность");
    EXPECT_EQ(item_path_name(*server, *server->measure_at(1)), "[Сервер] Зал");
}

TEST(DisplayFormsTest, ColoursSwapForTheChartAndRoundTrip) {
    // chartRgb and the COLORREF helpers swap the low and high bytes: 0x0000FF is red, and 0x12,
    // 0x34, 0x56 becomes 0x563412.
    EXPECT_EQ(chartRgb(0x00112233), 0x00332211u);
    EXPECT_EQ(colorFromColorRef(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(colorRefFromColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    const LogFont font;
    const LogFont back = logFontFromFont(fontFromLogFont(font));
    EXPECT_EQ(back.faceName, QStringLiteral("Arial"));
    EXPECT_EQ(back.height, -18);
    EXPECT_EQ(back.weight, 300);
}

TEST(DateFormatsTest, PatternsFollowTheWallClockOfTheZone) {
    // ScopedZone sets MSK-3 for this test, so every pattern below reads Moscow wall-clock time.
    ScopedZone zone("MSK-3");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const int64_t t = civil(2024, 3, 5, 6, 7, 8);  // 09:07:08 in Moscow, a Tuesday
    struct Case {
        const char* pattern;
        QString text;
    };
    // Only the run lengths the formatter knows produce text: y gives the last digit, yyy and the t
    // zone letter add nothing, and quoted text is copied as it stands.
    const Case cases[] = {
        {"dd.MM.yyyy", QStringLiteral("05.03.2024")},
        {"d.M.yy", QStringLiteral("5.3.24")},
        {"y", QStringLiteral("4")},
        {"yyy", QString()},  // a run of another length adds nothing
        {"HH:mm:ss", QStringLiteral("09:07:08")},
        {"h:mm AP", QStringLiteral("9:07 ") + russian.amText()},
        {"HH:mm:ss t", QStringLiteral("09:07:08")},
        {"'Дата' d", QStringLiteral("Дата 5")},
        {"MMMM", russian.monthName(3, QLocale::LongFormat)},
        {"ddd", russian.dayName(2, QLocale::ShortFormat)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatWithPattern(t, QString::fromUtf8(c.pattern), russian), c.text) << c.pattern;
    }
    EXPECT_FALSE(FormatShortDate(t, russian).isEmpty());
    EXPECT_TRUE(FormatTime(t, russian).startsWith(QStringLiteral("09:07")));
}

}  // namespace
}  // namespace ov::viewer
