/*
 * Draws the application's icons with QPainter as vector strokes on a 64-unit square grid, and
 * rasterises them at any size. The helpers outline, shape, line, roundRect and ellipse set pen and
 * brush the same way for every glyph, and the glyph functions are built from them. pictures()
 * builds, on first use, the table that maps each icon index to a title and a drawing function;
 * renderIcon and iconTitle read that table. stateGlyph maps state ids to pictures, some on a red
 * alarm ground, for renderStatePicture. renderIcon flattens its result onto white with a hard
 * alpha cut, while renderStatePicture keeps soft antialiased edges.
 */
#include "icon_art.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <functional>

namespace ov::icons {

namespace {

// Every picture is drawn on a 64x64 grid; the small list draws it into the middle 16x16 of
// its 20x16 cell. Strokes are at least 5 units so they keep a pixel and more when small.
constexpr qreal kStroke = 5.0;

// kOutline is the default pen colour of outline() and so of every shape() border; the other
// colours are fills and stroke colours that the glyphs share.
const QColor kOutline(40, 44, 52);
const QColor kRed(214, 48, 49);
const QColor kGreen(39, 160, 72);
const QColor kBlue(41, 108, 196);
const QColor kSky(86, 170, 230);
const QColor kOrange(240, 140, 30);
const QColor kYellow(246, 200, 40);
const QColor kGrey(128, 134, 144);
const QColor kLight(222, 226, 232);
const QColor kPurple(136, 80, 190);
const QColor kTeal(30, 150, 150);
const QColor kBrown(150, 100, 60);

// Round caps and joins keep stroke ends and the sharp turns of polylines, such as the check
// mark's, rounded instead of mitred.
QPen outline(qreal width = kStroke, const QColor& colour = kOutline) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Fills and outlines a path in one call. The pen and brush stay set on the painter afterwards, so
// a glyph that then draws directly must set its own pen (or NoPen) and brush first.
void shape(QPainter& p, const QPainterPath& path, const QColor& fill, qreal width = kStroke) {
    p.setPen(outline(width));
    p.setBrush(fill);
    p.drawPath(path);
}

// Strokes an open polyline in the given colour. The brush is cleared, so the area between the
// points is never filled.
void line(QPainter& p, const QColor& colour, qreal width, std::initializer_list<QPointF> points) {
    p.setPen(outline(width, colour));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.begin(), static_cast<int>(points.size()));
}

// WindingFill lets subpaths added later to the returned path, such as the thermometer's bulb, fill
// their overlap instead of cutting a hole there as the odd-even rule would.
QPainterPath roundRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Uses the same fill rule as roundRect, so clouds built by adding more ellipses fill solid where
// the ellipses overlap.
QPainterPath ellipse(qreal cx, qreal cy, qreal rx, qreal ry) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

// Glyphs --------------------------------------------------------------------------------

void thermometer(QPainter& p) {
    // The tube and the bulb overlap. simplified() merges them into one outline so the stroke
    // doesn't cross the joint. The red bulb and column are then drawn on top with no pen.
    QPainterPath tube = roundRect(24, 4, 16, 40, 8);
    tube.addEllipse(QPointF(32, 48), 13, 13);
    shape(p, tube.simplified(), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(32, 48), 8, 8);
    p.drawRoundedRect(QRectF(29, 18, 6, 30), 3, 3);
}

// A drop with its tip at (cx, top) and a round bottom of radius r. Two cubics run from the tip to
// the sides at top + 2.1r and are joined by the lower half of a circle, so the drop is 2r wide and
// 3.1r tall. With r = 12 and top = 2, as in leak, it is 24 wide and reaches y 39.2.
QPainterPath dropPath(qreal cx, qreal top, qreal r) {
    QPainterPath drop;
    drop.moveTo(cx, top);
    drop.cubicTo(cx + r * 0.3, top + r * 0.9, cx + r, top + r * 1.4, cx + r, top + r * 2.1);
    // A sweep of -180 from angle 0 turns clockwise on screen, from the right side through the
    // bottom to the left. It starts at (cx + r, top + 2.1r), exactly where the first cubic ends,
    // so no joining line appears.
    drop.arcTo(QRectF(cx - r, top + r * 1.1, 2 * r, 2 * r), 0, -180);
    drop.cubicTo(cx - r, top + r * 1.4, cx - r * 0.3, top + r * 0.9, cx, top);
    return drop;
}

void droplet(QPainter& p, const QColor& colour) {
    shape(p, dropPath(32, 4, 20), colour);
}

void leak(QPainter& p, const QColor& colour) {
    shape(p, dropPath(20, 2, 12), colour);
    shape(p, dropPath(44, 8, 12), colour);
    shape(p, ellipse(32, 55, 28, 7), colour);
}

void bolt(QPainter& p, const QColor& colour) {
    QPainterPath path;
    path.moveTo(38, 2);
    path.lineTo(12, 36);
    path.lineTo(30, 36);
    path.lineTo(24, 62);
    path.lineTo(52, 26);
    path.lineTo(34, 26);
    path.closeSubpath();
    shape(p, path, colour);
}

void ammeter(QPainter& p) {
    shape(p, ellipse(32, 32, 28, 28), kBlue);
    // The letter A drawn as strokes, so it needs no font.
    line(p, Qt::white, 8, {{19, 48}, {32, 14}, {45, 48}});
    line(p, Qt::white, 7, {{24, 37}, {40, 37}});
}

void battery(QPainter& p, qreal level) {
    shape(p, roundRect(4, 16, 50, 32, 5), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawRect(QRectF(54, 25, 7, 14));
    p.setBrush(level > 0.3 ? kGreen : kRed);
    p.drawRect(QRectF(10, 22, 38 * level, 20));
}

// The lever is drawn before the two contact circles so they cover its end. When closed it runs to
// the right contact at (52, 32); when open it rises to (46, 6). colour tints only the lever.
void switchGlyph(QPainter& p, bool closed, const QColor& colour) {
    shape(p, roundRect(2, 46, 60, 14, 4), kLight);
    line(p, kOutline, 9, {{14, 46}, {14, 38}});
    line(p, kOutline, 9, {{50, 46}, {50, 38}});
    if (closed)
        line(p, colour, 11, {{14, 34}, {52, 32}});
    else
        line(p, colour, 11, {{14, 34}, {46, 6}});
    p.setPen(outline(4));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(14, 36), 7, 7);
    p.drawEllipse(QPointF(50, 36), 7, 7);
}

void sine(QPainter& p, const QColor& colour) {
    shape(p, roundRect(3, 8, 58, 48, 8), Qt::white);
    QPainterPath wave;
    wave.moveTo(9, 32);
    // x runs from 9 to 55, so (x - 9) / 46 covers exactly one period. At x = 20.5 that is a
    // quarter period, sin gives 1, and y is 17, the crest 15 units above the centre line at 32.
    for (int x = 9; x <= 55; ++x)
        wave.lineTo(x, 32 - 15 * std::sin((x - 9) / 46.0 * 2 * M_PI));
    p.setPen(outline(6, colour));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

void speaker(QPainter& p) {
    QPainterPath body;
    body.moveTo(6, 24);
    body.lineTo(18, 24);
    body.lineTo(32, 10);
    body.lineTo(32, 54);
    body.lineTo(18, 40);
    body.lineTo(6, 40);
    body.closeSubpath();
    shape(p, body, kGrey);
    p.setPen(outline(5, kBlue));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, so each arc spans -60° to +60°, the right-hand side of
    // its ellipse in front of the cone.
    p.drawArc(QRectF(28, 20, 16, 24), -60 * 16, 120 * 16);
    p.drawArc(QRectF(26, 10, 30, 44), -60 * 16, 120 * 16);
}

void deviceBox(QPainter& p, const QColor& colour) {
    shape(p, roundRect(4, 14, 56, 36, 6), colour);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen.lighter(150));
    p.drawEllipse(QPointF(16, 32), 5, 5);
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(30, 32), 5, 5);
    line(p, kLight, 4, {{40, 26}, {52, 26}});
    line(p, kLight, 4, {{40, 38}, {52, 38}});
}

