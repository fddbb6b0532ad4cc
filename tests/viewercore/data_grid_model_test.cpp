#include "viewer/core/data_grid_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <cstring>

#include "model/config.h"
#include "viewer/core/client_readers.h"
#include "viewercore/qt_app.h"
#include "viewercore/scoped_zone.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using testing::makeViewerConfig;
using testing::ScopedZone;
using testing::setTable;
using testing::wall;

constexpr double N = kNoValue;

// A "greater than 25" check on Температура of Сервер, switched off: the grid marks the
// values that meet it all the same.
void addDisabledCheck(qlm_snmp_config& config) {
    auto* control = config.add_control_value(
        std::make_unique<qlm_snmp_control_value>(500, "Перегрев", 0, config.find_measure_type(10)));
    control->set_comparer(comparer_greater);
    const double threshold = 25.0;
    control->alarm_value().resize(8);
    std::memcpy(control->alarm_value().data(), &threshold, 8);
    qlm_snmp_measure* measure = config.find_measure(101);
    measure
        ->append_check(
            std::make_unique<qlm_snmp_measure_control_value>(501, "Проверка", 0, measure, control))
        ->set_enabled(0);
}

TEST(DataGridModel, RowsOfTimesAndValuesWithMissingAndAlarmCells) {
    testing::qtApp();
    ScopedZone zone("MSK-3");
    auto config = makeViewerConfig();
    addDisabledCheck(*config);
    const std::vector<uint8_t> storageBefore = config->find_measure(101)->value();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(100, 103);
    reader.AddMeasure(100, 999);  // gone from the configuration

    DataGridModel model;
    model.setLocale(QLocale::c());
    model.setClock([] { return int64_t{1'715'770'049}; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setReader(&reader);
    // Before the first answer: the heading row and nothing under it.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);

    // Four rows; the last only closes the period and is not shown.
    setTable(reader, {100, 101, 100, 103, 100, 999},
             {{wall(2024, 5, 15, 10, 0), wall(2024, 5, 15, 10, 5, 30), wall(2024, 5, 15, 10, 10),
               wall(2024, 5, 15, 10, 15)},
              {20.0, 25.5, N, 99},
              {41.004, 1234567.891, -3.456, 99},
              {1, 2, 3, 4}});
    model.refresh();
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);

    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата начала"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("[Сервер] Температура.(°C)"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("[Сервер] Зал.Влажность.(%)"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("[100] 999"));

    auto text = [&](int r, int c) { return model.index(r, c).data().toString(); };
    auto background = [&](int r, int c) { return model.index(r, c).data(Qt::BackgroundRole); };
    // The wall-clock start of each row, as the window's zone reads it.
    EXPECT_TRUE(text(0, 0).endsWith(QStringLiteral(" 10:00:00"))) << text(0, 0).toStdString();
    EXPECT_TRUE(text(1, 0).contains(QStringLiteral("10:05:30"))) << text(1, 0).toStdString();
    EXPECT_TRUE(text(1, 0).contains(QStringLiteral("2024"))) << text(1, 0).toStdString();

    struct Cell {
        int row;
        int column;
        const char* text;
        QColor background;  // invalid: none
    };
    const Cell cells[] = {
        {0, 1, "20.00", QColor()},
        {1, 1, "25.50", DataGridModel::alarmColor()},  // meets the switched-off check
        {2, 1, "", DataGridModel::missingColor()},
        {0, 2, "41.00", QColor()},
        {1, 2, "1234567.89", QColor()},
        {2, 2, "-3.46", QColor()},
        {0, 3, "1.00", QColor()},  // no measure, so no check, but still shown
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(::testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(text(c.row, c.column), QString::fromUtf8(c.text));
        const QVariant bg = background(c.row, c.column);
        if (c.background.isValid())
            EXPECT_EQ(bg.value<QColor>(), c.background);
        else
            EXPECT_FALSE(bg.isValid());
        EXPECT_EQ(model.index(c.row, c.column).data(Qt::TextAlignmentRole).toInt(),
                  static_cast<int>(Qt::AlignCenter));
    }
    // Judging the cells wrote nothing into the measure.
    EXPECT_EQ(config->find_measure(101)->value(), storageBefore);

    // A window that lost its columns empties the grid but keeps the time column.
    reader.RemoveMeasure(100, 101);
    reader.RemoveMeasure(100, 103);
    reader.RemoveMeasure(100, 999);
    model.refresh();
    EXPECT_EQ(model.columnCount(), 1);
    model.setReader(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DataGridModel, TimesFollowTheLocaleAndTheZone) {
    testing::qtApp();
    ScopedZone zone("MSK-3");
    auto config = makeViewerConfig();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    setTable(reader, {100, 101},
             {{wall(2024, 1, 2, 3, 4, 5), wall(2024, 1, 2, 3, 9, 5)}, {12.5, 13}});
    DataGridModel model;
    model.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    model.setReader(&reader);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("02.01.2024 03:04:05"));
    // The Russian decimal comma.
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("12,50"));
}

}  // namespace
}  // namespace ov::viewer
