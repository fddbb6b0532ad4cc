#pragma once
// What the chart page draws, worked out from a window's reader without a widget: one series
// per measure column with its display name and colour, its points split into runs without
// gaps (a row without a value breaks the line), and, when the window shows control values,
// a mark per enabled check of the measure with the side of the mark that is filled. The
// chart widget turns this into chart items and nothing more.
#include <QString>
#include <cstdint>
#include <vector>

#include "viewer/core/client_readers.h"
#include "viewer/core/workspace_records.h"

class qlm_snmp_config;

namespace ov::viewer {

struct ChartPoint {
    double time = 0.0;  // chart time
    double value = 0.0;
    bool operator==(const ChartPoint&) const = default;
};

// A check's threshold on the series' axis. The fills use the series colour half-transparent:
// above the mark for "greater" (2) and "greater or equal" (4), below it for "less" (3) and
// "less or equal" (5); "equal" (0) and "not equal" (1) fill nothing.
struct ChartMark {
    double value = 0.0;
    int32_t comparer = 0;
    bool fillAbove = false;
    bool fillBelow = false;
    bool operator==(const ChartMark&) const = default;
};

struct ChartSeries {
    QString name;        // measure_display_name, or the ids when the measure is gone
    ColorRef color = 0;  // as the reader keeps it; chartRgb() gives the chart's form
    std::vector<std::vector<ChartPoint>> segments;
    std::vector<ChartMark> marks;
};

struct ChartModel {
    // False when the reader has fewer than two rows: nothing is drawn.
    bool drawn = false;
    double axisStart = 0.0;  // the time of row 1
    double axisStop = 0.0;   // the time of the last row
    std::vector<ChartSeries> series;
};

// The value of row k is drawn at the time of row k + 1 (a row holds what was measured up to
// the next row's time), so n = GetCount() rows give n points.
ChartModel buildChartModel(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                           bool controlValuesShown);

// The axis labels and the hover text of a point, in the pattern of formatWithPattern.
QString chartTimeLabelPattern();

}  // namespace ov::viewer
