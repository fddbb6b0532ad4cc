/*
 * Makes the tree and its viewport draw no background and turns on mouse tracking so moves arrive
 * without a pressed button; each move sets the hand cursor over an item and clears it elsewhere or
 * on leaving.
 */
#include "transparent_tree_ctrl.h"

#include <QMouseEvent>

namespace ov::gui {

CTransparentTreeCtrl::CTransparentTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
}

void CTransparentTreeCtrl::updateCursor(const QPoint& viewport_pos) {
    // The position is in viewport coordinates, as itemAt expects.
    if (itemAt(viewport_pos) != nullptr)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void CTransparentTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(event->position().toPoint());
    QTreeWidget::mouseMoveEvent(event);
}

void CTransparentTreeCtrl::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    QTreeWidget::leaveEvent(event);
}

}  // namespace ov::gui
