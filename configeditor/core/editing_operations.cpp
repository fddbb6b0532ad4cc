/*
 * Implements the editor's add and delete commands on the configuration held by an EditorDocument,
 * and the questions asked before some deletes. Most commands take their targets from the
 * document's selection and return an empty EditResult when one is missing. Otherwise they change
 * the configuration and end in added() or removed(), which fill in the navigation part of the
 * result. Both then go through done(), which marks the document modified only when something
 * changed. Deletes also clear the selection fields that pointed at what was removed.
 * deleteQuestion and deviceReplacementQuestion only count and format text; they change nothing.
 */
#include "configeditor/core/editing_operations.h"

#include <QStringList>
#include <algorithm>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "standard/standard_measure_types.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

// Icon indexes of the editor's new objects.
constexpr int32_t kNewItemIcon = standard_icon::kItem;
constexpr int32_t kNewProfileIcon = standard_icon::kNotificationProfile;
constexpr int32_t kNewDeviceTypeIcon = standard_icon::kDeviceType;
constexpr int32_t kNewDeviceReadPeriod = 60;

// Shared tail of every command. Only a result with `changed` set marks the document modified, so a
// refused or empty command leaves the modified flag as it was.
EditResult done(EditorDocument& doc, EditResult result) {
    if (result.changed)
        doc.setModified(true);
    return result;
}

// Clears only the selection's generic selected object. Each command clears the typed fields
// (device, measure, check and so on) itself.
void forget(Selection& selection, const qlm_snmp_named_object* object) {
    if (selection.selectedObject == object)
        selection.selectedObject = nullptr;
}

// The last step of every add: the new object's item goes under `parent` (nullptr for the top
// level) in `tree`, is selected there and its group opened. `result` may already name what
// the command added before it.
EditResult added(EditorDocument& doc, NavTree tree, qlm_snmp_named_object* object,
                 qlm_snmp_named_object* parent, EditResult result = {}) {
    result.changed = true;
    // Entries already in `result.added` stay ahead of this one. addNewControlValueForMeasure
    // relies on this to list the control value before the check that refers to it.
    result.added.push_back({tree, object, parent});
    result.select = object;
    result.selectIn = tree;
    result.openGroup = tree;
    return done(doc, std::move(result));
}

// An add of a top-level object: `make` builds it from a new id and hands it to the
// configuration. Nothing happens without a configuration.
template <class Make>
EditResult addTopLevel(EditorDocument& doc, NavTree tree, Make make) {
    qlm_snmp_config* config = doc.config();
    if (!config)
        return {};
    // `make` receives the configuration and an id fresh from new_id(). Its return value is the
    // object the configuration now owns, added as a top-level item with no parent.
    return added(doc, tree, make(*config, config->new_id()), nullptr);
}

// Where a delete of a top-level object starts: the object's place in its list of the
// configuration; -1 (nothing to delete) without a configuration or a selected object, or when
// the object is no longer listed.
template <class T, class Lists>
int placeOf(const qlm_snmp_config* config, const T* object,
            const OwnedList<T>& (Lists::*list)() const) {
    // A null config or object yields -1 before any dereference, so callers only test index < 0
    // before they use config.
    if (!config || !object)
        return -1;
    return (config->*list)().index_of(object);
}

// The last step of every delete, once the object is out of the configuration: its item (with
// those below it) leaves its tree and the selection forgets it.
EditResult removed(EditorDocument& doc, NavItem item, EditResult result = {}) {
    result.changed = true;
    result.removed.push_back(item);
    forget(doc.selection(), item.object);
    return done(doc, std::move(result));
}

// The selected group when it is a group of that list of the type, so that a new item never
// points at a group of the other list (its parent would be lost on the next load).
qlm_snmp_group_item* groupIn(const Selection& selection,
                             const OwnedList<qlm_snmp_named_item>& list) {
    if (selection.group && list.index_of(selection.group) >= 0)
        return selection.group;
    return nullptr;
}

