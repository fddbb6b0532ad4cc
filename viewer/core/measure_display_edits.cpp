/*
 * Helpers for the measure display settings form. They label the data reader's columns, hold meter
 * bounds to the range the form shows, convert bounds to and from text, and pick the columns an
 * edit reaches.
 */
#include "viewer/core/measure_display_edits.h"

#include <algorithm>
#include <cmath>

#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "viewer/core/viewer_document.h"

namespace ov::viewer {

QStringList measureColumnLabels(const ViewerDocument& document) {
    QStringList labels;
    CQLMSNMPDataClientReader* reader = document.dataReader();
    if (!reader)
        return labels;
    for (int32_t c = 0; c < reader->GetMeasureCount(); ++c) {
        const qlm_snmp_device* device = document.DeviceOfColumn(c);
        const qlm_snmp_measure* measure = document.MeasureOfColumn(c);
        const QString deviceName =
            device ? ov::gui::toQString(device->name()) : QString::number(reader->GetDevice(c));
        const QString measureName =
            measure ? ov::gui::toQString(measure->name()) : QString::number(reader->GetMeasure(c));
        labels << deviceName + QLatin1Char('.') + measureName;
    }
    return labels;
}

double shownMinimum(double minimum) {
    if (minimum == kNoValue)
        return 0.0;
    // The missing-value marker shows as 0. Any other minimum is held at no less than the marker's
    // negative.
    return std::max(minimum, -kNoValue);
}

double shownMaximum(double maximum) {
    return std::min(maximum, kShownMaximumLimit);
}

QString boundText(double value, const QLocale& locale) {
    QLocale shown = locale;
    shown.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen significant digits with no group separators, so parseBound reads the text back:
    // 1.7e30 gives "1.7E+30".
    return shown.toString(value, 'G', 15);
}

std::optional<double> parseBound(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    // The C locale accepts a decimal point where the user's locale expects a comma, so "2.5" still
    // parses.
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    // Text such as "inf" or "nan" parses but is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::vector<int> editedColumns(int current, bool multiSelection, const std::vector<int>& selected,
                               int columnCount) {
    std::vector<int> columns;
    auto add = [&](int c) {
        // Out-of-range and repeated columns are skipped. The current column goes first, so with
        // current -1 and no multiple selection the result is empty.
        if (c >= 0 && c < columnCount &&
            std::find(columns.begin(), columns.end(), c) == columns.end())
            columns.push_back(c);
    };
    add(current);
    if (multiSelection)
        for (int c : selected)
            add(c);
    return columns;
}

}  // namespace ov::viewer
