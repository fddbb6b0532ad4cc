#pragma once
// The chart's legend laid out without a widget: which lines of text each series' entry gets
// and where the entry goes. Names get the room they need before anything is cut: the device
// every measure shares is written once above the entries instead of in each, and a name too
// long for its room wraps onto further rows (after a space or a point of its path, never
// inside a word); only a name that would need more than kLegendMaxLines rows, or a word
// wider than a whole row, is cut, with "…".
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace ov::viewer {

// How wide a text is drawn, in pixels: the chart passes its font's measure.
using TextWidth = std::function<double(const QString&)>;

// "[Сервер] " when every name begins with the same device in brackets, else empty.
QString sharedDevicePrefix(const std::vector<QString>& names);

// `text` in lines no wider than `width`: broken after a space, a point or a comma, never
// inside a word; a word wider than `width` alone is cut to it with "…"; at most `maxLines`
// lines, the last one ending in "…" when the text needs more. `cut`, when given, is set
// when anything was cut. Every line holds at least one character.
QStringList wrapText(const QString& text, double width, const TextWidth& measure, int maxLines,
                     bool* cut = nullptr);

inline constexpr int kLegendMaxLines = 3;

enum class LegendPlacement {
    Right,   // one entry under the other, beside the plot
    Bottom,  // entries side by side in rows, under the plot
};

struct LegendEntry {
    int series = -1;  // the name's index; -1 for the shared device's heading, drawn bare
    QStringList lines;
    QRectF box;  // marker and text, from the legend's top left corner
    bool operator==(const LegendEntry&) const = default;
};

struct LegendLayout {
    std::vector<LegendEntry> entries;  // the heading first when there is one
    QSizeF size;
    bool operator==(const LegendLayout&) const = default;
};

// The legend of `names` in `width` pixels: beside the plot as wide as its widest name needs
// up to that width (wider, up to `widest`, only where a name would have to be cut), or
// under it in rows of that width. `line` is the height of a row of text; an entry's marker
// is a square a little smaller than that, before its text.
LegendLayout layoutLegend(const std::vector<QString>& names, LegendPlacement placement,
                          double width, double widest, double line, const TextWidth& measure);

}  // namespace ov::viewer
