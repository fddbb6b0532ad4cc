/*
 * Builds CSV lines from cells and writes the finished text as UTF-8 through QSaveFile.
 */
#include "viewer/core/csv_writer.h"

#include <QSaveFile>

namespace ov::viewer {

QString QuoteCsv(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

CsvFormat csvFormatFor(const QLocale& locale) {
    CsvFormat format;
    const QString decimal = locale.decimalPoint();
    // Only the first character of the locale's decimal point counts, and an empty one falls back
    // to '.'. A locale that writes 3,5 gets ';' between cells.
    format.decimalPoint = decimal.isEmpty() ? QLatin1Char('.') : decimal.front();
    if (format.decimalPoint == QLatin1Char(','))
        format.separator = QStringLiteral(";");
    return format;
}

QString csvLine(const std::vector<CsvCell>& cells, const QString& separator) {
    QString line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += separator;
        line += cells[i].quoted ? QuoteCsv(cells[i].text) : cells[i].text;
    }
    line += QLatin1Char('\n');
    return line;
}

bool writeCsvFile(const QString& path, const QString& text, QString& error) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // A failed open, a short write or a failed commit all count as failure; without a commit
    // QSaveFile drops its temporary file and the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("Невозможно записать файл %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace ov::viewer
