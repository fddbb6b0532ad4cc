#include "viewer/core/meter.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "model/config_items.h"
#include "model/measure_types.h"
#include "viewer/core/chart_axis.h"
#include "viewer/core/chart_periods.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/viewer_document.h"

namespace ov::viewer {

bool measure_in_alarm(const qlm_snmp_measure& measure, double value, int64_t nowUtc) {
    // The checks compare in the service's local wall-clock seconds, as the poller does.
    const int64_t local = nowUtc + QDateTime::fromSecsSinceEpoch(nowUtc).offsetFromUtc();
    for (const auto& check : measure.checks())
        if (check && check->alarm_condition(value, local) != 0)
            return true;
    return false;
}

MeterStyle meterStyle(int scaleType) {
    switch (scaleType) {
        case 0:
            return MeterStyle::Semicircle;
        case 1:
            return MeterStyle::Circular;
        case 2:
            return MeterStyle::WideAngle;
        case 3:
            return MeterStyle::Corner;
        default:
            return MeterStyle::Linear;
    }
}

namespace {

// Bounds beyond this keep max - min finite, so every position on the scale is a number.
constexpr double kBoundLimit = 1e307;

// Two decimals in the locale's form with grouped thousands; never an exponent.
QString fixedText(double value, const QLocale& locale) {
    QString text = groupedNumber(value, 2, locale);
    // A value that rounds to zero reads as zero, not as "-0,00".
    if (text.startsWith(QLatin1Char('-')) && std::fabs(value) < 0.005)
        text.remove(0, 1);
    return text;
}

// The threshold of a check as a double, or missing when it has none the type can read.
double thresholdOf(const qlm_snmp_measure& measure, const qlm_snmp_measure_control_value& check) {
    const qlm_snmp_control_value* control = check.control_value();
    if (!control)
        return missing_value;
    const qlm_snmp_measure_type* type =
        control->measure_type() ? control->measure_type() : measure.measure_type();
    return type ? type->value_to_double(control->alarm_value()) : missing_value;
}

struct DialShape {
    double cx, cy, radius, start, end;
    int intervals;
    QRgb pointer;
};

DialShape dialShape(MeterStyle style, int w, int h) {
    // Integer coordinates are truncated, as the dial's layout has always been computed.
    switch (style) {
        case MeterStyle::Semicircle:
            return {double(w / 2), std::trunc(0.8 * h), std::trunc(0.75 * h), -90, 90, 3,
                    0xBF666699};
        case MeterStyle::Circular:
            return {double(w / 2), double(h / 2), std::trunc(0.45 * h), -160, 160, 4, 0xBF666699};
        case MeterStyle::WideAngle:
            return {double(w / 2), double(w + w / 6), double(w), -25, 25, 3, 0x7F000000};
        case MeterStyle::Corner:
            return {5, double(h - 5), double(std::min(w, h) - 10), 0, 90, 3, 0xBF333399};
        case MeterStyle::Linear:
            break;
    }
    return {0, 0, 0, 0, 0, 3, 0x7F000000};
}

}  // namespace

QString meterLabelText(double value, const QLocale& locale) {
    return fixedText(value, locale);
}

QString meterValueText(double value, const QLocale& locale) {
    if (is_missing_value(value))
        return QStringLiteral("—");
    return fixedText(value, locale);
}

namespace {

// Where a value lies on the scale, 0 at min and 1 at max; held at the ends, and 0 for
// what is no number.
double scaleFraction(double value, double min, double max) {
    const double span = max - min;
    if (!(span > 0) || std::isnan(value))
        return 0.0;
    const double f = (std::clamp(value, min, max) - min) / span;
    return f >= 0.0 ? std::min(f, 1.0) : 0.0;
}

// The value text's box, right-aligned at the top (dials) or the bottom (the horizontal
// scale). Its width is what the bold face's digits take (about 0.7 of the size each), so the
// layout needs no font at hand.
QRectF valueTextBox(const MeterGeometry& m) {
    const double px = m.valueFontSize;
    const double width = m.valueText.size() * 0.7 * px + 2.0;
    const double line = std::ceil(1.2 * px);
    const double margin = std::max(2.0, std::min(6.0, m.width / 20.0));
    const double top = m.valueAtBottom ? m.height - line - margin / 2 : margin / 2;
    return QRectF(m.width - margin - width, top, width, line);
}

// A sector of the dial between two dial angles.
QPainterPath dialSector(QPointF centre, double radius, double from, double to) {
    QPainterPath path(centre);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, 90.0 - from, -(to - from));
    path.closeSubpath();
    return path;
}

bool dialClear(const MeterGeometry& m, QPointF centre, double radius) {
    return !dialSector(centre, radius, m.startAngle, m.endAngle)
                .intersects(m.valueBox.adjusted(-2, -2, 2, 2));
}

// Keeps the dial inside the picture (its ends are not cut off) and clear of the value text:
// the radius shrinks, and the round dial may also move down under the text, whichever
// leaves the larger dial. The wide-angle dial fills the picture by design and keeps its shape.
void fitDial(MeterGeometry& m) {
    if (m.style == MeterStyle::WideAngle || m.radius <= 0)
        return;
    const double w = m.width;
    const double h = m.height;
    const double edge = 3.0;
    auto largestClear = [&](QPointF centre, double radius) {
        double r = std::floor(radius);
        while (r > 1 && !dialClear(m, centre, r))
            r -= 1;
        return r;
    };
    QPointF centre(m.centre);
    double r = m.radius;
    switch (m.style) {
        case MeterStyle::Semicircle:
            r = std::min({r, w / 2 - edge, centre.y() - edge});
            break;
        case MeterStyle::Circular:
            r = std::min({r, w / 2 - edge, h / 2 - edge});
            break;
        case MeterStyle::Corner:
            r = std::min({r, w - centre.x() - edge, centre.y() - edge});
            break;
        default:
            break;
    }
    r = largestClear(centre, std::max(0.0, r));
    if (m.style == MeterStyle::Circular) {
        // Under the text band, as large as the rest of the picture allows.
        const double top = m.valueBox.bottom() + 2;
        const double below = std::min((h - top) / 2 - edge, w / 2 - edge);
        const QPointF lower(centre.x(), std::floor(top + (h - top) / 2));
        const double r2 = below > r ? largestClear(lower, below) : 0.0;
        if (r2 > r) {
            centre = lower;
            r = r2;
        }
    }
    m.centre = centre.toPoint();
    m.radius = std::max(0, static_cast<int>(r));
}

}  // namespace

