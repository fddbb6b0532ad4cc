#include "configeditor/core/editing_operations.h"

#include <QStringList>
#include <algorithm>

#include "configeditor/core/editor_strings.h"
#include "configeditor/standard/standard_measure_types.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

// Icon indexes of the editor's new objects.
constexpr int32_t kNewItemIcon = standard_icon::kItem;
constexpr int32_t kNewProfileIcon = standard_icon::kNotificationProfile;
constexpr int32_t kNewDeviceTypeIcon = standard_icon::kDeviceType;
constexpr int32_t kNewDeviceReadPeriod = 60;

EditResult done(EditorDocument& doc, EditResult result) {
    if (result.changed)
        doc.setModified(true);
    return result;
}

void forget(Selection& selection, const qlm_snmp_named_object* object) {
    if (selection.selectedObject == object)
        selection.selectedObject = nullptr;
}

// The selected group when it is a group of that list of the type, so that a new item never
// points at a group of the other list (its parent would be lost on the next load).
qlm_snmp_group_item* groupIn(const Selection& selection,
                             const OwnedList<qlm_snmp_named_item>& list) {
    if (selection.group && list.index_of(selection.group) >= 0)
        return selection.group;
    return nullptr;
}

EditResult addTypeItem(EditorDocument& doc, std::unique_ptr<qlm_snmp_named_item> item, bool traps) {
    EditResult result;
    qlm_snmp_device_type* type = doc.selection().deviceType;
    qlm_snmp_named_item* added = traps ? type->append_trap_item(std::move(item))
                                       : type->append_measure_item(std::move(item));
    qlm_snmp_named_object* under = added->parent();
    if (!under)
        under = type;
    result.changed = true;
    result.added.push_back({NavTree::DeviceTypes, added, under});
    result.select = added;
    result.selectIn = NavTree::DeviceTypes;
    result.openGroup = NavTree::DeviceTypes;
    return done(doc, std::move(result));
}

EditResult removeTypeItem(EditorDocument& doc, qlm_snmp_named_item* item, bool traps) {
    EditResult result;
    Selection& selection = doc.selection();
    qlm_snmp_device_type* type = selection.deviceType;
    const int index = traps ? type->traps().index_of(item) : type->measures().index_of(item);
    if (index < 0)
        return result;
    if (traps)
        type->remove_trap_at(index);
    else
        type->remove_measure_at(index);
    result.changed = true;
    result.removed.push_back(
        {NavTree::DeviceTypes, item,
         item->parent() ? static_cast<qlm_snmp_named_object*>(item->parent()) : type});
    result.select = type;
    result.selectIn = NavTree::DeviceTypes;
    forget(selection, item);
    return done(doc, std::move(result));
}

qlm_snmp_control_value* newControlValue(qlm_snmp_config& config, qlm_snmp_measure_type& type) {
    return config.add_control_value(std::make_unique<qlm_snmp_control_value>(
        config.new_id(), text::kNewControlValue, controlValueIconIndex(config, type), &type));
}

qlm_snmp_measure_control_value* newCheck(qlm_snmp_config& config, qlm_snmp_measure& measure,
                                         qlm_snmp_control_value& controlValue) {
    return measure.append_check(std::make_unique<qlm_snmp_measure_control_value>(
        config.new_id(), controlValue.name(), controlValue.icon_index(), &measure, &controlValue));
}

void checkAdded(EditResult& result, qlm_snmp_measure& measure,
                qlm_snmp_measure_control_value* check) {
    result.added.push_back({NavTree::Devices, check, &measure});
    result.select = check;
    result.selectIn = NavTree::Devices;
    result.openGroup = NavTree::Devices;
}

}  // namespace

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
    EditResult result;
    qlm_snmp_config* config = doc.config();
    if (!config)
        return result;
    qlm_snmp_device_type* type = config->add_device_type(std::make_unique<qlm_snmp_device_type>(
        config->new_id(), text::kNewDeviceType, kNewDeviceTypeIcon));
    result.changed = true;
    result.added.push_back({NavTree::DeviceTypes, type, nullptr});
    result.select = type;
    result.selectIn = NavTree::DeviceTypes;
    result.openGroup = NavTree::DeviceTypes;
    return done(doc, std::move(result));
}

EditResult deleteDeviceType(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    Selection& selection = doc.selection();
    qlm_snmp_device_type* type = selection.deviceType;
    if (!config || !type)
        return result;
    const int index = config->device_types().index_of(type);
    if (index < 0)
        return result;
    // A device keeps only its type's id in the stored configuration; without the type the
    // next load would drop the device with all its measures.
    QStringList users;
    for (const qlm_snmp_device* device : config->devices()) {
        if (device->device_type() == type)
            users << toQString(device->name());
    }
    if (!users.isEmpty()) {
        result.error = toQString(text::kDeviceTypeInUse) + latin(": ") + users.join(latin(", "));
        return result;
    }
    config->remove_device_type(index);
    result.changed = true;
    result.removed.push_back({NavTree::DeviceTypes, type, nullptr});
    selection.deviceType = nullptr;
    selection.templateMeasure = nullptr;
    selection.trap = nullptr;
    selection.trapVariable = nullptr;
    selection.group = nullptr;
    forget(selection, type);
    return done(doc, std::move(result));
}

