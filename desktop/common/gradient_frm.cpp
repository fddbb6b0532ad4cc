/*
 * Decides and carries out the Edit menu's commands on the text field that holds the application
 * focus, and paints the forms' background. The enable test always comes first: each run function
 * returns early when its enabled function says no, so any route to a command obeys the same rules.
 * Line edits get their own rules because of their echo mode, while the two multi-line kinds share
 * one template. withFocusedTextField tries the three field kinds in turn and hands the match to a
 * generic lambda, so one call serves all of them.
 */
#include "gradient_frm.h"

#include "gradient_colors.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace ov::gui {

bool editCommandEnabled(EditCommand command, const QLineEdit& edit) {
    const bool writable = !edit.isReadOnly();
    switch (command) {
        case EditCommand::Copy:
            // A password field never gives its text away.
            return edit.hasSelectedText() && edit.echoMode() == QLineEdit::Normal;
        case EditCommand::Cut:
            // Cutting changes the text, so it needs a writable field, and like copying it is
            // refused for any echo mode other than Normal.
            return writable && edit.hasSelectedText() && edit.echoMode() == QLineEdit::Normal;
        case EditCommand::Clear:
            // Clear deletes only the selection; with nothing selected it stays disabled even when
            // the field has text.
            return writable && edit.hasSelectedText();
        case EditCommand::Paste: {
            // The clipboard is read at each query, so the answer follows whatever was put there
            // since the last one.
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            return writable && data != nullptr && data->hasText();
        }
        case EditCommand::Undo:
            return writable && edit.isUndoAvailable();
        case EditCommand::SelectAll:
        case EditCommand::Find:
        case EditCommand::Replace:
            // Select all, find and replace ignore read-only because they do not change the text;
            // they need only a non-empty field.
            return !edit.text().isEmpty();
    }
    return false;
}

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
        case EditCommand::Find:
        // Find and replace can be enabled but have no action here; a caller that offers them must
        // carry them out itself.
        case EditCommand::Replace:
            break;
    }
}

namespace {

// The plain and the rich multi-line fields share the text-cursor interface.
template <typename TextField>
bool textFieldCommandEnabled(EditCommand command, const TextField& edit) {
    const bool writable = !edit.isReadOnly();
    const bool selection = edit.textCursor().hasSelection();
    switch (command) {
        case EditCommand::Copy:
            return selection;
        case EditCommand::Cut:
        case EditCommand::Clear:
            return writable && selection;
        case EditCommand::Paste:
            return writable && edit.canPaste();
        case EditCommand::Undo:
            return writable && edit.document()->isUndoAvailable();
        case EditCommand::SelectAll:
        case EditCommand::Find:
        case EditCommand::Replace:
            return !edit.document()->isEmpty();
    }
    return false;
}

template <typename TextField>
void runTextFieldCommand(EditCommand command, TextField& edit) {
    if (!textFieldCommandEnabled(command, edit))
        return;
    switch (command) {
        case EditCommand::Cut:
            edit.cut();
            break;
        case EditCommand::Copy:
            edit.copy();
            break;
        case EditCommand::Clear: {
            // The cursor is a copy: the selection is removed through it, then it is set back so
            // the field's own caret lands where the text was.
            QTextCursor cursor = edit.textCursor();
            cursor.removeSelectedText();
            edit.setTextCursor(cursor);
            break;
        }
        case EditCommand::Paste:
            edit.paste();
            break;
        case EditCommand::Undo:
            edit.undo();
            break;
        case EditCommand::SelectAll:
            edit.selectAll();
            // Keeps the caret, wherever selecting all left it, scrolled into view.
            edit.ensureCursorVisible();
            break;
        case EditCommand::Find:
        case EditCommand::Replace:
            break;
    }
}

// Runs `action` on the focused text field, whichever kind it is; false when the focus is on
// no text field.
template <typename Action>
bool withFocusedTextField(Action&& action) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        action(*line);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        action(*plain);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        action(*rich);
        return true;
    }
    // Any other focused widget, or no focus at all (qobject_cast of null yields null), ends up
    // here.
    return false;
}

}  // namespace

bool editCommandEnabled(EditCommand command, const QPlainTextEdit& edit) {
    return textFieldCommandEnabled(command, edit);
}

bool editCommandEnabled(EditCommand command, const QTextEdit& edit) {
    return textFieldCommandEnabled(command, edit);
}

void runEditCommand(EditCommand command, QPlainTextEdit& edit) {
    runTextFieldCommand(command, edit);
}

void runEditCommand(EditCommand command, QTextEdit& edit) {
    runTextFieldCommand(command, edit);
}

QLineEdit* focusedLineEdit() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

CGradientFrm::CGradientFrm(QWidget* parent) : QWidget(parent) {}

std::optional<bool> CGradientFrm::editCommandState(EditCommand command) {
    std::optional<bool> state;
    // The lambda runs only when a text field has the focus, so otherwise state stays empty.
    withFocusedTextField([&](const auto& edit) { state = editCommandEnabled(command, edit); });
    return state;
}

bool CGradientFrm::onEditCommand(EditCommand command) {
    return withFocusedTextField([&](auto& edit) { runEditCommand(command, edit); });
}

void CGradientFrm::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Fills the whole widget rectangle whatever part needs repainting, so the gradient stays
    // continuous across partial updates.
    paintHorizontalGradient(painter, rect(), Qt::white, inactiveCaptionGradient());
}

}  // namespace ov::gui