double MeterGeometry::angleOf(double value) const {
    return startAngle + (endAngle - startAngle) * scaleFraction(value, min, max);
}

double MeterGeometry::xOf(double value) const {
    return scaleArea.left() + scaleArea.width() * scaleFraction(value, min, max);
}

MeterGeometry build_meter(const qlm_snmp_measure& measure, int style, int width, int height,
                          double value, double min, double max, int64_t nowUtc) {
    MeterGeometry m;
    m.style = meterStyle(style);
    m.width = std::clamp(width, 0, kMaxMeterSide + 1);
    m.height = std::clamp(height, 0, kMaxMeterSide + 1);

    // Usable bounds: numbers, in order, apart, and with a finite span.
    if (std::isnan(min) || std::isnan(max))
        min = max = 0.0;
    min = std::clamp(min, -kBoundLimit, kBoundLimit);
    max = std::clamp(max, -kBoundLimit, kBoundLimit);
    if (min == max) {
        min = -5.0;
        max = 5.0;
    } else if (min > max) {
        std::swap(min, max);
    }
    m.min = min;
    m.max = max;

    // The zones: the lowest "greater" threshold and the highest "less" threshold of the
    // enabled checks inside the scale.
    double lo = min;
    double hi = max;
    for (const auto& check : measure.checks()) {
        if (!check || check->enabled() == 0)
            continue;
        const double t = thresholdOf(measure, *check);
        if (is_missing_value(t))
            continue;
        switch (check->control_value()->comparer()) {
            case comparer_greater:
            case comparer_greater_or_equal:
                if (t <= hi)
                    hi = t;
                break;
            case comparer_less:
            case comparer_less_or_equal:
                if (t >= lo)
                    lo = t;
                break;
            default:
                break;
        }
    }
    // A threshold beyond the scale's far end would draw outside the dial.
    lo = std::clamp(lo, min, max);
    hi = std::clamp(hi, min, max);
    m.zones = {MeterZone{min, lo, kMeterZoneLow}, MeterZone{lo, hi, kMeterZoneNormal},
               MeterZone{hi, max, kMeterZoneHigh}};

    const int w = m.width;
    const int h = m.height;
    if (m.style == MeterStyle::Linear) {
        m.scaleArea = QRect(15, 25, std::max(0, w - 30), std::max(0, h / 3));
        m.intervals = 3;
        m.pointerColour = 0x7F000000;
        m.valueAtBottom = true;
    }
    m.pointerShown = !is_missing_value(value);
    m.valueText = meterValueText(value);
    m.valueFontSize = std::max(1, std::min(static_cast<int>(0.2 * h), 14));
    // A long value gets a smaller face rather than running off the picture's left edge.
    const double room = w - 2 * std::max(2.0, std::min(6.0, w / 20.0)) - 2.0;
    const auto fitting =
        static_cast<int>(room / (0.7 * std::max<qsizetype>(1, m.valueText.size())));
    m.valueFontSize = std::max(1, std::min(m.valueFontSize, fitting));
    m.valueBox = valueTextBox(m);
    if (m.style != MeterStyle::Linear) {
        const DialShape d = dialShape(m.style, w, h);
        m.centre = QPoint(static_cast<int>(d.cx), static_cast<int>(d.cy));
        m.radius = std::max(0, static_cast<int>(d.radius));
        m.startAngle = d.start;
        m.endAngle = d.end;
        m.intervals = d.intervals;
        m.pointerColour = d.pointer;
        m.roundedFrame = true;
        fitDial(m);
    }
    // A fixed count of intervals: stepping a value by a tiny or huge step never ends.
    // Labels keep two decimals while they tell something; on a scale whose ticks lie a
    // hundred or more apart they are whole numbers ("666 667", not "666 666,67").
    const bool whole = (max - min) / m.intervals >= 100.0;
    for (int i = 0; i <= m.intervals; ++i) {
        const double v = i == m.intervals ? max : min + (max - min) * i / m.intervals;
        m.ticks.push_back({v, whole ? groupedNumber(std::round(v), 0) : meterLabelText(v)});
    }

    m.alarm = measure_in_alarm(measure, value, nowUtc);
    m.background = m.alarm ? kMeterAlarmColour : kMeterNormalColour;
    m.pointerValue = m.pointerShown ? std::clamp(value, min, max) : min;
    // A value beyond the scale is held at its end, and the end is marked so it is not read
    // as the end's value.
    m.overRange = !m.pointerShown ? 0 : value > max ? 1 : value < min ? -1 : 0;
    return m;
}

