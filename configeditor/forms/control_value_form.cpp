/*
 * Edits one control value: its name and, for the alarm and the release side, a row with a period
 * unit, a condition, a number or a value name, and a notification profile. The constructor builds
 * both rows in one grid. OnInitialUpdate then fills the lists and takes the value from the
 * document's selection. With m_fromCheck equal to 1 the value comes through the selected check;
 * otherwise it is the selected control value. From the value's measure type it derives m_shown,
 * which decides the visible controls, and it loads each row from that side's byte block. Every
 * user edit writes into the model through block(side) and reports the changed object, so setMode
 * must come before OnInitialUpdate.
 */
#include "configeditor/forms/control_value_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/code_page_guard.h"
#include "configeditor/forms/field_message.h"
#include "configeditor/forms/fill_combos.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/qt_text.h"
#include "model/measure_types.h"

namespace ov::editor {

namespace {

// Turns the UTF-8 text constants into QStrings.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The object names the rows' controls go by (tests and the screenshots find them so).
QString named(const char* base, CfrmControlValue::Side side) {
    QString name = QString::fromLatin1(base);
    // Only the release side is renamed: "unitCombo" becomes "releaseUnitCombo", while the alarm
    // side keeps the base name.
    if (side == CfrmControlValue::Release) {
        name[0] = name[0].toUpper();
        name.prepend(QStringLiteral("release"));
    }
    return name;
}

// The notification list is never narrower than its "no notification" entry shown whole, the
// entry a new control value shows. A profile's longer name may still be cut on a small screen;
// the open list shows it whole.
class ProfileList : public QComboBox {
  public:
    using QComboBox::QComboBox;

    // The width is what the style gives a combo box whose contents are the "no notification" text
    // at the widget's font, so arrow and frame are included. The height stays the base class's own
    // hint.
    QSize minimumSizeHint() const override {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QFontMetrics metrics = fontMetrics();
        const QSize text(metrics.horizontalAdvance(u(text::kNoProfile)), metrics.height());
        const QSize whole = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
        return {whole.width(), QComboBox::minimumSizeHint().height()};
    }
};

}  // namespace

// Every widget is a child of body(). The trailing applyShownControls applies m_shown as
// default-constructed, since OnInitialUpdate has not derived it from a measure type yet.
CfrmControlValue::CfrmControlValue(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, u(text::kControlValueCaption), parent),
      m_name(new QLineEdit(body())),
      m_unitTitle(new QLabel(u(text::kUnitLabel), body())),
      m_comparerTitle(new QLabel(u(text::kConditionLabel), body())),
      m_valueTitle(new QLabel(u(text::kValueLabel), body())),
      m_message(new FieldMessage(body())),
      m_counterNote(new QLabel(u(text::kCounterValueNote), body())) {
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_counterNote->setObjectName(QStringLiteral("counterNote"));
    m_counterNote->setWordWrap(true);
    m_name->setToolTip(u(text::kHintControlValueName));
    guardCodePage(m_name);

    // The column titles wrap rather than widen the form beyond a small screen's pane.
    for (QLabel* title : {m_unitTitle, m_comparerTitle, m_valueTitle})
        title->setWordWrap(true);
    // Each side's title has a line of its own above its lists, and the notification list a
    // line of its own below them: side by side in one line the lists cannot show their
    // entries whole in a small screen's pane.
    auto* grid = new QGridLayout(body());
    // The resulting grid rows are: 0 name; 1 alarm title; 2 column titles; 3 alarm lists; 4 alarm
    // notification; 5 release title; 6 release lists; 7 release notification; 8 counter note; 9
    // message. The column titles in row 2 therefore sit only above the alarm lists.
    grid->setContentsMargins(0, 0, 0, 0);
    auto* nameLine = new QHBoxLayout;
    nameLine->addWidget(new QLabel(u(text::kNameLabel), body()));
    nameLine->addWidget(m_name, 1);
    grid->addLayout(nameLine, 0, 0, 1, 3);
    grid->addWidget(m_unitTitle, 2, 0);
    grid->addWidget(m_comparerTitle, 2, 1);
    grid->addWidget(m_valueTitle, 2, 2);
    buildRow(Alarm, 1, 3, grid);
    buildRow(Release, 5, 6, grid);
    grid->addWidget(m_counterNote, 8, 0, 1, 3);
    grid->addWidget(m_message, 9, 0, 1, 3);
    // The unit and the condition take what their entries need, the value the rest.
    grid->setColumnStretch(2, 1);
    // Row 10 stays empty and takes the spare height, so the fields stay packed at the top.
    grid->setRowStretch(10, 1);

    // The returned object is what bindText gets back for the edit, and it is nullptr while no
    // control value is loaded. The check, when there is one, is renamed and reported here on its
    // own.
    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_value)
            return nullptr;
        const std::string name = gui::toStdString(text);
        // A check goes by its control value's name.
        if (m_check) {
            m_check->set_name(name);
            reportObjectChanged(m_check);
        }
        m_value->set_name(name);
        return m_value;
    });
    applyShownControls();
}

