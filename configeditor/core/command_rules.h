#pragma once
// Which edit commands are enabled or ticked, as pure functions of the selected object's kind,
// the navigation group that is open and expert mode. The frame applies them to its shared
// actions (the object rules on every selection, the menu-open rules when an edit menu opens);
// context menus apply both to their own actions.
#include <cstdint>
#include <optional>
#include <vector>

#include "configeditor/core/command_table.h"

namespace ov::editor {

// The groups of the navigation bar, in bar order.
enum class NavGroup { Settings, DeviceTypes, Devices, ControlValues, Notifications };

// The kind of the selected object (the model's object_kind); nullopt when nothing is selected.
using ObjectKind = std::optional<int32_t>;

struct CommandState {
    CommandId id;
    bool enabled = true;
    bool checked = false;
};
using CommandStates = std::vector<CommandState>;

// The state a rule set gives a command; nullopt when the rules leave the command alone.
std::optional<CommandState> stateOf(const CommandStates& states, CommandId id);
// Applies `rules` over `base`: a command the rules name takes their state, the rest keep theirs.
void applyStates(CommandStates& base, const CommandStates& rules);

// The navigation group an edit menu belongs to; nullopt for the other menus.
std::optional<NavGroup> groupOfMenu(MenuId menu);

// The commands that follow the selected object: the device, check, control-value and
// notification commands (enabled or not), and the user commands, which only the user forms
// enable while they are shown. Commands the result does not name keep their state.
CommandStates EnableObjectCommands(ObjectKind kind);

// The menu-open rules of the four edit menus. The selection counts only when the open group is
// the menu's own; otherwise the rules see a neutral object, which leaves only the "add"
// commands enabled (the control-value menu sees no object at all). Outside expert mode the
// device-type commands are all disabled (the menu is not offered at all). Menus other than the four
// edit menus give no states.
CommandStates EnablePopupCommands(MenuId menu, NavGroup openGroup, ObjectKind selected,
                                  bool expertMode);

// The "Вид" commands ticked for the open group: one of settings, devices, control values and
// notifications, none for the device-type group.
CommandStates viewMenuChecks(NavGroup openGroup);

// The context menu of a navigation group: the edit menu of that group, nullopt for the
// settings group and, outside expert mode, for the device-type group.
std::optional<MenuId> contextMenuFor(NavGroup group, bool expertMode);

// The commands of the context menu of `group` in order, for the object under the cursor, with
// their states: the object rules, then the menu-open rules of the group's menu. The device
// list's menu ends with "Фильтр", ticked while the filter is shown. Empty when the group has
// no context menu.
CommandStates contextMenuStates(NavGroup group, ObjectKind target, bool filterShown,
                                bool expertMode);

}  // namespace ov::editor