// --- drawing -------------------------------------------------------------------------------

namespace {

QColor opaque(QRgb rgb) {
    return QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// A brushed-metal look of a base colour: light bands across a vertical gradient.
QBrush metal(QRgb base, const QRectF& area) {
    const QColor c = opaque(base);
    QLinearGradient g(area.topLeft(), area.bottomLeft());
    g.setColorAt(0.0, c.lighter(125));
    g.setColorAt(0.35, c);
    g.setColorAt(0.55, c.lighter(112));
    g.setColorAt(1.0, c.darker(112));
    return QBrush(g);
}

// The over-range mark and the value text beyond the scale.
const QColor kOverRangeInk(0xB0, 0x00, 0x00);

void drawOverRangeMark(QPainter& p, QPointF at, double size) {
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kOverRangeInk);
    p.drawEllipse(at, size, size);
}

QPointF polar(QPointF centre, double radius, double dialAngle) {
    const double a = dialAngle * M_PI / 180.0;
    return {centre.x() + radius * std::sin(a), centre.y() - radius * std::cos(a)};
}

void drawBackground(QPainter& p, const MeterGeometry& m) {
    const QRectF all(0, 0, m.width, m.height);
    p.fillRect(all, opaque(kMeterFrameColour));
    const QRectF face = all.adjusted(0.5, 0.5, -0.5, -0.5);
    const double corner = m.roundedFrame ? std::min(10.0, std::min(m.width, m.height) / 4.0) : 0;
    QPainterPath shape;
    shape.addRoundedRect(face, corner, corner);
    p.fillPath(shape, metal(m.background, all));
    // Sunken edge: dark above and left, light below and right.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(opaque(m.background).darker(150), 2));
    p.drawPath(shape);
    p.setPen(QPen(QColor(255, 255, 255, 140), 1));
    p.drawLine(QPointF(corner, m.height - 1.5), QPointF(m.width - corner, m.height - 1.5));
    p.drawLine(QPointF(m.width - 1.5, corner), QPointF(m.width - 1.5, m.height - corner));
}

// The scale's ends are labelled first, then the ticks between them.
std::vector<size_t> labelOrder(size_t count) {
    std::vector<size_t> order;
    if (count == 0)
        return order;
    order.push_back(0);
    if (count > 1)
        order.push_back(count - 1);
    for (size_t i = 1; i + 1 < count; ++i)
        order.push_back(i);
    return order;
}

// Keeps labels inside the picture and leaves out one that would cover another: on a small
// meter the ends stay readable instead of every label running into the next.
class LabelPlacer {
  public:
    explicit LabelPlacer(const MeterGeometry& m) : m_area(1, 1, m.width - 2, m.height - 2) {}