void CfrmControlValue::buildRow(Side side, int titleRow, int listRow, QGridLayout* grid) {
    // Side's values 0 and 1 index m_rows directly.
    Row& row = m_rows[side];
    QWidget* b = body();
    row.title =
        new QLabel(u(side == Alarm ? text::kControlValueCaption : text::kReleaseRowLabel), b);
    row.title->setWordWrap(true);
    row.unit = new QComboBox(b);
    row.comparer = new QComboBox(b);
    // The number edit and its megabyte label share one box, so a single visibility switch hides
    // both; the same holds for the profile list and its title in profileBox.
    row.numberBox = new QWidget(b);
    row.number = new QLineEdit(row.numberBox);
    row.numberUnit = new QLabel(u(text::kMegabytes), row.numberBox);
    row.valueName = new QComboBox(b);
    row.profileBox = new QWidget(b);
    row.profile = new ProfileList(row.profileBox);
    auto* numberLayout = new QHBoxLayout(row.numberBox);
    numberLayout->setContentsMargins(0, 0, 0, 0);
    numberLayout->addWidget(row.number, 1);
    numberLayout->addWidget(row.numberUnit);
    row.number->setMinimumWidth(50);
    auto* profileLayout = new QHBoxLayout(row.profileBox);
    profileLayout->setContentsMargins(0, 0, 0, 0);
    profileLayout->addWidget(new QLabel(u(text::kNotificationLabel), row.profileBox));
    profileLayout->addWidget(row.profile);
    profileLayout->addStretch(1);
    // The lists may be narrower than their longest entry on a small screen; the open list
    // still shows every entry whole.
    for (QComboBox* list : {row.unit, row.comparer, row.valueName})
        list->setMinimumWidth(60);

    row.unit->setObjectName(named("unitCombo", side));
    row.comparer->setObjectName(named("comparerCombo", side));
    row.number->setObjectName(named("valueEdit", side));
    row.valueName->setObjectName(named("valueNameCombo", side));
    row.profile->setObjectName(named("profileCombo", side));
    const bool alarm = side == Alarm;
    row.unit->setToolTip(u(alarm ? text::kHintUnit : text::kHintReleaseUnit));
    row.comparer->setToolTip(u(alarm ? text::kHintComparer : text::kHintReleaseComparer));
    row.number->setToolTip(u(alarm ? text::kHintValue : text::kHintReleaseValue));
    row.valueName->setToolTip(u(alarm ? text::kHintValue : text::kHintReleaseValue));
    row.profile->setToolTip(u(alarm ? text::kHintProfile : text::kHintReleaseProfile));

    grid->addWidget(row.title, titleRow, 0, 1, 3);
    grid->addWidget(row.unit, listRow, 0);
    grid->addWidget(row.comparer, listRow, 1);
    grid->addWidget(row.numberBox, listRow, 2);
    // The number box and the value-name list occupy the same cell. Which one shows follows
    // m_shown.number and m_shown.valueName in applyShownControls.
    grid->addWidget(row.valueName, listRow, 2);
    grid->addWidget(row.profileBox, listRow + 1, 0, 1, 3);

    bindText(row.number, [this, side](const QString& text) { return commitNumber(side, text); });
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex. This lets
    // loadRow select entries without writing back to the model.
    connect(row.unit, &QComboBox::activated, this, [this, side](int p) { onUnitChosen(side, p); });
    connect(row.comparer, &QComboBox::activated, this,
            [this, side](int p) { onComparerChosen(side, p); });
    connect(row.valueName, &QComboBox::activated, this,
            [this, side](int p) { onValueNameChosen(side, p); });
    connect(row.profile, &QComboBox::activated, this,
            [this, side](int p) { onProfileChosen(side, p); });
}

