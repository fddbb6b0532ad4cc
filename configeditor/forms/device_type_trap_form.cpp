/*
 * Edits a device type's trap: its icon, name and OID, plus the trap's variables. The variables
 * appear in a read-only three-column grid with detail fields below it. Each row's name cell holds
 * the variable's pointer under Qt::UserRole, so selection, rowOf and showRow find variables
 * through the grid rather than by position. Selecting a row first commits text typed for the
 * variable shown so far, then loads the detail fields from the new one. Detail edits write to
 * m_variable and refresh its row through showRow. Variables are added and removed from a context
 * menu, and column widths are recomputed each time the grid's viewport is resized.
 */
#include "configeditor/forms/device_type_trap_form.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configeditor/core/editing_operations.h"
#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/oid_input.h"
#include "configeditor/forms/fill_combos.h"
#include "configeditor/forms/type_form_fields.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

namespace {

constexpr int kNameColumn = 0;
constexpr int kOidColumn = 1;
constexpr int kSourceColumn = 2;
constexpr int kColumns = 3;

// The name of a text source the grid shows; empty for codes the list does not offer.
QString valueSourceName(int32_t code) {
    // value_source_entry is reached only for codes inside this range.
    if (code < value_source_value || code > value_source_oid)
        return {};
    return gui::toQString(value_source_entry(code)->caption);
}

// Reads the pointer stored under Qt::UserRole and casts it to a trap variable; a null item gives
// null. Only name-column items carry the pointer, so callers pass that column's item.
qlm_snmp_trap_value_common* variableOf(const QTableWidgetItem* item) {
    return item ? static_cast<qlm_snmp_trap_value_common*>(
                      item->data(Qt::UserRole).value<qlm_snmp_named_object*>())
                : nullptr;
}

}  // namespace

// The variable fields and the text-source list are created without hints.
CfrmDeviceTypeTrap::CfrmDeviceTypeTrap(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, gui::toQString(text::kTrapCaption), parent),
      m_icon(makeChoice(body(), "icon", text::kHintTrapIcon)),
      m_name(makeTextField(body(), "name", text::kHintTrapName)),
      m_oid(makeTextField(body(), "oid", nullptr)),
      m_grid(new QTableWidget(0, kColumns, body())),
      m_variableName(makeTextField(body(), "variableName", nullptr)),
      m_variableOid(makeTextField(body(), "variableOid", nullptr)),
      m_valueSource(makeChoice(body(), "valueSource", nullptr)),
      m_addVariable(new QAction(gui::toQString(text::kCmdAddTrapVariable), this)),
      m_deleteVariable(new QAction(gui::toQString(text::kCmdDeleteTrapVariable), this)) {
    m_grid->setObjectName(QStringLiteral("variables"));
    m_grid->setHorizontalHeaderLabels({gui::toQString(text::kNameLabel),
                                       gui::toQString(text::kOidLabel),
                                       gui::toQString(text::kToStringColumn)});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setMinimumSectionSize(24);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid cannot be edited in place; variables change only through the fields below it.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The custom policy makes the grid emit customContextMenuRequested, which openContextMenu
    // handles.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Base, kListBackground);
    m_grid->setPalette(palette);
    // The two items are added in code order. The handler below stores the chosen index itself as
    // the code.
    for (int32_t code : {value_source_value, value_source_oid})
        m_valueSource->addItem(valueSourceName(code));

    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QGridLayout;
    top->setColumnStretch(1, 1);
    addRow(top, text::kIconLabel, m_icon);
    addRow(top, text::kNameLabel, m_name);
    addRow(top, text::kOidLabel, m_oid);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    auto* variable = new QGridLayout;
    variable->setColumnStretch(1, 1);
    addRow(variable, text::kNameLabel, m_variableName);
    addRow(variable, text::kOidLabel, m_variableOid);
    addRow(variable, text::kValueSourceLabel, m_valueSource);
    layout->addLayout(variable);

    connect(m_icon, &QComboBox::activated, this, [this](int index) {
        if (!m_trap)
            return;
        m_trap->set_icon_index(index);
        reportObjectChanged(m_trap);
    });
    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_trap)
            return nullptr;
        m_trap->set_name(gui::toStdString(text));
        return m_trap;
    });
    bindText(m_oid, [this](const QString&) -> qlm_snmp_named_object* {
        if (!m_trap)
            return nullptr;
        const std::optional<snmp_oid> oid = takeOid(*this, m_oid, m_trap->oid());
        if (!oid)
            return nullptr;
        m_trap->set_oid(*oid);
        return m_trap;
    });
    // The variable fields write to the variable they show, which is still the one selected
    // before when a click in the grid is what ends the typing.
    bindText(m_variableName, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_variable)
            return nullptr;
        m_variable->set_name(gui::toStdString(text));
        showRow(m_variable);
        return m_variable;
    });
    bindText(m_variableOid, [this](const QString&) -> qlm_snmp_named_object* {
        if (!m_variable)
            return nullptr;
        const std::optional<snmp_oid> oid = takeOid(*this, m_variableOid, m_variable->oid());
        if (!oid)
            return nullptr;
        m_variable->set_oid(*oid);
        showRow(m_variable);
        return m_variable;
    });
    connect(m_valueSource, &QComboBox::activated, this, [this](int index) {
        if (!m_variable)
            return;
        m_variable->set_value_source_code(index);
        showRow(m_variable);
        reportObjectChanged(m_trap);
    });
    // The viewport is watched so that column widths follow its size; see eventFilter.
    m_grid->viewport()->installEventFilter(this);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this,
            &CfrmDeviceTypeTrap::variableSelected);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            &CfrmDeviceTypeTrap::openContextMenu);
    connect(m_addVariable, &QAction::triggered, this, &CfrmDeviceTypeTrap::OnAddTrapValue);
    connect(m_deleteVariable, &QAction::triggered, this, &CfrmDeviceTypeTrap::OnDeleteTrapValue);
    // Nothing is selected yet, so this disables the variable fields and the delete action.
    variableSelected();
}