    void place(QRectF box, const QString& text) {
        if (box.width() > m_area.width() || box.height() > m_area.height())
            return;
        box.moveLeft(std::clamp(box.left(), m_area.left(), m_area.right() - box.width()));
        box.moveTop(std::clamp(box.top(), m_area.top(), m_area.bottom() - box.height()));
        for (const auto& [other, unused] : m_placed)
            // A label's height apart, well over the blank between digit groups, so two
            // numbers never read as one.
            if (other.adjusted(-box.height(), 0, box.height(), 0).intersects(box))
                return;
        m_placed.emplace_back(box, text);
    }

    // With a light halo, so a label stays readable on every zone and hides the tick it
    // was pushed onto at the picture's edge.
    void draw(QPainter& p, const QFont& font, const QColor& ink) const {
        const QFontMetricsF metrics(font);
        QPainterPath path;
        for (const auto& [box, text] : m_placed) {
            const double width = metrics.horizontalAdvance(text);
            path.addText(QPointF(box.center().x() - width / 2,
                                 box.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                         font, text);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 170), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(path);
    }

  private:
    QRectF m_area;
    std::vector<std::pair<QRectF, QString>> m_placed;
};

QFont meterFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

void drawDial(QPainter& p, const MeterGeometry& m) {
    const QPointF c(m.centre);
    const double r = m.radius;
    if (r <= 0)
        return;
    for (const MeterZone& zone : m.zones) {
        if (zone.empty())
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(opaque(zone.colour));
        p.drawPath(dialSector(c, r, m.angleOf(zone.from), m.angleOf(zone.to)));
    }
    // The rim and the ticks.
    const QColor ink(40, 40, 40);
    QPainterPath rim;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    rim.arcMoveTo(box, 90.0 - m.startAngle);
    rim.arcTo(box, 90.0 - m.startAngle, -(m.endAngle - m.startAngle));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1));
    p.drawPath(rim);
    const double tick = std::max(3.0, r / 7.0);
    p.setPen(QPen(ink, 1));
    for (const MeterTick& t : m.ticks)
        p.drawLine(polar(c, r, m.angleOf(t.value)), polar(c, r - tick, m.angleOf(t.value)));
    const QFont font = meterFont(m.labelFontSize);
    const QFontMetricsF metrics(font);
    LabelPlacer labels(m);
    for (const size_t i : labelOrder(m.ticks.size())) {
        const MeterTick& t = m.ticks[i];
        const double a = m.angleOf(t.value);
        // The label inside the tick, its box's centre pulled in by half its size.
        const QSizeF size = metrics.size(Qt::TextSingleLine, t.label);
        const double inset = tick + 1 + std::abs(std::sin(a * M_PI / 180)) * size.width() / 2 +
                             std::abs(std::cos(a * M_PI / 180)) * size.height() / 2;
        const QPointF at = polar(c, r - inset, a);
        labels.place(QRectF(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(),
                            size.height()),
                     t.label);
    }
    labels.draw(p, font, ink);
    if (m.pointerShown) {
        const double a = m.angleOf(m.pointerValue);
        const double len = r * 0.88;
        const double half = std::max(1.5, r / 22.0);
        QPainterPath needle(polar(c, len, a));
        needle.lineTo(polar(c, half, a + 90));
        needle.lineTo(polar(c, half * 1.5, a + 180));
        needle.lineTo(polar(c, half, a - 90));
        needle.closeSubpath();
        const QColor colour = QColor::fromRgba(m.pointerColour);
        p.setPen(QPen(colour.darker(130), 1));
        p.setBrush(colour);
        p.drawPath(needle);
        p.setBrush(colour.darker(150));
        p.drawEllipse(c, half * 1.6, half * 1.6);
        if (m.overRange != 0)
            drawOverRangeMark(p, polar(c, len, a), std::clamp(r / 12.0, 2.5, 5.0));
    }
}

