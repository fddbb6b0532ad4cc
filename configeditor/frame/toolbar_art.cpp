/*
 * Draws the editor's toolbar and settings icons with QPainter at run time instead of loading image
 * files. toolbarIcon maps a command id to a 20-pixel icon. The save, clipboard and service
 * commands each get a one-off drawing through drawn or page. The add, remove and test commands for
 * devices, checks, values, profiles and users share tile, which puts a corner badge on a coloured
 * letter tile. settingsIcon draws a 32-pixel picture for each settings entry.
 */
#include "configeditor/frame/toolbar_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace ov::editor {
namespace {

// Side of every toolbar pixmap in pixels; the coordinates in tile, page and the drawings are fixed
// numbers chosen for this size and do not scale with it.
constexpr int kSize = 20;

// None gives the bare tile; each other value adds a badge in its own colour and shape.
enum class Mark { None, Add, Remove, Test };

// A rounded tile in the colour of its part, the part's initial on it (device, check, value,
// notification, user), and a badge: add, remove or test.
QPixmap tile(const QColor& colour, Mark mark, const char* letter) {
    // The tile spans 1.5 to 14.5 and the badge 10 to 19.5, so the badge covers the tile's
    // lower-right corner and still fits inside the 20-pixel pixmap; the half-pixel offsets centre
    // the 1-pixel outlines on pixel rows.
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QString::fromUtf8(letter));
    // Without a mark, return before any badge colour or pen is set up.
    if (mark == Mark::None)
        return pixmap;
    const QRectF badge(10, 10, 9.5, 9.5);
    // Green for add, red for remove, orange otherwise; after the None return, only Test reaches
    // the last branch.
    const QColor badgeColour = mark == Mark::Add      ? QColor(40, 150, 40)
                               : mark == Mark::Remove ? QColor(200, 40, 40)
                                                      : QColor(230, 150, 0);
    p.setPen(badgeColour.darker(150));
    p.setBrush(badgeColour);
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, 1.6));
    // The badge centre is (14.75, 14.75), and every stroke below is placed relative to it, mostly
    // 2.8 pixels out.
    const QPointF c = badge.center();
    // Test draws a vertical stroke from 2.8 above the centre to 0.8 below, plus a dot 2.6 below.
    // Remove draws a horizontal bar, and Add crosses it with a vertical one.
    if (mark == Mark::Test) {
        p.drawLine(QPointF(c.x(), c.y() - 2.8), QPointF(c.x(), c.y() + 0.8));
        p.drawPoint(QPointF(c.x(), c.y() + 2.6));
    } else {
        p.drawLine(QPointF(c.x() - 2.8, c.y()), QPointF(c.x() + 2.8, c.y()));
        if (mark == Mark::Add)
            p.drawLine(QPointF(c.x(), c.y() - 2.8), QPointF(c.x(), c.y() + 2.8));
    }
    return pixmap;
}

// Shared setup for the one-off icons: a transparent, antialiased kSize pixmap whose painter is
// handed to the callback, so each drawing only sets its own pens and shapes.
QPixmap drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pixmap;
}

// One outlined page with ruled lines at y = 5, 7, 9 and 11. With second set, a page offset by (4,
// 4) is drawn first, so the front page covers part of it.
QPixmap page(bool second) {
    return drawn([second](QPainter& p) {
        p.setPen(QColor(80, 80, 100));
        p.setBrush(Qt::white);
        if (second)
            p.drawRect(QRectF(7.5, 6.5, 9, 11));
        p.drawRect(QRectF(3.5, 2.5, 9, 11));
        p.setPen(QColor(150, 150, 170));
        for (int y = 5; y <= 11; y += 2)
            p.drawLine(5, y, 11, y);
    });
}

// Tile colours for each part; tile outlines the tile in the colour darkened by 140 and the badge
// in its colour darkened by 150.
const QColor kDevice(50, 100, 180);
const QColor kCheck(210, 120, 20);
const QColor kValue(130, 70, 160);
const QColor kProfile(30, 140, 120);
const QColor kUser(100, 100, 110);

}  // namespace

