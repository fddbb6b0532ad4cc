#pragma once
// The navigation's logic without widgets: which item hangs under which when the trees and the
// device list are filled, what a selection sets in the document and which forms the right pane
// shows for it, and how a double-click toggles activity. The navigation view builds its items
// and applies its selections through these functions.
#include <optional>
#include <vector>

#include "configeditor/core/command_rules.h"
#include "configeditor/core/editor_document.h"
#include "model/config.h"

namespace ov::editor {

// What the right pane shows.
enum class RightLayout {
    Unchanged,  // the selection leaves the right pane as it is
    Empty,
    Service,
    Storage,
    Channels,
    Icons,
    Users,
    Device,
    Measure,
    Trap,
    Group,
    Check,
    DeviceType,
    TypeMeasure,
    TypeTrap,
    TypeGroup,
    MeasureType,
    ControlValue,
    Notification,
};

// One item to add to a tree, in adding order: the object and the object whose item it goes
// under (nullptr for the top level).
struct TreeEntry {
    qlm_snmp_named_object* object;
    qlm_snmp_named_object* parent;
};
using TreeEntries = std::vector<TreeEntry>;

// The items of a device type in the device-type tree: the type, then its measure list, then its
// trap list. An item goes under its parent group when that group already has an item, under
// the type otherwise.
TreeEntries deviceTypeTreeEntries(qlm_snmp_device_type& type);

// The items of a device in the device list: the device, its measure list (each measure followed
// by its checks), then its trap list, with the same fallback to the device.
TreeEntries deviceListEntries(qlm_snmp_device& device);

// The control-value tree: every measure type at the top except the internal counter parts
// (ids 23 to 26), each followed by the control values of that type.
TreeEntries controlValueTreeEntries(const qlm_snmp_config& config);

// Whether a measure type of that id has its item in the control-value tree.
bool shownInControlValueTree(int32_t measureTypeId);

// What a selection sets: the document's selection fields (those the selection does not name
// keep their value) and the right pane's layout.
struct SelectionResult {
    Selection selection;
    RightLayout layout = RightLayout::Empty;
};

// The path of a selected item: the objects of its ancestors from the top level down, the
// selected item's object last. An empty path is "nothing selected".
using ItemPath = std::vector<qlm_snmp_named_object*>;

// A selection in the device list. A check sets its measure, device and the measure's group as
// well; a group, measure or trap sets the device above it.
SelectionResult selectInDeviceList(const Selection& before, const ItemPath& path);
// A selection in the device-type tree.
SelectionResult selectInDeviceTypeTree(const Selection& before, const ItemPath& path);
// A selection in the control-value tree.
SelectionResult selectInControlValueTree(const Selection& before, const ItemPath& path);

// The settings entries in list order; the SQL and icon entries exist only in expert mode.
enum class SettingsEntry { Service, Sql, Storage, Channels, Users, Icons };
std::vector<SettingsEntry> settingsEntries(bool expertMode);
// The layout of a settings entry; the SQL entry has no form.
RightLayout settingsLayout(SettingsEntry entry);

// The caption of a settings entry (UTF-8).
const char* settingsCaption(SettingsEntry entry);

// The groups of the navigation bar in bar order; the device-type group only in expert mode.
std::vector<NavGroup> navigationGroups(bool expertMode);
// The caption of a group (UTF-8).
const char* groupCaption(NavGroup group);

// Where the caption and icon of a changed object are refreshed. A group is looked for in the
// device-type tree first and in the device list when it is not there.
enum class RefreshTarget {
    None,
    DeviceTypeTree,
    DeviceTypeTreeOrDeviceList,
    DeviceList,
    ControlValueTree,
    NotificationList
};
RefreshTarget refreshTargetOf(int32_t kind);

// A double-click on a measure of the device list: when it was inactive, it and every measure it
// is derived from count one more user; otherwise one less. A chain that loops back on itself
// (a damaged configuration) is followed once. Returns the measures changed.
std::vector<qlm_snmp_measure*> toggleMeasureActivity(qlm_snmp_measure& measure);
// A double-click on a trap: its active flag flips.
void toggleTrapActivity(qlm_snmp_trap& trap);

}  // namespace ov::editor