// An add to the selected device type's measure list or (with `traps`) its trap list: `make`
// builds the item from a new id and the selected group of that list (nullptr for none).
// Nothing happens without a configuration or a selected device type.
template <class Make>
EditResult addTypeItem(EditorDocument& doc, bool traps, Make make) {
    qlm_snmp_config* config = doc.config();
    qlm_snmp_device_type* type = doc.selection().deviceType;
    if (!config || !type)
        return {};
    // The group is looked up in the same list the item will be appended to, chosen by `traps`.
    qlm_snmp_group_item* group = groupIn(doc.selection(), traps ? type->traps() : type->measures());
    std::unique_ptr<qlm_snmp_named_item> item = make(*config, config->new_id(), group);
    qlm_snmp_named_item* appended = traps ? type->append_trap_item(std::move(item))
                                          : type->append_measure_item(std::move(item));
    // The appended item hangs under the group it went into. An item at the top of its list hangs
    // under the device type's own item. Example: a new trap added with no group selected has
    // parent() nullptr and shows under the type.
    qlm_snmp_named_object* under = appended->parent();
    if (!under)
        under = type;
    return added(doc, NavTree::DeviceTypes, appended, under);
}

// Precondition: the selection's device type is non-null, which both callers check. An item not
// found in the chosen list gives an empty result and no change.
EditResult removeTypeItem(EditorDocument& doc, qlm_snmp_named_item* item, bool traps) {
    qlm_snmp_device_type* type = doc.selection().deviceType;
    const int index = traps ? type->traps().index_of(item) : type->measures().index_of(item);
    if (index < 0)
        return {};
    // The tree position is read while the item is still listed, before remove_trap_at or
    // remove_measure_at runs.
    qlm_snmp_named_object* under = item->parent();
    if (!under)
        under = type;
    if (traps)
        type->remove_trap_at(index);
    else
        type->remove_measure_at(index);
    // After the removal the device type itself is selected in the DeviceTypes tree.
    EditResult result;
    result.select = type;
    result.selectIn = NavTree::DeviceTypes;
    return removed(doc, {NavTree::DeviceTypes, item, under}, std::move(result));
}

// The new control value belongs to `type`, is owned by the configuration's control value list, and
// takes its icon from controlValueIconIndex.
qlm_snmp_control_value* newControlValue(qlm_snmp_config& config, qlm_snmp_measure_type& type) {
    return config.add_control_value(std::make_unique<qlm_snmp_control_value>(
        config.new_id(), text::kNewControlValue, controlValueIconIndex(config, type), &type));
}

// The check copies the control value's name and icon index at creation and keeps pointers to both
// the measure and the control value.
qlm_snmp_measure_control_value* newCheck(qlm_snmp_config& config, qlm_snmp_measure& measure,
                                         qlm_snmp_control_value& controlValue) {
    return measure.append_check(std::make_unique<qlm_snmp_measure_control_value>(
        config.new_id(), controlValue.name(), controlValue.icon_index(), &measure, &controlValue));
}

}  // namespace

// The icon depends first on the type's position in the configuration's measure type list, then on
// its id. Worked: with icon index 5, position 9 gives 6, and position 16 or 17 gives 5. At any
// other position, id 22 gives 5 and an id outside the switch gives 5 + 24 = 29. An unlisted type
// has position -1 and goes to the id switch.
int32_t controlValueIconIndex(const qlm_snmp_config& config, const qlm_snmp_measure_type& type) {
    const int position = config.measure_types().index_of(&type);
    if (position == 16 || position == 17)
        return type.icon_index();
    if (position == 9)
        return type.icon_index() + 1;
    switch (type.id()) {
        case 22:
        case 36:
        case 37:
        case 38:
        case 44:
            return type.icon_index();
        default:
            return type.icon_index() + 24;
    }
}

// --- device types ------------------------------------------------------------------------

EditResult addDeviceType(EditorDocument& doc) {
    return addTopLevel(doc, NavTree::DeviceTypes, [](qlm_snmp_config& config, int32_t id) {
        return config.add_device_type(
            std::make_unique<qlm_snmp_device_type>(id, text::kNewDeviceType, kNewDeviceTypeIcon));
    });
}

EditResult deleteDeviceType(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    Selection& selection = doc.selection();
    qlm_snmp_device_type* type = selection.deviceType;
    const int index = placeOf(config, type, &qlm_snmp_config::device_types);
    if (index < 0)
        return {};
    // A device keeps only its type's id in the stored configuration; without the type the
    // next load would drop the device with all its measures.
    QStringList users;
    for (const qlm_snmp_device* device : config->devices()) {
        if (device->device_type() == type)
            users << toQString(device->name());
    }
    if (!users.isEmpty()) {
        EditResult result;
        // The error names every device using the type, joined with commas. `changed` stays false,
        // so the document is not marked modified.
        result.error = toQString(text::kDeviceTypeInUse) + latin(": ") + users.join(latin(", "));
        return result;
    }
    config->remove_device_type(index);
    // Every selection field that could point into the removed type is cleared: its template
    // measures, traps, trap variables and groups.
    selection.deviceType = nullptr;
    selection.templateMeasure = nullptr;
    selection.trap = nullptr;
    selection.trapVariable = nullptr;
    selection.group = nullptr;
    // The type that takes its place in the tree is opened, as a click on it would.
    EditResult result;
    result.selectIn = NavTree::DeviceTypes;
    return removed(doc, {NavTree::DeviceTypes, type, nullptr}, std::move(result));
}