void CfrmDeviceTypeTrap::OnInitialUpdate() {
    m_trap = GetDocument().config() ? GetDocument().selection().trap : nullptr;
    body()->setEnabled(m_trap != nullptr);
    FillIconCombo(*m_icon, GetDocument());
    m_icon->setCurrentIndex(-1);
    // The grid is emptied even when there is no trap, so rows from an earlier trap never stay.
    m_grid->setRowCount(0);
    if (m_trap) {
        m_icon->setCurrentIndex(m_trap->icon_index());
        m_name->setText(gui::toQString(m_trap->name()));
        m_oid->setText(oidDisplayText(m_trap->oid()));
        for (int i = 0; i < m_trap->value_count(); ++i)
            AddVariableRow(m_trap->value_at(i));
    }
    // Brings m_variable, the detail fields and the delete action in line with the rebuilt grid.
    variableSelected();
}

// Uses the row of the first selected item and reads that row's name cell. Returns null without a
// trap or without a selection.
qlm_snmp_trap_value_common* CfrmDeviceTypeTrap::selectedVariable() const {
    const QList<QTableWidgetItem*> selected = m_grid->selectedItems();
    if (!m_trap || selected.isEmpty())
        return nullptr;
    return variableOf(m_grid->item(selected.front()->row(), kNameColumn));
}

// Appends a row of three empty items. Only the name cell gets the pointer; showRow then fills in
// the text of all three.
void CfrmDeviceTypeTrap::AddVariableRow(qlm_snmp_trap_value_common* variable) {
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    for (int column = 0; column < kColumns; ++column)
        m_grid->setItem(row, column, new QTableWidgetItem);
    m_grid->item(row, kNameColumn)
        ->setData(Qt::UserRole, QVariant::fromValue<qlm_snmp_named_object*>(variable));
    showRow(variable);
}

// Finds the row by comparing stored pointers one at a time; returns -1 when the variable has no
// row.
int CfrmDeviceTypeTrap::rowOf(const qlm_snmp_trap_value_common* variable) const {
    for (int row = 0; row < m_grid->rowCount(); ++row)
        if (variableOf(m_grid->item(row, kNameColumn)) == variable)
            return row;
    return -1;
}

// Rewrites the three cells of the variable's row from the variable; a variable with no row is
// ignored.
void CfrmDeviceTypeTrap::showRow(qlm_snmp_trap_value_common* variable) {
    const int row = rowOf(variable);
    if (row < 0)
        return;
    m_grid->item(row, kNameColumn)->setText(gui::toQString(variable->name()));
    m_grid->item(row, kOidColumn)->setText(oidDisplayText(variable->oid()));
    m_grid->item(row, kSourceColumn)->setText(valueSourceName(variable->value_source_code()));
}

