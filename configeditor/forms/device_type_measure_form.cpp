/*
 * Shows a measure template's measure type, icon, name, OID and multiplier, and writes each edit
 * back once it is accepted. OnInitialUpdate takes the template measure from the selection only
 * when a configuration is loaded, refills the icon and measure type lists, and resets both to no
 * choice before loading values. The lists write when the user picks an item. Text fields go
 * through bindText, whose lambdas return the changed measure, or null when nothing was written.
 */
#include "configeditor/forms/device_type_measure_form.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLineEdit>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/oid_input.h"
#include "configeditor/forms/fill_combos.h"
#include "configeditor/forms/type_form_fields.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

namespace ov::editor {

CfrmDeviceTypeMeasure::CfrmDeviceTypeMeasure(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, gui::toQString(text::kTypeMeasureCaption), parent),
      m_type(makeChoice(body(), "measureType", text::kHintMeasureType)),
      m_icon(makeChoice(body(), "icon", text::kHintTypeMeasureIcon)),
      m_name(makeTextField(body(), "name", text::kHintTypeMeasureName)),
      m_oid(makeTextField(body(), "oid", text::kHintMeasureOid)),
      m_multiplier(makeTextField(body(), "multiplier", text::kHintTypeMultiplier)) {
    // The validator accepts plain decimal numbers only; StandardNotation rules out exponent forms.
    auto* numbers = new QDoubleValidator(m_multiplier);
    numbers->setNotation(QDoubleValidator::StandardNotation);
    m_multiplier->setValidator(numbers);

    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    addRow(grid, text::kMeasureTypeLabel, m_type);
    addRow(grid, text::kIconLabel, m_icon);
    addRow(grid, text::kNameLabel, m_name);
    addRow(grid, text::kOidLabel, m_oid);
    addRow(grid, text::kTypeMultiplierLabel, m_multiplier);
    grid->setRowStretch(grid->rowCount(), 1);

    connect(m_type, &QComboBox::activated, this, [this](int index) {
        if (!m_measure)
            return;
        // comboObject maps the chosen index back to the measure type object stored in the list.
        m_measure->set_measure_type(
            static_cast<qlm_snmp_measure_type*>(comboObject(*m_type, index)));
        reportObjectChanged(m_measure);
    });
    connect(m_icon, &QComboBox::activated, this, [this](int index) {
        if (!m_measure)
            return;
        m_measure->set_icon_index(index);
        reportObjectChanged(m_measure);
    });
    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_measure)
            return nullptr;
        m_measure->set_name(gui::toStdString(text));
        return m_measure;
    });
    bindText(m_oid, [this](const QString&) -> qlm_snmp_named_object* {
        if (!m_measure)
            return nullptr;
        const std::optional<snmp_oid> oid = takeOid(*this, m_oid, m_measure->oid());
        if (!oid)
            return nullptr;
        m_measure->set_oid(*oid);
        return m_measure;
    });
    bindText(m_multiplier, [this](const QString&) -> qlm_snmp_named_object* {
        if (!m_measure)
            return nullptr;
        const std::optional<double> value =
            takeNumber(*this, m_multiplier, m_measure->multiplier());
        if (!value)
            return nullptr;
        m_measure->set_multiplier(*value);
        // The field is rewritten with numberText of the stored value, so it shows the same text a
        // fresh load would.
        m_multiplier->setText(numberText(*value));
        return m_measure;
    });
}

void CfrmDeviceTypeMeasure::OnInitialUpdate() {
    m_measure = GetDocument().config() ? GetDocument().selection().templateMeasure : nullptr;
    body()->setEnabled(m_measure != nullptr);
    FillIconCombo(*m_icon, GetDocument());
    m_icon->setCurrentIndex(-1);
    FillMeasureTypeCombo(*m_type, GetDocument());
    m_type->setCurrentIndex(-1);
    if (!m_measure)
        return;
    // findComboObject finds the item that holds the stored measure type.
    m_type->setCurrentIndex(findComboObject(*m_type, m_measure->measure_type()));
    m_icon->setCurrentIndex(m_measure->icon_index());
    m_name->setText(gui::toQString(m_measure->name()));
    m_oid->setText(oidDisplayText(m_measure->oid()));
    m_multiplier->setText(numberText(m_measure->multiplier()));
}

}  // namespace ov::editor
