/*
 * Shows the selected group's icon and name and writes edits straight back. OnInitialUpdate takes
 * the group from the selection only when a configuration is loaded, disables the body otherwise,
 * and refills the icon list. The icon list writes when the user picks an item and the name writes
 * through bindText; both do nothing without a group.
 */
#include "configeditor/forms/device_type_group_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/fill_combos.h"
#include "configeditor/forms/type_form_fields.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

CfrmDeviceTypeGroup::CfrmDeviceTypeGroup(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, gui::toQString(text::kGroupCaption), parent),
      m_icon(makeChoice(body(), "icon", text::kHintGroupIcon)),
      m_name(makeTextField(body(), "name", text::kHintGroupName)) {
    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    addRow(grid, text::kIconLabel, m_icon);
    addRow(grid, text::kNameLabel, m_name);
    grid->setRowStretch(grid->rowCount(), 1);

    connect(m_icon, &QComboBox::activated, this, [this](int index) {
        if (!m_group)
            return;
        m_group->set_icon_index(index);
        reportObjectChanged(m_group);
    });
    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_group)
            return nullptr;
        m_group->set_name(gui::toStdString(text));
        return m_group;
    });
}

void CfrmDeviceTypeGroup::OnInitialUpdate() {
    m_group = GetDocument().config() ? GetDocument().selection().group : nullptr;
    body()->setEnabled(m_group != nullptr);
    FillIconCombo(*m_icon, GetDocument());
    // Reset to no choice first, so a form with no group shows no icon selected.
    m_icon->setCurrentIndex(-1);
    if (!m_group)
        return;
    m_icon->setCurrentIndex(m_group->icon_index());
    m_name->setText(gui::toQString(m_group->name()));
}

}  // namespace ov::editor