void deviceType(QPainter& p) {
    // A device over its template: the blueprint behind, the device in front.
    p.setPen(outline(4, kBlue));
    p.setBrush(QColor(210, 228, 250));
    p.drawRoundedRect(QRectF(12, 4, 48, 30), 5, 5);
    // Drawn after the blueprint, so the device covers the blueprint's lower part.
    deviceBox(p, kBlue);
}

void bell(QPainter& p, const QColor& colour) {
    QPainterPath body;
    body.moveTo(10, 48);
    body.cubicTo(16, 42, 14, 34, 16, 24);
    body.cubicTo(18, 12, 46, 12, 48, 24);
    body.cubicTo(50, 34, 48, 42, 54, 48);
    body.closeSubpath();
    shape(p, body, colour);
    shape(p, ellipse(32, 54, 7, 6), colour);
    shape(p, ellipse(32, 9, 4, 4), colour);
}

void envelope(QPainter& p, const QColor& colour) {
    shape(p, roundRect(4, 14, 56, 38, 4), colour);
    line(p, kOutline, 4, {{6, 17}, {32, 36}, {58, 17}});
}

// Puts a bolt over the envelope's upper right corner. Its thinner 3-unit outline keeps the narrow
// points readable.
void trap(QPainter& p) {
    envelope(p, Qt::white);
    QPainterPath path;
    path.moveTo(50, 0);
    path.lineTo(36, 20);
    path.lineTo(46, 20);
    path.lineTo(40, 36);
    path.lineTo(60, 14);
    path.lineTo(50, 14);
    path.lineTo(58, 0);
    path.closeSubpath();
    shape(p, path, kYellow, 3);
}

