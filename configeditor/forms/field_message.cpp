/*
 * A word-wrapped label that stays hidden until showRefusal gives it a text, plus two validators
 * that judge text while it is typed.
 */
#include "configeditor/forms/field_message.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace ov::editor {

FieldMessage::FieldMessage(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("fieldMessage"));
    setWordWrap(true);
    setStyleSheet(QStringLiteral("color: #a00000;"));
    // It starts hidden, so an empty message takes no room in the layout.
    hide();
}

void FieldMessage::showRefusal(const QString& text) {
    setText(text);
    show();
}

void FieldMessage::clearRefusal() {
    // Both the text and the label go, so the next refusal is the only one shown.
    clear();
    hide();
}

QValidator* makeNumberValidator(QObject* parent) {
    // Every part is optional, so partial input such as "", "-", "1," or "2e" passes while typing;
    // leading and trailing spaces are allowed.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\s*[+-]?\\d*([.,]\\d*)?([eE][+-]?\\d*)?\\s*$")),
        parent);
}

QValidator* makeWholeNumberValidator(QObject* parent) {
    // Accepts the empty text and up to 19 digits, with no sign or spaces.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,19}$")),
                                           parent);
}

}  // namespace ov::editor
