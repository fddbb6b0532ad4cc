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
    // The table begins later than the window asked for (the service keeps the newest rows
    // of a table too long to send): the chart covers only shownSeconds before its end.
    bool shortened = false;
    double shownSeconds = 0.0;
};

// A window's table and its columns' names, colours and marks, copied out of the reader on
// the GUI thread: plain data, so the series are built and reduced on another thread while
// the reader goes on loading.
struct ChartSource {
    struct Column {
        QString name;
        ColorRef color = 0;
        std::vector<double> values;  // GetCount() values; row k drawn at times[k + 1]
        std::vector<ChartMark> marks;
    };
    std::vector<double> times;  // GetCount() + 1 row times (chart times), empty: no table
    std::vector<Column> columns;
    bool shortened = false;
};

ChartSource captureChartSource(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                               bool controlValuesShown);
// The same into `source`, whose buffers are reused as far as they reach: a window refreshed
// every few seconds copies its table into the same memory each time instead of taking (and
// giving back) megabytes at every refresh.
void captureChartSource(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                        bool controlValuesShown, ChartSource& source);

// The value of row k is drawn at the time of row k + 1 (a row holds what was measured up to
// the next row's time), so n = GetCount() rows give n points. With pixelColumns above 0 the
// axis is cut into that many columns and each gap-free run keeps at most two points per
// column: its lowest and highest, in time order, and the run keeps its first and last
// point. The line then looks as with every point
// (peaks and dips stay), while a month of ten-second rows is drawn from a few thousand
// points. 0 keeps every point.
ChartModel buildChartModel(const ChartSource& source, int pixelColumns = 0);
ChartModel buildChartModel(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                           bool controlValuesShown);

// The stored point of a column nearest in time to `time` that has a value: what the chart's
// hover text shows, so it reads a stored value, never one between two rows. False when the
// column has no value at all.
bool nearestStoredPoint(const ChartSource& source, int column, double time, ChartPoint& point);

// The axis labels and the hover text of a point, in the pattern of formatWithPattern.
QString chartTimeLabelPattern();

}  // namespace ov::viewer
