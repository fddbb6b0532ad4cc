#pragma once
// Colours and fonts between the forms the readers and the workspace keep and what Qt draws
// with: a colour is 0x00BBGGRR in the readers and the file, 0xRRGGBB for the chart; a font
// is the 92-byte logical font of the file.
#include <QColor>
#include <QFont>

#include "viewer/core/workspace_records.h"

namespace ov::viewer {

QColor colorFromColorRef(ColorRef color);
ColorRef colorRefFromColor(const QColor& color);
// The chart's 0xRRGGBB form of a reader colour (red and blue swapped).
uint32_t chartRgb(ColorRef color);

// The font a logical font describes: its face, a pixel size from the height (a negative
// height is the character height, a positive one the cell height; both are taken as the
// pixel size), weight, italic, underline and strike-out.
QFont fontFromLogFont(const LogFont& font);
// The logical font of a Qt font: the pixel size (or the point size at 96 dpi) as a negative
// height, so it round-trips through fontFromLogFont.
LogFont logFontFromFont(const QFont& font);

}  // namespace ov::viewer
