#pragma once
// The edit commands of the editor: they add and remove the objects of the configuration,
// mark the document modified, update its selection, and return what the navigation view
// and the right pane must show. A command whose precondition is missing changes nothing.
#include <QString>
#include <optional>
#include <vector>

#include "configeditor/core/command_table.h"
#include "configeditor/core/editor_document.h"

namespace ov::editor {

// The trees and lists of the navigation bar, one per group.
enum class NavTree { DeviceTypes, Devices, ControlValues, Notifications };

// What the right pane shows after the command.
enum class PaneLayout {
    FromSelection,  // whatever the new selection calls for
    Empty,          // nothing selected
    MeasureType,    // the control values of the selected measure type
};

// One item of a navigation tree: the object and the object whose item it hangs under
// (nullptr for a top-level item).
struct NavItem {
    NavTree tree;
    qlm_snmp_named_object* object;
    qlm_snmp_named_object* parent;
};

struct EditResult {
    // False when the command found its precondition missing or refused; nothing changed.
    bool changed = false;
    // Set when the command was refused, with the reason for the user.
    QString error;
    std::vector<NavItem> added;
    // Removing an item removes its children with it.
    std::vector<NavItem> removed;
    // The item to select afterwards (in `selectIn`), nullptr for none.
    qlm_snmp_named_object* select = nullptr;
    NavTree selectIn = NavTree::Devices;
    // The navigation group to open.
    std::optional<NavTree> openGroup;
    // Every device's item is rebuilt (its checks may be gone).
    bool refillDevices = false;
    PaneLayout layout = PaneLayout::FromSelection;
};

// The icon index a new control value of the measure type gets.
int32_t controlValueIconIndex(const qlm_snmp_config& config, const qlm_snmp_measure_type& type);

EditResult addDeviceType(EditorDocument& doc);
// Refused while a device of the configuration still has this type.
EditResult deleteDeviceType(EditorDocument& doc);
EditResult addTemplateMeasure(EditorDocument& doc);
EditResult addTemplateMeasureGroup(EditorDocument& doc);
EditResult addTemplateTrap(EditorDocument& doc);
EditResult addTemplateTrapGroup(EditorDocument& doc);
EditResult deleteTemplateMeasure(EditorDocument& doc);
EditResult deleteTemplateTrap(EditorDocument& doc);
// The selected group of the selected device type with everything below it.
EditResult deleteTemplateGroup(EditorDocument& doc);
// A variable of the trap template; the type-trap form shows it.
qlm_snmp_trap_value_common* addTrapVariable(EditorDocument& doc, qlm_snmp_trap_common& trap);

EditResult addDevice(EditorDocument& doc);
EditResult deleteDevice(EditorDocument& doc);
// A check of the selected measure against a control value chosen from the list.
EditResult addCheckFromList(EditorDocument& doc, qlm_snmp_control_value* controlValue);
// A new control value of the selected measure's type and a check of the measure against it.
EditResult addNewControlValueForMeasure(EditorDocument& doc);
EditResult deleteCheck(EditorDocument& doc);

EditResult createControlValue(EditorDocument& doc);
// Also deletes every check that uses the control value.
EditResult deleteControlValue(EditorDocument& doc);

EditResult addNotificationProfile(EditorDocument& doc);
EditResult deleteNotificationProfile(EditorDocument& doc);

// What a device holds that detection or a new type replaces.
struct DeviceContents {
    int measures = 0;
    int traps = 0;
    int checks = 0;
};
DeviceContents deviceContents(const qlm_snmp_device& device);

// The question a delete command asks before it runs, naming what goes with the object; empty
// when the command deletes nothing more than an item the person sees (or would be refused).
QString deleteQuestion(const EditorDocument& doc, CommandId id);
// The question before detection (no type given) or the choice of `type` replaces the device's
// name, measures, traps and checks; empty for a device that has none of them yet.
QString deviceReplacementQuestion(const qlm_snmp_device& device,
                                  const qlm_snmp_device_type* type = nullptr);

}  // namespace ov::editor