void CfrmDeviceTypeTrap::variableSelected() {
    // Text typed for the previously selected variable is written to it, not to the new one.
    commitTypedText();
    qlm_snmp_trap_value_common* selected = selectedVariable();
    m_variable = selected;
    // The detail fields can be edited only while a variable is selected.
    for (QWidget* field :
         {static_cast<QWidget*>(m_variableName), static_cast<QWidget*>(m_variableOid),
          static_cast<QWidget*>(m_valueSource)})
        field->setEnabled(selected != nullptr);
    m_deleteVariable->setEnabled(selected != nullptr);
    if (!selected) {
        m_variableName->clear();
        m_variableOid->clear();
        m_valueSource->setCurrentIndex(-1);
        return;
    }
    m_variableName->setText(gui::toQString(selected->name()));
    m_variableOid->setText(oidDisplayText(selected->oid()));
    const int code = selected->value_source_code();
    // Uses the same range check as valueSourceName, so an unknown code shows no choice.
    m_valueSource->setCurrentIndex(code >= value_source_value && code <= value_source_oid ? code
                                                                                          : -1);
}

void CfrmDeviceTypeTrap::openContextMenu(const QPoint& pos) {
    // A right-click on a row selects it first. The selection change runs variableSelected, so
    // Delete acts on the clicked row and its enabled state matches.
    if (QTableWidgetItem* item = m_grid->itemAt(pos))
        m_grid->selectRow(item->row());
    // Adding needs a trap. Deleting was already enabled or disabled by variableSelected.
    m_addVariable->setEnabled(m_trap != nullptr);
    QMenu menu(this);
    menu.addAction(m_addVariable);
    menu.addAction(m_deleteVariable);
    menu.exec(m_grid->viewport()->mapToGlobal(pos));
}

void CfrmDeviceTypeTrap::OnAddTrapValue() {
    if (!m_trap)
        return;
    // addTrapVariable may return null; then the grid is left as it is.
    qlm_snmp_trap_value_common* added = addTrapVariable(GetDocument(), *m_trap);
    if (!added)
        return;
    AddVariableRow(added);
    // Selecting the new row shows it in the detail fields through itemSelectionChanged.
    m_grid->selectRow(m_grid->rowCount() - 1);
}

void CfrmDeviceTypeTrap::OnDeleteTrapValue() {
    // Pending text is written while the variable is still in the trap and its row is still shown.
    commitTypedText();
    qlm_snmp_trap_value_common* selected = selectedVariable();
    if (!selected)
        return;
    // The row is found before removal, because rowOf searches the grid by pointer.
    const int row = rowOf(selected);
    // The variable is matched by id(), and only the first match is removed.
    for (int i = 0; i < m_trap->value_count(); ++i)
        if (m_trap->value_at(i)->id() == selected->id()) {
            m_trap->remove_value_at(i);
            break;
        }
    m_grid->removeRow(row);
    reportObjectChanged(m_trap);
}

// Resizing the viewport triggers a new column layout; every event still goes on to the base
// filter.
bool CfrmDeviceTypeTrap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        LayoutControls();
    return CBitmapFrm::eventFilter(watched, event);
}

void CfrmDeviceTypeTrap::LayoutControls() {
    // The grid spans the form's width through the layout; name and OID share what the short
    // text-source column leaves.
    const int width = m_grid->viewport()->width();
    // For example, width 601, a section hint of 80 and a caption advance of 60: source = min(200,
    // max(80, 60+24)) = 84.
    const int source = qMin(
        width / 3,
        qMax(m_grid->horizontalHeader()->sectionSizeHint(kSourceColumn),
             m_grid->fontMetrics().horizontalAdvance(gui::toQString(text::kValueColumn)) + 24));
    m_grid->setColumnWidth(kNameColumn, (width - source) / 2);
    m_grid->setColumnWidth(kOidColumn, (width - source) / 2);
    // Continuing the example, name and OID each get (601-84)/2 = 258 and the source column gets
    // 601-516 = 85. The last column takes the odd pixel, so the three widths always add up to the
    // full width.
    m_grid->setColumnWidth(kSourceColumn, width - 2 * ((width - source) / 2));
}

}  // namespace ov::editor
