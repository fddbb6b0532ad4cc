#pragma once
// A window's data table as a CSV file: the header "StartTime" and the columns' display
// names, then one line per row with the row's start time and each column's value in six
// decimals with the locale's decimal sign (a missing value leaves its cell empty). The
// export loads its own copy of the table, so the window's pages are not disturbed by it.
#include <QLocale>
#include <QString>
#include <memory>

#include "viewer/core/client_readers.h"
#include "viewer/core/csv_writer.h"

namespace ov::viewer {

// "short date" + blank + "time" of the locale: how the grid, the export and the printed
// title write a row's time.
QString shortDateTime(int64_t utc, const QLocale& locale = QLocale());

// The printed chart's title: Гистограмма "<window title>" за период с <first> по <last>.
QString chartPrintTitle(const QString& windowTitle, int64_t firstUtc, int64_t lastUtc,
                        const QLocale& locale = QLocale());

// The whole file's text for what the reader holds.
QString dataTableCsv(CQLMSNMPDataClientReader& reader, const CsvFormat& format,
                     const QLocale& locale = QLocale());

// A reader over the same configuration with the same columns (and their display settings)
// and period as `reader`, but no table yet: what the export's load fills.
std::unique_ptr<CQLMSNMPDataClientReader> copyColumnsAndPeriod(CQLMSNMPDataClientReader& reader);

}  // namespace ov::viewer