EditResult addTemplateMeasure(EditorDocument& doc) {
    // A template measure needs a measure type to start from.
    if (doc.config() && doc.config()->measure_type_count() == 0)
        return {};
    // Without a configuration the measure type test is skipped, and addTypeItem returns the empty
    // result itself. The new measure starts from the configuration's first measure type, with an
    // empty OID, factor 1.0 and 0.0.
    return addTypeItem(
        doc, false, [](qlm_snmp_config& config, int32_t id, qlm_snmp_group_item* group) {
            return std::make_unique<qlm_snmp_measure_common>(id, text::kNewTemplateMeasure,
                                                             kNewItemIcon, group, snmp_oid{}, 1.0,
                                                             config.measure_type_at(0), 0.0);
        });
}

EditResult addTemplateMeasureGroup(EditorDocument& doc) {
    // Measure groups go into the measure list and may sit under the selected group, so groups
    // nest.
    return addTypeItem(doc, false, [](qlm_snmp_config&, int32_t id, qlm_snmp_group_item* group) {
        return std::make_unique<qlm_snmp_group_item>(id, text::kNewTemplateMeasureGroup,
                                                     kNewItemIcon, group);
    });
}

EditResult addTemplateTrap(EditorDocument& doc) {
    // New trap templates start with an empty OID and go under the selected group of the trap list,
    // if any.
    return addTypeItem(doc, true, [](qlm_snmp_config&, int32_t id, qlm_snmp_group_item* group) {
        return std::make_unique<qlm_snmp_trap_common>(id, text::kNewTemplateTrap, kNewItemIcon,
                                                      group, snmp_oid{});
    });
}

EditResult addTemplateTrapGroup(EditorDocument& doc) {
    return addTypeItem(doc, true, [](qlm_snmp_config&, int32_t id, qlm_snmp_group_item* group) {
        return std::make_unique<qlm_snmp_group_item>(id, text::kNewTemplateTrapGroup, kNewItemIcon,
                                                     group);
    });
}

EditResult deleteTemplateMeasure(EditorDocument& doc) {
    Selection& selection = doc.selection();
    if (!selection.deviceType || !selection.templateMeasure)
        return {};
    // The pointer is saved before removal. The selection is cleared only when the removal
    // happened, so a template measure not found in the type stays selected.
    qlm_snmp_measure_common* item = selection.templateMeasure;
    EditResult result = removeTypeItem(doc, item, false);
    if (result.changed)
        selection.templateMeasure = nullptr;
    return result;
}

EditResult deleteTemplateTrap(EditorDocument& doc) {
    Selection& selection = doc.selection();
    if (!selection.deviceType || !selection.trap)
        return {};
    qlm_snmp_trap_common* item = selection.trap;
    // The selected trap variable belongs to the removed trap, so it is dropped along with it.
    EditResult result = removeTypeItem(doc, item, true);
    if (result.changed) {
        selection.trap = nullptr;
        selection.trapVariable = nullptr;
    }
    return result;
}

EditResult deleteTemplateGroup(EditorDocument& doc) {
    EditResult result;
    Selection& selection = doc.selection();
    qlm_snmp_device_type* type = selection.deviceType;
    qlm_snmp_group_item* group = selection.group;
    if (!type || !group)
        return result;
    // The group is looked for in the measure list first; a group in neither list is refused.
    const bool inMeasures = type->measures().index_of(group) >= 0;
    if (!inMeasures && type->traps().index_of(group) < 0)
        return result;
    // The parent and the result fields are taken before the subtree removal, which removes the
    // group and every item below it by the group's id.
    qlm_snmp_named_object* under = group->parent();
    if (!under)
        under = type;
    result.select = type;
    result.selectIn = NavTree::DeviceTypes;
    if (inMeasures)
        type->remove_measure_subtree(group->id());
    else
        type->remove_trap_subtree(group->id());
    selection.group = nullptr;
    // The selected template measure or trap may have been below the removed group. Whichever is no
    // longer listed in its type is cleared.
    if (type->measures().index_of(selection.templateMeasure) < 0)
        selection.templateMeasure = nullptr;
    if (type->traps().index_of(selection.trap) < 0) {
        selection.trap = nullptr;
        selection.trapVariable = nullptr;
    }
    return removed(doc, {NavTree::DeviceTypes, group, under}, std::move(result));
}

