#pragma once
// A meter: a small gauge picture of one measure's current value, drawn by the project's own
// renderer. The current-value list and the scheme page show it; both ask for a column's
// picture and whether a value is in alarm.
#include <QImage>
#include <cstdint>

class qlm_snmp_measure;

namespace ov::viewer {

class ViewerDocument;

// Whether `value` meets one of the measure's checks, enabled or not, at `nowUtc` (seconds
// since 1970). The checks judge a scratch copy of the measure's value storage: showing a
// value never writes the configuration.
bool measure_in_alarm(const qlm_snmp_measure& measure, double value, int64_t nowUtc);

// The meter of the window's column at width x height pixels (0: the document's meter size);
// a null image when the window has no measures, the measure is gone or nothing could be drawn.
QImage meter_picture(const ViewerDocument& document, int column, int width, int height,
                     int64_t nowUtc);

}  // namespace ov::viewer