// A value of 1 takes the control value from the selected check; any other value takes the selected
// control value itself.
void CfrmControlValue::setMode(int fromCheck) {
    m_fromCheck = fromCheck;
}

// Points into the model's own alarm or release byte vector, so writes through it change the
// control value directly. It is nullptr only when no value is loaded.
std::vector<uint8_t>* CfrmControlValue::block(Side side) const {
    if (!m_value)
        return nullptr;
    return side == Alarm ? &m_value->alarm_value() : &m_value->release_value();
}

void CfrmControlValue::OnInitialUpdate() {
    EditorDocument& doc = GetDocument();
    const qlm_snmp_config* config = doc.config();
    if (config) {
        // Both rows get the same lists. Index -1 leaves them blank until loadRow picks the model's
        // entries, or for good when there is no value.
        for (Row& row : m_rows) {
            FillComparerCombo(*row.comparer);
            FillProfileCombo(*row.profile, doc);
            FillTimeUnitCombo(*row.unit);
            row.comparer->setCurrentIndex(-1);
            row.profile->setCurrentIndex(-1);
            row.unit->setCurrentIndex(-1);
        }
        // In mode 1 a selected check without a control value leaves m_value null; in mode 0
        // m_check stays null.
        if (m_fromCheck == 1) {
            m_check = doc.selection().check;
            m_value = m_check ? m_check->control_value() : nullptr;
        } else {
            m_value = doc.selection().controlValue;
        }
    }
    // With no value or no measure type, thresholdControls gets nullptr, and the resulting m_shown
    // decides what the empty form shows.
    m_shown = thresholdControls(m_value ? m_value->measure_type() : nullptr);
    applyShownControls();
    // The megabytes of a volume are whole; every other value is a double.
    for (Row& row : m_rows) {
        row.number->setValidator(m_shown.unit ? makeWholeNumberValidator(row.number)
                                              : makeNumberValidator(row.number));
        guardCodePage(row.number);
    }
    // Without a value the name and rows stay empty after the lists have been filled.
    if (!m_value)
        return;
    m_name->setText(gui::toQString(m_value->name()));
    // Value names exist only for array measure types; for any other type the value-name lists stay
    // empty.
    if (const qlm_snmp_measure_type* type = m_value->measure_type();
        type && type->kind() == kind_measure_type_array) {
        for (Row& row : m_rows)
            FillValueNameCombo(*row.valueName, doc,
                               static_cast<const qlm_snmp_measure_type_array&>(*type));
    }
    loadRow(Alarm);
    loadRow(Release);
    SetFormIcon(m_check ? m_check->icon_index() : m_value->icon_index());
}

void CfrmControlValue::applyShownControls() {
    const ThresholdControls& s = m_shown;
    m_unitTitle->setVisible(s.unit);
    m_comparerTitle->setVisible(s.comparer);
    m_valueTitle->setVisible(s.number || s.valueName);
    const bool anyRow = s.unit || s.comparer || s.number || s.valueName || s.profile;
    // A value shown but not edited says why, beside the fields and on them.
    const bool readOnlyValue = s.number && !s.numberEditable;
    m_counterNote->setVisible(readOnlyValue);
    for (Row& row : m_rows) {
        // This replaces the tooltip buildRow set. The side is told by comparing the row's address
        // with the alarm row's.
        row.number->setToolTip(
            readOnlyValue ? u(text::kCounterValueNote)
                          : u(&row == &m_rows[Alarm] ? text::kHintValue : text::kHintReleaseValue));
        row.title->setVisible(anyRow);
        row.unit->setVisible(s.unit);
        row.comparer->setVisible(s.comparer);
        row.numberBox->setVisible(s.number);
        row.number->setEnabled(s.numberEditable);
        row.numberUnit->setVisible(s.unit);
        row.valueName->setVisible(s.valueName);
        row.profileBox->setVisible(s.profile);
    }
}

