/*
 * Edits one trap of a device: whether it is active, its name and its alarm profile. The widgets
 * are made in the member initializers, after the CBitmapFrm base already exists, so body() is
 * their parent. The name goes through a bindText commit, and the check box and profile list write
 * to the trap on click, each reporting the trap as changed. OnInitialUpdate fills the profile list
 * and loads the selected trap; every handler does nothing while no trap is loaded.
 */
#include "configeditor/forms/trap_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/code_page_guard.h"
#include "configeditor/forms/fill_combos.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

namespace {

// Builds a QString from UTF-8 text for the captions.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

CfrmTrap::CfrmTrap(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, u(text::kMeasureCaption), parent),
      m_active(new QCheckBox(body())),
      m_name(new QLineEdit(body())),
      m_profile(new QComboBox(body())) {
    // Object names let the widgets be looked up with findChild.
    m_active->setObjectName(QStringLiteral("activeCheck"));
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_profile->setObjectName(QStringLiteral("profileCombo"));
    guardCodePage(m_name);

    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(u(text::kActiveLabel), body()), 0, 0);
    grid->addWidget(m_active, 0, 1);
    grid->addWidget(new QLabel(u(text::kNameLabel), body()), 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(new QLabel(u(text::kProfileLabel), body()), 2, 0);
    grid->addWidget(m_profile, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    // Returning the trap reports it as the changed object; with no trap loaded the name is
    // dropped.
    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_trap)
            return nullptr;
        m_trap->set_name(gui::toStdString(text));
        return m_trap;
    });
    connect(m_active, &QCheckBox::clicked, this, &CfrmTrap::onActiveClicked);
    connect(m_profile, &QComboBox::activated, this, &CfrmTrap::onProfileChosen);
}

void CfrmTrap::OnInitialUpdate() {
    EditorDocument& doc = GetDocument();
    FillProfileCombo(*m_profile, doc);
    // Without a configuration the selection is not read and the form shows no trap.
    qlm_snmp_trap_common* selected = doc.config() ? doc.selection().trap : nullptr;
    // The selection also names trap templates; this form edits a device's trap only.
    m_trap =
        selected && selected->kind() == kind_trap ? static_cast<qlm_snmp_trap*>(selected) : nullptr;
    // With no trap the profile shows no entry; the name and check box keep whatever they showed.
    if (!m_trap) {
        m_profile->setCurrentIndex(-1);
        return;
    }
    m_name->setText(gui::toQString(m_trap->name()));
    m_active->setChecked(m_trap->active() != 0);
    // A profile the configuration no longer has shows as no profile.
    const int position = findComboObject(*m_profile, m_trap->alarm());
    // findComboObject gives -1 for a profile not in the list, which falls back to position 0.
    m_profile->setCurrentIndex(position < 0 ? 0 : position);
    SetFormIcon(m_trap->icon_index());
}

// Ignored without a trap or a configuration; stored as 1 or 0.
void CfrmTrap::onActiveClicked(bool checked) {
    if (!m_trap || !GetDocument().config())
        return;
    m_trap->set_active(checked ? 1 : 0);
    reportObjectChanged(m_trap);
}

void CfrmTrap::onProfileChosen(int position) {
    if (!m_trap || position < 0)
        return;
    // The object stored at the chosen list position becomes the trap's alarm; -1, meaning no
    // entry, is ignored above.
    m_trap->set_alarm(static_cast<qlm_snmp_alarm*>(comboObject(*m_profile, position)));
    reportObjectChanged(m_trap);
}

}  // namespace ov::editor
