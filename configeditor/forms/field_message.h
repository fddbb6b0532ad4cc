#pragma once
// The line under a form's fields that says why typed text was refused. It stays until the next
// accepted edit, so the user reads what went wrong without a dialog in the way.
#include <QLabel>

class QValidator;

namespace ov::editor {

class FieldMessage : public QLabel {
    Q_OBJECT
  public:
    explicit FieldMessage(QWidget* parent = nullptr);
    void showRefusal(const QString& text);
    void clearRefusal();
};

// A note beside a field, in the tooltip's colours, that says why something typed there was
// refused. Unlike a tooltip it stays while the person goes on typing, until the field loses
// the focus or a few seconds have passed; a later note in the same window replaces it. It
// takes neither the keyboard nor the mouse.
void showNoteBeside(QWidget* field, const QString& text);
// The note shown in `window` (its object name is "refusalNote"), null when none was shown.
QLabel* noteBeside(QWidget* window);

// The validator of fields that take a number as typed: digits, a sign, one decimal point or
// comma and an exponent. Whether the whole text is a number is decided when it is committed.
QValidator* makeNumberValidator(QObject* parent);
// Digits only: a whole, non-negative number.
QValidator* makeWholeNumberValidator(QObject* parent);

}  // namespace ov::editor
