#pragma once
// The configuration keeps its texts in code page 1251, so the editor takes only characters
// that code page has: the forms check their input here instead of letting a save turn the
// rest into "?".
#include <QString>
#include <QValidator>

namespace ov::gui {

// True when every character of the text has a code page 1251 form.
bool fitsCp1251(const QString& text);
// The position of the first character without one; -1 when the whole text fits.
qsizetype firstOutsideCp1251(const QString& text);
// The characters of the text that have none, each once, in the order they first appear.
QString charactersOutsideCp1251(const QString& text);

// A validator for text fields: input with a character outside code page 1251 is refused.
class Cp1251Validator : public QValidator {
    Q_OBJECT
  public:
    explicit Cp1251Validator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
};

}  // namespace ov::gui
