#pragma once
// The toolbar's pictures, drawn in code: one small glyph per command, coloured by the part of
// the configuration the command works on.
#include <QIcon>

#include "configeditor/core/command_table.h"

namespace ov::editor {

// The picture of a toolbar command; a null icon for a command without one.
QIcon toolbarIcon(CommandId id);

}  // namespace ov::editor
