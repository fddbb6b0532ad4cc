/*
 * Converts colours and logical fonts between the readers' and file's forms and Qt. Colours are
 * split and rebuilt byte by byte. chartRgb swaps the low and high bytes, so 0x00336699 becomes
 * 0x996633.
 */
#include "viewer/core/display_forms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ov::viewer {

QColor colorFromColorRef(ColorRef color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

ColorRef colorRefFromColor(const QColor& color) {
    return static_cast<ColorRef>(color.red()) | static_cast<ColorRef>(color.green()) << 8 |
           static_cast<ColorRef>(color.blue()) << 16;
}

uint32_t chartRgb(ColorRef color) {
    return (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

QFont fontFromLogFont(const LogFont& f) {
    QFont font(f.faceName);
    if (f.height != 0)
        font.setPixelSize(std::abs(f.height));
    // A weight of zero or below keeps Qt's default weight. Larger values are held within 1..1000.
    if (f.weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 1, 1000)));
    font.setItalic(f.italic != 0);
    font.setUnderline(f.underline != 0);
    font.setStrikeOut(f.strikeOut != 0);
    return font;
}

LogFont logFontFromFont(const QFont& font) {
    LogFont f;
    f.faceName = font.family();
    int pixels = font.pixelSize();
    // A font sized in points reports no pixel size, so it is converted at 96 dpi: 12 pt becomes 16
    // px and a height of -16.
    if (pixels <= 0)
        pixels = static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    f.height = -pixels;
    f.weight = static_cast<int32_t>(font.weight());
    f.italic = font.italic() ? 1 : 0;
    f.underline = font.underline() ? 1 : 0;
    f.strikeOut = font.strikeOut() ? 1 : 0;
    return f;
}

}  // namespace ov::viewer
