#include "configeditor/widgets/qlmox_edit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMetaMethod>

namespace ov::editor {

CQLMOXEdit::CQLMOXEdit(QWidget* parent) : QLineEdit(parent) {}

void CQLMOXEdit::contextMenuEvent(QContextMenuEvent* event) {
    const bool wanted =
        m_provider ||
        isSignalConnected(QMetaMethod::fromSignal(&CQLMOXEdit::placeholderMenuRequested));
    if (!wanted) {
        // Until the owner gives it the placeholder menu, the field keeps the usual one.
        QLineEdit::contextMenuEvent(event);
        return;
    }
    event->accept();
    emit placeholderMenuRequested(event->globalPos());
    if (!m_provider)
        return;
    QMenu* menu = m_provider();
    // popup, not exec: the chosen command reaches the form through the menu's actions, and
    // nothing nests an event loop inside the field's event handler.
    if (menu != nullptr && !menu->isEmpty())
        menu->popup(event->globalPos());
}

}  // namespace ov::editor
