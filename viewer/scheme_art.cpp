/*
 * Paints the scheme pages' pictures in code. schemeStateBitmap maps five ids to 64 x 64
 * gas-cylinder and contact images drawn on a transparent canvas. schemeFallbackMeter draws an item
 * at the requested size as a framed bar filled by its value's share of the column range, with the
 * value's text above it.
 */
#include "viewer/scheme_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "viewer/core/client_readers.h"
#include "viewer/core/scheme_layout.h"

namespace ov::viewer {

namespace {

constexpr int kArt = 64;

// QImage leaves new pixel data uninitialised, so the canvas is filled transparent before any
// drawing.
QImage canvas() {
    QImage image(kArt, kArt, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A contact: two terminals and the blade between them, closed (green, level) or open
// (grey, lifted).
QImage contact(bool closed) {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = closed ? QColor(30, 140, 50) : QColor(110, 110, 120);
    p.setPen(QPen(QColor(60, 60, 70), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 40), QPointF(16, 40));
    p.drawLine(QPointF(48, 40), QPointF(60, 40));
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    // When closed, the blade runs level between the terminal centres; when open, it rises to the
    // upper right. The terminals are drawn afterwards, so their circles cover the blade's ends.
    if (closed)
        p.drawLine(QPointF(18, 40), QPointF(46, 40));
    else
        p.drawLine(QPointF(18, 40), QPointF(42, 18));
    p.setPen(QPen(QColor(60, 60, 70), 2));
    p.setBrush(QColor(240, 240, 235));
    p.drawEllipse(QPointF(18, 40), 4, 4);
    p.drawEllipse(QPointF(46, 40), 4, 4);
    return image;
}

// A gas cylinder, grey when no gas is sensed, else in the gas's colour with a warning mark.
QImage cylinder(const QColor& body, bool alarm) {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A horizontal gradient across the body, darker at the left, lightest at 40% and darkest at
    // the right, gives the cylinder a rounded look.
    QLinearGradient shade(14, 0, 50, 0);
    shade.setColorAt(0, body.darker(130));
    shade.setColorAt(0.4, body.lighter(125));
    shade.setColorAt(1, body.darker(150));
    p.setPen(QPen(QColor(50, 50, 60), 1.5));
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(16, 14, 32, 46), 10, 10);
    p.setBrush(QColor(90, 90, 100));
    p.drawRect(QRectF(27, 6, 10, 9));
    if (alarm) {
        QPainterPath triangle;
        triangle.moveTo(32, 24);
        triangle.lineTo(44, 46);
        triangle.lineTo(20, 46);
        triangle.closeSubpath();
        p.setBrush(QColor(255, 220, 40));
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.drawPath(triangle);
        p.setPen(QPen(QColor(40, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(32, 31), QPointF(32, 38));
        p.drawPoint(QPointF(32, 42.5));
    }
    return image;
}

}  // namespace

QImage schemeStateBitmap(int id) {
    switch (id) {
        case 220:
            return cylinder(QColor(230, 120, 30), true);
        case 221:
            return cylinder(QColor(60, 120, 210), true);
        case 222:
            return cylinder(QColor(170, 170, 175), false);
        case 223:
            return contact(true);
        case 224:
            return contact(false);
        // Any other id gives a null image, which a caller can detect with isNull.
        default:
            return {};
    }
}

QImage schemeFallbackMeter(const SchemeItem& item, QSize size) {
    // At least 8 x 8, so a zero or negative size still yields an image the painter can draw on.
    const int w = std::max(size.width(), 8);
    const int h = std::max(size.height(), 8);
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the 1-pixel antialiased outline on pixel centres, keeping it
    // sharp.
    const QRectF frame(0.5, 0.5, w - 1.0, h - 1.0);
    p.setPen(QPen(QColor(120, 120, 130), 1));
    p.setBrush(item.alarm ? QColor(255, 110, 110) : QColor(236, 236, 232));
    p.drawRoundedRect(frame, 4, 4);

    double lo = item.record.minimum;
    double hi = item.record.maximum;
    // An empty or inverted range, for example minimum = maximum = 0, falls back to -5..5; the
    // negated comparison also catches NaN bounds.
    if (!(lo < hi)) {
        lo = -5;
        hi = 5;
    }
    const double v = item.record.value;
    const bool known = std::isfinite(v) && v < kNoValue;
    // With range 0..100, a value of 25 gives share 0.25, a value of 150 clamps to 1, and an
    // unknown value leaves the bar empty.
    const double share = known ? std::clamp((v - lo) / (hi - lo), 0.0, 1.0) : 0.0;
    // The colour is the column's COLORREF (0x00BBGGRR).
    const ColorRef c = item.record.color;
    // For example, c = 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    const QColor ink(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                     static_cast<int>((c >> 16) & 0xFF));
    // The bar starts at 55% of the height and is 20% of it tall, at least 3 px. With w = 48 it is
    // 40 px wide, so a share of 0.25 fills 10 px.
    const QRectF bar(4, h * 0.55, w - 8.0, std::max(h * 0.2, 3.0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 250));
    p.drawRect(bar);
    p.setBrush(ink);
    p.drawRect(QRectF(bar.left(), bar.top(), bar.width() * share, bar.height()));
    p.setPen(QColor(60, 60, 70));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar);

    QFont font = p.font();
    // The text size is 30% of the height, kept within 6..14 px: h = 30 gives 9 px and h = 100
    // gives 14 px.
    font.setPixelSize(std::clamp(static_cast<int>(h * 0.3), 6, 14));
    p.setFont(font);
    p.setPen(Qt::black);
    // The text fills the band above the bar, right-aligned.
    p.drawText(QRectF(2, 1, w - 6.0, h * 0.55 - 1), Qt::AlignRight | Qt::AlignVCenter,
               schemeValueText(v));
    return image;
}

}  // namespace ov::viewer
