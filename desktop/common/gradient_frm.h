#pragma once
// The base of the programs' forms: a white to blue-grey gradient behind the controls, and the
// Edit menu's commands carried out on the text field that has the focus (a line edit or a
// multi-line field).
#include <QWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

namespace ov::gui {

// The Edit menu's commands, numbered as the programs' command ids.
enum class EditCommand {
    Clear = 57632,
    Copy = 57634,
    Cut = 57635,
    Find = 57636,
    Paste = 57637,
    Replace = 57641,
    SelectAll = 57642,
    Undo = 57643,
};

// Whether the command can run on the edit: cut, copy and erase need a selection, paste text
// on the clipboard, undo something to undo, select all, find and replace some text. A
// read-only edit takes nothing that would change it.
bool editCommandEnabled(EditCommand command, const QLineEdit& edit);
// Runs the command on the edit when it is enabled; find and replace do nothing here.
void runEditCommand(EditCommand command, QLineEdit& edit);
// The same rules for the multi-line fields; select all also scrolls the caret into view.
bool editCommandEnabled(EditCommand command, const QPlainTextEdit& edit);
bool editCommandEnabled(EditCommand command, const QTextEdit& edit);
void runEditCommand(EditCommand command, QPlainTextEdit& edit);
void runEditCommand(EditCommand command, QTextEdit& edit);

// The line edit that has the application's focus, or null.
QLineEdit* focusedLineEdit();

class CGradientFrm : public QWidget {
    Q_OBJECT
  public:
    explicit CGradientFrm(QWidget* parent = nullptr);

    // The command's state for the focused text field; no value when the focus is not on
    // one, so the menu keeps whatever state it had.
    static std::optional<bool> editCommandState(EditCommand command);
    // Carries the command out on the focused text field; false when the focus is not on one.
    static bool onEditCommand(EditCommand command);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ov::gui
