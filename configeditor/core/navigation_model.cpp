/*
 * Builds the entries of the navigation trees as (object, parent) pairs: the device-type tree, the
 * device list, and the control-value tree. For each tree it also turns a clicked path, from root
 * to the selected object, into a Selection and the layout of the right-hand side. It lists the
 * settings entries and navigation groups that expert mode widens, and maps an object kind to the
 * tree that must be rebuilt after it changes. It also toggles the activity counts of measures and
 * traps.
 */
#include "configeditor/core/navigation_model.h"

#include <algorithm>
#include <set>

#include "configeditor/core/editor_strings.h"

namespace ov::editor {
namespace {

// Adds the entries of one item list of a device or device type; `placed` holds the objects
// that already have an item.
void addItemList(const OwnedList<qlm_snmp_named_item>& list, qlm_snmp_named_object* top,
                 bool withChecks, std::set<const qlm_snmp_named_object*>& placed,
                 TreeEntries& out) {
    for (int i = 0; i < list.count(); ++i) {
        qlm_snmp_named_item* item = list.at(i);
        qlm_snmp_group_item* parent = item->parent();
        // An item goes under its group only if the group already has an entry; otherwise it sits
        // under the device. Because `placed` is shared, a trap may hang under a group first met in
        // the measures list. A group listed after its child leaves that child under the device.
        qlm_snmp_named_object* under = parent != nullptr && placed.count(parent) > 0 ? parent : top;
        out.push_back({item, under});
        placed.insert(item);
        // Checks appear only in the device list; each follows its measure directly, with the
        // measure as parent.
        if (!withChecks)
            continue;
        if (auto* measure = dynamic_cast<qlm_snmp_measure*>(item)) {
            for (int c = 0; c < measure->check_count(); ++c) {
                out.push_back({measure->check_at(c), measure});
                placed.insert(measure->check_at(c));
            }
        }
    }
}

TreeEntries deviceEntries(qlm_snmp_device_common& device, bool withChecks) {
    // The device or device type is the root entry, with no parent.
    TreeEntries out{{&device, nullptr}};
    std::set<const qlm_snmp_named_object*> placed{&device};
    addItemList(device.measures(), &device, withChecks, placed, out);
    addItemList(device.traps(), &device, withChecks, placed, out);
    return out;
}

bool hasKind(const qlm_snmp_named_object* object, std::initializer_list<int32_t> kinds) {
    return object != nullptr &&
           std::find(kinds.begin(), kinds.end(), object->kind()) != kinds.end();
}

// The nearest ancestor (the selected item itself excluded) of one of the kinds.
qlm_snmp_named_object* nearestAbove(const ItemPath& path, size_t below,
                                    std::initializer_list<int32_t> kinds) {
    // `i-- > 0` visits below-1 down to 0, so the object at `below` itself is skipped; below 0
    // finds nothing.
    for (size_t i = below; i-- > 0;) {
        if (hasKind(path[i], kinds))
            return path[i];
    }
    return nullptr;
}

// The group an item at path[index] sits in: the item directly above it, when the item has a
// parent group and the item above is that kind of object. An item placed under its device for
// want of its group's item has no group here.
qlm_snmp_group_item* groupAbove(const ItemPath& path, size_t index) {
    const auto* item = dynamic_cast<const qlm_snmp_named_item*>(path[index]);
    // Index 0 has nothing above it.
    if (item == nullptr || item->parent() == nullptr || index == 0)
        return nullptr;
    // When the entry above is not a group item (the item was placed under its device), the cast
    // gives null.
    return dynamic_cast<qlm_snmp_group_item*>(path[index - 1]);
}

// Sets what the selected object at path[last] of one tree calls for.
using Pick = void (*)(SelectionResult& r, const ItemPath& path, size_t last);

// Every tree's selection: the selection before with the path's last object selected, `layout`
// unless `pick` sets what that object calls for. An empty path selects nothing.
SelectionResult selectPath(const Selection& before, const ItemPath& path, RightLayout layout,
                           Pick pick) {
    // The result starts as a copy of the earlier selection, so each field that `pick` leaves alone
    // keeps its old value.
    SelectionResult r{before, layout};
    // An empty path clears selectedObject and keeps the tree's default layout: Empty for the
    // device and device-type trees, Unchanged for the control-value tree.
    r.selection.selectedObject = path.empty() ? nullptr : path.back();
    if (!path.empty())
        pick(r, path, path.size() - 1);
    return r;
}

// An item of a device's or a device type's lists at path[index]: the holder above it (a device
// or a device type, by `holderKind`) and the group it sits in.
template <class Holder>
void placeItem(Selection& selection, Holder*& holder, int32_t holderKind, const ItemPath& path,
               size_t index) {
    holder = dynamic_cast<Holder*>(nearestAbove(path, index, {holderKind}));
    selection.group = groupAbove(path, index);
}

bool isMeasureTypeKind(int32_t kind) {
    return kind == kind_measure_type ||
           (kind >= kind_measure_type_float && kind <= kind_measure_type_CounterSpeed);
}

void pickInDeviceList(SelectionResult& r, const ItemPath& path, size_t last) {
    qlm_snmp_named_object* object = path[last];
    // The group is cleared first, so a kind that sets none never shows a group from the earlier
    // selection.
    r.selection.group = nullptr;
    auto deviceAbove = [&path](size_t index) {
        return dynamic_cast<qlm_snmp_device*>(nearestAbove(path, index, {kind_device}));
    };
    switch (object->kind()) {
        case kind_device:
            r.selection.device = static_cast<qlm_snmp_device*>(object);
            r.layout = RightLayout::Device;
            break;
        case kind_group_item:
            // A group's device is the nearest device above it in the path.
            r.selection.device = deviceAbove(last);
            r.selection.group = static_cast<qlm_snmp_group_item*>(object);
            r.layout = RightLayout::Group;
            break;
        case kind_measure:
            placeItem(r.selection, r.selection.device, kind_device, path, last);
            r.selection.measure = static_cast<qlm_snmp_measure*>(object);
            r.layout = RightLayout::Measure;
            break;
        case kind_trap:
            placeItem(r.selection, r.selection.device, kind_device, path, last);
            r.selection.trap = static_cast<qlm_snmp_trap*>(object);
            r.layout = RightLayout::Trap;
            break;
        case kind_measure_control_value: {
            // The scan stops just below the nearest measure above the check. For the path [device,
            // group, measure, check], last is 3, the loop does not run, and measureAt becomes 2.
            // Measure and group are set only when a measure is found.
            size_t measureAt = last;
            while (measureAt > 0 && !hasKind(path[measureAt - 1], {kind_measure}))
                --measureAt;
            if (measureAt > 0) {
                --measureAt;
                r.selection.measure = static_cast<qlm_snmp_measure*>(path[measureAt]);
                r.selection.group = groupAbove(path, measureAt);
            }
            // The device is found independently of the measure search, from the check's own
            // position.
            r.selection.device = deviceAbove(last);
            r.selection.check = static_cast<qlm_snmp_measure_control_value*>(object);
            r.layout = RightLayout::Check;
            break;
        }
        default:
            r.layout = RightLayout::Empty;
            break;
    }
}

void pickInDeviceTypeTree(SelectionResult& r, const ItemPath& path, size_t last) {
    qlm_snmp_named_object* object = path[last];
    r.selection.group = nullptr;
    // The captured `last` makes this search start just above the selected group.
    auto typeAbove = [&path, last] {
        return dynamic_cast<qlm_snmp_device_type*>(nearestAbove(path, last, {kind_device_type}));
    };
    switch (object->kind()) {
        case kind_measure_common:
            r.selection.templateMeasure = static_cast<qlm_snmp_measure_common*>(object);
            placeItem(r.selection, r.selection.deviceType, kind_device_type, path, last);
            r.layout = RightLayout::TypeMeasure;
            break;
        case kind_trap_common:
            r.selection.trap = static_cast<qlm_snmp_trap_common*>(object);
            placeItem(r.selection, r.selection.deviceType, kind_device_type, path, last);
            r.layout = RightLayout::TypeTrap;
            break;
        case kind_device_type:
            r.selection.deviceType = static_cast<qlm_snmp_device_type*>(object);
            r.layout = RightLayout::DeviceType;
            break;
        case kind_group_item:
            r.selection.deviceType = typeAbove();
            r.selection.group = static_cast<qlm_snmp_group_item*>(object);
            r.layout = RightLayout::TypeGroup;
            break;
        case kind_trap_value_common:
        case kind_trap_value:
            r.selection.trapVariable = static_cast<qlm_snmp_trap_value_common*>(object);
            // Trap variables have no page of their own, so the right-hand side stays as it was.
            r.layout = RightLayout::Unchanged;
            break;
        default:
            r.layout = RightLayout::Empty;
            break;
    }
}

void pickInControlValueTree(SelectionResult& r, const ItemPath& path, size_t last) {
    qlm_snmp_named_object* object = path[last];
    // A measure type is kind_measure_type or any kind between kind_measure_type_float and
    // kind_measure_type_CounterSpeed inclusive.
    if (isMeasureTypeKind(object->kind())) {
        r.selection.measureType = static_cast<qlm_snmp_measure_type*>(object);
        r.layout = RightLayout::MeasureType;
    } else if (object->kind() == kind_control_value) {
        // A control value's measure type is the entry directly above it; a one-entry path or a
        // different kind gives null.
        r.selection.measureType =
            path.size() > 1 ? dynamic_cast<qlm_snmp_measure_type*>(path[path.size() - 2]) : nullptr;
        r.selection.controlValue = static_cast<qlm_snmp_control_value*>(object);
        r.layout = RightLayout::ControlValue;
    } else {
        r.layout = RightLayout::Empty;
    }
}

}  // namespace

TreeEntries deviceTypeTreeEntries(qlm_snmp_device_type& type) {
    return deviceEntries(type, false);
}

TreeEntries deviceListEntries(qlm_snmp_device& device) {
    return deviceEntries(device, true);
}

// Measure types with ids 23 to 26 inclusive are left out of the control-value tree.
bool shownInControlValueTree(int32_t measureTypeId) {
    return measureTypeId < 23 || measureTypeId > 26;
}

TreeEntries controlValueTreeEntries(const qlm_snmp_config& config) {
    TreeEntries out;
    // Each shown type is followed by the control values whose measure type is that object. Values
    // of a hidden type therefore never appear.
    for (int t = 0; t < config.measure_type_count(); ++t) {
        qlm_snmp_measure_type* type = config.measure_type_at(t);
        if (!shownInControlValueTree(type->id()))
            continue;
        out.push_back({type, nullptr});
        for (int v = 0; v < config.control_value_count(); ++v) {
            qlm_snmp_control_value* value = config.control_value_at(v);
            if (value->measure_type() == type)
                out.push_back({value, type});
        }
    }
    return out;
}

SelectionResult selectInDeviceList(const Selection& before, const ItemPath& path) {
    return selectPath(before, path, RightLayout::Empty, pickInDeviceList);
}

SelectionResult selectInDeviceTypeTree(const Selection& before, const ItemPath& path) {
    return selectPath(before, path, RightLayout::Empty, pickInDeviceTypeTree);
}

SelectionResult selectInControlValueTree(const Selection& before, const ItemPath& path) {
    // Unchanged matters only for an empty path, because pickInControlValueTree sets the layout in
    // every branch.
    return selectPath(before, path, RightLayout::Unchanged, pickInControlValueTree);
}

std::vector<SettingsEntry> settingsEntries(bool expertMode) {
    if (expertMode) {
        // Sql and Icons are offered only in expert mode.
        return {SettingsEntry::Service,  SettingsEntry::Sql,   SettingsEntry::Storage,
                SettingsEntry::Channels, SettingsEntry::Users, SettingsEntry::Icons};
    }
    return {SettingsEntry::Service, SettingsEntry::Storage, SettingsEntry::Channels,
            SettingsEntry::Users};
}

RightLayout settingsLayout(SettingsEntry entry) {
    switch (entry) {
        case SettingsEntry::Service:
            return RightLayout::Service;
        case SettingsEntry::Sql:
            // The Sql entry has no right-hand page.
            return RightLayout::Empty;
        case SettingsEntry::Storage:
            return RightLayout::Storage;
        case SettingsEntry::Channels:
            return RightLayout::Channels;
        case SettingsEntry::Users:
            return RightLayout::Users;
        case SettingsEntry::Icons:
            return RightLayout::Icons;
    }
    // Reached only for a value outside the enumerators.
    return RightLayout::Empty;
}

const char* settingsCaption(SettingsEntry entry) {
    switch (entry) {
        case SettingsEntry::Service:
            return text::kSettingsService;
        case SettingsEntry::Sql:
            return text::kSettingsSql;
        case SettingsEntry::Storage:
            return text::kSettingsStorage;
        case SettingsEntry::Channels:
            return text::kSettingsChannels;
        case SettingsEntry::Users:
            return text::kSettingsUsers;
        case SettingsEntry::Icons:
            return text::kSettingsIcons;
    }
    return "";
}

const char* groupCaption(NavGroup group) {
    switch (group) {
        case NavGroup::Settings:
            return text::kGroupSettings;
        case NavGroup::DeviceTypes:
            return text::kGroupDeviceTypes;
        case NavGroup::Devices:
            return text::kGroupDevices;
        case NavGroup::ControlValues:
            return text::kGroupControlValues;
        case NavGroup::Notifications:
            return text::kGroupNotifications;
    }
    return "";
}

RefreshTarget refreshTargetOf(int32_t kind) {
    switch (kind) {
        case kind_measure_common:
        case kind_trap_common:
        case kind_device_type:
            return RefreshTarget::DeviceTypeTree;
        case kind_group_item:
            // Group items occur in both the device-type tree and the device list.
            return RefreshTarget::DeviceTypeTreeOrDeviceList;
        case kind_alarm:
            return RefreshTarget::NotificationList;
        case kind_device:
        case kind_measure:
        case kind_trap:
        case kind_measure_control_value:
            return RefreshTarget::DeviceList;
        default:
            // Measure-type kinds and control values rebuild the control-value tree; any other kind
            // needs no rebuild.
            return isMeasureTypeKind(kind) || kind == kind_control_value
                       ? RefreshTarget::ControlValueTree
                       : RefreshTarget::None;
    }
}

std::vector<NavGroup> navigationGroups(bool expertMode) {
    if (expertMode) {
        // The device-type group is shown only in expert mode.
        return {NavGroup::Settings, NavGroup::DeviceTypes, NavGroup::Devices,
                NavGroup::ControlValues, NavGroup::Notifications};
    }
    return {NavGroup::Settings, NavGroup::Devices, NavGroup::ControlValues,
            NavGroup::Notifications};
}

std::vector<qlm_snmp_measure*> toggleMeasureActivity(qlm_snmp_measure& measure) {
    // The first measure's state sets the direction for the whole chain: every count is raised, or
    // every count is lowered.
    const bool wasActive = measure.active() != 0;
    std::vector<qlm_snmp_measure*> chain;
    // The chain follows source() until null or a repeat, so a cycle A→B→A yields [A, B] and the
    // loop ends.
    for (qlm_snmp_measure* m = &measure; m != nullptr; m = m->source()) {
        if (std::find(chain.begin(), chain.end(), m) != chain.end())
            break;
        chain.push_back(m);
    }
    for (qlm_snmp_measure* m : chain) {
        // The value counts the measures that need this one; it never goes below none.
        m->set_active(wasActive ? std::max(0, m->active() - 1) : m->active() + 1);
    }
    return chain;
}

void toggleTrapActivity(qlm_snmp_trap& trap) {
    // A trap's activity is a plain on/off: any nonzero value becomes 0, and 0 becomes 1.
    trap.set_active(trap.active() != 0 ? 0 : 1);
}

}  // namespace ov::editor
