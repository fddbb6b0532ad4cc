// The choice lists the forms share, over the sample configuration.
#include <QComboBox>
#include <QtTest>

#include "configeditor/forms/fill_combos.h"
#include "configeditor/support/editor_fixture.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "model/period_arithmetic.h"

using namespace ov::editor;
using namespace ov::editor::testing;

namespace {

// Collects the display text of each item in order, so a whole list can be compared in one step.
QStringList texts(const QComboBox& combo) {
    QStringList result;
    for (int i = 0; i < combo.count(); ++i)
        result << combo.itemText(i);
    return result;
}

// Turns each item into the id of the object it carries, writing -1 for an item with no object.
// This lets lists that mix objects and plain entries be compared as one list of numbers.
QList<int32_t> objectIds(const QComboBox& combo) {
    QList<int32_t> ids;
    for (int i = 0; i < combo.count(); ++i)
        ids << (comboObject(combo, i) ? comboObject(combo, i)->id() : -1);
    return ids;
}

}  // namespace

class FillComboTest : public QObject {
    Q_OBJECT

  private slots:
    // Item i must hold the configuration's measure type at index i, so the list's order is the
    // configuration's order and nothing is sorted.
    void objectListsKeepTheConfigurationOrder() {
        EditorFixture f;
        QVERIFY(f.loaded);
        const qlm_snmp_config& config = *f.doc.config();
        QComboBox combo;

        FillMeasureTypeCombo(combo, f.doc);
        QCOMPARE(combo.count(), config.measure_type_count());
        for (int i = 0; i < combo.count(); ++i)
            QCOMPARE(comboObject(combo, i), config.measure_type_at(i));

        // A refill replaces the items.
        FillDeviceTypeCombo(combo, f.doc);
        // After two fills the count still equals device_type_count(), so a fill clears the old
        // items rather than adding to them. The sample device type's position matches its index in
        // the configuration.
        FillDeviceTypeCombo(combo, f.doc);
        QCOMPARE(combo.count(), config.device_type_count());
        QCOMPARE(findComboObject(combo, f.sample.deviceType),
                 config.device_type_index(f.sample.deviceType->id()));
        QCOMPARE(combo.itemText(findComboObject(combo, f.sample.deviceType)),
                 QStringLiteral("ИБП серии «Смарт» с сетевой картой мониторинга"));

        // Objects show their small icon.
        QVERIFY(!f.doc.smallIcons().isEmpty());
        // Only the first item's icon is checked, and only when the document has small icons at
        // all.
        QVERIFY(!combo.itemIcon(0).isNull());
    }

    void profileListStartsWithNoProfile() {
        EditorFixture f;
        QComboBox combo;
        FillProfileCombo(combo, f.doc);
        // The count is alarm_count() + 1 because item 0 is the "no alert" entry, which has no icon
        // and no object. Each profile therefore sits at its configuration index plus one, and
        // looking up a null object finds item 0.
        QCOMPARE(combo.count(), f.doc.config()->alarm_count() + 1);
        QCOMPARE(combo.itemText(0), QStringLiteral("*** Нет оповещения ***"));
        QVERIFY(combo.itemIcon(0).isNull());
        QCOMPARE(comboObject(combo, 0), nullptr);
        QCOMPARE(findComboObject(combo, nullptr), 0);
        QCOMPARE(findComboObject(combo, f.sample.profile),
                 f.doc.config()->index_of_alarm(f.sample.profile->id()) + 1);
    }

    void fixedTypesInTheirOrderWhenPresent() {
        EditorFixture f;
        QComboBox combo;
        FillFixedTypeCombo(combo, f.doc);
        // The fixed types come in the order 16, 30, 33, whatever order the configuration holds
        // them in.
        QCOMPARE(objectIds(combo), (QList<int32_t>{16, 30, 33}));

        qlm_snmp_config& config = *f.doc.config();
        QVERIFY(config.remove_measure_type(config.index_of_measure_type(30)));
        FillFixedTypeCombo(combo, f.doc);
        // After type 30 is removed, a refill leaves it out altogether instead of keeping an empty
        // item, so the remaining two stay in order.
        QCOMPARE(objectIds(combo), (QList<int32_t>{16, 33}));
    }

    void iconListOneItemPerSmallIcon() {
        EditorFixture f;
        QComboBox combo;
        FillIconCombo(combo, f.doc);
        QCOMPARE(combo.count(), f.doc.smallIcons().size());
        // Each icon's item text is its index in decimal, and its code is the same index, so code 3
        // is found at position 3.
        QCOMPARE(combo.itemText(3), QStringLiteral("3"));
        QCOMPARE(findComboCode(combo, 3), 3);
        QVERIFY(!combo.itemIcon(3).isNull());
    }

    void valueNamesOfAnArrayType() {
        EditorFixture f;
        auto* contacts =
            dynamic_cast<qlm_snmp_measure_type_array*>(f.doc.config()->find_measure_type(16));
        QVERIFY(contacts);
        QComboBox combo;
        // The value names of array type 16 become items in their own order (ids 17 and 18), each
        // showing its name decoded from UTF-8.
        FillValueNameCombo(combo, f.doc, *contacts);
        QCOMPARE(combo.count(), contacts->value_name_count());
        QCOMPARE(objectIds(combo), (QList<int32_t>{17, 18}));
        QCOMPARE(combo.itemText(1), QString::fromUtf8(contacts->value_name_at(1)->name()));
    }

    void comparersAndUnitsCarryTheirCodes() {
        QComboBox combo;
        FillComparerCombo(combo);
        QCOMPARE(texts(combo), (QStringList{QStringLiteral("равно"), QStringLiteral("неравно"),
                                            QStringLiteral("больше"), QStringLiteral("меньше"),
                                            QStringLiteral("больше или равно"),
                                            QStringLiteral("меньше или равно")}));
        // The six comparers are in a fixed order, so comparer_greater is found at position 2.
        QCOMPARE(findComboCode(combo, comparer_greater), 2);

        // The same box is refilled with seven time units, which carry codes rather than objects.
        // The year comes first, at position 0.
        FillTimeUnitCombo(combo);
        QCOMPARE(combo.count(), 7);
        QCOMPARE(combo.itemText(findComboCode(combo, period_unit_week)), QStringLiteral("Неделя"));
        QCOMPARE(combo.itemText(findComboCode(combo, period_unit_second)),
                 QStringLiteral("Секунда"));
        QCOMPARE(findComboCode(combo, period_unit_year), 0);
        // A code is no object.
        QCOMPARE(comboObject(combo, 0), nullptr);
    }
};

QTEST_MAIN(FillComboTest)
#include "fill_combos_test.moc"
