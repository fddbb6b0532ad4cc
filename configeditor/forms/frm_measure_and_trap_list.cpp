#include "configeditor/forms/frm_measure_and_trap_list.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QTreeWidget>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/form_host.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/transparent_tree_ctrl.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

QTreeWidget* makeTree(QWidget* parent, const char* name) {
    auto* tree = new gui::CTransparentTreeCtrl(parent);
    tree->setObjectName(latin(name));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIconSize(QSize(20, 16));
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Base, CBitmapFrm::kListBackground);
    tree->setPalette(palette);
    return tree;
}

}  // namespace

CfrmMeasureAndTrapList::CfrmMeasureAndTrapList(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, toQString(text::kItemListCaption), parent),
      m_measures(makeTree(body(), "measures")),
      m_traps(makeTree(body(), "traps")) {
    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(toQString(text::kItemListMeasures), body()), 0, 0);
    grid->addWidget(new QLabel(toQString(text::kItemListTraps), body()), 0, 1);
    grid->addWidget(m_measures, 1, 0);
    grid->addWidget(m_traps, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    for (QTreeWidget* tree : {m_measures, m_traps}) {
        // The selection, not the current item: a tree that only receives the focus makes its
        // first item current, which must not move the document's selection.
        connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, tree] {
            const QList<QTreeWidgetItem*> selected = tree->selectedItems();
            if (!selected.isEmpty())
                onSelected(tree, selected.front());
        });
        // A click on the item that is already current selects it again (after the selection
        // moved elsewhere, for example to the other tree).
        connect(tree, &QTreeWidget::itemClicked, this,
                [this, tree](QTreeWidgetItem* item) { onSelected(tree, item); });
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this, tree](QTreeWidgetItem* item) { onOpened(tree, item); });
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, tree](const QPoint& position) { onContextMenu(tree, position); });
    }
}

qlm_snmp_named_item* CfrmMeasureAndTrapList::itemObject(const QTreeWidgetItem* item) {
    // Both trees hold items of a device's or a device type's lists only.
    return static_cast<qlm_snmp_named_item*>(treeItemObject(item));
}

void CfrmMeasureAndTrapList::OnInitialUpdate() {
    const EditorDocument& doc = GetDocument();
    m_owner = nullptr;
    if (doc.config()) {
        if (m_deviceMode)
            m_owner = doc.selection().device;
        else
            m_owner = doc.selection().deviceType;
    }
    if (!m_owner)
        return;
    fillTree(m_measures, m_owner->measures());
    fillTree(m_traps, m_owner->traps());
}

void CfrmMeasureAndTrapList::fillTree(QTreeWidget* tree,
                                      const OwnedList<qlm_snmp_named_item>& items) {
    const QSignalBlocker block(tree);
    tree->clear();
    QHash<const qlm_snmp_named_object*, QTreeWidgetItem*> shown;
    for (qlm_snmp_named_item* object : items) {
        // A parent that has no item yet (it comes later in the list) leaves the item at the
        // root rather than losing it.
        QTreeWidgetItem* parent = shown.value(object->parent(), nullptr);
        shown.insert(object, InsertObjectTreeItem(parent, *tree, object));
        if (parent)
            parent->setExpanded(true);
    }
}

void CfrmMeasureAndTrapList::onSelected(QTreeWidget* tree, QTreeWidgetItem* item) {
    qlm_snmp_named_item* object = itemObject(item);
    if (!m_owner || !object)
        return;
    Selection& selection = GetDocument().selection();
    selection.selectedObject = object;
    const bool isGroup = object->kind() == kind_group_item;
    selection.group = isGroup ? static_cast<qlm_snmp_group_item*>(object) : object->parent();
    if (tree == m_measures) {
        if (m_deviceMode)
            selection.measure = isGroup ? nullptr : dynamic_cast<qlm_snmp_measure*>(object);
        else
            selection.templateMeasure =
                isGroup ? nullptr : dynamic_cast<qlm_snmp_measure_common*>(object);
    } else {
        selection.trap = isGroup ? nullptr : dynamic_cast<qlm_snmp_trap_common*>(object);
    }
    // The menu and the toolbar act on this row now, as after a selection in the navigation.
    host().EnableObjectCommands(object);
}

void CfrmMeasureAndTrapList::onOpened(QTreeWidget* tree, QTreeWidgetItem* item) {
    if (!m_owner || !itemObject(item))
        return;
    onSelected(tree, item);
    // The navigation shows the item's own form, in place of this one.
    qlm_snmp_named_item* object = itemObject(item);
    if (m_deviceMode)
        host().SelectChildInDeviceList(object, m_owner);
    else
        host().SelectInDeviceTypeTree(object);
}

bool CfrmMeasureAndTrapList::onFrameCommand(int id) {
    switch (static_cast<CommandId>(id)) {
        case CommandId::SelectMeasure:
            onOpened(m_measures, m_measures->currentItem());
            return true;
        case CommandId::SelectTrap:
            onOpened(m_traps, m_traps->currentItem());
            return true;
        default:
            return false;
    }
}

void CfrmMeasureAndTrapList::onContextMenu(QTreeWidget* tree, const QPoint& position) {
    if (!m_owner)
        return;
    // The commands are for the item under the cursor, so it becomes the selected one first.
    if (QTreeWidgetItem* item = tree->itemAt(position))
        tree->setCurrentItem(item);
    if (tree == m_traps && m_deviceMode) {
        // A device's trap has one command of its own: open it.
        host().popupCommandMenu({CommandId::SelectTrap}, itemObject(tree->currentItem()),
                                tree->viewport()->mapToGlobal(position));
        return;
    }
    host().popupContextMenu(m_deviceMode ? MenuId::Devices : MenuId::DeviceTypes,
                            itemObject(tree->currentItem()),
                            tree->viewport()->mapToGlobal(position));
}

bool CfrmMeasureAndTrapList::RemoveObjectItem(const qlm_snmp_named_object* object) {
    for (QTreeWidget* tree : {m_measures, m_traps}) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if (itemObject(*it) == object) {
                delete *it;
                return true;
            }
        }
    }
    return false;
}

}  // namespace ov::editor
