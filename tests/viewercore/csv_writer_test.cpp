/*
 * Checks the CSV helpers. QuoteCsv wraps text in double quotes and doubles inner ones, and
 * csvFormatFor gives German and Russian a semicolon with a decimal comma, and US English and C a
 * comma with a decimal point. csvLine joins cells, quoting only the flagged ones, and ends with
 * LF. writeCsvFile writes plain UTF-8 or fails with a message.
 */
#include "viewer/core/csv_writer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace ov::viewer {
namespace {

TEST(CsvWriter, QuotesAndSeparatorsByLocale) {
    EXPECT_EQ(QuoteCsv(QStringLiteral("Порог \"30\"")), QStringLiteral("\"Порог \"\"30\"\"\""));
    // Even an empty string comes out as a pair of quotes.
    EXPECT_EQ(QuoteCsv(QString()), QStringLiteral("\"\""));

    struct Case {
        QLocale locale;
        QString separator;
        QChar decimal;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral(";"), QLatin1Char(',')},
        {QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral(";"), QLatin1Char(',')},
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral(","), QLatin1Char('.')},
        {QLocale::c(), QStringLiteral(","), QLatin1Char('.')},
    };
    for (const Case& c : cases) {
        const CsvFormat format = csvFormatFor(c.locale);
        EXPECT_EQ(format.separator, c.separator) << c.locale.name().toStdString();
        EXPECT_EQ(format.decimalPoint, c.decimal) << c.locale.name().toStdString();
    }

    // Each cell is text plus a quote flag, so an empty unquoted cell leaves two separators side by
    // side.
    EXPECT_EQ(csvLine({{QStringLiteral("StartTime"), false},
                       {QStringLiteral("[Сервер] Зал"), true},
                       {QString(), false},
                       {QStringLiteral("12,500000"), false}},
                      QStringLiteral(";")),
              QStringLiteral("StartTime;\"[Сервер] Зал\";;12,500000\n"));
}

TEST(CsvWriter, WritesUtf8WithoutBomAndReportsFailures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("alarms.csv"));
    QString error;
    ASSERT_TRUE(writeCsvFile(path, QStringLiteral("\"Устройство\"\n"), error))
        << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes must equal the plain UTF-8 encoding, so any leading byte-order mark would fail the
    // check.
    EXPECT_EQ(file.readAll(), QStringLiteral("\"Устройство\"\n").toUtf8());

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/alarms.csv"));
    EXPECT_FALSE(writeCsvFile(missing, QStringLiteral("x\n"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Невозможно записать файл ") + missing))
        << error.toStdString();
    // A failed write leaves no file behind.
    EXPECT_FALSE(QFile::exists(missing));
}

}  // namespace
}  // namespace ov::viewer
