#pragma once
// The configuration keeps its texts in code page 1251: a text field of a form refuses a
// character outside it where it is typed or pasted, instead of a save turning the character
// into "?" unseen. The refused character is simply not inserted, so what is saved is exactly
// what the field shows; the reason shows in the main window's status line, where it covers no
// other field while the person types on, and the keyboard stays in the field.
#include <QPointer>
#include <QString>

#include "desktop/common/cp1251_text.h"

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace ov::editor {

// Refuses input with a character outside the code page and tells why; input that fits is
// left to the field's own validator, if it had one (a number field).
class CodePageValidator : public gui::Cp1251Validator {
    Q_OBJECT
  public:
    explicit CodePageValidator(QLineEdit* field, const QValidator* inner = nullptr);
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

  signals:
    void refused(const QString& input);

  private:
    QPointer<const QValidator> m_inner;
    // The text refused last: the field validates the same input more than once.
    mutable QString m_lastRefused;
};

// Puts the validator on the field; a validator the field has already (a number field's) keeps
// deciding whatever fits the code page.
void guardCodePage(QLineEdit* field);
// The same for a multi-line field: an insertion with a character outside the code page is
// taken back as a whole, leaving the rest of the text as it was.
void guardCodePage(QPlainTextEdit* field);
void guardCodePage(QTextEdit* field);
// Tells that `text` was refused in `field`, through the document of the form that holds it, in
// the status line.
void reportOutsideCodePage(QWidget* field, const QString& text);

}  // namespace ov::editor
