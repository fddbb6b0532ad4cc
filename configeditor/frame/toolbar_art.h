#pragma once
// The toolbar's and the settings list's pictures, drawn in code: one small glyph per command,
// coloured by the part of the configuration the command works on, and one per settings entry.
#include <QIcon>

#include "configeditor/core/command_table.h"
#include "configeditor/core/navigation_model.h"

namespace ov::editor {

// The picture of a toolbar command; a null icon for a command without one.
QIcon toolbarIcon(CommandId id);
// The 32-pixel picture of an entry of the navigation's settings list.
QIcon settingsIcon(SettingsEntry entry);

}  // namespace ov::editor