void tag(QPainter& p, const QColor& colour) {
    QPainterPath path;
    path.moveTo(6, 10);
    path.lineTo(34, 10);
    path.lineTo(58, 34);
    path.lineTo(34, 58);
    path.lineTo(6, 30);
    path.closeSubpath();
    shape(p, path, colour);
    p.setBrush(Qt::white);
    // The pen that shape() left on the painter is still active, so the hole also gets an outline.
    p.drawEllipse(QPointF(19, 23), 5, 5);
}

void server(QPainter& p) {
    // Three stacked units 19 units apart, each with its light at the same offset.
    for (int i = 0; i < 3; ++i) {
        shape(p, roundRect(10, 4 + i * 19, 44, 16, 3), kGrey);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen.lighter(140));
        p.drawEllipse(QPointF(44, 12 + i * 19), 3.5, 3.5);
    }
}

void router(QPainter& p) {
    shape(p, ellipse(32, 32, 28, 28), kBlue);
    // Four arrows: in and out.
    line(p, Qt::white, 5, {{32, 10}, {32, 26}});
    line(p, Qt::white, 5, {{25, 17}, {32, 10}, {39, 17}});
    line(p, Qt::white, 5, {{32, 38}, {32, 54}});
    line(p, Qt::white, 5, {{25, 47}, {32, 54}, {39, 47}});
    line(p, Qt::white, 5, {{10, 32}, {24, 32}});
    line(p, Qt::white, 5, {{40, 32}, {54, 32}});
}

void networkSwitch(QPainter& p) {
    shape(p, roundRect(3, 18, 58, 28, 4), kTeal);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(9 + i * 10, 28, 7, 9));
}

void ups(QPainter& p) {
    // The bolt is drawn at full grid size over the cabinet.
    shape(p, roundRect(12, 4, 40, 56, 5), kOutline.lighter(160));
    bolt(p, kYellow);
}

void monitor(QPainter& p) {
    shape(p, roundRect(4, 6, 56, 38, 4), kSky);
    line(p, kOutline, 6, {{32, 44}, {32, 54}});
    line(p, kOutline, 6, {{18, 57}, {46, 57}});
}

void printer(QPainter& p) {
    shape(p, roundRect(16, 4, 32, 20, 2), Qt::white);
    shape(p, roundRect(4, 22, 56, 26, 5), kGrey);
    shape(p, roundRect(16, 40, 32, 20, 2), Qt::white);
}

void camera(QPainter& p) {
    shape(p, roundRect(4, 18, 56, 36, 6), kOutline.lighter(170));
    shape(p, roundRect(20, 10, 20, 10, 3), kOutline.lighter(170));
    shape(p, ellipse(32, 36, 12, 12), kSky);
}

void accessPoint(QPainter& p) {
    p.setPen(outline(6, kBlue));
    p.setBrush(Qt::NoBrush);
    // A 45° start with a 90° span draws the upper quarter of each circle, as two waves above the
    // dot.
    p.drawArc(QRectF(8, 10, 48, 48), 45 * 16, 90 * 16);
    p.drawArc(QRectF(18, 20, 28, 28), 45 * 16, 90 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(32, 40), 6, 6);
    shape(p, roundRect(8, 50, 48, 10, 3), kGrey);
}

void pieChart(QPainter& p) {
    shape(p, ellipse(32, 32, 27, 27), kLight);
    p.setPen(outline(kStroke));
    p.setBrush(kPurple);
    // The pie starts at 12 o'clock and runs 250° clockwise (a negative span), leaving a 110° slice
    // of the light ground.
    p.drawPie(QRectF(5, 5, 54, 54), 90 * 16, -250 * 16);
}

void gauge(QPainter& p) {
    QPainterPath dial;
    dial.moveTo(4, 46);
    // The ellipse's centre is at y 46, so an arc from 180° sweeping -180° runs from (4, 46) over
    // the top at y 10 to (60, 46). closeSubpath then returns along the base, leaving a half dial.
    dial.arcTo(QRectF(4, 10, 56, 72), 180, -180);
    dial.closeSubpath();
    shape(p, dial, Qt::white);
    line(p, kRed, 6, {{32, 46}, {48, 22}});
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawEllipse(QPointF(32, 46), 5, 5);
}

