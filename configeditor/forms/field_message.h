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

// The validator of fields that take a number as typed: digits, a sign, one decimal point or
// comma and an exponent. Whether the whole text is a number is decided when it is committed.
QValidator* makeNumberValidator(QObject* parent);
// Digits only: a whole, non-negative number.
QValidator* makeWholeNumberValidator(QObject* parent);

}  // namespace ov::editor
