#pragma once
// A meter: a small gauge picture of one measure's current value, drawn by the project's own
// renderer. The current-value list and the scheme page show it; both ask for a column's
// picture and whether a value is in alarm. build_meter decides everything a meter shows
// (geometry, zones, texts, pointer) without drawing, so it is tested as data; render_meter
// only paints that description.
#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class qlm_snmp_measure;

namespace ov::viewer {

class ViewerDocument;

// Whether `value` meets one of the measure's checks, enabled or not, at `nowUtc` (seconds
// since 1970). The checks judge a scratch copy of the measure's value storage: showing a
// value never writes the configuration.
bool measure_in_alarm(const qlm_snmp_measure& measure, double value, int64_t nowUtc);

// The column's scale type: 0 to 3 the dials, any other value the horizontal scale.
enum class MeterStyle { Semicircle = 0, Circular = 1, WideAngle = 2, Corner = 3, Linear = 4 };
MeterStyle meterStyle(int scaleType);

// Colours of the meter (0xRRGGBB; the pointers' alpha is an opacity, 0xFF opaque).
inline constexpr QRgb kMeterDialColour = 0xDDDDDD;
inline constexpr QRgb kMeterAlarmColour = 0xFF5555;
inline constexpr QRgb kMeterNormalColour = 0xFFEE44;
inline constexpr QRgb kMeterZoneLow = 0xFFFF00;
inline constexpr QRgb kMeterZoneNormal = 0x99FF99;
inline constexpr QRgb kMeterZoneHigh = 0xFF3333;
inline constexpr QRgb kMeterFrameColour = 0xFFFFFF;

// The largest picture side a meter is drawn at; larger requests give no picture.
inline constexpr int kMaxMeterSide = 4096;

// One coloured stretch of the scale; empty when `to` is not above `from`.
struct MeterZone {
    double from = 0.0;
    double to = 0.0;
    QRgb colour = 0;
    bool empty() const { return !(to > from); }
};

struct MeterTick {
    double value = 0.0;
    QString label;
};

// Everything one meter shows. Angles are the dial's: degrees clockwise from twelve o'clock.
struct MeterGeometry {
    MeterStyle style = MeterStyle::Linear;
    int width = 0;
    int height = 0;

    // Dials (styles 0-3).
    QPoint centre;
    int radius = 0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    bool roundedFrame = false;
    // The horizontal scale: its bar, with the labels above it.
    QRect scaleArea;

    double min = 0.0;  // the scale after the bounds were made usable
    double max = 0.0;
    int intervals = 3;  // major tick intervals
    std::vector<MeterTick> ticks;
    // Low (yellow), normal (green), high (red), drawn in that order.
    std::array<MeterZone, 3> zones;

    bool alarm = false;
    QRgb background = kMeterNormalColour;

    bool pointerShown = false;  // no pointer for a missing value
    double pointerValue = 0.0;  // the value held inside the scale
    QRgb pointerColour = 0;     // ARGB
    QString valueText;          // a dash for a missing value
    int valueFontSize = 0;      // pixels
    bool valueAtBottom = false;
    // Where the value text goes (right-aligned in it); the dial keeps clear of it.
    QRectF valueBox;
    // The value lies above (1) or below (-1) the scale: the pointer is held at that end,
    // which is marked.
    int overRange = 0;
    int labelFontSize = 8;

    // The dial angle of a value on this scale (values outside are held at the ends).
    double angleOf(double value) const;
    // The x of a value on the horizontal scale, likewise held.
    double xOf(double value) const;
};

// A scale label and the value under the pointer: two decimals in the locale's form with
// grouped thousands ("1 234,50"); from a thousand million on with a unit prefix ("1,5 Г"),
// never with an exponent. The value text is a dash for a missing value.
QString meterLabelText(double value, const QLocale& locale = QLocale());
QString meterValueText(double value, const QLocale& locale = QLocale());

// The meter of `measure` at `value` on the scale min..max, `width` x `height` pixels.
// Equal bounds give -5..5; reversed bounds are put in order; the zones come from the
// enabled checks' thresholds and always lie inside the scale.
MeterGeometry build_meter(const qlm_snmp_measure& measure, int style, int width, int height,
                          double value, double min, double max, int64_t nowUtc);

// The picture of a meter; a null image when its size is empty or above kMaxMeterSide.
// Text needs a QGuiApplication.
QImage render_meter(const MeterGeometry& meter);

// The meter of the window's column at width x height pixels (0: the document's meter size);
// a null image when the window has no measures, the measure is gone or nothing could be drawn.
QImage meter_picture(const ViewerDocument& document, int column, int width, int height,
                     int64_t nowUtc);

}  // namespace ov::viewer