EditResult addTemplateMeasure(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    qlm_snmp_device_type* type = doc.selection().deviceType;
    if (!config || !type || config->measure_type_count() == 0)
        return {};
    return addTypeItem(doc,
                       std::make_unique<qlm_snmp_measure_common>(
                           config->new_id(), text::kNewTemplateMeasure, kNewItemIcon,
                           groupIn(doc.selection(), type->measures()), snmp_oid{}, 1.0,
                           config->measure_type_at(0), 0.0),
                       false);
}

EditResult addTemplateMeasureGroup(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    qlm_snmp_device_type* type = doc.selection().deviceType;
    if (!config || !type)
        return {};
    return addTypeItem(doc,
                       std::make_unique<qlm_snmp_group_item>(
                           config->new_id(), text::kNewTemplateMeasureGroup, kNewItemIcon,
                           groupIn(doc.selection(), type->measures())),
                       false);
}

EditResult addTemplateTrap(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    qlm_snmp_device_type* type = doc.selection().deviceType;
    if (!config || !type)
        return {};
    return addTypeItem(doc,
                       std::make_unique<qlm_snmp_trap_common>(
                           config->new_id(), text::kNewTemplateTrap, kNewItemIcon,
                           groupIn(doc.selection(), type->traps()), snmp_oid{}),
                       true);
}

EditResult addTemplateTrapGroup(EditorDocument& doc) {
    qlm_snmp_config* config = doc.config();
    qlm_snmp_device_type* type = doc.selection().deviceType;
    if (!config || !type)
        return {};
    return addTypeItem(doc,
                       std::make_unique<qlm_snmp_group_item>(
                           config->new_id(), text::kNewTemplateTrapGroup, kNewItemIcon,
                           groupIn(doc.selection(), type->traps())),
                       true);
}

EditResult deleteTemplateMeasure(EditorDocument& doc) {
    Selection& selection = doc.selection();
    if (!selection.deviceType || !selection.templateMeasure)
        return {};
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
    const bool inMeasures = type->measures().index_of(group) >= 0;
    if (!inMeasures && type->traps().index_of(group) < 0)
        return result;
    result.changed = true;
    result.removed.push_back(
        {NavTree::DeviceTypes, group,
         group->parent() ? static_cast<qlm_snmp_named_object*>(group->parent()) : type});
    result.select = type;
    result.selectIn = NavTree::DeviceTypes;
    if (inMeasures)
        type->remove_measure_subtree(group->id());
    else
        type->remove_trap_subtree(group->id());
    selection.group = nullptr;
    if (type->measures().index_of(selection.templateMeasure) < 0)
        selection.templateMeasure = nullptr;
    if (type->traps().index_of(selection.trap) < 0) {
        selection.trap = nullptr;
        selection.trapVariable = nullptr;
    }
    forget(selection, group);
    return done(doc, std::move(result));
}

qlm_snmp_trap_value_common* addTrapVariable(EditorDocument& doc, qlm_snmp_trap_common& trap) {
    qlm_snmp_config* config = doc.config();
    if (!config)
        return nullptr;
    auto variable = std::make_unique<qlm_snmp_trap_value_common>(
        config->new_id(), text::kNewTrapVariable, kNewItemIcon, snmp_oid{});
    variable->set_value_source_code(value_source_value);
    qlm_snmp_trap_value_common* added = trap.append_value(std::move(variable));
    doc.objectChangedBy(&trap);
    return added;
}

// --- devices and checks ------------------------------------------------------------------------

EditResult addDevice(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    if (!config)
        return result;
    qlm_snmp_device* device = config->add_device(std::make_unique<qlm_snmp_device>(
        config->new_id(), text::kNewDevice, kNewItemIcon, kNewDeviceReadPeriod, std::string(),
        text::kDefaultReadCommunity));
    result.changed = true;
    result.added.push_back({NavTree::Devices, device, nullptr});
    result.select = device;
    result.selectIn = NavTree::Devices;
    result.openGroup = NavTree::Devices;
    return done(doc, std::move(result));
}

EditResult deleteDevice(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    Selection& selection = doc.selection();
    qlm_snmp_device* device = selection.device;
    if (!config || !device)
        return result;
    const int index = config->devices().index_of(device);
    if (index < 0)
        return result;
    config->remove_device(index);
    result.changed = true;
    result.removed.push_back({NavTree::Devices, device, nullptr});
    if (selection.measure)
        forget(selection, selection.measure);
    if (selection.check)
        forget(selection, selection.check);
    forget(selection, device);
    selection.device = nullptr;
    selection.measure = nullptr;
    selection.check = nullptr;
    return done(doc, std::move(result));
}

