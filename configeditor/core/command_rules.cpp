/*
 * Works out which editor commands are enabled, and which are checked, from the selected object's
 * kind, the open navigation group and expert mode. Each rule function returns a list of
 * CommandState entries keyed by CommandId. EnableObjectCommands holds the rules that follow from
 * the selected object in any menu, and EnablePopupCommands holds one menu's own rules.
 * contextMenuStates starts from a main-menu entry's commands and lays the object rules over them,
 * then the menu rules, so the menu rules win on any command both name.
 */
#include "configeditor/core/command_rules.h"

#include <algorithm>
#include <initializer_list>

#include "model/config_items.h"

namespace ov::editor {
namespace {

using C = CommandId;

// An empty kind, meaning nothing is selected, matches no list.
bool isOneOf(ObjectKind kind, std::initializer_list<int32_t> kinds) {
    return kind && std::find(kinds.begin(), kinds.end(), *kind) != kinds.end();
}

bool isMeasureType(ObjectKind kind) {
    // Any kind value from kind_measure_type_float to kind_measure_type_CounterSpeed inclusive
    // counts as a measure type; an empty kind does not.
    return kind && *kind >= kind_measure_type_float && *kind <= kind_measure_type_CounterSpeed;
}

// Adding to a type needs something in its tree selected: the type itself, a measure, a trap or a
// group. Each delete needs its own kind, and AddDeviceType is always on.
CommandStates deviceTypeRules(ObjectKind k) {
    const bool type = isOneOf(k, {kind_device_type});
    const bool measure = isOneOf(k, {kind_measure_common});
    const bool trap = isOneOf(k, {kind_trap_common});
    const bool group = isOneOf(k, {kind_group_item});
    const bool inType = type || measure || trap || group;
    return {
        {C::AddDeviceType, true},           {C::DeleteDeviceType, type},
        {C::AddTypeMeasure, inType},        {C::DeleteTypeMeasure, measure},
        {C::AddTypeTrap, inType},           {C::DeleteTypeTrap, trap},
        {C::AddTypeMeasureGroup, inType},   {C::AddTypeTrapGroup, inType},
        {C::DeleteTypeMeasureGroup, group}, {C::DeleteTypeTrapGroup, group},
    };
}

CommandStates deviceRules(ObjectKind k) {
    const bool measure = isOneOf(k, {kind_measure});
    return {
        {C::AddDevice, true},
        {C::DeleteDevice, isOneOf(k, {kind_device})},
        {C::AddCheckFromList, measure},
        {C::AddNewCheck, measure},
        // Only a selected check: the neutral object of another group, or any other kind,
        // would otherwise remove whatever check was selected last.
        {C::DeleteCheck, isOneOf(k, {kind_measure_control_value})},
    };
}

// CreateControlValue is on for any selected kind except a control value itself. An empty kind
// turns both commands off.
CommandStates controlValueRules(ObjectKind k) {
    const bool value = isOneOf(k, {kind_control_value});
    return {
        {C::CreateControlValue, k.has_value() && !value},
        {C::DeleteControlValue, value},
    };
}

CommandStates notificationRules(ObjectKind k) {
    return {
        {C::AddProfile, true},
        {C::DeleteProfile, isOneOf(k, {kind_alarm})},
    };
}

}  // namespace

std::optional<NavGroup> groupOfMenu(MenuId menu) {
    // Menus outside these four have no group, and EnablePopupCommands returns no states for them.
    switch (menu) {
        case MenuId::DeviceTypes:
            return NavGroup::DeviceTypes;
        case MenuId::Devices:
            return NavGroup::Devices;
        case MenuId::ControlValues:
            return NavGroup::ControlValues;
        case MenuId::Notifications:
            return NavGroup::Notifications;
        default:
            return std::nullopt;
    }
}

// Returns the first entry with the id, or nullopt when none has it.
std::optional<CommandState> stateOf(const CommandStates& states, CommandId id) {
    const auto it = std::find_if(states.begin(), states.end(),
                                 [id](const CommandState& state) { return state.id == id; });
    if (it == states.end())
        return std::nullopt;
    return *it;
}

// Replaces the first base entry with the rule's id, or appends the rule. Example: base {AddDevice
// on} with rules {AddDevice off, Filter on} gives {AddDevice off, Filter on}.
void applyStates(CommandStates& base, const CommandStates& rules) {
    for (const CommandState& rule : rules) {
        const auto it = std::find_if(base.begin(), base.end(),
                                     [&rule](const CommandState& s) { return s.id == rule.id; });
        if (it == base.end()) {
            base.push_back(rule);
        } else {
            *it = rule;
        }
    }
}

// DeleteDevice is on with a device, a measure or a check selected. CreateControlValue is on for a
// control value or any measure type.
CommandStates EnableObjectCommands(ObjectKind k) {
    const bool check = isOneOf(k, {kind_measure_control_value});
    const bool measureOrCheck = isOneOf(k, {kind_measure, kind_measure_control_value});
    const bool value = isOneOf(k, {kind_control_value});
    return {
        {C::DeleteDevice, isOneOf(k, {kind_device, kind_measure, kind_measure_control_value})},
        {C::AddCheckFromList, measureOrCheck},
        {C::AddNewCheck, measureOrCheck},
        {C::DeleteCheck, check},
        {C::SelectCheckValue, check},
        {C::SelectMeasure, isOneOf(k, {kind_measure})},
        {C::SelectTrap, isOneOf(k, {kind_trap})},
        {C::CreateControlValue, value || isMeasureType(k)},
        {C::DeleteControlValue, value},
        {C::SelectControlValue, value},
        {C::AddProfile, true},
        {C::DeleteProfile, isOneOf(k, {kind_alarm})},
        // The command has no action of its own: offered enabled, it would do nothing.
        {C::TestProfile, false},
        {C::AddUser, false},
        {C::DeleteUser, false},
        {C::RefreshActiveUsers, false},
        {C::DisconnectUser, false},
    };
}

CommandStates EnablePopupCommands(MenuId menu, NavGroup openGroup, ObjectKind selected,
                                  bool expertMode) {
    const std::optional<NavGroup> own = groupOfMenu(menu);
    if (!own)
        return {};
    // With another group open, the selection belongs to another tree, so the rules see
    // kind_named_object instead. That kind is still set, so rules that only need something
    // selected still treat it as a selection.
    const ObjectKind k = openGroup == *own ? selected : ObjectKind{kind_named_object};
    switch (menu) {
        case MenuId::DeviceTypes: {
            CommandStates states = deviceTypeRules(k);
            // Outside expert mode every device-type command comes back disabled, AddDeviceType
            // included.
            if (!expertMode) {
                for (CommandState& state : states)
                    state.enabled = false;
            }
            return states;
        }
        case MenuId::Devices:
            return deviceRules(k);
        // Creating a control value needs the measure type selected in the control-value
        // tree; with that tree not shown the last one selected there would be used unseen.
        case MenuId::ControlValues:
            // An empty kind is passed here, not kind_named_object, so both control-value commands
            // go off while their tree is not open.
            return controlValueRules(openGroup == *own ? selected : ObjectKind{});
        case MenuId::Notifications:
            return notificationRules(k);
        default:
            return {};
    }
}

// All four entries stay enabled and only the open group's entry is checked. With DeviceTypes open,
// none is checked.
CommandStates viewMenuChecks(NavGroup openGroup) {
    return {
        {C::ViewSettings, true, openGroup == NavGroup::Settings},
        {C::ViewDevices, true, openGroup == NavGroup::Devices},
        {C::ViewControlValues, true, openGroup == NavGroup::ControlValues},
        {C::ViewNotifications, true, openGroup == NavGroup::Notifications},
    };
}

// Device types get a context menu only in expert mode, and Settings never gets one. The return
// after the switch covers a value outside the enum.
std::optional<MenuId> contextMenuFor(NavGroup group, bool expertMode) {
    switch (group) {
        case NavGroup::DeviceTypes:
            return expertMode ? std::optional<MenuId>{MenuId::DeviceTypes} : std::nullopt;
        case NavGroup::Devices:
            return MenuId::Devices;
        case NavGroup::ControlValues:
            return MenuId::ControlValues;
        case NavGroup::Notifications:
            return MenuId::Notifications;
        case NavGroup::Settings:
            return std::nullopt;
    }
    return std::nullopt;
}

CommandStates contextMenuStates(NavGroup group, ObjectKind target, bool filterShown,
                                bool expertMode) {
    const std::optional<MenuId> menu = contextMenuFor(group, expertMode);
    if (!menu)
        return {};
    const auto spec = std::find_if(mainMenu().begin(), mainMenu().end(),
                                   [&menu](const MenuSpec& m) { return m.id == *menu; });
    CommandStates states;
    // Each command of the matching main-menu entry starts out enabled and unchecked.
    for (CommandId id : spec->commands)
        states.push_back({id, true, false});
    // Filter is checked while the filter is shown.
    if (*menu == MenuId::Devices)
        states.push_back({C::Filter, true, filterShown});

    // Rules may name commands of other menus; only this menu's commands are shown.
    auto applyOwn = [&states](const CommandStates& rules) {
        // Unlike applyStates, this never appends and replaces every entry with a matching id.
        for (const CommandState& rule : rules) {
            for (CommandState& state : states) {
                if (state.id == rule.id)
                    state = rule;
            }
        }
    };
    // Object rules go first and menu rules override them. Example: with the Devices group open and
    // a measure selected, the object rules turn DeleteDevice on, then deviceRules turns it off
    // because only kind_device allows it.
    applyOwn(EnableObjectCommands(target));
    applyOwn(EnablePopupCommands(*menu, group, target, expertMode));
    return states;
}

}  // namespace ov::editor
