/*
 * Lists the checks of a measure (mode 1) or the control values of a measure type (mode 0). The
 * rows come from the grid helpers in OnInitialUpdate. The current row is mirrored into the
 * document's selection and the host's command enabling, and a double-click or the select command
 * hands the row's object to the host's navigation. When the list is empty, a note names the owner
 * and the commands that fill the list. RemoveObjectRow drops a deleted object's row without moving
 * the selection.
 */
#include "configeditor/forms/control_value_list_form.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/control_value_grid.h"
#include "configeditor/forms/form_host.h"
#include "configeditor/widgets/qlmox_grid_list.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

namespace ov::editor {

CfrmControlValueList::CfrmControlValueList(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, QString::fromUtf8(text::kControlValueListCaption), parent),
      m_grid(new CQLMOXGridList(body())),
      m_empty(new QLabel(body())) {
    m_grid->setObjectName(QStringLiteral("controlValueGrid"));
    m_empty->setObjectName(QStringLiteral("emptyNote"));
    m_empty->setWordWrap(true);
    m_empty->hide();
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    InsertControlValueColumns(*m_grid);
    auto* layout = new QVBoxLayout(body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    layout->addWidget(m_empty);

    connect(m_grid, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onCurrentRowChanged(current); });
    connect(m_grid, &QTreeWidget::itemDoubleClicked, this, [this] { OnSelectControlValue(); });
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            &CfrmControlValueList::onContextMenu);
}

void CfrmControlValueList::setMode(int measureMode) {
    m_measureMode = measureMode;
}

// Either pointer may be null when the selection has no measure or measure type.
qlm_snmp_named_object* CfrmControlValueList::owner() const {
    const Selection& selection = GetDocument().selection();
    return m_measureMode == 1 ? static_cast<qlm_snmp_named_object*>(selection.measure)
                              : static_cast<qlm_snmp_named_object*>(selection.measureType);
}

void CfrmControlValueList::OnInitialUpdate() {
    // Blocking the grid's signals keeps the refill from firing currentItemChanged, which would
    // rewrite the document's selection.
    const QSignalBlocker block(m_grid);
    FillControlValueList(m_measureMode == 1 ? ControlValueListMode::MeasureChecks
                                            : ControlValueListMode::MeasureTypeValues,
                         GetDocument(), *m_grid);
    showWhenEmpty();
}

void CfrmControlValueList::showWhenEmpty() {
    const bool empty = m_grid->topLevelItemCount() == 0;
    m_empty->setVisible(empty);
    if (!empty)
        return;
    // What the list would hold, and the commands that fill it.
    const auto u = [](const char* utf8) { return QString::fromUtf8(utf8); };
    const qlm_snmp_named_object* of = owner();
    const QString name = of ? gui::toQString(of->name()) : QString();
    // The owner's name and the command names are filled into the note's placeholders in order; the
    // name is empty when there is no owner.
    m_empty->setText(
        m_measureMode == 1
            ? u(text::kNoChecksOfMeasure)
                  .arg(name, u(text::kCmdAddCheckFromList), u(text::kCmdAddNewCheck))
            : u(text::kNoControlValuesOfType).arg(name, u(text::kCmdCreateControlValue)));
}

void CfrmControlValueList::onCurrentRowChanged(QTreeWidgetItem* current) {
    qlm_snmp_named_object* object = controlValueRowObject(current);
    Selection& selection = GetDocument().selection();
    // The delete commands act on the document's current check or control value: the row
    // becomes it, as a selection in the navigation would, so they never reach an object
    // selected before. Without a row the list's owner is what the commands see.
    if (m_measureMode == 1)
        selection.check = dynamic_cast<qlm_snmp_measure_control_value*>(object);
    else
        selection.controlValue = dynamic_cast<qlm_snmp_control_value*>(object);
    if (!object)
        object = owner();
    selection.selectedObject = object;
    host().EnableObjectCommands(object);
}

void CfrmControlValueList::OnSelectControlValue() {
    qlm_snmp_named_object* object = controlValueRowObject(m_grid->currentItem());
    Selection& selection = GetDocument().selection();
    // The selection and commands are cleared before the host navigates. An empty current row only
    // clears them.
    selection.selectedObject = nullptr;
    host().EnableObjectCommands(nullptr);
    if (!object)
        return;
    // The navigation's selection replaces this form, so nothing of it is used afterwards.
    if (m_measureMode == 1) {
        // In mode 1 the host needs the measure to find the check under it, so nothing happens
        // without one.
        if (selection.measure)
            host().SelectChildInDeviceList(object, selection.measure);
    } else {
        host().SelectInControlValueTree(object);
    }
}

void CfrmControlValueList::onContextMenu(const QPoint& pos) {
    // A right-click on a row makes it current first, so onCurrentRowChanged updates the selection
    // before the menu opens. On empty space the current row or the owner is the target.
    if (QTreeWidgetItem* item = m_grid->itemAt(pos))
        m_grid->setCurrentItem(item);
    qlm_snmp_named_object* target = controlValueRowObject(m_grid->currentItem());
    if (!target)
        target = owner();
    host().popupContextMenu(m_measureMode == 1 ? MenuId::Devices : MenuId::ControlValues, target,
                            m_grid->viewport()->mapToGlobal(pos));
}

void CfrmControlValueList::RemoveObjectRow(qlm_snmp_named_object* object) {
    // Rows are matched by pointer, and only the first match is removed.
    for (int i = 0; i < m_grid->topLevelItemCount(); ++i) {
        if (controlValueRowObject(m_grid->topLevelItem(i)) == object) {
            // The row's object is gone: the selection must not move to a neighbour row, which
            // a further delete would then remove unasked.
            const QSignalBlocker block(m_grid);
            delete m_grid->takeTopLevelItem(i);
            m_grid->setCurrentItem(nullptr);
            showWhenEmpty();
            return;
        }
    }
}

}  // namespace ov::editor
