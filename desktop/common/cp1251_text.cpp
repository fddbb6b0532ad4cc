/*
 * Answers code page 1251 questions about Qt strings by converting each piece to UTF-8 and passing
 * it to the platform check. The two scanning functions step by whole characters, taking a
 * surrogate pair as one unit, so a position found is in UTF-16 units and never splits a pair.
 */
#include "desktop/common/cp1251_text.h"

#include "desktop/common/qt_text.h"
#include "platform/cp1251.h"

namespace ov::gui {

bool fitsCp1251(const QString& text) {
    return platform::fits_cp1251(toStdString(text));
}

qsizetype firstOutsideCp1251(const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        // A character outside the basic plane takes two UTF-16 units and never fits.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (!fitsCp1251(text.mid(i, length)))
            return i;
        i += length;
    }
    return -1;
}

QString charactersOutsideCp1251(const QString& text) {
    QString outside;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (!fitsCp1251(character) && !outside.contains(character))
            outside += character;
        i += length;
    }
    return outside;
}

Cp1251Validator::Cp1251Validator(QObject* parent) : QValidator(parent) {}

QValidator::State Cp1251Validator::validate(QString& input, int& /*pos*/) const {
    // Invalid rather than Intermediate makes the edit refuse the change outright, so the text
    // keeps its last fitting value.
    return fitsCp1251(input) ? Acceptable : Invalid;
}

}  // namespace ov::gui
