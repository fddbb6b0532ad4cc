// The alarm grids' rows: newest first, coloured by alarm type and age at a fixed clock, the
// release time of every released alarm and the other release columns of a released check
// alarm, the condition texts, texts cut at their field's end, and the CSV export of a grid.
#include "viewer/core/alarm_grid_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "viewer/core/client_readers.h"
#include "viewer/core/date_formats.h"
#include "viewercore/alarm_fixtures.h"
#include "viewercore/qt_app.h"

namespace ov::viewer {
namespace {

using testing::alarmBytes;
using testing::alarmRecord;
using testing::AlarmSpec;

// A fixed clock handed to every model, so colours that depend on an alarm's age come out the same
// on every run.
constexpr int64_t kNow = 1715770049;  // 2024-05-15 10:47:29 UTC

struct Grid {
    // The model reads the time from the lambda and formats with the Russian locale, which fixes
    // the decimal comma and the date texts the tests expect.
    explicit Grid(AlarmGridKind kind, std::vector<qlm_snmp_alarm_list_record> records)
        : model(
              kind, [] { return kNow; }, QLocale(QLocale::Russian, QLocale::Russia)),
          tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal) {
        // The reader takes the concatenated record bytes, and the model then builds its rows from
        // the reader.
        const auto bytes = alarmBytes(records);
        reader.SetRecords(bytes.data(), static_cast<uint32_t>(bytes.size()));
        model.setRecords(reader);
    }
    CQLMSNMPAlarmClientReader reader;
    AlarmGridModel model;
    // Declared after the model, so it is built on an already constructed model; in Fatal mode any
    // breach of the item model rules it detects aborts the test.
    QAbstractItemModelTester tester;
};

TEST(AlarmGridModel, NewestFirstWithHeadingsAndTexts) {
    testing::qtApp();
    // Two check alarms: the second overrides the device caption, value and condition, and being
    // last in the list it becomes row 0.
    Grid g(AlarmGridKind::Active,
           {alarmRecord({.raised = kNow - 120}), alarmRecord({.raised = kNow - 60,
                                                              .deviceCaption = "Шлюз",
                                                              .value = 31.25,
                                                              .comparer = comparer_greater_or_equal,
                                                              .border = 30.0})});
    // The active grid has six columns; the all-alarms grid adds four release columns, ten in all.
    ASSERT_EQ(g.model.rowCount(), 2);
    ASSERT_EQ(g.model.columnCount(), 6);
    const QStringList headings = {QStringLiteral("Время возникновения"),
                                  QStringLiteral("Устройство"),
                                  QStringLiteral("Показатель"),
                                  QStringLiteral("Полученное значение"),
                                  QStringLiteral("Условие возникновения"),
                                  QStringLiteral("Оповещение")};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(g.model.headerData(c, Qt::Horizontal).toString(), headings[c]) << c;
    // The list's last record is the top row.
    EXPECT_EQ(g.model.cellText(0, 1), QStringLiteral("Шлюз"));
    EXPECT_EQ(g.model.cellText(0, 2), QStringLiteral("Температура"));
    // The value cell uses the locale's decimal comma, while the condition texts keep the border in
    // %g form with a point.
    EXPECT_EQ(g.model.cellText(0, 3), QStringLiteral("31,25"));
    EXPECT_EQ(g.model.cellText(0, 4), QStringLiteral("больше или равно 30"));
    EXPECT_EQ(g.model.cellText(0, 5), QStringLiteral("Дежурный"));
    EXPECT_EQ(g.model.cellText(1, 1), QStringLiteral("Сервер"));
    EXPECT_EQ(g.model.cellText(1, 4), QStringLiteral("больше 25"));
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(g.model.cellText(0, 0),
              FormatShortDate(kNow - 60, ru) + QLatin1Char(' ') + FormatTime(kNow - 60, ru));
    EXPECT_TRUE(g.model.cellText(0, 6).isEmpty());  // no such column in the active grid
}

TEST(AlarmGridModel, ConditionTexts) {
    // A comparer the model has no text of its own for, such as 99, still gives a text, and a
    // border as large as 1e21 keeps its exponent form.
    const struct {
        int32_t comparer;
        double border;
        const char* text;
    } cases[] = {
        {comparer_greater, 30.0, "больше 30"},
        {comparer_less, -2.5, "меньше -2.5"},  // %g keeps the point whatever the locale
        {comparer_equal, 1e21, "равно 1e+21"},
        {99, 0.0, "неравно 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conditionText(c.comparer, c.border), QString::fromUtf8(c.text)) << c.text;
}

// A trap alarm raised 30 seconds before kNow keeps its colour in the all grid and one raised 31
// seconds before loses it, while the active grid colours both.
TEST(AlarmGridModel, ColoursByTypeAndAgeAndReleaseColumns) {
    testing::qtApp();
    // A default-constructed QColor is invalid; the model returns it for a row it leaves
    // uncoloured.
    const QColor none;
    const struct {
        const char* name;
        AlarmSpec spec;
        QColor active;
        QColor all;
        // 0: no release column, 1: the release time alone, 4: all four.
        int releaseColumns;
    } cases[] = {
        {"open check alarm", {.raised = kNow - 3600}, kCheckAlarmColor, kCheckAlarmColor, 0},
        {"fresh trap alarm",
         {.raised = kNow - 30, .type = alarm_type_trap},
         kTrapAlarmColor,
         kTrapAlarmColor,
         0},
        {"trap alarm past its hold",
         {.raised = kNow - 31, .type = alarm_type_trap},
         kTrapAlarmColor,
         none,
         0},
        {"released check alarm",
         {.raised = kNow - 600, .released = kNow - 60},
         kCheckAlarmColor,
         none,
         4},
        {"released trap alarm",
         {.raised = kNow - 600, .released = kNow - 570, .type = alarm_type_trap},
         kTrapAlarmColor,
         none,
         1},
        {"unknown type", {.raised = kNow, .type = alarm_type_unknown}, none, none, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grid active(AlarmGridKind::Active, {alarmRecord(c.spec)});
        Grid all(AlarmGridKind::All, {alarmRecord(c.spec)});
        EXPECT_EQ(active.model.rowColor(0), c.active);
        EXPECT_EQ(all.model.rowColor(0), c.all);
        // The background role of a cell carries the row colour, checked here on column 5.
        EXPECT_EQ(all.model.index(0, 5).data(Qt::BackgroundRole).value<QColor>(), c.all);
        EXPECT_EQ(all.model.columnCount(), 10);
        if (c.releaseColumns >= 1) {
            EXPECT_EQ(all.model.cellText(0, 6),
                      FormatShortDate(c.spec.released, QLocale(QLocale::Russian, QLocale::Russia)) +
                          QLatin1Char(' ') +
                          FormatTime(c.spec.released, QLocale(QLocale::Russian, QLocale::Russia)));
        }
        if (c.releaseColumns == 4) {
            EXPECT_EQ(all.model.cellText(0, 7), QStringLiteral("24"));
            EXPECT_EQ(all.model.cellText(0, 8), QStringLiteral("меньше 24.5"));
            EXPECT_EQ(all.model.cellText(0, 9), QStringLiteral("Отбой"));
        }
        // Columns past the filled ones stay empty: 6 to 9 for an open alarm, 7 to 9 for a released
        // trap alarm, none for a released check alarm.
        for (int col = 6 + c.releaseColumns; col < 10; ++col)
            EXPECT_TRUE(all.model.cellText(0, col).isEmpty()) << col;
    }
}

TEST(AlarmGridModel, TextsEndAtTheirFieldAndMissingValuesAreEmpty) {
    testing::qtApp();
    // A caption that fills its whole field without a terminating zero stops at the field's
    // end instead of running into the next field.
    qlm_snmp_alarm_list_record::Bytes bytes = alarmRecord({.raised = kNow}).bytes();
    // The device caption is filled to its last byte, leaving no zero before the next field.
    std::memset(bytes.data() + alarm_list_offset::device_caption, 'A',
                alarm_list_offset::caption_size);
    qlm_snmp_alarm_list_record full(bytes);
    qlm_snmp_alarm_list_record unknown = qlm_snmp_alarm_list_record::unknown();
    // The last record is the top row, so the full record is row 0 and the unknown one is row 1.
    Grid g(AlarmGridKind::All, {unknown, full});
    // The caption stops at the field's end, 256 letters, and the measure caption after it is still
    // read intact.
    EXPECT_EQ(g.model.cellText(0, 1), QString(256, QLatin1Char('A')));
    EXPECT_EQ(g.model.cellText(0, 2), QStringLiteral("Температура"));
    EXPECT_EQ(g.model.cellText(1, 3), QString());  // the unknown record has no value
    EXPECT_EQ(g.model.cellText(1, 1), QStringLiteral("Unknow"));

    // A reader emptied by a later load empties the grid.
    g.reader.SetRecords(nullptr, 0);
    g.model.setRecords(g.reader);
    EXPECT_EQ(g.model.rowCount(), 0);
}

TEST(AlarmGridModel, CsvExportOfAGrid) {
    testing::qtApp();
    Grid g(AlarmGridKind::Active,
           {alarmRecord({.raised = kNow - 60, .deviceCaption = "Шлюз \"Север\""}),
            alarmRecord({.raised = kNow, .measureCaption = "Влажность"})});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alarms.csv"));
    QString error;
    // With a German locale and a writable path the export succeeds; on failure the error text is
    // printed with the assertion.
    ASSERT_TRUE(ExportGridToCsv(g.model, path, QLocale(QLocale::German, QLocale::Germany), error))
        << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);  // heading, two rows, and the empty rest after the last LF
    // Every field, headings included, is quoted, and fields are separated by semicolons.
    EXPECT_EQ(lines[0], QStringLiteral("\"Время возникновения\";\"Устройство\";\"Показатель\";"
                                       "\"Полученное значение\";\"Условие возникновения\";"
                                       "\"Оповещение\""));
    // Row 1 is the record raised at kNow, the later of the two, so it carries the measure caption
    // Влажность.
    EXPECT_TRUE(lines[1].contains(QStringLiteral(";\"Сервер\";\"Влажность\";\"27,5\";")))
        << lines[1].toStdString();
    // Quotes inside a field are doubled, so each inner quote of Шлюз "Север" is written twice.
    EXPECT_TRUE(lines[2].contains(QStringLiteral(";\"Шлюз \"\"Север\"\"\";")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].isEmpty());

    // A folder that does not exist: reported, not ignored.
    EXPECT_FALSE(ExportGridToCsv(g.model, dir.filePath(QStringLiteral("none/alarms.csv")),
                                 QLocale::c(), error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace ov::viewer
