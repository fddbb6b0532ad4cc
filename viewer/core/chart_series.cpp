/*
 * Copies a data reader's table and its columns' names, colours and marks into a ChartSource, then
 * builds from that copy the chart's series and answers which stored point lies nearest a hover
 * time. Only captureChartSource reads the reader and the config; buildChartModel and
 * nearestStoredPoint use the copied source alone, so they can run away from the reader.
 * Throughout, the value of row k sits at times[k + 1], so times holds one entry more than each
 * column. Runs end at rows without a value, and with pixel columns each run is thinned to its
 * extremes per column.
 */
#include "viewer/core/chart_series.h"

#include <algorithm>
#include <cmath>

#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "model/period_arithmetic.h"
#include "viewer/core/display_names.h"

namespace ov::viewer {

namespace {

// A check gives a mark only when it is enabled, has a control value, has a measure type (the
// control's own, else the measure's) and has an alarm value that converts to a number; any other
// check is skipped, so the list can be empty.
std::vector<ChartMark> marksOf(const qlm_snmp_measure& measure) {
    std::vector<ChartMark> marks;
    for (const qlm_snmp_measure_control_value* check : measure.checks()) {
        const qlm_snmp_control_value* control = check->control_value();
        if (!check->enabled() || !control)
            continue;
        const qlm_snmp_measure_type* type =
            control->measure_type() ? control->measure_type() : measure.measure_type();
        if (!type)
            continue;
        const double value = type->value_to_double(control->alarm_value());
        if (is_missing_value(value))
            continue;
        ChartMark mark;
        mark.value = value;
        mark.comparer = control->comparer();
        mark.fillAbove =
            mark.comparer == comparer_greater || mark.comparer == comparer_greater_or_equal;
        mark.fillBelow = mark.comparer == comparer_less || mark.comparer == comparer_less_or_equal;
        marks.push_back(mark);
    }
    return marks;
}

// Both kNoValue and the model's missing value count as gaps, and each gap ends the current run.
bool hasValue(double value) {
    return value != kNoValue && !is_missing_value(value);
}

// Which of `columns` equal parts of [start, stop] a time falls in; the stop itself belongs
// to the last part.
class ColumnOf {
  public:
    // A zero-length or reversed axis gets scale 0, so every time falls in column 0. Example: start
    // 0, stop 100, 10 columns gives scale 0.1, so time 35 goes to floor(3.5) = 3.
    ColumnOf(double start, double stop, int columns)
        : m_start(start),
          m_scale(stop > start ? columns / (stop - start) : 0.0),
          m_last(columns - 1) {}
    int operator()(double time) const {
        const double at = std::floor((time - m_start) * m_scale);
        // Times before the start clamp to 0. Times at or past the stop clamp to the last column:
        // time 100 gives 10, which becomes 9.
        return at < 0.0 ? 0 : at > m_last ? m_last : static_cast<int>(at);
    }