// Unlike the EditResult commands, this returns the new variable, and it reports the change through
// objectChangedBy on the trap. It returns nullptr without a configuration.
qlm_snmp_trap_value_common* addTrapVariable(EditorDocument& doc, qlm_snmp_trap_common& trap) {
    qlm_snmp_config* config = doc.config();
    if (!config)
        return nullptr;
    auto variable = std::make_unique<qlm_snmp_trap_value_common>(
        config->new_id(), text::kNewTrapVariable, kNewItemIcon, snmp_oid{});
    variable->set_value_source_code(value_source_value);
    qlm_snmp_trap_value_common* appended = trap.append_value(std::move(variable));
    doc.objectChangedBy(&trap);
    return appended;
}

// --- devices and checks ------------------------------------------------------------------------

EditResult addDevice(EditorDocument& doc) {
    // A new device starts with kNewDeviceReadPeriod, an empty std::string argument and the default
    // read community text.
    return addTopLevel(doc, NavTree::Devices, [](qlm_snmp_config& config, int32_t id) {
        return config.add_device(std::make_unique<qlm_snmp_device>(
            id, text::kNewDevice, kNewItemIcon, kNewDeviceReadPeriod, std::string(),
            text::kDefaultReadCommunity));
    });
}

EditResult deleteDevice(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    Selection& selection = doc.selection();
    qlm_snmp_device* device = selection.device;
    const int index = placeOf(config, device, &qlm_snmp_config::devices);
    if (index < 0)
        return {};
    // The selected measure and check belonged to the removed device. forget first drops them from
    // the generic selected object, then the typed fields are cleared, and removed() forgets the
    // device itself.
    config->remove_device(index);
    if (selection.measure)
        forget(selection, selection.measure);
    if (selection.check)
        forget(selection, selection.check);
    selection.device = nullptr;
    selection.measure = nullptr;
    selection.check = nullptr;
    return removed(doc, {NavTree::Devices, device, nullptr});
}

EditResult addCheckFromList(EditorDocument& doc, qlm_snmp_control_value* controlValue) {
    qlm_snmp_config* config = doc.config();
    qlm_snmp_measure* measure = doc.selection().measure;
    // The caller picks the control value; a null one counts as a missing precondition, like a
    // missing measure.
    if (!config || !measure || !controlValue)
        return {};
    return added(doc, NavTree::Devices, newCheck(*config, *measure, *controlValue), measure);
}

EditResult addNewControlValueForMeasure(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    qlm_snmp_measure* measure = doc.selection().measure;
    // A measure without a measure type cannot get a new control value, because the value is
    // created for that type.
    if (!config || !measure || !measure->measure_type())
        return result;
    qlm_snmp_measure_type* type = measure->measure_type();
    qlm_snmp_control_value* controlValue = newControlValue(*config, *type);
    qlm_snmp_measure_control_value* check = newCheck(*config, *measure, *controlValue);
    // The result names two new items: the control value under its type in the ControlValues tree,
    // then the check under the measure in the Devices tree. The check is the one selected.
    result.added.push_back({NavTree::ControlValues, controlValue, type});
    return added(doc, NavTree::Devices, check, measure, std::move(result));
}

EditResult deleteCheck(EditorDocument& doc) {
    EditResult result;
    Selection& selection = doc.selection();
    qlm_snmp_measure* measure = selection.measure;
    qlm_snmp_measure_control_value* check = selection.check;
    if (!measure || !check)
        return result;
    const int index = measure->checks().index_of(check);
    if (index < 0)
        return result;
    // The control value stays in the configuration.
    measure->remove_check_at(index);
    // After the check goes, its measure is selected and the Devices group opened.
    result.select = measure;
    result.selectIn = NavTree::Devices;
    result.openGroup = NavTree::Devices;
    selection.check = nullptr;
    return removed(doc, {NavTree::Devices, check, measure}, std::move(result));
}

// --- control values ------------------------------------------------------------------------