void folder(QPainter& p, const QColor& colour) {
    QPainterPath back;
    back.moveTo(4, 12);
    back.lineTo(24, 12);
    back.lineTo(30, 18);
    back.lineTo(60, 18);
    back.lineTo(60, 54);
    back.lineTo(4, 54);
    back.closeSubpath();
    // The back with its tab is a darker shade of the same colour, so one colour argument sets both
    // parts.
    shape(p, back, colour.darker(115));
    shape(p, roundRect(4, 24, 56, 30, 3), colour);
}

void rack(QPainter& p) {
    shape(p, roundRect(12, 2, 40, 60, 3), kOutline.lighter(140));
    for (int i = 0; i < 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kLight);
        p.drawRect(QRectF(18, 8 + i * 13, 28, 8));
    }
}

void probe(QPainter& p) {
    shape(p, roundRect(14, 6, 36, 34, 5), kOutline.lighter(130));
    for (int x : {22, 32, 42})
        line(p, kGrey, 5, {{qreal(x), 42}, {qreal(x), 60}});
}

void door(QPainter& p) {
    shape(p, roundRect(14, 4, 36, 56, 2), kLight);
    QPainterPath leaf;
    leaf.moveTo(14, 4);
    leaf.lineTo(36, 10);
    leaf.lineTo(36, 60);
    leaf.lineTo(14, 60);
    leaf.closeSubpath();
    shape(p, leaf, kBrown);
    p.setPen(Qt::NoPen);
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(31, 34), 3, 3);
}

void snowflake(QPainter& p) {
    for (int a = 0; a < 3; ++a) {
        // Three full diameters at 0°, 60° and 120°, each 54 units long through the centre, give
        // six arms.
        const qreal r = a * M_PI / 3;
        line(p, kSky, 7,
             {{32 - 27 * std::cos(r), 32 - 27 * std::sin(r)},
              {32 + 27 * std::cos(r), 32 + 27 * std::sin(r)}});
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(32, 32), 6, 6);
}

void flame(QPainter& p, const QColor& colour) {
    QPainterPath path;
    path.moveTo(32, 2);
    path.cubicTo(44, 18, 56, 28, 52, 44);
    path.cubicTo(48, 60, 16, 60, 12, 44);
    path.cubicTo(10, 32, 20, 26, 22, 16);
    path.cubicTo(28, 22, 26, 28, 30, 30);
    path.cubicTo(34, 20, 30, 12, 32, 2);
    shape(p, path, colour);
    // The inner yellow drop (r = 9, tip at y 32) sits in the flame's lower body, with a thinner
    // outline.
    shape(p, dropPath(32, 32, 9), kYellow, 3);
}

void padlock(QPainter& p) {
    p.setPen(outline(7, kGrey));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(18, 4, 28, 34), 0, 180 * 16);
    line(p, kGrey, 7, {{18, 21}, {18, 28}});
    line(p, kGrey, 7, {{46, 21}, {46, 28}});
    // The body is drawn last so it covers the lower ends of the shackle legs.
    shape(p, roundRect(10, 28, 44, 32, 5), kYellow);
}

void clock(QPainter& p) {
    shape(p, ellipse(32, 32, 28, 28), Qt::white);
    line(p, kOutline, 6, {{32, 32}, {32, 14}});
    line(p, kOutline, 6, {{32, 32}, {46, 40}});
}

void globe(QPainter& p) {
    shape(p, ellipse(32, 32, 28, 28), kSky);
    p.setPen(outline(4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 12, 28);
    p.drawLine(QPointF(4, 32), QPointF(60, 32));
}

void phone(QPainter& p) {
    shape(p, roundRect(16, 2, 32, 60, 6), kOutline.lighter(150));
    p.setPen(Qt::NoPen);
    p.setBrush(kSky);
    p.drawRect(QRectF(21, 10, 22, 36));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(32, 53), 4, 4);
}

void lineChart(QPainter& p) {
    shape(p, roundRect(4, 6, 56, 52, 4), Qt::white);
    line(p, kBlue, 6, {{10, 48}, {22, 30}, {34, 38}, {52, 14}});
}

void checkMark(QPainter& p) {
    shape(p, ellipse(32, 32, 28, 28), kGreen);
    line(p, Qt::white, 8, {{18, 33}, {28, 43}, {46, 22}});
}

void crossMark(QPainter& p) {
    shape(p, ellipse(32, 32, 28, 28), kRed);
    line(p, Qt::white, 8, {{21, 21}, {43, 43}});
    line(p, Qt::white, 8, {{43, 21}, {21, 43}});
}