void drawLinear(QPainter& p, const MeterGeometry& m) {
    const QRectF bar(m.scaleArea);
    if (bar.width() <= 0 || bar.height() <= 0)
        return;
    for (const MeterZone& zone : m.zones) {
        if (zone.empty())
            continue;
        const double x0 = m.xOf(zone.from);
        const double x1 = m.xOf(zone.to);
        p.fillRect(QRectF(x0, bar.top(), x1 - x0, bar.height()), opaque(zone.colour));
    }
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar);
    const double tick = 3;
    for (const MeterTick& t : m.ticks)
        p.drawLine(QPointF(m.xOf(t.value), bar.top()), QPointF(m.xOf(t.value), bar.top() - tick));
    const QFont font = meterFont(m.labelFontSize);
    const QFontMetricsF metrics(font);
    LabelPlacer labels(m);
    for (const size_t i : labelOrder(m.ticks.size())) {
        const MeterTick& t = m.ticks[i];
        const QSizeF size = metrics.size(Qt::TextSingleLine, t.label);
        labels.place(QRectF(m.xOf(t.value) - size.width() / 2, bar.top() - tick - size.height(),
                            size.width(), size.height()),
                     t.label);
    }
    labels.draw(p, font, ink);
    if (m.pointerShown) {
        const double x = m.xOf(m.pointerValue);
        const double tip = bar.bottom() - bar.height() * 0.3;
        const double base = bar.bottom() + std::max(4.0, bar.height() * 0.5);
        const double half = std::max(3.0, bar.height() * 0.35);
        QPainterPath arrow(QPointF(x, tip));
        arrow.lineTo(x + half, base);
        arrow.lineTo(x - half, base);
        arrow.closeSubpath();
        const QColor colour = QColor::fromRgba(m.pointerColour);
        p.setPen(QPen(colour, 2));
        p.drawLine(QPointF(x, bar.top()), QPointF(x, bar.bottom()));
        p.setPen(QPen(colour.darker(130), 1));
        p.setBrush(colour);
        p.drawPath(arrow);
        if (m.overRange != 0)
            drawOverRangeMark(p, QPointF(x, bar.center().y()),
                              std::clamp(bar.height() / 4.0, 2.5, 5.0));
    }
}

void drawValueText(QPainter& p, const MeterGeometry& m) {
    const QFont font = meterFont(m.valueFontSize, true);
    const QRectF& box = m.valueBox;
    // A light halo keeps the text readable over the dial's zones and needle.
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(m.valueText);
    const QPointF origin(std::max(1.0, box.right() - width),
                         box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent());
    QPainterPath path;
    path.addText(origin, font, m.valueText);
    p.setPen(QPen(QColor(255, 255, 255, 200), std::max(2.0, m.valueFontSize / 5.0), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(m.overRange != 0 ? kOverRangeInk : QColor(20, 20, 20));
    p.drawPath(path);
}

}  // namespace

QImage render_meter(const MeterGeometry& m) {
    if (m.width <= 0 || m.height <= 0 || m.width > kMaxMeterSide || m.height > kMaxMeterSide)
        return {};
    QImage image(m.width, m.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawBackground(p, m);
    // The dial may reach past the picture (the wide-angle centre lies below it).
    p.setClipRect(QRect(1, 1, m.width - 2, m.height - 2));
    if (m.style == MeterStyle::Linear)
        drawLinear(p, m);
    else
        drawDial(p, m);
    p.setClipping(false);
    drawValueText(p, m);
    p.end();
    return image;
}

QImage meter_picture(const ViewerDocument& document, int column, int width, int height,
                     int64_t nowUtc) {
    CQLMSNMPDataClientReader* reader = document.dataReader();
    if (!reader || reader->GetMeasureCount() < 1)
        return {};
    const qlm_snmp_measure* measure = document.MeasureOfColumn(column);
    if (!measure)
        return {};
    if (width == 0)
        width = meterSize(document.meterWidthIndex(), 4);
    if (height == 0)
        height = meterSize(document.meterHeightIndex(), 2);
    const double max = std::min(reader->GetMax(column), 1.7e30);
    const double min = std::max(reader->GetMin(column), -1.7e308);
    const MeterGeometry meter = build_meter(*measure, reader->GetScaleType(column), width, height,
                                            reader->GetCurrentValue(column), min, max, nowUtc);
    return render_meter(meter);
}

}  // namespace ov::viewer
