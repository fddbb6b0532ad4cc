#pragma once
// The project's own icon art, drawn with QPainter: the pictures of the default icon lists
// (device types, devices, groups, measures, traps, control values and notification
// profiles) in the order the editor's icon indexes refer to them, at 20x16 and 64x64.
#include <QImage>
#include <QSize>
#include <QString>

namespace ov::icons {

// The pictures of the default lists: indexes 0 to kIconCount - 1.
inline constexpr int kIconCount = 91;

// What picture `index` shows, for the contact sheet and the art's README.
QString iconTitle(int index);

// Picture `index` at `size` (20x16 or 64x64), transparent around the drawing. Its edge is
// blended onto white and cut at half cover, as a list with a one-bit mask keeps it.
QImage renderIcon(int index, QSize size);

// The viewer's state pictures of two-state measures (contacts, gas, leak, motion, voltage,
// smoke), by their picture ids 187 to 217; the alarm forms are drawn in red on a red
// ground. Drawn as large as fits into `size`, centred, on a transparent ground; a null
// image for an id without a picture.
QImage renderStatePicture(int id, QSize size);

}  // namespace ov::icons
