/*
 * Checks the exports of the data window. dataTableCsv writes a header of StartTime and the quoted
 * column names. It then writes one line per row except the last, each with the row's local time in
 * quotes and values to six decimals with the locale's decimal point, leaving an empty cell where
 * there is no value. copyColumnsAndPeriod copies a reader's columns, their settings and the period
 * but not the table. chartPrintTitle names a window and its period in local time.
 */
#include "viewer/core/data_export.h"

#include <gtest/gtest.h>

#include "model/config.h"
#include "viewercore/scoped_zone.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using testing::makeViewerConfig;
using testing::ScopedZone;
using testing::setTable;
using testing::wall;

// Shorthand for the no-value marker.
constexpr double N = kNoValue;

const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(DataExport, HeaderAndOneLinePerRowInTheLocalesSeparators) {
    // Sets the local zone so wall times print as given.
    ScopedZone zone("MSK-3");
    auto config = makeViewerConfig();
    // A name with a quote, so the header shows the doubling.
    config->find_measure(103)->set_name("Влажность \"А\"");
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(100, 103);
    // Two rows, the last only closing the period: one line under the header.
    setTable(reader, {100, 101, 100, 103},
             {{wall(2024, 1, 2, 3, 4, 5), wall(2024, 1, 2, 3, 9, 5)}, {12.5, 1}, {N, 2}});

    struct Case {
        const char* name;
        QLocale locale;
        QString text;
    } cases[] = {
        {"semicolon and comma", kRussian,
         QStringLiteral("StartTime;\"[Сервер] Температура.(°C)\";\"[Сервер] Зал.Влажность "
                        "\"\"А\"\".(%)\"\n"
                        "\"02.01.2024 03:04:05\";12,500000;\n")},
        {"comma and point", kEnglish,
         QStringLiteral("StartTime,\"[Сервер] Температура.(°C)\",\"[Сервер] Зал.Влажность "
                        "\"\"А\"\".(%)\"\n") +
             QStringLiteral("\"%1\",12.500000,\n")
                 .arg(shortDateTime(ov::platform::utc_from_chart_time(wall(2024, 1, 2, 3, 4, 5)),
                                    kEnglish))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 0 prints at 03:04:05. Its second column has no value, so the line ends with a bare
        // separator after 12,500000 or 12.500000.
        EXPECT_EQ(dataTableCsv(reader, csvFormatFor(c.locale), c.locale).toStdString(),
                  c.text.toStdString());
    }
}

TEST(DataExport, AMissingValueLeavesAnEmptyCellBetweenTwoSeparators) {
    ScopedZone zone("UTC0");
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(100, 103);
    reader.AddMeasure(200, 201);
    setTable(reader, {100, 101, 100, 103, 200, 201},
             {{wall(2024, 1, 2), wall(2024, 1, 3), wall(2024, 1, 4)},
              {-1.25, 7, 0},
              {N, N, 0},
              {1e6, 3, 0}});
    // Three rows give two lines. (100, 103) has no values, so every line has an empty cell between
    // two separators, and 1e6 prints as 1000000,000000 with no digit grouping.
    const QString text = dataTableCsv(reader, csvFormatFor(kRussian), kRussian);
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);  // header, two rows, and nothing after the last LF
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";-1,250000;;1000000,000000")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(";7,000000;;3,000000"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].isEmpty());

    // Before any answer: the header alone.
    CQLMSNMPDataClientReader empty(config.get());
    empty.AddMeasure(100, 101);
    // With no table there are no rows, so only the header with its one column is written.
    EXPECT_EQ(dataTableCsv(empty, csvFormatFor(kRussian), kRussian),
              QStringLiteral("StartTime;\"[Сервер] Температура.(°C)\"\n"));
}

TEST(DataExport, TheCopyKeepsColumnsSettingsAndPeriodButNoTable) {
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    // Column 1 (100, 105) requests its source 104, which is why the answer lists (100, 104).
    reader.AddMeasure(100, 105);
    reader.SetColor(1, 0x123456);
    reader.SetMax(1, 80);
    reader.SetScaleType(1, 1);
    reader.SetPeriod(1000.0, 5000.0, 2, 3.0);
    setTable(reader, {100, 101, 100, 104}, {{1000, 2000}, {1, 2}, {3, 4}});

    auto copy = copyColumnsAndPeriod(reader);
    // The copy must ask for the same pairs, including the source pair that stands for 105.
    EXPECT_EQ(copy->dataRequestPairs(), reader.dataRequestPairs());
    EXPECT_EQ(copy->GetColor(1), 0x123456u);
    EXPECT_EQ(copy->GetMax(1), 80.0);
    EXPECT_EQ(copy->GetScaleType(1), 1);
    EXPECT_EQ(copy->GetStart(), 1000.0);
    EXPECT_EQ(copy->GetStop(), 5000.0);
    EXPECT_EQ(copy->GetIntervalType(), 2);
    EXPECT_EQ(copy->GetInterval(), 3.0);
    // No table was copied, so the count is -1, as for a reader that never got an answer.
    EXPECT_EQ(copy->GetCount(), -1);
}

TEST(DataExport, ThePrintedTitleNamesTheWindowAndItsPeriod) {
    ScopedZone zone("MSK-3");
    // The times are made from local wall-clock times, so the title should print them back
    // unchanged.
    const int64_t first = ov::platform::utc_from_chart_time(wall(2024, 5, 15, 8, 0, 0));
    const int64_t last = ov::platform::utc_from_chart_time(wall(2024, 5, 15, 10, 30, 0));
    // The window's name is quoted and followed by the first and last times in day.month.year form.
    EXPECT_EQ(chartPrintTitle(QStringLiteral("Серверная"), first, last, kRussian),
              QStringLiteral("Гистограмма \"Серверная\" за период с 15.05.2024 08:00:00 по "
                             "15.05.2024 10:30:00"));
}

}  // namespace
}  // namespace ov::viewer
