/*
 * These tests check the editor's command-enabling rules as functions of state alone. One rule
 * enables commands by the selected object's kind, another when a menu opens, taking the open
 * navigation group, the selection and an expert flag. Further rules cover the View menu ticks and
 * the context menus. Each rule returns CommandStates entries carrying id, enabled and checked. The
 * helpers reduce them to integer id sets, so a test can compare both the commands a rule governs
 * and those it enables. One test replays start-up by seeding actions from mainMenu, then layering
 * rule results with applyStates and reading them back with stateOf.
 */
#include "configeditor/core/command_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "configeditor/core/command_table.h"
#include "model/config_items.h"

namespace ov::editor {
namespace {

using Ids = std::set<int>;

// Keeps only the ids flagged enabled. Because the result is a set, duplicates collapse.
Ids enabled(const CommandStates& states) {
    Ids out;
    for (const CommandState& s : states) {
        if (s.enabled)
            out.insert(static_cast<int>(s.id));
    }
    return out;
}

// Keeps every id the rule returned, enabled or not, which is the set of commands the rule governs.
Ids named(const CommandStates& states) {
    Ids out;
    for (const CommandState& s : states)
        out.insert(static_cast<int>(s.id));
    return out;
}

// ObjectKind is an optional. An empty one prints "none", so failure messages still name the
// selection.
std::string kindName(ObjectKind k) {
    return k ? std::to_string(*k) : std::string("none");
}

constexpr ObjectKind kNone = std::nullopt;

// Every kind, including no selection, governs the same 17 ids. Only the enabled subset varies, and
// 32792 is enabled in every case.
TEST(CommandRulesTest, ObjectCommandsByKind) {
    const Ids governed{32783, 32786, 32794, 32787, 32810, 32805, 32808, 32789, 32790,
                       32812, 32792, 32793, 32828, 32875, 32876, 32880, 32882};
    struct Case {
        ObjectKind kind;
        Ids enabled;
    };
    const Case cases[] = {
        {kNone, {32792}},
        {kind_named_object, {32792}},
        {kind_measure_type, {32792}},
        {kind_measure_common, {32792}},
        {kind_trap_common, {32792}},
        {kind_device_type, {32792}},
        {kind_control_value, {32789, 32790, 32812, 32792}},
        // "Протестировать оповещение" has no action: never enabled.
        {kind_alarm, {32792, 32793}},
        {kind_device, {32783, 32792}},
        {kind_group_item, {32792}},
        {kind_measure, {32783, 32786, 32794, 32805, 32792}},
        {kind_trap, {32808, 32792}},
        {kind_measure_type_float, {32789, 32792}},
        {kind_measure_type_array, {32789, 32792}},
        {kind_measure_type_CounterSpeed, {32789, 32792}},
        {kind_measure_control_value, {32783, 32786, 32794, 32787, 32810, 32792}},
        {kind_trap_value, {32792}},
    };
    for (const Case& c : cases) {
        // Each case checks both the governed set and the enabled subset, so a rule that silently
        // stops reporting a command also fails.
        const CommandStates states = EnableObjectCommands(c.kind);
        EXPECT_EQ(named(states), governed) << kindName(c.kind);
        EXPECT_EQ(enabled(states), c.enabled) << kindName(c.kind);
    }
}

TEST(CommandRulesTest, MenuOpenRulesWithTheMenusOwnGroupOpen) {
    struct Case {
        MenuId menu;
        NavGroup group;
        ObjectKind kind;
        Ids enabled;
    };
    const Case cases[] = {
        {MenuId::DeviceTypes,
         NavGroup::DeviceTypes,
         kind_device_type,
         {32774, 32775, 32776, 32779, 32795, 32796}},
        {MenuId::DeviceTypes,
         NavGroup::DeviceTypes,
         kind_measure_common,
         {32774, 32776, 32778, 32779, 32795, 32796}},
        {MenuId::DeviceTypes,
         NavGroup::DeviceTypes,
         kind_trap_common,
         {32774, 32776, 32779, 32780, 32795, 32796}},
        // A group of a device type keeps both group deletes.
        {MenuId::DeviceTypes,
         NavGroup::DeviceTypes,
         kind_group_item,
         {32774, 32776, 32779, 32795, 32796, 32798, 32799}},
        {MenuId::DeviceTypes, NavGroup::DeviceTypes, kind_trap_value, {32774}},
        {MenuId::DeviceTypes, NavGroup::DeviceTypes, kNone, {32774}},
        {MenuId::Devices, NavGroup::Devices, kind_device, {32782, 32783}},
        {MenuId::Devices, NavGroup::Devices, kind_measure, {32782, 32786, 32794}},
        {MenuId::Devices, NavGroup::Devices, kind_group_item, {32782}},
        {MenuId::Devices, NavGroup::Devices, kind_trap, {32782}},
        {MenuId::Devices, NavGroup::Devices, kind_measure_control_value, {32782, 32787}},
        {MenuId::Devices, NavGroup::Devices, kNone, {32782}},
        {MenuId::ControlValues, NavGroup::ControlValues, kind_control_value, {32790}},
        {MenuId::ControlValues, NavGroup::ControlValues, kind_measure_type_float, {32789}},
        {MenuId::ControlValues, NavGroup::ControlValues, kind_measure_type, {32789}},
        {MenuId::ControlValues, NavGroup::ControlValues, kNone, {}},
        {MenuId::Notifications, NavGroup::Notifications, kind_alarm, {32792, 32793}},
        {MenuId::Notifications, NavGroup::Notifications, kNone, {32792}},
    };
    // This is indexed by MenuId's integer value. The cases use the DeviceTypes through
    // Notifications menus at indices 3 to 6, so the order must follow the enum.
    const Ids menuCommands[] = {
        {},
        {},
        {},
        {32774, 32775, 32776, 32778, 32779, 32780, 32795, 32796, 32798, 32799},
        {32782, 32783, 32786, 32794, 32787},
        {32789, 32790},
        {32792, 32793}};
    for (const Case& c : cases) {
        // The final true is the expert flag. DeviceTypeCommandsNeedExpertMode shows that passing
        // false turns off every device-type command.
        const CommandStates states = EnablePopupCommands(c.menu, c.group, c.kind, true);
        EXPECT_EQ(named(states), menuCommands[static_cast<int>(c.menu)])
            << static_cast<int>(c.menu);
        EXPECT_EQ(enabled(states), c.enabled)
            << "menu " << static_cast<int>(c.menu) << " kind " << kindName(c.kind);
    }
}

// When another group is open the selection does not count: only the "add" commands stay,
// and no command runs on an object selected in a group that is no longer shown. Creating a
// control value needs the measure type of the control-value tree, so it is off as well.
TEST(CommandRulesTest, MenuOpenRulesWithAnotherGroupOpen) {
    // This pairs each menu with the commands still enabled when a different group is open. Every
    // selection must yield exactly this set.
    const std::pair<MenuId, Ids> addOnly[] = {{MenuId::DeviceTypes, {32774}},
                                              {MenuId::Devices, {32782}},
                                              {MenuId::ControlValues, {}},
                                              {MenuId::Notifications, {32792}}};
    const ObjectKind selections[] = {kNone,        kind_device_type,           kind_group_item,
                                     kind_measure, kind_measure_control_value, kind_control_value,
                                     kind_alarm};
    for (const auto& [menu, adds] : addOnly) {
        for (NavGroup open : {NavGroup::Settings, NavGroup::DeviceTypes, NavGroup::Devices,
                              NavGroup::ControlValues, NavGroup::Notifications}) {
            // contextMenuFor maps an open group to the menu it owns. That pairing is covered by
            // the previous test, so it is skipped here.
            if (contextMenuFor(open, true) == menu)
                continue;
            for (ObjectKind kind : selections) {
                EXPECT_EQ(enabled(EnablePopupCommands(menu, open, kind, true)), adds)
                    << "menu " << static_cast<int>(menu) << " group " << static_cast<int>(open)
                    << " kind " << kindName(kind);
            }
        }
    }
    // File and Users carry no popup rules, so they return no states at all.
    EXPECT_TRUE(EnablePopupCommands(MenuId::File, NavGroup::Devices, kind_device, true).empty());
    EXPECT_TRUE(EnablePopupCommands(MenuId::Users, NavGroup::Devices, kind_device, true).empty());
}

TEST(CommandRulesTest, DeviceTypeCommandsNeedExpertMode) {
    // For every kind, all 10 device-type commands are still governed, so they get switched off
    // rather than left as they were.
    for (ObjectKind kind : {kNone, ObjectKind{kind_device_type}, ObjectKind{kind_group_item},
                            ObjectKind{kind_measure_common}}) {
        const CommandStates states =
            EnablePopupCommands(MenuId::DeviceTypes, NavGroup::DeviceTypes, kind, false);
        EXPECT_EQ(named(states).size(), 10u);
        EXPECT_TRUE(enabled(states).empty()) << kindName(kind);
    }
    // The devices rules do not depend on it.
    EXPECT_EQ(enabled(EnablePopupCommands(MenuId::Devices, NavGroup::Devices, kind_measure, false)),
              (Ids{32782, 32786, 32794}));
}

// What the frame's shared actions show with nothing selected: the object rules at start-up,
// then each edit menu opened in turn.
TEST(CommandRulesTest, NothingSelectedLeavesOnlyTheAddCommands) {
    // Settings owns no edit menu and Devices does, so both kinds of open group are covered in each
    // expert mode.
    for (bool expert : {false, true}) {
        for (NavGroup open : {NavGroup::Settings, NavGroup::Devices}) {
            CommandStates actions;
            // Expert-only menus are skipped when expert is off, and every remaining command starts
            // enabled. Rules applied later then decide what stays on.
            for (const MenuSpec& menu : mainMenu()) {
                if (menu.expertOnly && !expert)
                    continue;
                for (CommandId id : menu.commands)
                    actions.push_back({id, true, false});
            }
            // The object rules go first, then each edit menu's popup rules, matching start-up
            // followed by every menu being opened.
            applyStates(actions, EnableObjectCommands(kNone));
            for (MenuId menu : {MenuId::DeviceTypes, MenuId::Devices, MenuId::ControlValues,
                                MenuId::Notifications}) {
                if (menu == MenuId::DeviceTypes && !expert)
                    continue;
                applyStates(actions, EnablePopupCommands(menu, open, kNone, expert));
            }
            Ids editEnabled;
            for (const MenuSpec& menu : mainMenu()) {
                // The range test relies on the edit menus having consecutive MenuId values from
                // DeviceTypes to Notifications.
                if (menu.id < MenuId::DeviceTypes || menu.id > MenuId::Notifications)
                    continue;
                for (CommandId id : menu.commands) {
                    const auto state = stateOf(actions, id);
                    // CleanConfigFile lives in one of these menus but is left out of the count.
                    if (state && state->enabled && id != CommandId::CleanConfigFile)
                        editEnabled.insert(static_cast<int>(id));
                }
            }
            // Worked result: 32782 and 32792 are on in both modes, and 32774 is added only in
            // expert mode, since the device-types menu is opened only then.
            Ids want{32782, 32792};
            if (expert)
                want.insert(32774);
            EXPECT_EQ(editEnabled, want)
                << "expert " << expert << " group " << static_cast<int>(open);
        }
    }
}

// Every View entry stays enabled. Only the open group's entry is ticked, and DeviceTypes has no
// entry to tick.
TEST(CommandRulesTest, ViewMenuTicksTheOpenGroup) {
    struct Case {
        NavGroup group;
        int ticked;  // 0: none
    };
    const Case cases[] = {{NavGroup::Settings, 32821},
                          {NavGroup::DeviceTypes, 0},
                          {NavGroup::Devices, 32822},
                          {NavGroup::ControlValues, 32823},
                          {NavGroup::Notifications, 32824}};
    for (const Case& c : cases) {
        Ids ticked;
        for (const CommandState& s : viewMenuChecks(c.group)) {
            EXPECT_TRUE(s.enabled);
            if (s.checked)
                ticked.insert(static_cast<int>(s.id));
        }
        EXPECT_EQ(ticked, c.ticked ? Ids{c.ticked} : Ids{}) << static_cast<int>(c.group);
    }
}

TEST(CommandRulesTest, ContextMenus) {
    EXPECT_TRUE(contextMenuStates(NavGroup::Settings, kNone, false, true).empty());
    EXPECT_TRUE(contextMenuStates(NavGroup::DeviceTypes, kind_device_type, false, false).empty());

    // The device list's menu: its commands in menu order, then the filter switch.
    const CommandStates onMeasure = contextMenuStates(NavGroup::Devices, kind_measure, true, false);
    // The list starts with AddDevice and ends with Filter. With the third argument true, Filter
    // comes back ticked.
    ASSERT_EQ(onMeasure.size(), 8u);
    EXPECT_EQ(onMeasure.front().id, CommandId::AddDevice);
    EXPECT_EQ(onMeasure.back().id, CommandId::Filter);
    EXPECT_TRUE(onMeasure.back().checked);
    EXPECT_FALSE(contextMenuStates(NavGroup::Devices, kNone, false, false).back().checked);

    struct Case {
        NavGroup group;
        ObjectKind target;
        Ids enabled;
    };
    // Context results combine object and menu-open rules plus group extras: 32891 on every
    // device-list case, 32868 on device types. For a measure, the popup gives 32782, 32786 and
    // 32794, and the object rule adds 32805. Its 32783 is dropped because the menu-open rule keeps
    // it off.
    const Case cases[] = {
        // The menu-open rule wins over the object rule for "delete device" on a measure.
        {NavGroup::Devices, kind_measure, {32782, 32786, 32794, 32805, 32891}},
        {NavGroup::Devices, kind_measure_control_value, {32782, 32787, 32810, 32891}},
        {NavGroup::Devices, kind_device, {32782, 32783, 32891}},
        {NavGroup::Devices, kNone, {32782, 32891}},
        {NavGroup::DeviceTypes,
         kind_group_item,
         {32774, 32776, 32779, 32795, 32796, 32798, 32799, 32868}},
        {NavGroup::DeviceTypes, kNone, {32774, 32868}},
        {NavGroup::ControlValues, kind_control_value, {32790, 32812}},
        {NavGroup::ControlValues, kind_measure_type_float, {32789}},
        {NavGroup::ControlValues, kNone, {}},
        {NavGroup::Notifications, kind_alarm, {32792, 32793}},
        {NavGroup::Notifications, kNone, {32792}},
    };
    for (const Case& c : cases) {
        // The fourth argument is true in every case here. With it false, the device-types menu
        // came back empty above.
        EXPECT_EQ(enabled(contextMenuStates(c.group, c.target, false, true)), c.enabled)
            << "group " << static_cast<int>(c.group) << " kind " << kindName(c.target);
    }
}

}  // namespace
}  // namespace ov::editor
