/*
 * Keeps the editor's command, menu and toolbar tables as constant arrays and hands them out as
 * spans over that static storage, so a caller may keep a span for the whole run. findCommand
 * searches kCommands, and isExpertCommand reads the expertOnly flag through it. Each menu entry
 * points at its own command list, and the toolbar list uses None as a separator, which
 * toolbarImageCount skips. The toolbarImage numbers in kCommands must stay equal to each button's
 * place among the non-separator entries of kToolbar, so adding or moving a button means
 * renumbering both tables.
 */
#include "configeditor/core/command_table.h"

#include <algorithm>
#include <array>

#include "configeditor/core/editor_strings.h"

namespace ov::editor {
namespace {

using C = CommandId;
namespace t = text;

// The toolbar pictures are in button order, so a command's picture is its place among the
// buttons that are not separators.
constexpr std::array kCommands{
    CommandSpec{C::StartService, t::kCmdStartService, nullptr, nullptr, 4, false, false},
    CommandSpec{C::StopService, t::kCmdStopService, nullptr, nullptr, 5, false, false},
    CommandSpec{C::Save, t::kCmdSave, "Ctrl+S", t::kCmdSavePrompt, 0, false, false},
    CommandSpec{C::Exit, t::kCmdExit, nullptr, nullptr, -1, false, false},
    CommandSpec{C::Undo, t::kCmdUndo, "Ctrl+Z", nullptr, -1, false, false},
    CommandSpec{C::Redo, t::kCmdRedo, nullptr, nullptr, -1, false, false},
    CommandSpec{C::Cut, t::kCmdCut, "Ctrl+X", nullptr, 1, false, false},
    CommandSpec{C::Copy, t::kCmdCopy, "Ctrl+C", nullptr, 2, false, false},
    CommandSpec{C::Paste, t::kCmdPaste, "Ctrl+V", nullptr, 3, false, false},
    CommandSpec{C::ToolBar, t::kCmdToolBar, nullptr, nullptr, -1, true, false},
    CommandSpec{C::StatusBar, t::kCmdStatusBar, nullptr, nullptr, -1, true, false},
    CommandSpec{C::ViewSettings, t::kCmdViewSettings, nullptr, nullptr, -1, true, false},
    CommandSpec{C::ViewDevices, t::kCmdViewDevices, nullptr, nullptr, -1, true, false},
    CommandSpec{C::ViewControlValues, t::kCmdViewControlValues, nullptr, nullptr, -1, true, false},
    CommandSpec{C::ViewNotifications, t::kCmdViewNotifications, nullptr, nullptr, -1, true, false},
    CommandSpec{C::AddDeviceType, t::kCmdAddDeviceType, nullptr, nullptr, -1, false, true},
    CommandSpec{C::DeleteDeviceType, t::kCmdDeleteDeviceType, nullptr, nullptr, -1, false, true},
    CommandSpec{C::AddTypeMeasure, t::kCmdAddTypeMeasure, nullptr, nullptr, -1, false, true},
    CommandSpec{C::DeleteTypeMeasure, t::kCmdDeleteTypeMeasure, nullptr, nullptr, -1, false, true},
    CommandSpec{C::AddTypeTrap, t::kCmdAddTypeTrap, nullptr, nullptr, -1, false, true},
    CommandSpec{C::DeleteTypeTrap, t::kCmdDeleteTypeTrap, nullptr, nullptr, -1, false, true},
    CommandSpec{C::AddTypeMeasureGroup, t::kCmdAddTypeMeasureGroup, nullptr, nullptr, -1, false,
                true},
    CommandSpec{C::AddTypeTrapGroup, t::kCmdAddTypeTrapGroup, nullptr, nullptr, -1, false, true},
    CommandSpec{C::DeleteTypeMeasureGroup, t::kCmdDeleteTypeMeasureGroup, nullptr, nullptr, -1,
                false, true},
    CommandSpec{C::DeleteTypeTrapGroup, t::kCmdDeleteTypeTrapGroup, nullptr, nullptr, -1, false,
                true},
    CommandSpec{C::CleanConfigFile, t::kCmdCleanConfigFile, nullptr, nullptr, -1, false, true},
    CommandSpec{C::AddDevice, t::kCmdAddDevice, nullptr, nullptr, 6, false, false},
    CommandSpec{C::DeleteDevice, t::kCmdDeleteDevice, nullptr, nullptr, 7, false, false},
    CommandSpec{C::AddCheckFromList, t::kCmdAddCheckFromList, nullptr, nullptr, 8, false, false},
    CommandSpec{C::AddNewCheck, t::kCmdAddNewCheck, nullptr, nullptr, 9, false, false},
    CommandSpec{C::DeleteCheck, t::kCmdDeleteCheck, nullptr, nullptr, 10, false, false},
    CommandSpec{C::SelectMeasure, t::kCmdSelectMeasure, nullptr, nullptr, -1, false, false},
    CommandSpec{C::SelectCheckValue, t::kCmdSelectCheckValue, nullptr, nullptr, -1, false, false},
    CommandSpec{C::SelectTrap, t::kCmdSelectTrap, nullptr, nullptr, -1, false, false},
    CommandSpec{C::CreateControlValue, t::kCmdCreateControlValue, nullptr, nullptr, 11, false,
                false},
    CommandSpec{C::DeleteControlValue, t::kCmdDeleteControlValue, nullptr, nullptr, 12, false,
                false},
    CommandSpec{C::SelectControlValue, t::kCmdSelectControlValue, nullptr, nullptr, -1, false,
                false},
    CommandSpec{C::AddProfile, t::kCmdAddProfile, nullptr, nullptr, 13, false, false},
    CommandSpec{C::DeleteProfile, t::kCmdDeleteProfile, nullptr, nullptr, 14, false, false},
    CommandSpec{C::TestProfile, t::kCmdTestProfile, nullptr, nullptr, 15, false, false},
    CommandSpec{C::AddUser, t::kCmdAddUser, nullptr, nullptr, 16, false, false},
    CommandSpec{C::DeleteUser, t::kCmdDeleteUser, nullptr, nullptr, 17, false, false},
    CommandSpec{C::RefreshActiveUsers, t::kCmdRefreshActiveUsers, nullptr, nullptr, -1, false,
                false},
    CommandSpec{C::DisconnectUser, t::kCmdDisconnectUser, nullptr, nullptr, -1, false, false},
    CommandSpec{C::About, t::kCmdAbout, nullptr, nullptr, -1, false, false},
    CommandSpec{C::Filter, t::kCmdFilter, nullptr, nullptr, -1, true, false},
    CommandSpec{C::ChangeLog, t::kChangeLogTitle, nullptr, nullptr, -1, false, false},
};

// ChangeLog's text in kCommands is the change-log title rather than a command string.
constexpr std::array kFileMenu{C::StartService, C::StopService, C::Save, C::ChangeLog, C::Exit};
// Undo, Cut, Copy and Paste have Ctrl shortcuts in kCommands, Redo has none; Cut, Copy and Paste
// are also toolbar pictures 1 to 3.
constexpr std::array kEditMenu{C::Undo, C::Redo, C::Cut, C::Copy, C::Paste};
// Every command here is checkable in kCommands: the two bar toggles and the four group views,
// which viewMenuChecks ticks one at a time for the open group.
constexpr std::array kViewMenu{C::ToolBar,     C::StatusBar,         C::ViewSettings,
                               C::ViewDevices, C::ViewControlValues, C::ViewNotifications};
// Each command here is expertOnly in kCommands, and this is the only entry of kMenus marked
// expertOnly, so both the menu and each of its commands report expert-only.
constexpr std::array kDeviceTypeMenu{
    C::AddDeviceType,       C::DeleteDeviceType, C::AddTypeMeasure,
    C::DeleteTypeMeasure,   C::AddTypeTrap,      C::DeleteTypeTrap,
    C::AddTypeMeasureGroup, C::AddTypeTrapGroup, C::DeleteTypeMeasureGroup,
    C::DeleteTypeTrapGroup, C::CleanConfigFile};
// SelectMeasure and SelectCheckValue are among the four ids isSelectCommand names; Filter is not
// in this list, since the device list's context menu adds it.
constexpr std::array kDeviceMenu{C::AddDevice,       C::DeleteDevice, C::AddCheckFromList,
                                 C::AddNewCheck,     C::DeleteCheck,  C::SelectMeasure,
                                 C::SelectCheckValue};
constexpr std::array kControlValueMenu{C::CreateControlValue, C::DeleteControlValue,
                                       C::SelectControlValue};
// All three profile commands are also toolbar buttons, pictures 13 to 15.
constexpr std::array kNotificationMenu{C::AddProfile, C::DeleteProfile, C::TestProfile};
// Only AddUser and DeleteUser of these are on the toolbar, as pictures 16 and 17.
constexpr std::array kUserMenu{C::AddUser, C::DeleteUser, C::RefreshActiveUsers, C::DisconnectUser};
constexpr std::array kHelpMenu{C::About};

// The entries follow MenuId's order, so in expert mode an entry's index equals its MenuId value;
// outside expert mode the frame leaves out DeviceTypes and every later menu moves up one place.
constexpr std::array kMenus{
    MenuSpec{MenuId::File, text::kMenuFile, kFileMenu, false},
    MenuSpec{MenuId::Edit, text::kMenuEdit, kEditMenu, false},
    MenuSpec{MenuId::View, text::kMenuView, kViewMenu, false},
    MenuSpec{MenuId::DeviceTypes, text::kMenuDeviceTypes, kDeviceTypeMenu, true},
    MenuSpec{MenuId::Devices, text::kMenuDevices, kDeviceMenu, false},
    MenuSpec{MenuId::ControlValues, text::kMenuControlValues, kControlValueMenu, false},
    MenuSpec{MenuId::Notifications, text::kMenuNotifications, kNotificationMenu, false},
    MenuSpec{MenuId::Users, text::kMenuUsers, kUserMenu, false},
    MenuSpec{MenuId::Help, text::kMenuHelp, kHelpMenu, false},
};

// Eighteen buttons in eight groups split by seven None separators; the n-th non-None id uses
// picture n, so StartService, which follows Save, Cut, Copy and Paste, is picture 4, matching its
// entry in kCommands.
constexpr std::array kToolbar{C::Save,
                              C::None,
                              C::Cut,
                              C::Copy,
                              C::Paste,
                              C::None,
                              C::StartService,
                              C::StopService,
                              C::None,
                              C::AddDevice,
                              C::DeleteDevice,
                              C::None,
                              C::AddCheckFromList,
                              C::AddNewCheck,
                              C::DeleteCheck,
                              C::None,
                              C::CreateControlValue,
                              C::DeleteControlValue,
                              C::None,
                              C::AddProfile,
                              C::DeleteProfile,
                              C::TestProfile,
                              C::None,
                              C::AddUser,
                              C::DeleteUser};

}  // namespace

// The span views kCommands directly, in the table's order rather than id order.
std::span<const CommandSpec> commandTable() {
    return kCommands;
}

// Linear search; each id appears once in kCommands, so the first match is the only one.
// CommandId::None has no entry and gives nullptr.
const CommandSpec* findCommand(CommandId id) {
    const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                                 [id](const CommandSpec& spec) { return spec.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

std::span<const MenuSpec> mainMenu() {
    return kMenus;
}

// Separators stay in the span, so callers skip CommandId::None themselves.
std::span<const CommandId> toolbarButtons() {
    return kToolbar;
}

// Counted from kToolbar, not from the toolbarImage values, giving 18 for this list; it equals the
// highest toolbarImage plus one only while the two tables are kept in step.
int toolbarImageCount() {
    return static_cast<int>(std::count_if(kToolbar.begin(), kToolbar.end(),
                                          [](CommandId id) { return id != CommandId::None; }));
}

// A fixed set of four ids, read from neither table, so a new select command has to be added here
// as well.
bool isSelectCommand(CommandId id) {
    return id == CommandId::SelectMeasure || id == CommandId::SelectTrap ||
           id == CommandId::SelectCheckValue || id == CommandId::SelectControlValue;
}

// Unknown ids and CommandId::None have no spec and so count as not expert.
bool isExpertCommand(CommandId id) {
    const CommandSpec* spec = findCommand(id);
    return spec != nullptr && spec->expertOnly;
}

}  // namespace ov::editor
