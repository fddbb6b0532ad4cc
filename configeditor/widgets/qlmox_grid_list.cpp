/*
 * Sets up a read-only flat list with whole-row single selection and kBackground as its base
 * colour, and shows a pointing-hand cursor while the pointer is over a row. Mouse tracking on both
 * the widget and its viewport delivers move events with no button held; each move re-tests the row
 * under the pointer, and leaving the widget unconditionally restores the default cursor.
 */
#include "configeditor/widgets/qlmox_grid_list.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace ov::editor {

CQLMOXGridList::CQLMOXGridList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Base, kBackground);
    setPalette(colours);
}

void CQLMOXGridList::updateCursor(const QPoint& viewportPos) {
    if (itemAt(viewportPos) != nullptr)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void CQLMOXGridList::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(event->position().toPoint());
    QTreeWidget::mouseMoveEvent(event);
}

void CQLMOXGridList::leaveEvent(QEvent* event) {
    viewport()->unsetCursor();
    QTreeWidget::leaveEvent(event);
}

}  // namespace ov::editor
