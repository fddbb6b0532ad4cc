#pragma once
// The screenshot program's pictures of a window's data page and of its printed chart.
#include <QString>

namespace ov::viewer::testing {

// Writes data_grid.png (missing and alarm cells under long names), data_grid_empty.png and
// chart_print.png (the printed page at screen resolution) into the folder; the number of
// pictures that could not be made.
int shootDataPages(const QString& folder);

}  // namespace ov::viewer::testing
