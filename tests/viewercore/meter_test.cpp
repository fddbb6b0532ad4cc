// The meter as data: the scale, zones, texts and pointer that build_meter decides, and the
// dial geometry of each style. The pictures themselves are checked in the viewer's tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "model/config_items.h"
#include "model/measure_types.h"
#include "model/shared_helpers.h"
#include "viewer/core/meter.h"

#include <QPainterPath>

namespace ov::viewer {
namespace {

// A fixed time passed to every build_meter call.
constexpr int64_t kNow = 1'700'000'000;

// The raw bytes of a double, as alarm_value stores a threshold.
std::vector<uint8_t> doubleBytes(double v) {
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

// One check's comparer and threshold; a check is enabled unless it says otherwise.
struct CheckSpec {
    int32_t comparer;
    double threshold;
    bool enabled = true;
};

// A temperature measure with the given checks; the control values live as long as it does.
struct MeterFixture {
    // Ids start at 10, and each spec takes two in a row: one for the control value, the next for
    // the check. The check gets only a raw pointer to its control, so the fixture keeps the
    // control values in controls.
    explicit MeterFixture(std::initializer_list<CheckSpec> checks) {
        int32_t id = 10;
        for (const CheckSpec& spec : checks) {
            auto control = std::make_unique<qlm_snmp_control_value>(id++, "К", 0, &type);
            control->set_comparer(spec.comparer);
            control->alarm_value() = doubleBytes(spec.threshold);
            auto check = std::make_unique<qlm_snmp_measure_control_value>(id++, "П", 0, &measure,
                                                                          control.get());
            check->set_enabled(spec.enabled ? 1 : 0);
            measure.append_check(std::move(check));
            controls.push_back(std::move(control));
        }
    }
    // type is declared before measure because measure is built with &type, and members are
    // initialised in declaration order.
    qlm_snmp_measure_type_float type{10, "Температура", 0, "C"};
    qlm_snmp_measure measure{5, "Т", 0, nullptr, {}, 1.0, &type, 0.0};
    std::vector<std::unique_ptr<qlm_snmp_control_value>> controls;
};

// One case: the checks, the requested bounds and value, the scale the meter settles on, and the
// two zone borders lo and hi.
struct ZoneCase {
    const char* name;
    std::initializer_list<CheckSpec> checks;
    double min, max, value;
    double scaleMin, scaleMax;
    double lo, hi;  // low zone min..lo, normal lo..hi, high hi..max
    bool alarm;
};

TEST(BuildMeter, ScaleZonesAndBackgroundFollowTheChecks) {
    // Equal bounds widen to -5..5. A less-than check sets lo and a greater-than check sets hi.
    // Overlapping checks can leave lo above hi, as 40 and 30. Of two greater-than thresholds the
    // lower one wins, and a threshold past the end is ignored. A threshold below the start pulls
    // hi to 0, so the whole scale is red. Reversed bounds are swapped, and bounds of ±1.7e308
    // become ±1e307.
    const ZoneCase cases[] = {
        {"equal bounds, no checks: all green on -5..5", {}, 0, 0, 1, -5, 5, -5, 5, false},
        {"greater 30 on 0..50", {{comparer_greater, 30}}, 0, 50, 20, 0, 50, 0, 30, false},
        {"greater or equal 30, value in alarm",
         {{comparer_greater_or_equal, 30}},
         0,
         50,
         30,
         0,
         50,
         0,
         30,
         true},
        {"less 10 on 0..50", {{comparer_less, 10}}, 0, 50, 20, 0, 50, 10, 50, false},
        {"disabled check: no zone, still alarm",
         {{comparer_greater, 30, false}},
         0,
         50,
         40,
         0,
         50,
         0,
         50,
         true},
        {"overlapping: less 40 and greater 30",
         {{comparer_less, 40}, {comparer_greater, 30}},
         0,
         50,
         35,
         0,
         50,
         40,
         30,
         true},
        {"two greater thresholds: the lower one",
         {{comparer_greater, 30}, {comparer_greater, 20}},
         0,
         50,
         0,
         0,
         50,
         0,
         20,
         false},
        {"threshold beyond the end is ignored",
         {{comparer_greater, 80}},
         0,
         50,
         90,
         0,
         50,
         0,
         50,
         true},
        {"threshold below the start: all red",
         {{comparer_greater, -10}},
         0,
         50,
         5,
         0,
         50,
         0,
         0,
         true},
        {"equal and not-equal draw no zone",
         {{comparer_equal, 10}, {comparer_not_equal, 10}},
         0,
         50,
         10,
         0,
         50,
         0,
         50,
         true},
        {"reversed bounds are put in order",
         {{comparer_less, 10}},
         50,
         0,
         20,
         0,
         50,
         10,
         50,
         false},
        {"huge bounds keep a finite span",
         {},
         -1.7e308,
         1.7e308,
         0,
         -1e307,
         1e307,
         -1e307,
         1e307,
         false},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeterFixture f(c.checks);
        // Style 0 on a 128 by 96 picture.
        const MeterGeometry m = build_meter(f.measure, 0, 128, 96, c.value, c.min, c.max, kNow);
        EXPECT_EQ(m.min, c.scaleMin);
        EXPECT_EQ(m.max, c.scaleMax);
        // The three zones tile the scale end to end: low from the start to lo, normal from lo to
        // hi, high from hi to the end.
        EXPECT_EQ(m.zones[0].from, c.scaleMin);
        EXPECT_EQ(m.zones[0].to, c.lo);
        EXPECT_EQ(m.zones[1].from, c.lo);
        EXPECT_EQ(m.zones[1].to, c.hi);
        EXPECT_EQ(m.zones[2].from, c.hi);
        EXPECT_EQ(m.zones[2].to, c.scaleMax);
        EXPECT_EQ(m.zones[0].colour, kMeterZoneLow);
        EXPECT_EQ(m.zones[1].colour, kMeterZoneNormal);
        EXPECT_EQ(m.zones[2].colour, kMeterZoneHigh);
        // The alarm counts disabled checks as well, and the background colour follows it.
        EXPECT_EQ(m.alarm, c.alarm);
        EXPECT_EQ(m.background, c.alarm ? kMeterAlarmColour : kMeterNormalColour);
        // Even with bounds near the double's limit every tick value stays finite.
        for (const MeterTick& t : m.ticks)
            EXPECT_TRUE(std::isfinite(t.value));
    }
}

// The program's texts are Russian whatever the system's locale.
struct RussianDefaultLocale {
    // saved is default-constructed before this body runs, so it holds the previous default locale,
    // which the destructor puts back.
    RussianDefaultLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianDefaultLocale() { QLocale::setDefault(saved); }
    QLocale saved;
};

// The expected texts are written with plain spaces; the Russian locale groups thousands with a
// no-break space, so the spaces are swapped for U+00A0.
QString ru(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char(' '), QChar(0x00A0));
}

// 1.7e308, nan and infinity count as missing: no pointer and a dash. A value past either end pins
// the pointer to that end and sets overRange to 1 or -1. Very large magnitudes are written as a
// power of ten.
TEST(BuildMeter, MissingAndOutOfRangeValues) {
    const RussianDefaultLocale russian;
    MeterFixture f({{comparer_greater, 30}});
    struct Row {
        double value;
        bool pointer;
        double at;
        int overRange;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Row& r :
         {Row{1.7e308, false, 0, 0, "—"}, Row{std::nan(""), false, 0, 0, "—"},
          Row{inf, false, 0, 0, "—"}, Row{1e300, true, 50, 1, "1,0·10³⁰⁰"},
          Row{-1e300, true, 0, -1, "-1,0·10³⁰⁰"}, Row{-3, true, 0, -1, "-3,00"},
          Row{12.345, true, 12.345, 0, "12,35"}, Row{50, true, 50, 0, "50,00"},
          Row{1234.5, true, 50, 1, "1 234,50"}, Row{1.5e6, true, 50, 1, "1 500 000,00"}}) {
        SCOPED_TRACE(r.value);
        // Style 4 is outside 0-3, so this is the horizontal scale over 0..50.
        const MeterGeometry m = build_meter(f.measure, 4, 128, 96, r.value, 0, 50, kNow);
        EXPECT_EQ(m.pointerShown, r.pointer);
        if (r.pointer) {
            EXPECT_EQ(m.pointerValue, r.at);
        }
        EXPECT_EQ(m.overRange, r.overRange);
        EXPECT_EQ(m.valueText, ru(r.text));
        // Even a missing or out-of-range value maps to an x inside the scale area; the +1 is there
        // because QRect::right is left + width - 1.
        EXPECT_GE(m.xOf(r.value), m.scaleArea.left());
        EXPECT_LE(m.xOf(r.value), m.scaleArea.right() + 1);
    }
    // A missing value is never in alarm, whatever the checks say.
    EXPECT_FALSE(build_meter(f.measure, 0, 64, 64, 1.7e308, 0, 50, kNow).alarm);
}

// Builds the dial as a closed sector for the containment checks below. Qt counts arcTo angles
// counterclockwise from three o'clock, so 90 - startAngle with a negative sweep reads the meter's
// angles as clockwise from the top.
QPainterPath dialOf(const MeterGeometry& m) {
    const QPointF c(m.centre);
    const double r = m.radius;
    QPainterPath path(c);
    path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90.0 - m.startAngle,
               -(m.endAngle - m.startAngle));
    path.closeSubpath();
    return path;
}

TEST(BuildMeter, GeometryOfEachStyle) {
    const RussianDefaultLocale russian;
    struct Row {
        int style;
        int w, h;
        double value;
        int specRadius;  // the style's own radius for the size
        double start, end;
        int intervals;
        QRgb pointer;
    };
    const Row rows[] = {
        {0, 128, 96, 25, 72, -90, 90, 3, 0xBF666699},
        {1, 128, 96, 25, 43, -160, 160, 4, 0xBF666699},
        {3, 128, 96, 25, 86, 0, 90, 3, 0xBF333399},
        {0, 64, 64, 25, 48, -90, 90, 3, 0xBF666699},
        {1, 96, 128, 1.5e6, 57, -160, 160, 4, 0xBF666699},
        {0, 256, 64, 173.77, 48, -90, 90, 3, 0xBF666699},
        {3, 64, 128, -12345.67, 54, 0, 90, 3, 0xBF333399},
    };
    MeterFixture f({});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.style);
        SCOPED_TRACE(r.w);
        // The scale is -100..100, so -1000 and 1000 clamp to the dial's ends and 0 falls midway
        // between them.
        const MeterGeometry m = build_meter(f.measure, r.style, r.w, r.h, r.value, -100, 100, kNow);
        EXPECT_EQ(m.startAngle, r.start);
        EXPECT_EQ(m.endAngle, r.end);
        EXPECT_EQ(m.intervals, r.intervals);
        EXPECT_EQ(m.ticks.size(), static_cast<size_t>(r.intervals + 1));
        EXPECT_EQ(m.pointerColour, r.pointer);
        EXPECT_TRUE(m.roundedFrame);
        EXPECT_FALSE(m.valueAtBottom);
        EXPECT_EQ(m.angleOf(-1000), r.start);
        EXPECT_EQ(m.angleOf(1000), r.end);
        EXPECT_DOUBLE_EQ(m.angleOf(0), (r.start + r.end) / 2);
        // A long value takes a smaller face to stay inside the picture.
        EXPECT_LE(m.valueFontSize, std::min(static_cast<int>(0.2 * r.h), 14));
        EXPECT_GE(m.valueFontSize, 6);
        // The dial lies inside the picture, its ends not cut, clear of the value text, and
        // keeps a usable size.
        const QPainterPath dial = dialOf(m);
        EXPECT_TRUE(QRectF(0, 0, r.w, r.h).contains(dial.boundingRect()))
            << dial.boundingRect().x() << " " << dial.boundingRect().y() << " "
            << dial.boundingRect().width() << " " << dial.boundingRect().height();
        EXPECT_FALSE(dial.intersects(m.valueBox));
        EXPECT_TRUE(QRectF(0, 0, r.w, r.h).contains(m.valueBox));
        // The radius can shrink to fit the picture, but to no less than a third of the style's own
        // radius.
        EXPECT_LE(m.radius, r.specRadius);
        EXPECT_GE(m.radius, r.specRadius / 3);
    }
    // The wide-angle dial keeps its shape: centre below the picture, radius the width.
    const MeterGeometry wide = build_meter(f.measure, 2, 128, 96, 25, 0, 50, kNow);
    EXPECT_EQ(wide.centre, QPoint(64, 149));
    EXPECT_EQ(wide.radius, 128);
    // Too small for a dial: no radius.
    EXPECT_EQ(build_meter(f.measure, 3, 20, 8, 25, 0, 50, kNow).radius, 0);
    // Any style outside 0-3 is the horizontal scale.
    for (int style : {4, 5, -1}) {
        const MeterGeometry m = build_meter(f.measure, style, 128, 96, 25, 0, 50, kNow);
        EXPECT_EQ(m.style, MeterStyle::Linear);
        // On 128 by 96 the scale area is 98 wide from x 15, so 25 on 0..50 lands at 15 + 49.
        EXPECT_EQ(m.scaleArea, QRect(15, 25, 98, 32));
        EXPECT_EQ(m.ticks.size(), 4u);
        EXPECT_TRUE(m.valueAtBottom);
        EXPECT_FALSE(m.roundedFrame);
        EXPECT_EQ(m.pointerColour, 0x7F000000u);
        EXPECT_DOUBLE_EQ(m.xOf(25), 15 + 49);
        EXPECT_GE(m.valueBox.top(), m.scaleArea.bottom());
    }
    // A 20 by 2 picture leaves the scale area empty at the same origin.
    EXPECT_EQ(build_meter(f.measure, 4, 20, 2, 25, 0, 50, kNow).scaleArea, QRect(15, 25, 0, 0));
}