void pulse(QPainter& p) {
    shape(p, roundRect(3, 8, 58, 48, 8), QColor(24, 36, 48));
    line(p, QColor(80, 230, 110), 6,
         {{8, 34}, {20, 34}, {26, 16}, {34, 50}, {40, 26}, {44, 34}, {56, 34}});
}

void pressure(QPainter& p) {
    shape(p, ellipse(32, 30, 26, 26), Qt::white);
    line(p, kOutline, 6, {{32, 30}, {20, 18}});
    line(p, kOutline, 7, {{32, 56}, {32, 62}});
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(32, 30), 5, 5);
}

void networkPort(QPainter& p) {
    shape(p, roundRect(6, 10, 52, 44, 4), kLight);
    QPainterPath hole;
    hole.moveTo(16, 22);
    hole.lineTo(48, 22);
    hole.lineTo(48, 42);
    hole.lineTo(38, 42);
    hole.lineTo(38, 48);
    hole.lineTo(26, 48);
    hole.lineTo(26, 42);
    hole.lineTo(16, 42);
    hole.closeSubpath();
    shape(p, hole, kOutline, 3);
}

void powerButton(QPainter& p, const QColor& colour) {
    p.setPen(outline(8, colour));
    p.setBrush(Qt::NoBrush);
    // Starting at 120° and sweeping 240° clockwise leaves a 120° gap centred on 12 o'clock, where
    // the vertical bar is drawn.
    p.drawArc(QRectF(8, 10, 48, 48), 120 * 16, -240 * 16);
    line(p, colour, 8, {{32, 4}, {32, 30}});
}

void warning(QPainter& p) {
    QPainterPath tri;
    tri.moveTo(32, 4);
    tri.lineTo(61, 57);
    tri.lineTo(3, 57);
    tri.closeSubpath();
    shape(p, tri, kYellow);
    line(p, kOutline, 7, {{32, 22}, {32, 38}});
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawEllipse(QPointF(32, 48), 4, 4);
}

void gasBottle(QPainter& p, const QColor& colour) {
    shape(p, roundRect(22, 4, 20, 10, 2), kGrey);
    shape(p, roundRect(12, 12, 40, 48, 16), colour);
}

void cylinder(QPainter& p, const QColor& colour) {
    shape(p, roundRect(26, 2, 12, 8, 2), kGrey);
    shape(p, roundRect(18, 8, 28, 54, 12), colour);
}

void gasLeak(QPainter& p) {
    gasBottle(p, kOrange);
    QPainterPath cloud = ellipse(46, 16, 12, 10);
    cloud.addEllipse(QPointF(54, 24), 9, 8);
    // simplified() unites the two puffs into one outline, so no stroke runs through their overlap.
    shape(p, cloud.simplified(), kRed.lighter(150), 3);
}

void sun(QPainter& p) {
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        line(p, kOrange, 6,
             {{32 + 20 * std::cos(a), 32 + 20 * std::sin(a)},
              {32 + 29 * std::cos(a), 32 + 29 * std::sin(a)}});
    }
    shape(p, ellipse(32, 32, 14, 14), kYellow);
}

void fan(QPainter& p) {
    shape(p, ellipse(32, 32, 29, 29), Qt::white, 4);
    for (int i = 0; i < 3; ++i) {
        // Each blade is drawn in a frame turned about the centre by 0, 120 and 240 degrees. save
        // and restore keep the rotations from adding up. The hub is drawn after all three blades
        // so it covers where they meet.
        p.save();
        p.translate(32, 32);
        p.rotate(i * 120);
        QPainterPath blade;
        blade.moveTo(0, 0);
        blade.cubicTo(6, -12, 16, -22, 4, -25);
        blade.cubicTo(-6, -26, -8, -12, 0, 0);
        shape(p, blade, kSky, 3);
        p.restore();
    }
    shape(p, ellipse(32, 32, 5, 5), kOutline, 2);
}

void figure(QPainter& p, const QColor& colour, bool moving) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The running form moves the head right to x 38 to lean the body forward and adds two grey
    // dashes on the left. The standing form stays centred on x 32.
    p.drawEllipse(QPointF(moving ? 38 : 32, 9), 8, 8);
    if (moving) {
        line(p, colour, 11, {{36, 21}, {29, 38}});
        line(p, colour, 9, {{29, 38}, {40, 48}, {38, 60}});
        line(p, colour, 9, {{29, 38}, {21, 50}, {9, 54}});
        line(p, colour, 8, {{16, 28}, {33, 22}, {46, 32}});
        line(p, kGrey, 5, {{2, 22}, {12, 22}});
        line(p, kGrey, 5, {{2, 34}, {12, 34}});
    } else {
        line(p, colour, 12, {{32, 21}, {32, 40}});
        line(p, colour, 9, {{24, 60}, {32, 40}, {40, 60}});
        line(p, colour, 8, {{19, 38}, {32, 24}, {45, 38}});
    }
}

