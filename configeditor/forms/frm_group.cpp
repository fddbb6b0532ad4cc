/*
 * Shows the selected group's name in one text field, which is enabled only while a configuration
 * holds a selected group, and writes each edit back to that group's name.
 */
#include "configeditor/forms/frm_group.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;
using gui::toStdString;

CfrmGroup::CfrmGroup(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, toQString(text::kGroupCaption), parent), m_name(new QLineEdit(body())) {
    m_name->setObjectName(latin("name"));
    m_name->setToolTip(toQString(text::kGroupNameTip));
    // Stays disabled until OnInitialUpdate finds a group to edit.
    m_name->setEnabled(false);
    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(toQString(text::kGroupName), body()), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->setColumnStretch(1, 1);
    // The empty row 1 takes the spare height, so the name row stays at the top.
    grid->setRowStretch(1, 1);
    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        // With no group bound, the typed text changes nothing and nullptr comes back.
        if (!m_group)
            return nullptr;
        m_group->set_name(toStdString(text));
        return m_group;
    });
}

void CfrmGroup::OnInitialUpdate() {
    // Without a configuration the selection is not read, so the field stays disabled.
    m_group = GetDocument().config() ? GetDocument().selection().group : nullptr;
    m_name->setEnabled(m_group != nullptr);
    if (!m_group)
        return;
    m_name->setText(toQString(m_group->name()));
    SetFormIcon(m_group->icon_index());
}

}  // namespace ov::editor