TEST(BuildMeter, TicksSplitTheScaleIntoAFixedCountOfIntervals) {
    const RussianDefaultLocale russian;
    MeterFixture f({});
    // Style 0 has 3 intervals, so 0..50 gives steps of 50/3, labelled 16,67 and 33,33.
    const MeterGeometry m = build_meter(f.measure, 0, 128, 96, 0, 0, 50, kNow);
    QStringList labels;
    for (const MeterTick& t : m.ticks)
        labels << t.label;
    EXPECT_EQ(labels, QStringList({QStringLiteral("0,00"), QStringLiteral("16,67"),
                                   QStringLiteral("33,33"), QStringLiteral("50,00")}));
    // Ticks a hundred or more apart are labelled in whole numbers.
    const MeterGeometry large = build_meter(f.measure, 0, 128, 96, 0, 0, 2e6, kNow);
    EXPECT_EQ(large.ticks[1].label, ru("666 667"));
    EXPECT_EQ(large.ticks[3].label, ru("2 000 000"));
    // A span far below the step a loop could add still gives its four ticks, ending at max.
    const MeterGeometry tiny = build_meter(f.measure, 1, 128, 96, 0, 1e15, 1e15 + 0.5, kNow);
    ASSERT_EQ(tiny.ticks.size(), 5u);
    EXPECT_EQ(tiny.ticks.back().value, 1e15 + 0.5);
    // A value that jumps orders of magnitude, or a scale set that wide, changes no count.
    for (int style = 0; style < 5; ++style) {
        for (int power = 3; power <= 9; ++power) {
            const double jump = std::pow(10.0, power);
            for (const auto& [value, max] : {std::pair{jump, 50.0}, std::pair{-jump, 50.0},
                                             std::pair{40.0, jump}, std::pair{jump, 1.8e19}}) {
                const MeterGeometry g = build_meter(f.measure, style, 96, 96, value, 0, max, kNow);
                EXPECT_EQ(g.ticks.size(), static_cast<size_t>(g.intervals + 1))
                    << style << " " << value << " " << max;
                EXPECT_LE(g.intervals, 4);
            }
        }
    }
}

TEST(MeterText, TwoDecimalsGroupedThousandsNeverAnExponent) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    struct Row {
        double value;
        const char* text;
    };
    // -0.001 rounds to 0,00 with no minus, and 999.999 rounds up to 1 000,00. 1.7e30 is written as
    // a power of ten, and 123456789012.5 is scaled with a unit prefix.
    for (const Row& r :
         {Row{0, "0,00"}, Row{16.666, "16,67"}, Row{100, "100,00"}, Row{-100, "-100,00"},
          Row{1000, "1 000,00"}, Row{999.999, "1 000,00"}, Row{-1234567.891, "-1 234 567,89"},
          Row{-0.001, "0,00"}, Row{1.5e6, "1 500 000,00"}, Row{1.7e30, "1,7·10³⁰"},
          Row{123456789012.5, "123,46 Г"}}) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(meterLabelText(r.value, russian), ru(r.text));
        EXPECT_EQ(meterValueText(r.value, russian), ru(r.text));
    }
    // 1.7e308 is the missing value, shown as a dash.
    EXPECT_EQ(meterValueText(1.7e308, russian), QStringLiteral("—"));
}

}  // namespace
}  // namespace ov::viewer