EditResult createControlValue(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    qlm_snmp_measure_type* type = doc.selection().measureType;
    if (!config || !type)
        return {};
    return added(doc, NavTree::ControlValues, newControlValue(*config, *type), type);
}

EditResult deleteControlValue(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    Selection& selection = doc.selection();
    qlm_snmp_measure_type* type = selection.measureType;
    qlm_snmp_control_value* controlValue = selection.controlValue;
    // placeOf gives -1 without a configuration. config is therefore dereferenced below only when
    // it exists and lists the control value.
    const int index = placeOf(config, controlValue, &qlm_snmp_config::control_values);
    if (!type || index < 0)
        return {};
    EditResult result;
    // The checks that go with it, for the device list.
    for (const qlm_snmp_device* device : config->devices()) {
        for (qlm_snmp_named_item* item : device->measures()) {
            // Only measures hold checks; other items of a device's measure list, such as groups,
            // are skipped.
            auto* measure = dynamic_cast<qlm_snmp_measure*>(item);
            if (!measure)
                continue;
            for (qlm_snmp_measure_control_value* check : measure->checks()) {
                if (check->control_value() == controlValue) {
                    result.removed.push_back({NavTree::Devices, check, measure});
                    if (selection.check == check)
                        selection.check = nullptr;
                    forget(selection, check);
                }
            }
        }
    }
    config->remove_control_value(index);
    // Every device item is rebuilt, in addition to the per-check removals listed above.
    result.refillDevices = true;
    result.select = type;
    result.selectIn = NavTree::ControlValues;
    result.openGroup = NavTree::ControlValues;
    // The pane switches to the measure type's control values, where the deleted value was listed.
    result.layout = PaneLayout::MeasureType;
    selection.controlValue = nullptr;
    return removed(doc, {NavTree::ControlValues, controlValue, type}, std::move(result));
}

// --- notification profiles ------------------------------------------------------------------

EditResult addNotificationProfile(EditorDocument& doc) {
    return addTopLevel(doc, NavTree::Notifications, [](qlm_snmp_config& config, int32_t id) {
        return config.add_alarm(
            std::make_unique<qlm_snmp_alarm>(id, text::kNewNotificationProfile, kNewProfileIcon));
    });
}

EditResult deleteNotificationProfile(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    Selection& selection = doc.selection();
    qlm_snmp_alarm* profile = selection.profile;
    const int index = placeOf(config, profile, &qlm_snmp_config::alarms);
    if (index < 0)
        return {};
    config->remove_alarm(index);
    EditResult result;
    result.selectIn = NavTree::Notifications;
    // With no profile left the pane is emptied. Otherwise the first remaining profile becomes both
    // the selection and the item to select. Example: deleting the only profile leaves
    // alarm_count() at 0 and sets PaneLayout::Empty.
    if (config->alarm_count() == 0) {
        selection.profile = nullptr;
        result.layout = PaneLayout::Empty;
    } else {
        selection.profile = config->alarm_at(0);
        result.select = config->alarm_at(0);
    }
    return removed(doc, {NavTree::Notifications, profile, nullptr}, std::move(result));
}

// --- questions before what cannot be taken back -------------------------------------------

namespace {

// The items below `group` in `list`, at any depth.
int itemsBelow(const OwnedList<qlm_snmp_named_item>& list, const qlm_snmp_group_item& group) {
    int count = 0;
    for (const qlm_snmp_named_item* item : list) {
        // Bounded by the list's length: a damaged list may hold a loop of parents.
        int depth = 0;
        // Each item's walk goes up its parents until it meets `group`. Example: group G, subgroup
        // S under G, and item M under S. M meets S and then G and counts once; S counts once. G
        // has 2 items below it.
        for (const qlm_snmp_group_item* up = item->parent(); up && depth <= list.count();
             up = up->parent(), ++depth) {
            if (up == &group) {
                ++count;
                break;
            }
        }
    }
    return count;
}

bool isDefaultDeviceName(const std::string& name) {
    // Both sides are compared as Qt strings; an empty name also counts as the default.
    return name.empty() || toQString(name) == toQString(text::kNewDevice);
}

}  // namespace