void plug(QPainter& p, const QColor& colour, bool crossed) {
    line(p, kOutline, 6, {{24, 4}, {24, 16}});
    line(p, kOutline, 6, {{40, 4}, {40, 16}});
    shape(p, roundRect(14, 16, 36, 24, 6), colour);
    line(p, kOutline, 7, {{32, 40}, {32, 60}});
    if (crossed) {
        // The red diagonal is drawn last, across the whole plug.
        line(p, kRed, 7, {{8, 8}, {56, 56}});
    }
}

void smokeDetector(QPainter& p, bool smoke) {
    shape(p, roundRect(6, 4, 52, 18, 8), kLight);
    p.setPen(Qt::NoPen);
    p.setBrush(smoke ? kRed : kGreen);
    p.drawEllipse(QPointF(32, 13), 4, 4);
    if (smoke) {
        QPainterPath cloud = ellipse(22, 42, 12, 10);
        cloud.addEllipse(QPointF(38, 38), 13, 11);
        cloud.addEllipse(QPointF(42, 52), 11, 9);
        cloud.addEllipse(QPointF(26, 54), 10, 8);
        shape(p, cloud.simplified(), kGrey, 4);
    } else {
        for (int x : {20, 32, 44})
            line(p, kLight.darker(130), 4, {{qreal(x), 30}, {qreal(x), 38}});
    }
}

void star(QPainter& p) {
    QPainterPath path;
    // Ten points alternate between outer radius 29 and inner radius 12, 36° apart, starting
    // straight up. Point 0 is (32, 5); point 1, at -54°, is about (39.1, 24.3).
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? 12 : 29;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(32 + r * std::cos(a), 34 + r * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    shape(p, path, kYellow);
}

void flag(QPainter& p, const QColor& colour) {
    line(p, kOutline, 6, {{12, 4}, {12, 60}});
    QPainterPath cloth;
    cloth.moveTo(12, 6);
    cloth.cubicTo(28, 0, 36, 14, 56, 8);
    cloth.lineTo(56, 34);
    cloth.cubicTo(36, 40, 28, 26, 12, 32);
    cloth.closeSubpath();
    shape(p, cloth, colour);
}

// The mark of a control value: a red alarm dot in the lower right corner.
void alarmBadge(QPainter& p) {
    // Centred at (50, 50) with radius 13, the dot reaches the grid's edge at 63 and covers the
    // base glyph's lower right corner. The white bar and small dot form an exclamation mark.
    shape(p, ellipse(50, 50, 13, 13), kRed, 3);
    line(p, Qt::white, 5, {{50, 42}, {50, 50}});
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(50, 57), 2.5, 2.5);
}

using Glyph = std::function<void(QPainter&)>;

// title points to a string literal, so it lives as long as the program. draw paints on the 64-unit
// grid.
struct Picture {
    const char* title;
    Glyph draw;
};

// The colour variants: device and folder pictures use all eight in this order, and flags use the
// first four.
const std::array<QColor, 8> kColourRow = {kBlue,   kGreen, kRed,   kOrange,
                                          kPurple, kTeal,  kBrown, kGrey};

// The measure types' own pictures, and their control values' (index + 24).
Glyph measureGlyph(int index) {
    switch (index) {
        case 0:
            return thermometer;
        case 1:
            return [](QPainter& p) { droplet(p, kSky); };
        case 2:
            return [](QPainter& p) { leak(p, kSky); };
        case 3:
            return [](QPainter& p) { bolt(p, kYellow); };
        case 4:
            return ammeter;
        case 5:
            return [](QPainter& p) { battery(p, 0.7); };
        case 6:
            return [](QPainter& p) { switchGlyph(p, false, kGrey); };
        case 7:
            return [](QPainter& p) { sine(p, kPurple); };
        // Index 8 and any other value fall through to the speaker.
        default:
            return speaker;
    }
}

