#pragma once
// The standard toolbar's pictures that the style has no icon for: the edit, export, page,
// legend, control-value and window-arrangement commands, drawn in code at 16 pixels.
#include <QIcon>

#include "viewer/main_frame.h"

namespace ov::viewer {

// The picture of a toolbar command; a null icon for a command the style already draws.
QIcon toolbarIcon(FrameCommand command);

}  // namespace ov::viewer
