#include "configeditor/forms/code_page_guard.h"

#include <QLineEdit>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/bitmap_form.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

CodePageValidator::CodePageValidator(QLineEdit* field) : gui::Cp1251Validator(field) {
    // Told once the field has finished handling the refused input.
    connect(
        this, &CodePageValidator::refused, field,
        [field](const QString& input) { reportOutsideCodePage(field, input); },
        Qt::QueuedConnection);
}

QValidator::State CodePageValidator::validate(QString& input, int& pos) const {
    const State state = gui::Cp1251Validator::validate(input, pos);
    if (state != Invalid) {
        m_lastRefused.clear();
        return state;
    }
    if (input != m_lastRefused) {
        m_lastRefused = input;
        emit const_cast<CodePageValidator*>(this)->refused(input);
    }
    return state;
}

void guardCodePage(QLineEdit* field) {
    if (qobject_cast<const CodePageValidator*>(field->validator()))
        return;
    const QValidator* old = field->validator();
    field->setValidator(new CodePageValidator(field));
    if (old && old->parent() == field)
        delete old;
}

void reportOutsideCodePage(QWidget* field, const QString& text) {
    for (QWidget* up = field; up; up = up->parentWidget()) {
        if (auto* form = qobject_cast<CBitmapFrm*>(up)) {
            form->GetDocument().prompter().showError(
                gui::toQString(text::kTextOutsideCodePage).arg(text));
            return;
        }
    }
}

}  // namespace ov::editor
