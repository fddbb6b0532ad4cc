#pragma once
// The left pane of the editor: a tool box with one page per navigation group (settings,
// device types in expert mode, devices, control values, notification profiles). It builds its
// trees and lists from the document's configuration, turns a selection into the document's
// selection fields through the navigation model, and asks its owner (the main frame) for the
// right pane's layout, the state of the object commands and context menus through signals.
//
// Items carry their model object as a pointer. An object taken out of the configuration may
// already be destroyed, so an item is always found by comparing pointers before its object
// is read.
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "configeditor/core/command_rules.h"
#include "configeditor/core/editing_operations.h"
#include "configeditor/core/navigation_model.h"

class QListWidget;
class QListWidgetItem;
class QToolBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace ov::gui {
class CConfigDeviceTree;
struct DeviceTreeEntry;
}  // namespace ov::gui

namespace ov::editor {

class COrvaneConfigView : public QWidget {
    Q_OBJECT

  public:
    COrvaneConfigView(EditorDocument& doc, bool expertMode, QWidget* parent = nullptr);
    ~COrvaneConfigView() override;

    EditorDocument& GetDocument() const { return m_doc; }
    bool expertMode() const { return m_expert; }

    // Rebuilds every tree and list from the document's configuration.
    void OnInitialUpdate();

    QToolBox* bar() const { return m_bar; }
    QListWidget* settingsList() const { return m_settings; }
    // Null outside expert mode.
    QTreeWidget* deviceTypeTree() const { return m_typeTree; }
    gui::CConfigDeviceTree* devicePane() const { return m_devices; }
    QTreeWidget* deviceList() const;
    QTreeWidget* controlValueTree() const { return m_valueTree; }
    QListWidget* profileList() const { return m_profiles; }

    // The groups of the bar in bar order.
    const std::vector<NavGroup>& groups() const { return m_groups; }
    bool hasGroup(NavGroup group) const;
    NavGroup openGroup() const;
    // Opens the group when it is not open; its opening repeats its last selection.
    void OpenGroup(NavGroup group);

    // The item whose object is `object`, depth first, below `below` (anywhere when null).
    QTreeWidgetItem* FindTreeItem(QTreeWidget* tree, const qlm_snmp_named_object* object,
                                  QTreeWidgetItem* below = nullptr) const;
    QTreeWidgetItem* FindListItem(const qlm_snmp_named_object* object,
                                  QTreeWidgetItem* below = nullptr) const;
    static qlm_snmp_named_object* objectOf(const QTreeWidgetItem* item);
    static qlm_snmp_named_object* objectOf(const QListWidgetItem* item);

    // A form changed the object: its caption and icon where the navigation shows it.
    void RefreshObject(qlm_snmp_named_object* object);
    // Rebuilds the items below a device's item from the device; false when the device has no
    // item in the list.
    bool RefillDeviceItems(qlm_snmp_device* device);
    // Shows what an editing operation changed: removes and adds items, refills the devices,
    // opens the group and selects (running the selection handler) what the operation names.
    void applyEdit(const EditResult& result);

    // Selection by other code: the item of the object is selected and its handler runs.
    void SelectInDeviceTypeTree(qlm_snmp_named_object* object);
    void SelectInControlValueTree(qlm_snmp_named_object* object);
    void SelectInDeviceList(qlm_snmp_named_object* object);
    void SelectChildInDeviceList(qlm_snmp_named_object* object, qlm_snmp_named_object* parent);
    // Activates a settings entry as a click on it does; false when the mode has none.
    bool SelectSettingsEntry(SettingsEntry entry);
    void SelectProfile(qlm_snmp_alarm* profile);

    // The selection handlers, also run by the frame after edits.
    void OnDeviceListSelection();
    void OnDeviceTypeSelection();
    void OnControlValueSelection();
    void OnSettingsActivated(int row);
    void OnProfileActivated(int row);
    // A double-click on a measure or trap of the device list flips its activity.
    void ToggleActivity(QTreeWidgetItem* item);

  signals:
    // The right pane should show this layout.
    void layoutRequested(ov::editor::RightLayout layout);
    // The object commands follow this object (null: nothing selected).
    void commandTargetChanged(qlm_snmp_named_object* object);
    void groupOpened(ov::editor::NavGroup group);
    // A context menu of the group for the object under the cursor (null: none).
    void contextMenuRequested(ov::editor::NavGroup group, qlm_snmp_named_object* target,
                              const QPoint& globalPos);

  private:
    void buildSettingsPage();
    void addGroupPage(NavGroup group, QWidget* page);
    void onGroupChanged(int index);
    QTreeWidget* treeOf(NavTree tree) const;
    void clearSelectionTarget();
    void applySelection(const SelectionResult& result);

    // Items of the trees and lists.
    QIcon smallIcon(int32_t index) const;
    QTreeWidgetItem* addTreeItem(QTreeWidget* tree, QTreeWidgetItem* parent,
                                 qlm_snmp_named_object* object);
    void RefreshTreeItem(qlm_snmp_named_object* object, QTreeWidgetItem* item);
    void FillTypeTree(qlm_snmp_device_type& type);
    QTreeWidgetItem* FillDeviceTree(qlm_snmp_device& device);
    QTreeWidgetItem* addListItem(QTreeWidgetItem* parent, qlm_snmp_named_object* object);
    void RefreshListItem(qlm_snmp_named_object* object, QTreeWidgetItem* item);
    gui::DeviceTreeEntry listEntry(qlm_snmp_named_object* object) const;
    QListWidgetItem* addProfileRow(qlm_snmp_alarm* profile);
    int profileRow(const qlm_snmp_named_object* object) const;
    void fillMeasureTypeFilter();

    void selectTreeItem(QTreeWidget* tree, QTreeWidgetItem* item);
    void showContextMenu(NavGroup group, QWidget* widget, const QPoint& pos);
    static ItemPath pathOf(QTreeWidgetItem* item);

    EditorDocument& m_doc;
    const bool m_expert;
    std::vector<NavGroup> m_groups;
    std::vector<SettingsEntry> m_settingsEntries;
    QToolBox* m_bar;
    QListWidget* m_settings = nullptr;
    QTreeWidget* m_typeTree = nullptr;
    gui::CConfigDeviceTree* m_devices = nullptr;
    QTreeWidget* m_valueTree = nullptr;
    QListWidget* m_profiles = nullptr;
    std::vector<QIcon> m_icons;
    // The settings row activated last, -1 before the first.
    int m_lastSettingsRow = -1;
    // Set while the view changes its items itself, so the widgets' own selection signals
    // do not run the handlers halfway.
    int m_updating = 0;
};

}  // namespace ov::editor