// Requires m_value to be non-null, since its measure type and block are read without a check.
// Comparer and profile load even when the measure type is missing.
void CfrmControlValue::loadRow(Side side) {
    Row& row = m_rows[side];
    const qlm_snmp_measure_type* type = m_value->measure_type();
    const std::vector<uint8_t>& b = *block(side);
    const int32_t comparer = side == Alarm ? m_value->comparer() : m_value->release_comparer();
    row.comparer->setCurrentIndex(findComboCode(*row.comparer, comparer));
    // A profile the configuration no longer has shows as no profile.
    const int profile =
        findComboObject(*row.profile, side == Alarm ? m_value->alarm() : m_value->release_alarm());
    row.profile->setCurrentIndex(profile < 0 ? 0 : profile);
    if (!type)
        return;
    // Unit and value name are read from the side's byte block only when the measure type shows
    // them.
    if (m_shown.unit)
        row.unit->setCurrentIndex(findComboCode(*row.unit, thresholdUnitCode(*type, b)));
    if (m_shown.valueName)
        row.valueName->setCurrentIndex(thresholdValueIndex(*type, b));
    showNumber(side);
}

// The text comes from the block's bytes in the default QLocale, so decimal separators follow the
// user's locale.
void CfrmControlValue::showNumber(Side side) {
    const qlm_snmp_measure_type* type = m_value ? m_value->measure_type() : nullptr;
    if (!type || !m_shown.number)
        return;
    m_rows[side].number->setText(thresholdNumberText(*type, *block(side), QLocale()));
}

// When the number is written, m_value is returned to bindText as the changed object. On a refusal,
// nullptr is returned, the error is shown, and showNumber puts back the number the block still
// holds.
qlm_snmp_named_object* CfrmControlValue::commitNumber(Side side, const QString& text) {
    const qlm_snmp_measure_type* type = m_value ? m_value->measure_type() : nullptr;
    if (!type || !m_shown.numberEditable)
        return nullptr;
    const NumberResult result = writeThresholdNumber(*type, *block(side), text, QLocale());
    if (result.ok)
        m_message->clearRefusal();
    else
        m_message->showRefusal(result.error);
    // The field shows what the model holds: the accepted number, or the kept one.
    showNumber(side);
    return result.ok ? m_value : nullptr;
}

void CfrmControlValue::onUnitChosen(Side side, int position) {
    const qlm_snmp_measure_type* type = m_value ? m_value->measure_type() : nullptr;
    if (!type || position < 0)
        return;
    // Item data holds the unit code. A change is reported only when writeThresholdUnitCode says
    // the block was written.
    if (writeThresholdUnitCode(*type, *block(side), m_rows[side].unit->itemData(position).toInt()))
        reportObjectChanged(m_value);
}

void CfrmControlValue::onComparerChosen(Side side, int position) {
    if (!m_value || position < 0)
        return;
    // The comparer list stores each condition's code as item data, so the code rather than the
    // position is stored.
    const int32_t code = m_rows[side].comparer->itemData(position).toInt();
    if (side == Alarm)
        m_value->set_comparer(code);
    else
        m_value->set_release_comparer(code);
    reportObjectChanged(m_value);
}

void CfrmControlValue::onValueNameChosen(Side side, int position) {
    const qlm_snmp_measure_type* type = m_value ? m_value->measure_type() : nullptr;
    // Whether the position is taken is left to writeThresholdValueIndex; only a successful write
    // is reported.
    if (type && writeThresholdValueIndex(*type, *block(side), position))
        reportObjectChanged(m_value);
}

void CfrmControlValue::onProfileChosen(Side side, int position) {
    if (!m_value || position < 0)
        return;
    // The profile list keeps each entry's object with the entry, and that object is stored as the
    // side's alarm profile.
    auto* profile = static_cast<qlm_snmp_alarm*>(comboObject(*m_rows[side].profile, position));
    if (side == Alarm)
        m_value->set_alarm(profile);
    else
        m_value->set_release_alarm(profile);
    reportObjectChanged(m_value);
}

}  // namespace ov::editor
