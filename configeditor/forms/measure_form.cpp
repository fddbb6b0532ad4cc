/*
 * Edits the measure named by the document's selection: active tick and name, plus multiplier and
 * adder in expert mode and a contact-type combo only for contact measures. The text fields go
 * through bindText callbacks that write the model and return the changed object, or nullptr when
 * nothing was written. The tick and the combo report their changes through reportObjectChanged.
 * Until OnInitialUpdate picks a measure, every handler returns without touching the model.
 */
#include "configeditor/forms/measure_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "configeditor/core/control_value_rules.h"
#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/navigation_model.h"
#include "configeditor/forms/code_page_guard.h"
#include "configeditor/forms/field_message.h"
#include "configeditor/forms/fill_combos.h"
#include "configeditor/forms/form_host.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/qt_text.h"
#include "model/measure_types.h"

namespace ov::editor {

namespace {

// Turns the UTF-8 text constants into QStrings.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

CfrmMeasure::CfrmMeasure(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, u(text::kMeasureCaption), parent),
      m_active(new QCheckBox(body())),
      m_name(new QLineEdit(body())),
      m_multiplierLabel(new QLabel(u(text::kMultiplierLabel), body())),
      m_multiplier(new QLineEdit(body())),
      m_adderLabel(new QLabel(u(text::kAdderLabel), body())),
      m_adder(new QLineEdit(body())),
      m_typeLabel(new QLabel(u(text::kTypeLabel), body())),
      m_type(new QComboBox(body())),
      m_message(new FieldMessage(body())) {
    m_active->setObjectName(QStringLiteral("activeCheck"));
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_multiplier->setObjectName(QStringLiteral("multiplierEdit"));
    m_adder->setObjectName(QStringLiteral("adderEdit"));
    m_type->setObjectName(QStringLiteral("typeCombo"));

    m_active->setToolTip(u(text::kHintMeasureActive));
    m_name->setToolTip(u(text::kHintMeasureName));
    m_multiplier->setToolTip(u(text::kHintMultiplier));
    guardCodePage(m_name);
    // Both scale fields get number validators before any text reaches commitScale.
    m_multiplier->setValidator(makeNumberValidator(m_multiplier));
    m_adder->setValidator(makeNumberValidator(m_adder));

    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(u(text::kActiveLabel), body()), 0, 0);
    grid->addWidget(m_active, 0, 1);
    grid->addWidget(new QLabel(u(text::kNameLabel), body()), 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(m_multiplierLabel, 2, 0);
    grid->addWidget(m_multiplier, 2, 1);
    grid->addWidget(m_adderLabel, 3, 0);
    grid->addWidget(m_adder, 3, 1);
    grid->addWidget(m_typeLabel, 4, 0);
    grid->addWidget(m_type, 4, 1);
    grid->addWidget(m_message, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The empty last row takes the spare height, keeping the fields at the top.
    grid->setRowStretch(6, 1);

    // Scaling is for experts; contact types only for contact measures.
    for (QWidget* w :
         {static_cast<QWidget*>(m_multiplierLabel), static_cast<QWidget*>(m_multiplier),
          static_cast<QWidget*>(m_adderLabel), static_cast<QWidget*>(m_adder),
          static_cast<QWidget*>(m_typeLabel), static_cast<QWidget*>(m_type)})
        w->hide();

    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_measure)
            return nullptr;
        m_measure->set_name(gui::toStdString(text));
        return m_measure;
    });
    bindText(m_multiplier, [this](const QString& text) {
        return commitScale(m_multiplier, &qlm_snmp_measure::multiplier,
                           &qlm_snmp_measure::set_multiplier, text);
    });
    bindText(m_adder, [this](const QString& text) {
        return commitScale(m_adder, &qlm_snmp_measure::adder, &qlm_snmp_measure::set_adder, text);
    });
    connect(m_active, &QCheckBox::clicked, this, &CfrmMeasure::onActiveClicked);
    connect(m_type, &QComboBox::activated, this, &CfrmMeasure::onTypeChosen);
}

void CfrmMeasure::OnInitialUpdate() {
    EditorDocument& doc = GetDocument();
    // Without a configuration no measure is picked, and the fields stay empty with the expert and
    // type rows hidden.
    m_measure = doc.config() ? doc.selection().measure : nullptr;
    if (!m_measure)
        return;
    m_name->setText(gui::toQString(m_measure->name()));
    showActive();
    // The same default locale formats here and parses in commitScale, so the shown text reads back
    // as the same value.
    const QLocale locale;
    m_multiplier->setText(formatTypedDouble(m_measure->multiplier(), locale));
    m_adder->setText(formatTypedDouble(m_measure->adder(), locale));
    const bool expert = host().expertMode();
    for (QWidget* w :
         {static_cast<QWidget*>(m_multiplierLabel), static_cast<QWidget*>(m_multiplier),
          static_cast<QWidget*>(m_adderLabel), static_cast<QWidget*>(m_adder)})
        w->setVisible(expert);
    // The combo is filled and shown only for contact types; for other measures it stays hidden.
    if (isContactType(m_measure->measure_type())) {
        FillFixedTypeCombo(*m_type, doc);
        m_type->setCurrentIndex(findComboObject(*m_type, m_measure->measure_type()));
        m_typeLabel->show();
        m_type->show();
    }
    SetFormIcon(m_measure->icon_index());
}

// The tick follows active() > 0, so any positive count shows as ticked.
void CfrmMeasure::showActive() {
    const QSignalBlocker block(m_active);
    m_active->setChecked(m_measure && m_measure->active() > 0);
}

// Without a measure or a configuration the click is undone by repainting the tick.
void CfrmMeasure::onActiveClicked() {
    if (!m_measure || !GetDocument().config()) {
        showActive();
        return;
    }
    // The step goes up the source chain too: a source stays polled while a measure fed by it
    // is collected.
    for (qlm_snmp_measure* changed : toggleMeasureActivity(*m_measure))
        reportObjectChanged(changed);
    // A count still above 0 (a derived measure needs this one) keeps the tick.
    showActive();
}

// A refused type change reports nothing. An accepted one also refreshes the form icon, since the
// type can change the measure's icon index.
void CfrmMeasure::onTypeChosen(int position) {
    auto* type = static_cast<qlm_snmp_measure_type*>(comboObject(*m_type, position));
    if (!m_measure || !type || !setContactType(*m_measure, *type))
        return;
    SetFormIcon(m_measure->icon_index());
    reportObjectChanged(m_measure);
}

// The value starts as the measure's current one and writeTypedDouble fills it from the text. A
// refusal shows its message and leaves the measure unchanged.
qlm_snmp_named_object* CfrmMeasure::commitScale(QLineEdit* edit,
                                                double (qlm_snmp_measure::*get)() const,
                                                void (qlm_snmp_measure::*set)(double),
                                                const QString& text) {
    if (!m_measure)
        return nullptr;
    const QLocale locale;
    double value = (m_measure->*get)();
    const NumberResult result = writeTypedDouble(value, text, locale);
    if (result.ok) {
        (m_measure->*set)(value);
        m_message->clearRefusal();
    } else {
        m_message->showRefusal(result.error);
    }
    // The field is always rewritten from the model, so refused text is replaced by the stored
    // value and accepted text appears in its formatted form.
    edit->setText(formatTypedDouble((m_measure->*get)(), locale));
    // The measure is returned only when a value was written, so the binding reports a change only
    // then.
    return result.ok ? m_measure : nullptr;
}

}  // namespace ov::editor
