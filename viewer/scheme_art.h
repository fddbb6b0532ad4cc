#pragma once
// The scheme page's own pictures: the state bitmaps of the two-state measures (contacts and
// gas sensors) and the stand-in drawn where no meter picture can be made.
#include <QImage>
#include <QSize>

namespace ov::viewer {

struct SchemeItem;

// State bitmap `id` (220 LPG detected, 221 CNG detected, 222 no gas, 223 contact closed,
// 224 contact open) at 64 x 64; a null image for any other id.
QImage schemeStateBitmap(int id);

// A plain scale of the item's value between its bounds in its colour, with the value text,
// at `size`; used while the meter renderer gives no picture.
QImage schemeFallbackMeter(const SchemeItem& item, QSize size);

}  // namespace ov::viewer
