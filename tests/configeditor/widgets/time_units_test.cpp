// The unit lists' positions and the model's unit codes, both ways.
#include <QtTest>

#include "configeditor/core/time_units.h"
#include "model/period_arithmetic.h"

using namespace ov::editor;

// Converts between the model's period unit codes and their positions in the unit lists. The
// positions run from year at 0 down to second at 6.
class TimeUnitTest : public QObject {
    Q_OBJECT

  private slots:
    void positionsFollowTheModelCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::newRow("second") << int(period_unit_second) << 6 << QStringLiteral("Секунда");
        QTest::newRow("minute") << int(period_unit_minute) << 5 << QStringLiteral("Минута");
        QTest::newRow("hour") << int(period_unit_hour) << 4 << QStringLiteral("Час");
        QTest::newRow("day") << int(period_unit_day) << 3 << QStringLiteral("День");
        QTest::newRow("week") << int(period_unit_week) << 2 << QStringLiteral("Неделя");
        QTest::newRow("month") << int(period_unit_month) << 1 << QStringLiteral("Месяц");
        QTest::newRow("year") << int(period_unit_year) << 0 << QStringLiteral("Год");
    }
    void positionsFollowTheModelCodes() {
        QFETCH(int, code);
        QFETCH(int, position);
        QFETCH(QString, name);
        // Each row is checked both ways, code to position and position to code, and the name shown
        // at that position must match.
        QCOMPARE(timeUnitPosition(code), position);
        QCOMPARE(timeUnitCode(position), code);
        QCOMPARE(timeUnitNames().value(position), name);
    }

    void outsideTheListIsNoChoice() {
        // The names list holds exactly kTimeUnitCount entries.
        QCOMPARE(timeUnitNames().size(), kTimeUnitCount);
        for (int code : {-1, 7, 1000})
            QCOMPARE(timeUnitPosition(code), -1);
        // Position 7 is one past the last unit, so it maps back to -1, just like the negative
        // position and the unknown codes.
        for (int position : {-1, 7})
            QCOMPARE(timeUnitCode(position), -1);
    }
};

QTEST_APPLESS_MAIN(TimeUnitTest)
#include "time_units_test.moc"
