#pragma once
// The colours of the programs' gradient backgrounds.
#include <QColor>
#include <QPainter>
#include <QRect>

namespace ov::gui {

// The light blue-grey of an inactive caption's gradient end, the right edge of most dialogs.
inline QColor inactiveCaptionGradient() {
    return QColor(215, 228, 242);
}
inline QColor errorGradient() {
    return QColor(255, 200, 200);
}
inline QColor infoGradient() {
    return QColor(200, 255, 200);
}

// A horizontal gradient over the rectangle, from left to right.
inline void paintHorizontalGradient(QPainter& painter, const QRect& rect, const QColor& left,
                                    const QColor& right) {
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, left);
    gradient.setColorAt(1, right);
    painter.fillRect(rect, gradient);
}

}  // namespace ov::gui
