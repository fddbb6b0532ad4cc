#include "viewer/core/chart_series.h"

#include "configeditor/guicommon/qt_text.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "viewer/core/display_names.h"

namespace ov::viewer {

namespace {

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

}  // namespace

ChartModel buildChartModel(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                           bool controlValuesShown) {
    ChartModel model;
    const int32_t n = reader.GetCount();
    const double* times = reader.GetTimes();
    if (n < 1 || !times)
        return model;
    model.drawn = true;
    model.axisStart = times[1];
    model.axisStop = times[n];
    for (int32_t column = 0; column < reader.GetMeasureCount(); ++column) {
        ChartSeries series;
        series.color = reader.GetColor(column);
        const qlm_snmp_device* device = findDevice(config, reader.GetDevice(column));
        const qlm_snmp_measure* measure = findDeviceMeasure(device, reader.GetMeasure(column));
        series.name = device && measure
                          ? ov::gui::toQString(measure_display_name(*device, *measure))
                          : QStringLiteral("[%1] %2")
                                .arg(reader.GetDevice(column))
                                .arg(reader.GetMeasure(column));
        const double* values = reader.GetValues(column);
        std::vector<ChartPoint> run;
        for (int32_t k = 0; values && k < n; ++k) {
            if (values[k] == kNoValue || is_missing_value(values[k])) {
                if (!run.empty())
                    series.segments.push_back(std::move(run));
                run.clear();
                continue;
            }
            run.push_back({times[k + 1], values[k]});
        }
        if (!run.empty())
            series.segments.push_back(std::move(run));
        if (controlValuesShown && config) {
            if (const qlm_snmp_measure* checked = config->find_measure(reader.GetMeasure(column)))
                series.marks = marksOf(*checked);
        }
        model.series.push_back(std::move(series));
    }
    return model;
}

QString chartTimeLabelPattern() {
    return QStringLiteral("dd.MM.yyyy HH:mm:ss");
}

}  // namespace ov::viewer