  private:
    double m_start;
    double m_scale;
    int m_last;
};

// Appends the lowest and the highest point of run[from, to) in time order (one point when
// they are the same).
void keepExtremes(const std::vector<ChartPoint>& run, size_t from, size_t to,
                  std::vector<ChartPoint>& out) {
    // Strict comparisons keep the earliest of equal values. Pushing the smaller index first keeps
    // the pair in time order.
    size_t low = from;
    size_t high = from;
    for (size_t i = from + 1; i < to; ++i) {
        if (run[i].value < run[low].value)
            low = i;
        if (run[i].value > run[high].value)
            high = i;
    }
    out.push_back(run[std::min(low, high)]);
    if (low != high)
        out.push_back(run[std::max(low, high)]);
}

// Groups consecutive points that fall in the same column. If a column is reached again after
// another column, that starts a new group. The run must not be empty, since front() and back() are
// read; close() never passes an empty one. Example: columns 0,0,0,1 with values 5,2,8,3 keep 2 and
// 8, then 3, and 5 is put back in front.
std::vector<ChartPoint> reduceRun(const std::vector<ChartPoint>& run, const ColumnOf& columnOf) {
    std::vector<ChartPoint> out;
    size_t from = 0;
    while (from < run.size()) {
        const int column = columnOf(run[from].time);
        size_t to = from + 1;
        while (to < run.size() && columnOf(run[to].time) == column)
            ++to;
        keepExtremes(run, from, to, out);
        from = to;
    }
    // The line still starts and ends where the run does, next to a gap or the axis's end.
    if (!(out.front() == run.front()))
        out.insert(out.begin(), run.front());
    if (!(out.back() == run.back()))
        out.push_back(run.back());
    return out;
}

}  // namespace

ChartSource captureChartSource(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                               bool controlValuesShown) {
    ChartSource source;
    captureChartSource(reader, config, controlValuesShown, source);
    return source;
}

void captureChartSource(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                        bool controlValuesShown, ChartSource& source) {
    // The reader's count is its row count minus one, and its times column holds one more entry.
    // The source therefore copies n + 1 times but only n values.
    const int32_t n = reader.GetCount();
    const double* times = reader.GetTimes();
    const bool table = n >= 1 && times;
    // Cleared before the table check, so a source reused after an answer without a table keeps no
    // stale times or flag.
    source.shortened = false;
    source.times.clear();
    if (table) {
        source.times.assign(times, times + n + 1);
        // The window's grid starts at its period's start; a table starting a row or more
        // later was shortened by the service's bound.
        const double step = add_period_units(reader.GetIntervalType(), 0.0, reader.GetInterval());
        // The step is one grid interval as add_period_units gives it from time 0. A non-positive
        // step never marks the table shortened.
        source.shortened = step > 0.0 && times[0] - reader.GetStart() >= step;
    }
    // A negative measure count gives no columns. Existing Column objects stay in place, so their
    // vectors keep their capacity.
    source.columns.resize(static_cast<size_t>(std::max(reader.GetMeasureCount(), 0)));
    for (int32_t c = 0; c < reader.GetMeasureCount(); ++c) {
        ChartSource::Column& column = source.columns[static_cast<size_t>(c)];
        column.color = reader.GetColor(c);
        const qlm_snmp_device* device = findDevice(config, reader.GetDevice(c));
        const qlm_snmp_measure* measure = findDeviceMeasure(device, reader.GetMeasure(c));
        // A device or measure that the config no longer has is shown by its ids as "[device]
        // measure".
        column.name =
            device && measure
                ? ov::gui::toQString(measure_display_name(*device, *measure))
                : QStringLiteral("[%1] %2").arg(reader.GetDevice(c)).arg(reader.GetMeasure(c));
        const double* values = reader.GetValues(c);
        column.values.clear();
        if (table && values)
            column.values.assign(values, values + n);
        column.marks.clear();
        // The measure is found by its id alone through the config, not through the column's
        // device.
        if (controlValuesShown && config) {
            if (const qlm_snmp_measure* checked = config->find_measure(reader.GetMeasure(c)))
                column.marks = marksOf(*checked);
        }
    }
}

ChartModel buildChartModel(const ChartSource& source, int pixelColumns) {
    ChartModel model;
    // Fewer than two times gives an empty model with drawn false.
    if (source.times.size() < 2)
        return model;
    const size_t n = source.times.size() - 1;
    model.drawn = true;
    // Example: times {0,10,20,30} give n = 3 and an axis from 10 to 30, while shownSeconds spans
    // 30 from times[0].
    model.axisStart = source.times[1];
    model.axisStop = source.times[n];
    model.shortened = source.shortened;
    model.shownSeconds = source.times[n] - source.times[0];
    // At least one column, so the scale stays finite even when pixelColumns is 0 and the runs are
    // not reduced.
    const ColumnOf columnOf(model.axisStart, model.axisStop, std::max(1, pixelColumns));
    for (const ChartSource::Column& column : source.columns) {
        ChartSeries series;
        series.color = column.color;
        series.name = column.name;
        series.marks = column.marks;
        std::vector<ChartPoint> run;
        // One run can hold every row: reserved once, so a long run is not copied up through
        // ever larger buffers (the pages it does not reach are never touched).
        run.reserve(std::min(column.values.size(), n));
        // Ends the current run as a segment, reduced or moved as it is. clear() leaves the
        // moved-from vector empty for the next run.
        auto close = [&] {
            if (run.empty())
                return;
            series.segments.push_back(pixelColumns > 0 ? reduceRun(run, columnOf) : std::move(run));
            run.clear();
        };
        // Bounded by both sizes, so a column shorter than the times is never read past its end.
        for (size_t k = 0; k < column.values.size() && k < n; ++k) {
            if (!hasValue(column.values[k])) {
                close();
                continue;
            }
            run.push_back({source.times[k + 1], column.values[k]});
        }
        close();
        model.series.push_back(std::move(series));
    }
    return model;
}

ChartModel buildChartModel(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                           bool controlValuesShown) {
    return buildChartModel(captureChartSource(reader, config, controlValuesShown));
}

bool nearestStoredPoint(const ChartSource& source, int column, double time, ChartPoint& point) {
    if (column < 0 || static_cast<size_t>(column) >= source.columns.size() ||
        source.times.size() < 2)
        return false;
    const std::vector<double>& values = source.columns[static_cast<size_t>(column)].values;
    const size_t n = std::min(values.size(), source.times.size() - 1);
    // Point k lies at times[k + 1]; the first at or after `time`, then outwards both ways.
    const auto at = std::lower_bound(source.times.begin() + 1, source.times.begin() + 1 + n, time);
    const size_t right0 = static_cast<size_t>(at - (source.times.begin() + 1));
    size_t right = right0;
    size_t left = right0;  // candidates below are left - 1
    while (right < n && !hasValue(values[right]))
        ++right;
    while (left > 0 && !hasValue(values[left - 1]))
        --left;
    const bool hasRight = right < n;
    const bool hasLeft = left > 0;
    if (!hasRight && !hasLeft)
        return false;
    size_t k = 0;
    if (hasRight && hasLeft)
        k = source.times[right + 1] - time < time - source.times[left] ? right : left - 1;
    else
        k = hasRight ? right : left - 1;
    point = {source.times[k + 1], values[k]};
    return true;
}

QString chartTimeLabelPattern() {
    // Day, month, four-digit year, then a 24-hour time with seconds.
    return QStringLiteral("dd.MM.yyyy HH:mm:ss");
}

}  // namespace ov::viewer