// Each command not listed in the switch falls to default and gets a null QIcon.
QIcon toolbarIcon(CommandId id) {
    using C = CommandId;
    switch (id) {
        case C::Save:
            // A blue body with a white label at the top and a grey shutter at the bottom.
            return QIcon(drawn([](QPainter& p) {
                p.setPen(QColor(30, 50, 110));
                p.setBrush(QColor(60, 90, 170));
                p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 1.5, 1.5);
                p.setBrush(Qt::white);
                p.drawRect(QRectF(5.5, 2.5, 9, 6));
                p.setBrush(QColor(200, 200, 210));
                p.drawRect(QRectF(5.5, 11.5, 9, 6));
            }));
        case C::Cut:
            return QIcon(drawn([](QPainter& p) {
                p.setPen(QPen(QColor(60, 60, 60), 1.5));
                p.drawLine(QPointF(6, 3), QPointF(12, 12));
                p.drawLine(QPointF(14, 3), QPointF(8, 12));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(3.5, 12.5, 5, 5));
                p.drawEllipse(QRectF(11.5, 12.5, 5, 5));
            }));
        case C::Copy:
            return QIcon(page(true));
        case C::Paste:
            return QIcon(drawn([](QPainter& p) {
                p.setPen(QColor(110, 80, 40));
                p.setBrush(QColor(190, 150, 90));
                p.drawRoundedRect(QRectF(2.5, 3.5, 12, 14), 1.5, 1.5);
                p.setBrush(Qt::white);
                p.setPen(QColor(80, 80, 100));
                p.drawRect(QRectF(8.5, 8.5, 9, 10));
            }));
        case C::StartService:
            return QIcon(drawn([](QPainter& p) {
                p.setPen(QColor(20, 110, 20));
                p.setBrush(QColor(50, 170, 50));
                // Play triangle for start; the stop square below uses red.
                p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(17, 10), QPointF(5, 17)}));
            }));
        case C::StopService:
            return QIcon(drawn([](QPainter& p) {
                p.setPen(QColor(140, 20, 20));
                p.setBrush(QColor(210, 50, 50));
                p.drawRect(QRectF(4.5, 4.5, 11, 11));
            }));
        case C::AddDevice:
            return QIcon(tile(kDevice, Mark::Add, "У"));
        case C::DeleteDevice:
            return QIcon(tile(kDevice, Mark::Remove, "У"));
        case C::AddCheckFromList:
            return QIcon(tile(kCheck, Mark::Add, "К"));
        case C::AddNewCheck:
            return QIcon(tile(kValue, Mark::Add, "К"));
        case C::DeleteCheck:
            return QIcon(tile(kCheck, Mark::Remove, "К"));
        case C::CreateControlValue:
            return QIcon(tile(kValue, Mark::Add, "З"));
        case C::DeleteControlValue:
            return QIcon(tile(kValue, Mark::Remove, "З"));
        case C::AddProfile:
            return QIcon(tile(kProfile, Mark::Add, "О"));
        case C::DeleteProfile:
            return QIcon(tile(kProfile, Mark::Remove, "О"));
        case C::TestProfile:
            return QIcon(tile(kProfile, Mark::Test, "О"));
        case C::AddUser:
            return QIcon(tile(kUser, Mark::Add, "П"));
        case C::DeleteUser:
            return QIcon(tile(kUser, Mark::Remove, "П"));
        default:
            return {};
    }
}

// Drawn at 32 pixels rather than kSize. Every entry draws with the same 1.5-pixel ink pen except
// the Service triangle, which turns the pen off.
QIcon settingsIcon(SettingsEntry entry) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 110);
    p.setPen(QPen(ink, 1.5));
    switch (entry) {
        case SettingsEntry::Service:
            p.setBrush(QColor(200, 215, 240));
            p.drawRoundedRect(QRectF(3, 5, 26, 18), 2, 2);
            p.drawLine(QPointF(12, 27), QPointF(20, 27));
            p.drawLine(QPointF(16, 23), QPointF(16, 27));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(50, 160, 50));
            p.drawPolygon(QPolygonF({QPointF(13, 9), QPointF(21, 14), QPointF(13, 19)}));
            break;
        // A cylinder: the body, then the bottom ellipse, then the top ellipse last, so the top
        // ellipse covers the body's upper edge.
        case SettingsEntry::Sql:
            p.setBrush(QColor(230, 200, 120));
            p.drawRect(QRectF(6, 8, 20, 17));
            p.drawEllipse(QRectF(6, 21, 20, 7));
            p.drawEllipse(QRectF(6, 4, 20, 7));
            break;
        case SettingsEntry::Storage:
            p.setBrush(QColor(190, 200, 215));
            p.drawRoundedRect(QRectF(4, 8, 24, 16), 2, 2);
            p.setBrush(QColor(60, 180, 60));
            p.drawEllipse(QRectF(21, 18, 4, 4));
            p.drawLine(QPointF(8, 13), QPointF(24, 13));
            break;
        case SettingsEntry::Channels:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4, 8, 24, 17));
            // The polyline from the top corners down to (16, 18) marks an envelope flap.
            p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(16, 18), QPointF(28, 8)}));
            break;
        case SettingsEntry::Users:
            p.setBrush(QColor(120, 160, 220));
            p.drawEllipse(QRectF(6, 5, 9, 9));
            // Qt measures chord angles in sixteenths of a degree, so 0 to 180*16 keeps the upper
            // half: head and shoulders. The second figure is drawn after the first and overlaps
            // it.
            p.drawChord(QRectF(2, 15, 17, 20), 0, 180 * 16);
            p.setBrush(QColor(90, 130, 200));
            p.drawEllipse(QRectF(17, 7, 9, 9));
            p.drawChord(QRectF(13, 17, 17, 20), 0, 180 * 16);
            break;
        case SettingsEntry::Icons:
            for (int i = 0; i < 4; ++i) {
                p.setBrush(QColor::fromHsv(i * 80, 140, 230));
                // A 2 by 2 grid: i % 2 picks the column and i / 2 the row, with a 13-pixel step,
                // giving origins (4,4), (17,4), (4,17), (17,17) and hues 0, 80, 160, 240.
                p.drawRoundedRect(QRectF(4 + (i % 2) * 13, 4 + (i / 2) * 13, 11, 11), 2, 2);
            }
            break;
    }
    return QIcon(pixmap);
}

}  // namespace ov::editor
