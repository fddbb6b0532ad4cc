/*
 * Draws three 16-pixel account pictures in code and hands one out per account: a person, a pair of
 * persons, and a grey circle with a question mark. Each picture is painted once, with
 * antialiasing, into a transparent pixmap made by canvas, on the first call of accountIcon; later
 * calls return the same icons.
 */
#include "configeditor/dialogs/account_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ov::editor {

namespace {

void drawPerson(QPainter& p, qreal x, qreal y, qreal scale, const QColor& colour) {
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(x + 3 * scale, y, 6 * scale, 6 * scale));
    QPainterPath body;
    body.moveTo(x, y + 15 * scale);
    body.cubicTo(x, y + 7 * scale, x + 12 * scale, y + 7 * scale, x + 12 * scale, y + 15 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

QPixmap canvas() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon userIcon() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawPerson(p, 2, 0.5, 1.0, QColor(70, 130, 200));
    return QIcon(pixmap);
}

QIcon groupIcon() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The front figure, drawn second, sits lower left and covers the back one where they overlap.
    // Its bottom edge is 3.5 + 0.8 × 15 = 15.5, which keeps it inside the 16-pixel canvas.
    drawPerson(p, 6, 0.5, 0.8, QColor(120, 170, 90));
    drawPerson(p, 0.5, 3.5, 0.8, QColor(90, 150, 60));
    return QIcon(pixmap);
}

QIcon unknownIcon() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(QColor(225, 225, 225));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(110, 110, 110));
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pixmap);
}

}  // namespace

QIcon accountIcon(const Account& account) {
    // Function-local statics, so the three pixmaps are painted only on the first call and shared
    // afterwards.
    static const QIcon user = userIcon();
    static const QIcon group = groupIcon();
    static const QIcon unknown = unknownIcon();
    if (!account.resolved())
        return unknown;
    // An Other kind leaves the switch and ends on the unknown picture below.
    switch (account.kind) {
        case AccountKind::User:
            return user;
        case AccountKind::Group:
        case AccountKind::WellKnownGroup:
            return group;
        case AccountKind::Other:
            break;
    }
    return unknown;
}

}  // namespace ov::editor