const std::vector<Picture>& pictures() {
    // Built on the first call only, as a function-local static, and returned by reference after
    // that. Entries are placed by index, so the vector is sized to kIconCount first and each slot
    // is assigned afterwards.
    static const std::vector<Picture> list = [] {
        std::vector<Picture> v(kIconCount);
        const char* measureTitles[] = {"temperature", "humidity",  "leaks",
                                       "voltage",     "current",   "battery charge",
                                       "contacts",    "frequency", "noise"};
        for (int i = 0; i <= 8; ++i) {
            v[i] = {measureTitles[i], measureGlyph(i)};
            // The measure glyph is captured by value, so each control value slot (24 to 32) draws
            // its base and then the badge on top.
            const Glyph base = measureGlyph(i);
            v[i + 24] = {"control value", [base](QPainter& p) {
                             base(p);
                             alarmBadge(p);
                         }};
        }
        v[9] = {"closed", [](QPainter& p) { switchGlyph(p, true, kGreen); }};
        v[10] = {"open", [](QPainter& p) { switchGlyph(p, false, kRed); }};
        v[11] = {"device or group", [](QPainter& p) { deviceBox(p, kGrey); }};
        v[12] = {"notification profile", [](QPainter& p) { bell(p, kYellow); }};
        v[13] = {"trap", trap};
        v[14] = {"trap variable", [](QPainter& p) { tag(p, kOrange); }};
        v[15] = {"device type", deviceType};
        v[16] = {"server", server};
        v[17] = {"router", router};
        v[18] = {"network switch", networkSwitch};
        v[19] = {"UPS", ups};
        v[20] = {"computer", monitor};
        v[21] = {"printer", printer};
        v[22] = {"camera", camera};
        v[23] = {"access point", accessPoint};
        v[33] = {"disk space, counters", pieChart};
        v[34] = {"disk space control value", [](QPainter& p) {
                     pieChart(p);
                     alarmBadge(p);
                 }};
        v[35] = {"gauge", gauge};
        v[36] = {"folder", [](QPainter& p) { folder(p, kYellow); }};
        v[37] = {"rack", rack};
        v[38] = {"sensor", probe};
        v[39] = {"door", door};
        v[40] = {"air flow", fan};
        v[41] = {"cooling", snowflake};
        v[42] = {"water", [](QPainter& p) { droplet(p, kBlue); }};
        v[43] = {"fire", [](QPainter& p) { flame(p, kOrange); }};
        v[44] = {"security", padlock};
        v[45] = {"clock", clock};
        v[46] = {"network", globe};
        v[47] = {"phone", phone};
        v[48] = {"mail", [](QPainter& p) { envelope(p, Qt::white); }};
        v[49] = {"chart", lineChart};
        v[50] = {"normal", checkMark};
        v[51] = {"failure", crossMark};
        v[52] = {"device activity", pulse};
        v[53] = {"pressure", pressure};
        v[54] = {"network port", networkPort};
        v[55] = {"power", [](QPainter& p) { powerButton(p, kGreen); }};
        v[56] = {"LPG", [](QPainter& p) { gasBottle(p, kOrange); }};
        v[57] = {"CNG", [](QPainter& p) { cylinder(p, kBlue); }};
        v[58] = {"gas leak", gasLeak};
        v[59] = {"illumination", sun};
        v[60] = {"leak", [](QPainter& p) { leak(p, kRed); }};
        v[61] = {"no motion", [](QPainter& p) { figure(p, kGrey, false); }};
        v[62] = {"motion", [](QPainter& p) { figure(p, kOrange, true); }};
        v[63] = {"voltage present", [](QPainter& p) { plug(p, kGreen, false); }};
        v[64] = {"no voltage", [](QPainter& p) { plug(p, kGrey, true); }};
        v[65] = {"warning", warning};
        v[66] = {"no smoke", [](QPainter& p) { smokeDetector(p, false); }};
        v[67] = {"smoke", [](QPainter& p) { smokeDetector(p, true); }};
        // Slots 68 to 75 are devices and 76 to 83 are folders, one per kColourRow colour in the
        // same order. Each lambda captures its colour by value.
        for (int i = 0; i < 8; ++i) {
            const QColor c = kColourRow[static_cast<size_t>(i)];
            v[68 + i] = {"device", [c](QPainter& p) { deviceBox(p, c); }};
            v[76 + i] = {"folder", [c](QPainter& p) { folder(p, c); }};
        }
        v[84] = {"favourite", star};
        v[85] = {"motion control value", [](QPainter& p) {
                     figure(p, kGrey, false);
                     alarmBadge(p);
                 }};
        // Flags 86 to 89 take blue, green, red and orange.
        for (int i = 0; i < 4; ++i) {
            const QColor c = kColourRow[static_cast<size_t>(i)];
            v[86 + i] = {"flag", [c](QPainter& p) { flag(p, c); }};
        }
        v[90] = {"smoke control value", [](QPainter& p) {
                     smokeDetector(p, false);
                     alarmBadge(p);
                 }};
        return v;
    }();
    return list;
}

}  // namespace

QString iconTitle(int index) {
    // Out-of-range indices give a null QString.
    if (index < 0 || index >= kIconCount)
        return {};
    return QString::fromLatin1(pictures()[static_cast<size_t>(index)].title);
}

