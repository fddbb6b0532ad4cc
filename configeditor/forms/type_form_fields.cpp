/*
 * Builds the shared form widgets and turns typed OID and number text into stored values. When text
 * is refused, the take functions put the stored value's text back in the field, report the error
 * through the form's document prompter and return nothing.
 */
#include "configeditor/forms/type_form_fields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <cmath>

#include "configeditor/core/control_value_rules.h"
#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/oid_input.h"
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/forms/code_page_guard.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

QLineEdit* makeTextField(QWidget* parent, const char* name, const char* hint) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(gui::latin(name));
    guardCodePage(field);
    if (hint)
        field->setToolTip(gui::toQString(hint));
    return field;
}

QComboBox* makeChoice(QWidget* parent, const char* name, const char* hint) {
    auto* choice = new QComboBox(parent);
    choice->setObjectName(gui::latin(name));
    if (hint)
        choice->setToolTip(gui::toQString(hint));
    return choice;
}

// The caption is parented to the field's parent and made its buddy, so the label's shortcut moves
// focus to the field. Both go into the row after the grid's current last.
void addRow(QGridLayout* grid, const char* label, QWidget* field) {
    const int row = grid->rowCount();
    auto* caption = new QLabel(gui::toQString(label), field->parentWidget());
    caption->setBuddy(field);
    grid->addWidget(caption, row, 0);
    grid->addWidget(field, row, 1);
}

// On success the field is rewritten with the normalised display form, so what it shows matches
// what is returned.
std::optional<snmp_oid> takeOid(CBitmapFrm& form, QLineEdit* field, const snmp_oid& stored) {
    const OidInput input = parseOidInput(field->text());
    if (!input.oid) {
        field->setText(oidDisplayText(stored));
        form.GetDocument().prompter().showError(input.error);
        return std::nullopt;
    }
    field->setText(oidDisplayText(*input.oid));
    return input.oid;
}

// Five fixed decimals are kept only if they read back as exactly the same double, so 2.5 shows as
// "2.50000". Otherwise the value is shown with up to fifteen significant digits: 1e-7 prints as
// "0.00000", reads back as 0, and so shows as "1e-07".
QString numberText(double value) {
    const QLocale locale;
    const QString fixed = locale.toString(value, 'f', 5);
    if (locale.toDouble(fixed) == value)
        return fixed;
    return locale.toString(value, 'g', 15);
}

std::optional<double> takeNumber(CBitmapFrm& form, QLineEdit* field, double stored) {
    const QString typed = field->text().trimmed();
    // "," and "." both serve as the decimal sign.
    const std::optional<double> parsed = parseTypedDouble(typed, QLocale());
    const double value = parsed.value_or(0.0);
    // Both unparsable text and text that parses to infinity or NaN are refused; value_or only
    // gives the finiteness check something to test.
    if (!parsed || !std::isfinite(value)) {
        field->setText(numberText(stored));
        form.GetDocument().prompter().showError(gui::toQString(text::kTypeNotANumber).arg(typed));
        return std::nullopt;
    }
    return value;
}

}  // namespace ov::editor
