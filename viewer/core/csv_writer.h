#pragma once
// The viewer's CSV files (the alarm lists and a window's data table): the system's narrow
// text (UTF-8 without a byte-order mark), lines ending in a single LF, cells separated by the
// user's list separator and, where asked, enclosed in double quotes with inner quotes doubled.
#include <QLocale>
#include <QString>
#include <vector>

namespace ov::viewer {

// `"` + text with every `"` doubled + `"`.
QString QuoteCsv(const QString& text);

// The separator and decimal sign of the user's locale. Locales that write decimals with a
// comma separate lists with a semicolon, so a number never splits into two cells.
struct CsvFormat {
    QString separator = QStringLiteral(",");
    QChar decimalPoint = QLatin1Char('.');
};
CsvFormat csvFormatFor(const QLocale& locale);

struct CsvCell {
    QString text;
    bool quoted = true;
};

// One line: the cells joined by the separator, each quoted when asked, then "\n".
QString csvLine(const std::vector<CsvCell>& cells, const QString& separator);

// Writes the lines as they stand. The file is replaced only once everything is written, so
// a failed export never leaves half a file over an older one. False with the reason in
// `error` ("Невозможно записать файл <path>: <cause>").
bool writeCsvFile(const QString& path, const QString& text, QString& error);

}  // namespace ov::viewer