DeviceContents deviceContents(const qlm_snmp_device& device) {
    DeviceContents contents;
    // Only qlm_snmp_measure items count as measures, and their checks add to the check count. Trap
    // groups are excluded by kind.
    for (const qlm_snmp_named_item* item : device.measures()) {
        if (const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item)) {
            ++contents.measures;
            contents.checks += measure->check_count();
        }
    }
    for (const qlm_snmp_named_item* item : device.traps()) {
        if (item->kind() != kind_group_item)
            ++contents.traps;
    }
    return contents;
}

// Returns empty where the matching delete command would change nothing or be refused, and also
// where nothing beyond the object itself would go.
QString deleteQuestion(const EditorDocument& doc, CommandId id) {
    const Selection& selection = doc.selection();
    const qlm_snmp_config* config = doc.config();
    if (!config)
        return {};
    switch (id) {
        case CommandId::DeleteDevice: {
            if (!selection.device || config->devices().index_of(selection.device) < 0)
                return {};
            const DeviceContents contents = deviceContents(*selection.device);
            // The question's place markers are filled in order: device name, measures, traps,
            // checks.
            return toQString(text::kAskDeleteDevice)
                .arg(toQString(selection.device->name()))
                .arg(contents.measures)
                .arg(contents.traps)
                .arg(contents.checks);
        }
        case CommandId::DeleteDeviceType: {
            const qlm_snmp_device_type* type = selection.deviceType;
            if (!type || config->device_types().index_of(type) < 0)
                return {};
            // A type still in use is refused with the devices' names; nothing to ask.
            for (const qlm_snmp_device* device : config->devices()) {
                if (device->device_type() == type)
                    return {};
            }
            // A type with no measures and no traps deletes only itself, so no question is asked.
            if (type->measure_count() == 0 && type->trap_count() == 0)
                return {};
            return toQString(text::kAskDeleteDeviceType)
                .arg(toQString(type->name()))
                .arg(type->measure_count())
                .arg(type->trap_count());
        }
        case CommandId::DeleteControlValue: {
            const qlm_snmp_control_value* value = selection.controlValue;
            if (!value || config->control_values().index_of(value) < 0)
                return {};
            // Its checks go with it (the same walk as the delete's).
            int checks = 0;
            int devices = 0;
            for (const qlm_snmp_device* device : config->devices()) {
                int onDevice = 0;
                for (const qlm_snmp_named_item* item : device->measures()) {
                    const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item);
                    if (!measure)
                        continue;
                    for (const qlm_snmp_measure_control_value* check : measure->checks())
                        onDevice += check->control_value() == value ? 1 : 0;
                }
                // `devices` counts each device with at least one matching check once. Example: two
                // checks on one device and one on another give checks 3 and devices 2.
                checks += onDevice;
                devices += onDevice > 0 ? 1 : 0;
            }
            if (checks == 0)
                return {};
            return toQString(text::kAskDeleteControlValue)
                .arg(toQString(value->name()))
                .arg(checks)
                .arg(devices);
        }
        case CommandId::DeleteTypeMeasureGroup:
        case CommandId::DeleteTypeTrapGroup: {
            const qlm_snmp_device_type* type = selection.deviceType;
            const qlm_snmp_group_item* group = selection.group;
            if (!type || !group)
                return {};
            const bool inMeasures = type->measures().index_of(group) >= 0;
            if (!inMeasures && type->traps().index_of(group) < 0)
                return {};
            // Only items below the group count, at any depth; an empty group is deleted without
            // asking.
            const int below = itemsBelow(inMeasures ? type->measures() : type->traps(), *group);
            if (below == 0)
                return {};
            return toQString(text::kAskDeleteGroup).arg(toQString(group->name())).arg(below);
        }
        default:
            return {};
    }
}

QString deviceReplacementQuestion(const qlm_snmp_device& device, const qlm_snmp_device_type* type) {
    const DeviceContents contents = deviceContents(device);
    // Checks hang on measures, so a device with no measures has no checks either. A device with
    // that and a default or empty name has nothing to replace.
    if (isDefaultDeviceName(device.name()) && contents.measures == 0 && contents.traps == 0)
        return {};
    if (type) {
        // The two-string arg fills the first two markers with the device and type names; the
        // counts fill the rest in order.
        return toQString(text::kAskApplyDeviceType)
            .arg(toQString(device.name()), toQString(type->name()))
            .arg(contents.measures)
            .arg(contents.traps)
            .arg(contents.checks);
    }
    return toQString(text::kAskDetectDevice)
        .arg(toQString(device.name()))
        .arg(contents.measures)
        .arg(contents.traps)
        .arg(contents.checks);
}

}  // namespace ov::editor