// An out-of-range index still yields an image of the requested size, fully transparent after the
// pass below.
QImage renderIcon(int index, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (index >= 0 && index < kIconCount) {
        // The painter lives only inside this block, so it has finished with image before the
        // conversion below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The picture is scaled to the shorter side and centred along the longer one. For 20x16
        // the side is 16, the offset is (2, 0) and the scale is 0.25.
        const qreal side = std::min(size.width(), size.height());
        p.translate((size.width() - side) / 2, (size.height() - side) / 2);
        p.scale(side / 64.0, side / 64.0);
        pictures()[static_cast<size_t>(index)].draw(p);
    }
    // Onto white where the drawing covers half a pixel or more, transparent elsewhere.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(line[x]);
            // Pixels below half coverage become fully transparent.
            if (a < 128) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // Mixes the colour with white by its coverage and makes the pixel opaque. For example,
            // a = 200 with a black channel gives (0 + 255 * 55) / 255 = 55.
            auto blend = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
            line[x] = qRgb(blend(qRed(line[x])), blend(qGreen(line[x])), blend(qBlue(line[x])));
        }
    }
    return out;
}

}  // namespace ov::icons

// --- the viewer's state pictures ---------------------------------------------------------

namespace ov::icons {

namespace {

// The ground of an alarm form: the whole picture turns red, so it reads at a glance.
void alarmGround(QPainter& p) {
    shape(p, roundRect(1, 1, 62, 62, 12), kRed.lighter(165), 3);
    // Strokes the border again in red, over the dark outline that shape() drew.
    p.setPen(outline(3, kRed));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 1.5, 61, 61), 12, 12);
}

// A white drop with a check mark in the given colour.
void dry(QPainter& p, const QColor& colour) {
    shape(p, dropPath(32, 6, 16), Qt::white);
    line(p, colour, 6, {{22, 40}, {30, 48}, {44, 32}});
}

// Ids without a case give an empty Glyph, which renderStatePicture turns into a null image.
Glyph stateGlyph(int id) {
    switch (id) {
        case 187:
            return [](QPainter& p) { switchGlyph(p, true, kGreen); };
        case 188:
            return [](QPainter& p) { switchGlyph(p, false, kBlue); };
        case 189:
            return [](QPainter& p) {
                alarmGround(p);
                switchGlyph(p, true, kRed);
            };
        case 190:
            return [](QPainter& p) {
                alarmGround(p);
                switchGlyph(p, false, kRed);
            };
        case 192:
            return [](QPainter& p) { gasBottle(p, kOrange); };
        case 193:
            return [](QPainter& p) { cylinder(p, kBlue); };
        case 194:
            return gasLeak;
        case 202:
            return [](QPainter& p) { leak(p, kSky); };
        case 205:
            return [](QPainter& p) {
                alarmGround(p);
                dry(p, kRed);
            };
        case 206:
            return [](QPainter& p) {
                alarmGround(p);
                leak(p, kRed);
            };
        case 207:
            return [](QPainter& p) { dry(p, kGreen); };
        case 208:
            return [](QPainter& p) {
                alarmGround(p);
                figure(p, kRed, true);
            };
        case 209:
            return [](QPainter& p) { figure(p, kGrey, false); };
        case 210:
            return [](QPainter& p) {
                alarmGround(p);
                figure(p, kRed, false);
            };
        case 211:
            return [](QPainter& p) { figure(p, kOrange, true); };
        case 212:
            return [](QPainter& p) { smokeDetector(p, true); };
        case 213:
            // Calm: the cross is grey, red is kept for the alarm forms.
            return [](QPainter& p) {
                plug(p, kLight, false);
                line(p, kGrey, 7, {{8, 8}, {56, 56}});
            };
        case 214:
            return [](QPainter& p) { plug(p, kGreen, false); };
        case 215:
            return [](QPainter& p) {
                alarmGround(p);
                plug(p, kRed, false);
            };
        case 216:
            return [](QPainter& p) {
                alarmGround(p);
                plug(p, kRed, true);
            };
        case 217:
            return [](QPainter& p) { smokeDetector(p, false); };
        default:
            return {};
    }
}

}  // namespace

// Fits the picture to size in the same way as renderIcon, but returns the premultiplied,
// antialiased image as drawn, without flattening it onto white. An unknown id or an empty size
// gives a null QImage.
QImage renderStatePicture(int id, QSize size) {
    const Glyph glyph = stateGlyph(id);
    if (!glyph || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(size.width(), size.height());
    p.translate((size.width() - side) / 2, (size.height() - side) / 2);
    p.scale(side / 64.0, side / 64.0);
    glyph(p);
    // Ends painting before the image is returned, so the painter is no longer drawing into it.
    p.end();
    return image;
}

}  // namespace ov::icons
