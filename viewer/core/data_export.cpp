/*
 * Turns a data reader's table into CSV text and formats the times the export, the grid and the
 * printed title use. dataTableCsv reads the headings, then the time column and each value column
 * row by row. copyColumnsAndPeriod builds a fresh reader with the same columns and period, which
 * an export load can fill without touching the window's reader.
 */
#include "viewer/core/data_export.h"

#include <algorithm>

#include "model/measure_types.h"
#include "platform/chart_time.h"
#include "viewer/core/data_grid_model.h"
#include "viewer/core/date_formats.h"

namespace ov::viewer {

QString shortDateTime(int64_t utc, const QLocale& locale) {
    return FormatShortDate(utc, locale) + QLatin1Char(' ') + FormatTime(utc, locale);
}

QString chartPrintTitle(const QString& windowTitle, int64_t firstUtc, int64_t lastUtc,
                        const QLocale& locale) {
    return QStringLiteral("Гистограмма \"") + windowTitle + QStringLiteral("\" за период с ") +
           shortDateTime(firstUtc, locale) + QStringLiteral(" по ") +
           shortDateTime(lastUtc, locale);
}

QString dataTableCsv(CQLMSNMPDataClientReader& reader, const CsvFormat& format,
                     const QLocale& locale) {
    const int32_t columns = reader.GetMeasureCount();
    std::vector<CsvCell> cells;
    // The fixed time heading is written bare; measure headings are quoted so a separator or quote
    // inside a name stays in its cell.
    cells.push_back({QStringLiteral("StartTime"), false});
    for (int32_t c = 0; c < columns; ++c)
        cells.push_back({columnHeading(reader, c), true});
    QString text = csvLine(cells, format.separator);

    const double* times = reader.GetTimes();
    // No time column means no table yet, and GetCount is -1 before a table, so both give zero
    // rows.
    const int32_t rows = times ? std::max(0, reader.GetCount()) : 0;
    for (int32_t r = 0; r < rows; ++r) {
        cells.clear();
        const int64_t utc = ov::platform::utc_from_chart_time(times[r]);
        cells.push_back({shortDateTime(utc, locale), true});
        for (int32_t c = 0; c < columns; ++c) {
            const double* values = reader.GetValues(c);
            // A column without values writes every one of its rows as missing.
            const double v = values ? values[r] : kNoValue;
            if (v == kNoValue || is_missing_value(v)) {
                cells.push_back({QString(), false});
                continue;
            }
            // Six decimals whatever the process locale, then the user's decimal sign.
            cells.push_back(
                {QString::number(v, 'f', 6).replace(QLatin1Char('.'), format.decimalPoint), false});
        }
        text += csvLine(cells, format.separator);
    }
    return text;
}

std::unique_ptr<CQLMSNMPDataClientReader> copyColumnsAndPeriod(CQLMSNMPDataClientReader& reader) {
    auto copy = std::make_unique<CQLMSNMPDataClientReader>(reader.config());
    for (int32_t c = 0; c < reader.GetMeasureCount(); ++c) {
        copy->AddMeasure(reader.GetDevice(c), reader.GetMeasure(c));
        // The display settings are copied by index right after the column is added, so the copy's
        // bounds, colour and scale match the window's.
        copy->SetMax(c, reader.GetMax(c));
        copy->SetMin(c, reader.GetMin(c));
        copy->SetColor(c, reader.GetColor(c));
        copy->SetScaleType(c, reader.GetScaleType(c));
    }
    // The period is copied last; the copy holds no table until its load's answer is set.
    copy->SetPeriod(reader.GetStart(), reader.GetStop(), reader.GetIntervalType(),
                    reader.GetInterval());
    return copy;
}

}  // namespace ov::viewer
