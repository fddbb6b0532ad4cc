#pragma once
// The chart page on paper: a header (the program's picture, its name, the time of printing
// and the title naming the window and its period) and under it the window's chart, drawn as
// the chart page draws it and scaled to the page's width and the height left. Everything is
// painted straight onto the device, so printing leaves no file behind.
#include <QString>
#include <cstdint>

class QPainter;
class QPrinter;
class QRect;

namespace ov::viewer {

class ViewerDocument;

// Paints the page into `page` (device pixels) of a device of `dpi` dots per inch.
void paintChartPage(QPainter& painter, const QRect& page, int dpi, ViewerDocument& document,
                    int64_t nowUtc);

// One page on the printer the user chose; false with the cause when it cannot be started.
bool printChartPage(QPrinter& printer, ViewerDocument& document, int64_t nowUtc, QString& error);

}  // namespace ov::viewer