EditResult addCheckFromList(EditorDocument& doc, qlm_snmp_control_value* controlValue) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    qlm_snmp_measure* measure = doc.selection().measure;
    if (!config || !measure || !controlValue)
        return result;
    qlm_snmp_measure_control_value* check = newCheck(*config, *measure, *controlValue);
    result.changed = true;
    checkAdded(result, *measure, check);
    return done(doc, std::move(result));
}

EditResult addNewControlValueForMeasure(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    qlm_snmp_measure* measure = doc.selection().measure;
    if (!config || !measure || !measure->measure_type())
        return result;
    qlm_snmp_measure_type* type = measure->measure_type();
    qlm_snmp_control_value* controlValue = newControlValue(*config, *type);
    qlm_snmp_measure_control_value* check = newCheck(*config, *measure, *controlValue);
    result.changed = true;
    result.added.push_back({NavTree::ControlValues, controlValue, type});
    checkAdded(result, *measure, check);
    return done(doc, std::move(result));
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
    result.changed = true;
    result.removed.push_back({NavTree::Devices, check, measure});
    result.select = measure;
    result.selectIn = NavTree::Devices;
    result.openGroup = NavTree::Devices;
    forget(selection, check);
    selection.check = nullptr;
    return done(doc, std::move(result));
}

// --- control values ------------------------------------------------------------------------

EditResult createControlValue(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    qlm_snmp_measure_type* type = doc.selection().measureType;
    if (!config || !type)
        return result;
    qlm_snmp_control_value* controlValue = newControlValue(*config, *type);
    result.changed = true;
    result.added.push_back({NavTree::ControlValues, controlValue, type});
    result.select = controlValue;
    result.selectIn = NavTree::ControlValues;
    result.openGroup = NavTree::ControlValues;
    return done(doc, std::move(result));
}

EditResult deleteControlValue(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    Selection& selection = doc.selection();
    qlm_snmp_measure_type* type = selection.measureType;
    qlm_snmp_control_value* controlValue = selection.controlValue;
    if (!config || !type || !controlValue)
        return result;
    const int index = config->control_values().index_of(controlValue);
    if (index < 0)
        return result;
    // The checks that go with it, for the device list.
    for (const qlm_snmp_device* device : config->devices()) {
        for (qlm_snmp_named_item* item : device->measures()) {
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
    result.changed = true;
    result.removed.push_back({NavTree::ControlValues, controlValue, type});
    result.refillDevices = true;
    result.select = type;
    result.selectIn = NavTree::ControlValues;
    result.openGroup = NavTree::ControlValues;
    result.layout = PaneLayout::MeasureType;
    forget(selection, controlValue);
    selection.controlValue = nullptr;
    return done(doc, std::move(result));
}

// --- notification profiles ------------------------------------------------------------------

EditResult addNotificationProfile(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    if (!config)
        return result;
    qlm_snmp_alarm* profile = config->add_alarm(std::make_unique<qlm_snmp_alarm>(
        config->new_id(), text::kNewNotificationProfile, kNewProfileIcon));
    result.changed = true;
    result.added.push_back({NavTree::Notifications, profile, nullptr});
    result.select = profile;
    result.selectIn = NavTree::Notifications;
    result.openGroup = NavTree::Notifications;
    return done(doc, std::move(result));
}

EditResult deleteNotificationProfile(EditorDocument& doc) {
    EditResult result;
    qlm_snmp_config* config = doc.config();
    Selection& selection = doc.selection();
    qlm_snmp_alarm* profile = selection.profile;
    if (!config || !profile)
        return result;
    const int index = config->alarms().index_of(profile);
    if (index < 0)
        return result;
    config->remove_alarm(index);
    result.changed = true;
    result.removed.push_back({NavTree::Notifications, profile, nullptr});
    result.selectIn = NavTree::Notifications;
    forget(selection, profile);
    if (config->alarm_count() == 0) {
        selection.profile = nullptr;
        result.layout = PaneLayout::Empty;
    } else {
        selection.profile = config->alarm_at(0);
        result.select = config->alarm_at(0);
    }
    return done(doc, std::move(result));
}

// --- questions before what cannot be taken back -------------------------------------------

namespace {

// The items below `group` in `list`, at any depth.
int itemsBelow(const OwnedList<qlm_snmp_named_item>& list, const qlm_snmp_group_item& group) {
    int count = 0;
    for (const qlm_snmp_named_item* item : list) {
        // Bounded by the list's length: a damaged list may hold a loop of parents.
        int depth = 0;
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
    return name.empty() || toQString(name) == toQString(text::kNewDevice);
}

}  // namespace

DeviceContents deviceContents(const qlm_snmp_device& device) {
    DeviceContents contents;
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
            if (type->measure_count() == 0 && type->trap_count() == 0)
                return {};
            return toQString(text::kAskDeleteDeviceType)
                .arg(toQString(type->name()))
                .arg(type->measure_count())
                .arg(type->trap_count());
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
    if (isDefaultDeviceName(device.name()) && contents.measures == 0 && contents.traps == 0)
        return {};
    if (type) {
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
