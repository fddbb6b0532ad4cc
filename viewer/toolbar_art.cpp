/*
 * Draws the frame's toolbar icons in code. Each icon is painted with antialiasing on a transparent
 * 16 x 16 pixmap through drawn(), using a few shared colours and the white sheet that sheet()
 * outlines. toolbarIcon() switches on the command. The export, page and window-arrangement icons
 * come from parameterised helpers, so related buttons share one shape and differ only in a detail.
 * The control-values button instead crops one of the shared icon-art renderings, and any command
 * without a case gets a null icon.
 */
#include "viewer/toolbar_art.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "resources/icons/icon_art.h"

namespace ov::viewer {
namespace {

// Every drawn icon is this many pixels square; the ControlValues crop uses the same size.
constexpr int kSize = 16;
const QColor kInk(60, 70, 90);
const QColor kPaper(Qt::white);
const QColor kBlue(50, 100, 180);
const QColor kRed(200, 40, 40);
const QColor kGreen(40, 150, 40);
const QColor kTitle(70, 110, 190);

// The painter is ended before the pixmap is wrapped, so all drawing is finished on it. Coordinates
// ending in .5 put 1-pixel lines on pixel centres, which keeps them sharp under antialiasing.
QIcon drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

// Leaves the ink pen and white brush set; callers change them after drawing the sheet.
void sheet(QPainter& p, const QRectF& r) {
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawRect(r);
}

// A sheet with an arrow leaving it to the right: the export commands, the alarm ones with a
// bell-coloured band so the three stay apart at a glance.
QIcon exportPicture(const QColor& band, bool activeOnly) {
    return drawn([band, activeOnly](QPainter& p) {
        sheet(p, QRectF(1.5, 1.5, 9, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRect(QRectF(2, 2, 8, 3));
        // The three grey lines at y 7, 9 and 11 stand for text on the sheet.
        p.setPen(QColor(150, 150, 170));
        for (int y = 7; y <= 11; y += 2)
            p.drawLine(3, y, 9, y);
        // The alarm export and the active-alarm export share the orange band; only this red dot
        // tells them apart.
        if (activeOnly) {
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            p.drawEllipse(QRectF(3, 9.5, 4, 4));
        }
        // The arrow is drawn last, so it lies over the sheet's lower right corner.
        p.setPen(QPen(kGreen, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(8, 10.5), QPointF(14.5, 10.5));
        p.drawPolyline(QPolygonF{{12, 8}, {14.5, 10.5}, {12, 13}});
    });
}

// A window of the chart window's pages: its frame and what the page shows inside.
QIcon pagePicture(const std::function<void(QPainter&)>& inside) {
    // The frame and title bar are drawn first, and the page content last, on top of them.
    return drawn([inside](QPainter& p) {
        sheet(p, QRectF(0.5, 1.5, 15, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(kTitle);
        p.drawRect(QRectF(1, 2, 14, 2.5));
        inside(p);
    });
}

// Two or three small windows laid out as the arrangement command leaves them.
QIcon arrangement(const std::vector<QRectF>& windows) {
    // Windows are drawn in list order, so each later one covers the earlier ones where they
    // overlap, as in the cascade.
    return drawn([windows](QPainter& p) {
        for (const QRectF& r : windows) {
            sheet(p, r);
            p.setPen(Qt::NoPen);
            p.setBrush(kTitle);
            p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, 2));
        }
    });
}

}  // namespace

QIcon toolbarIcon(FrameCommand command) {
    switch (command) {
        case FrameCommand::Print:
            return drawn([](QPainter& p) {
                sheet(p, QRectF(4.5, 1.5, 7, 5));
                p.setPen(kInk);
                p.setBrush(QColor(190, 195, 205));
                p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
                sheet(p, QRectF(4.5, 10.5, 7, 4));
                p.setPen(kGreen);
                p.drawPoint(QPointF(12.5, 8.5));
            });
        case FrameCommand::Cut:
            return drawn([](QPainter& p) {
                p.setPen(QPen(kInk, 1.3));
                p.drawLine(QPointF(5, 1.5), QPointF(10.5, 10));
                p.drawLine(QPointF(11, 1.5), QPointF(5.5, 10));
                p.setPen(QPen(kRed, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(2, 10, 4.5, 4.5));
                p.drawEllipse(QRectF(9.5, 10, 4.5, 4.5));
            });
        case FrameCommand::Copy:
            return drawn([](QPainter& p) {
                sheet(p, QRectF(1.5, 1.5, 8, 10));
                sheet(p, QRectF(6.5, 4.5, 8, 10));
                p.setPen(QColor(150, 150, 170));
                for (int y = 7; y <= 12; y += 2)
                    p.drawLine(8, y, 13, y);
            });
        case FrameCommand::Paste:
            return drawn([](QPainter& p) {
                p.setPen(kInk);
                p.setBrush(QColor(190, 140, 70));
                p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
                p.setBrush(QColor(200, 200, 210));
                p.drawRect(QRectF(4.5, 1.5, 4, 2.5));
                sheet(p, QRectF(7.5, 6.5, 7, 8));
                p.setPen(QColor(150, 150, 170));
                for (int y = 9; y <= 13; y += 2)
                    p.drawLine(9, y, 13, y);
            });
        case FrameCommand::ExportData:
            return exportPicture(kBlue, false);
        case FrameCommand::ExportAlarms:
            return exportPicture(QColor(230, 150, 0), false);
        case FrameCommand::ExportActiveAlarms:
            return exportPicture(QColor(230, 150, 0), true);
        case FrameCommand::ShowChart:
            return pagePicture([](QPainter& p) {
                p.setPen(QPen(kBlue, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(QPolygonF{{2.5, 12}, {5.5, 8}, {8, 10}, {10.5, 6}, {13.5, 8}});
            });
        case FrameCommand::ShowValues:
            return pagePicture([](QPainter& p) {
                QFont font = p.font();
                // The 8-pixel bold font fits the text into the 14 x 9 area below the title bar.
                font.setPixelSize(8);
                font.setBold(true);
                p.setFont(font);
                p.setPen(kInk);
                p.drawText(QRectF(1, 5, 14, 9), Qt::AlignCenter, QStringLiteral("23"));
            });
        case FrameCommand::ShowData:
            return pagePicture([](QPainter& p) {
                p.setPen(QColor(150, 150, 170));
                // Two row lines and one column line sketch a small table.
                for (double y : {7.5, 10.5})
                    p.drawLine(QPointF(1, y), QPointF(15, y));
                p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 14));
            });
        case FrameCommand::ShowScheme:
            return pagePicture([](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(200, 225, 200));
                p.drawRect(QRectF(1, 4.5, 14, 9.5));
                p.setBrush(kGreen);
                p.drawEllipse(QRectF(3, 6.5, 3, 3));
                p.setBrush(kRed);
                p.drawEllipse(QRectF(9.5, 9, 3, 3));
            });
        case FrameCommand::Legend:
            return drawn([](QPainter& p) {
                sheet(p, QRectF(0.5, 1.5, 15, 13));
                const QColor colours[] = {kBlue, kRed, kGreen};
                for (int i = 0; i < 3; ++i) {
                    const double y = 4.5 + i * 3.5;
                    p.setPen(QPen(colours[i], 2));
                    p.drawLine(QPointF(2.5, y), QPointF(6, y));
                    p.setPen(QColor(150, 150, 170));
                    p.drawLine(QPointF(8, y), QPointF(13.5, y));
                }
            });
        case FrameCommand::ControlValues:
            // The measure picture with the red alarm mark that the icon lists use for a control
            // value, so the button reads as the same thing the device tree shows.
            return QIcon(
                QPixmap::fromImage(icons::renderIcon(24, QSize(20, 16)).copy(2, 0, kSize, kSize)));
        case FrameCommand::Cascade:
            // Three 10 x 8 windows, each stepped 2 then 3 pixels across and 3 pixels down from the
            // one before.
            return arrangement(
                {QRectF(0.5, 0.5, 10, 8), QRectF(2.5, 3.5, 10, 8), QRectF(5.5, 6.5, 10, 8)});
        case FrameCommand::TileHorizontally:
            // Two full-width halves, one above the other, with a 1-pixel gap between them.
            return arrangement({QRectF(0.5, 0.5, 15, 7), QRectF(0.5, 8.5, 15, 7)});
        case FrameCommand::TileVertically:
            // Two full-height halves side by side, with a 1-pixel gap between them.
            return arrangement({QRectF(0.5, 0.5, 7, 15), QRectF(8.5, 0.5, 7, 15)});
        // Commands without a drawing get a null QIcon.
        default:
            return {};
    }
}

}  // namespace ov::viewer
