/*
 * Routes the frame's editing commands to whichever QLineEdit has keyboard focus, and paints the
 * form's background. editCommandState and onEditCommand both look up the focused line edit. When
 * there is none, they answer "not handled" (nullopt or false), so the caller can pass the command
 * on. runEditCommand checks the enabled state again before acting, so the state shown for a
 * command and what it does stay in step.
 */
#include "gradient_frm.h"

#include "gradient_colors.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

namespace ov::gui {

// Writing commands need a writable field, and commands that copy text out also need Normal echo
// mode. SelectAll, Find and Replace only need some text to be present.
bool editCommandEnabled(EditCommand command, const QLineEdit& edit) {
    const bool writable = !edit.isReadOnly();
    switch (command) {
        case EditCommand::Copy:
            // A password field never gives its text away.
            return edit.hasSelectedText() && edit.echoMode() == QLineEdit::Normal;
        case EditCommand::Cut:
            return writable && edit.hasSelectedText() && edit.echoMode() == QLineEdit::Normal;
        case EditCommand::Clear:
            return writable && edit.hasSelectedText();
        // Reads the system clipboard on every call, so the answer follows whatever the clipboard
        // holds at that moment.
        case EditCommand::Paste: {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return writable && data != nullptr && data->hasText();
        }
        case EditCommand::Undo:
            return writable && edit.isUndoAvailable();
        case EditCommand::SelectAll:
        case EditCommand::Find:
        case EditCommand::Replace:
            return !edit.text().isEmpty();
    }
    return false;
}

// A disabled command, for example Paste into a read-only field, does nothing, even when reached by
// a shortcut.
void runEditCommand(EditCommand command, QLineEdit& edit) {
    if (!editCommandEnabled(command, edit))
        return;
    switch (command) {
        case EditCommand::Cut:
            edit.cut();
            break;
        case EditCommand::Copy:
            edit.copy();
            break;
        case EditCommand::Clear:
            edit.del();
            break;
        case EditCommand::Paste:
            edit.paste();
            break;
        case EditCommand::Undo:
            edit.undo();
            break;
        case EditCommand::SelectAll:
            edit.selectAll();
            break;
        // Find and Replace can be enabled, but they have no action on a single line edit.
        case EditCommand::Find:
        case EditCommand::Replace:
            break;
    }
}

// Null when no widget has focus or when the focused widget is not a QLineEdit.
QLineEdit* focusedLineEdit() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

CGradientFrm::CGradientFrm(QWidget* parent) : QWidget(parent) {}

std::optional<bool> CGradientFrm::editCommandState(EditCommand command) {
    if (const QLineEdit* edit = focusedLineEdit())
        return editCommandEnabled(command, *edit);
    return std::nullopt;
}

// True means the focused line edit took the command, even if the command was disabled and did
// nothing.
bool CGradientFrm::onEditCommand(EditCommand command) {
    QLineEdit* edit = focusedLineEdit();
    if (edit == nullptr)
        return false;
    runEditCommand(command, *edit);
    return true;
}

// Fills the whole widget with a horizontal gradient between white and the colour from
// inactiveCaptionGradient.
void CGradientFrm::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintHorizontalGradient(painter, rect(), Qt::white, inactiveCaptionGradient());
}

}  // namespace ov::gui
