#pragma once
// The editor's commands as data: every command id with its text, shortcut, status-line prompt,
// toolbar picture and whether only expert mode offers it, the main menu by position and the
// toolbar in button order. The frame builds one action per command from these tables and
// shares it between the menu and the toolbar.
#include <cstdint>
#include <span>

namespace ov::editor {

// The command ids keep their resource values: the stored layouts and the tests name them.
enum class CommandId : int32_t {
    None = 0,  // a separator in the toolbar table
    AddDeviceType = 32774,
    AddTypeMeasure = 32776,
    DeleteDeviceType = 32775,
    DeleteTypeMeasure = 32778,
    AddTypeTrap = 32779,
    DeleteTypeTrap = 32780,
    AddDevice = 32782,
    DeleteDevice = 32783,
    AddCheckFromList = 32786,
    DeleteCheck = 32787,
    CreateControlValue = 32789,
    DeleteControlValue = 32790,
    AddProfile = 32792,
    DeleteProfile = 32793,
    AddNewCheck = 32794,
    AddTypeMeasureGroup = 32795,
    AddTypeTrapGroup = 32796,
    DeleteTypeMeasureGroup = 32798,
    DeleteTypeTrapGroup = 32799,
    SelectMeasure = 32805,
    SelectTrap = 32808,
    SelectCheckValue = 32810,
    SelectControlValue = 32812,
    ViewSettings = 32821,
    ViewDevices = 32822,
    ViewControlValues = 32823,
    ViewNotifications = 32824,
    TestProfile = 32828,
    StartService = 32834,
    StopService = 32835,
    CleanConfigFile = 32868,
    AddUser = 32875,
    DeleteUser = 32876,
    RefreshActiveUsers = 32880,
    DisconnectUser = 32882,
    ChangeLog = 32888,
    Filter = 32891,
    Save = 57603,
    Copy = 57634,
    Cut = 57635,
    Paste = 57637,
    Undo = 57643,
    Redo = 57644,
    About = 57664,
    Exit = 57665,
    ToolBar = 59392,
    StatusBar = 59393,
};

struct CommandSpec {
    CommandId id;
    const char* text;      // UTF-8, from editor_strings.h
    const char* shortcut;  // portable key text for QKeySequence, nullptr for none
    // The status-line prompt; nullptr means the text itself.
    const char* statusTip;
    int toolbarImage;  // index into the toolbar pictures, -1 when not on the toolbar
    bool checkable;
    bool expertOnly;
};

// The top-level entries of the main menu by position.
enum class MenuId {
    File,
    Edit,
    View,
    DeviceTypes,
    Devices,
    ControlValues,
    Notifications,
    Users,
    Help
};

struct MenuSpec {
    MenuId id;
    const char* title;
    std::span<const CommandId> commands;
    // Outside expert mode the frame leaves the entry out.
    bool expertOnly;
};

// Every command the editor's menus, toolbar and context menus issue.
std::span<const CommandSpec> commandTable();
// What the table holds for a command; nullptr for an id not in the table.
const CommandSpec* findCommand(CommandId id);
// The main menu, every entry with its position in expert mode.
std::span<const MenuSpec> mainMenu();
// The toolbar buttons in order; CommandId::None is a separator.
std::span<const CommandId> toolbarButtons();
// The number of pictures the toolbar uses (one per button that is not a separator).
int toolbarImageCount();

// Whether the command belongs to the expert-only part of the editor.
bool isExpertCommand(CommandId id);
// The "select" commands (32805, 32808, 32810, 32812), which open the row a list of the right
// pane has selected; only such a list carries them out.
bool isSelectCommand(CommandId id);

}  // namespace ov::editor
