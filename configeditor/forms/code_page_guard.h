#pragma once
// The configuration keeps its texts in code page 1251: a text field of a form refuses a
// character outside it where it is typed or pasted, and the form's document says which text
// was refused, instead of a save turning the character into "?" unseen.
#include <QString>

#include "desktop/common/cp1251_text.h"

class QLineEdit;
class QWidget;

namespace ov::editor {

class CodePageValidator : public gui::Cp1251Validator {
    Q_OBJECT
  public:
    explicit CodePageValidator(QLineEdit* field);
    State validate(QString& input, int& pos) const override;

  signals:
    void refused(const QString& input);

  private:
    // The text refused last: the field validates the same input more than once.
    mutable QString m_lastRefused;
};

// Puts the validator on the field (replacing a plain code-page one it may have).
void guardCodePage(QLineEdit* field);
// Tells the document of the form that holds `field` that `text` was refused.
void reportOutsideCodePage(QWidget* field, const QString& text);

}  // namespace ov::editor
