/*
 * Tests makeCleanConfig and writeCleanConfigFile, which build a new configuration of the standard
 * measure types plus copies of the open configuration's device types. kTypes and kValueNames give
 * the expected standard types by position, with their kinds, names, units and icons, and the value
 * names of each array type. expectStandardTypes checks a configuration against both tables.
 * addSourceTypes builds a source whose two device types are out of name order. The tests use it to
 * check sorting, renumbering from 100, copying, measure-type retargeting, trap reset, the file
 * round trip and write-failure reporting.
 */
#include "configeditor/core/default_config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "desktop/common/qt_text.h"

namespace ov::editor {
namespace {

// pos is the index in the measure-type list; id is the type's own id and differs from it.
struct TypeRow {
    int pos;
    int32_t id;
    int32_t kind;
    const char* name;
    const char* unit;  // nullptr for the array types, which have none
    int32_t icon;
};

// The 24 standard types in list order. Ids skip the numbers taken by value names, for example 17
// and 18 of type 16.
const TypeRow kTypes[] = {
    {0, 10, kind_measure_type_float, "Температура", "C", 0},
    {1, 11, kind_measure_type_float, "Влажность", "%", 1},
    {2, 12, kind_measure_type_float, "Протечки", " ", 2},
    {3, 13, kind_measure_type_float, "Напряжение", "В", 3},
    {4, 14, kind_measure_type_float, "Ток", "А", 4},
    {5, 15, kind_measure_type_float, "Уровень заряда батареи", "%", 5},
    {6, 16, kind_measure_type_array, "Контакты", nullptr, 6},
    {7, 19, kind_measure_type_float, "Частота", "Гц", 7},
    {8, 20, kind_measure_type_float, "Шум", "Дб", 8},
    {9, 21, kind_measure_type_float, "Использование дискового простарнства", "%", 33},
    {10, 22, kind_measure_type_float, "Активность устройства", "%", 52},
    {11, 23, kind_measure_type_CounterCalc, "Counter Calc", "Counter Calc", 33},
    {12, 24, kind_measure_type_CounterSpeed, "Speed", "Speed", 33},
    {13, 25, kind_measure_type_CounterVolume, "Volume", "Volume", 33},
    {14, 26, kind_measure_type_Counter, "Counter", "Counter", 33},
    {15, 27, kind_measure_type_array, "Контакты 999.9999", nullptr, 6},
    {16, 30, kind_measure_type_array, "LPG", nullptr, 56},
    {17, 33, kind_measure_type_array, "CNG", nullptr, 57},
    {18, 36, kind_measure_type_float, "Освещенность", "Освещенность", 59},
    {19, 37, kind_measure_type_float, "Воздушный поток", "Воздушный поток", 40},
    {20, 38, kind_measure_type_array, "Контроль протечки", nullptr, 2},
    {21, 41, kind_measure_type_array, "Контроль движения", nullptr, 61},
    {22, 44, kind_measure_type_array, "Контроль напряжения", nullptr, 63},
    {23, 47, kind_measure_type_array, "Задымление", nullptr, 66},
};

// Each tuple holds a value name's id, name and icon index, in the array's order.
struct ValueNameRow {
    int32_t typeId;
    std::vector<std::tuple<int32_t, std::string, int32_t>> names;
};

const ValueNameRow kValueNames[] = {
    {16, {{17, "Разомкнуто", 10}, {18, "Замкнуто", 9}}},
    {27, {{28, "Замкнуто", 9}, {29, "Разомкнуто", 10}}},
    {30, {{31, "Утечка газа", 58}, {32, "Освещенность", 56}}},
    {33, {{34, "Утечка газа", 58}, {35, "Освещенность", 57}}},
    {38, {{39, "Нет протечки", 2}, {40, "Протечка", 60}}},
    {41, {{42, "Движение", 62}, {43, "Нет движения", 61}}},
    {44, {{45, "Нет напряжения", 64}, {46, "Напряжение", 63}}},
    {47, {{48, "Задымление", 67}, {49, "Нет задымления", 66}}},
};

void expectStandardTypes(const qlm_snmp_config& config) {
    // Only the first 24 positions are checked, so a configuration with further types after them
    // still passes.
    ASSERT_GE(config.measure_type_count(), 24);
    for (const TypeRow& row : kTypes) {
        SCOPED_TRACE(row.id);
        const qlm_snmp_measure_type* type = config.measure_type_at(row.pos);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->id(), row.id);
        EXPECT_EQ(type->kind(), row.kind);
        EXPECT_EQ(type->name(), row.name);
        EXPECT_EQ(type->icon_index(), row.icon);
        if (row.unit) {
            // Every type with a unit must be reachable as qlm_snmp_measure_type_float, and the
            // counter kinds in kTypes have units too.
            const auto* withUnit = dynamic_cast<const qlm_snmp_measure_type_float*>(type);
            ASSERT_NE(withUnit, nullptr);
            EXPECT_EQ(withUnit->unit(), row.unit);
        }
    }
    for (const ValueNameRow& row : kValueNames) {
        SCOPED_TRACE(row.typeId);
        const auto* array =
            dynamic_cast<const qlm_snmp_measure_type_array*>(config.find_measure_type(row.typeId));
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->value_name_count(), static_cast<int>(row.names.size()));
        for (int i = 0; i < array->value_name_count(); ++i) {
            const auto& [id, name, icon] = row.names[static_cast<size_t>(i)];
            EXPECT_EQ(array->value_name_at(i)->id(), id);
            EXPECT_EQ(array->value_name_at(i)->name(), name);
            EXPECT_EQ(array->value_name_at(i)->icon_index(), icon);
        }
    }
    // Type 26 refers to the other counter types by id through its three fields.
    const auto* counter =
        dynamic_cast<const qlm_snmp_measure_type_Counter*>(config.find_measure_type(26));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->calc_measure_type_id(), 23);
    EXPECT_EQ(counter->volume_measure_type_id(), 24);
    EXPECT_EQ(counter->speed_measure_type_id(), 25);
}

// A type "Б" with one identification entry, a group holding two templates (one of a type
// the standard list does not know), and a trap template with a variable and trap numbers;
// and a type "А" with nothing, which sorts before it.
void addSourceTypes(qlm_snmp_config& source) {
    addStandardMeasureTypes(source);
    // "Б" is added first and "А" last, so only sorting by name puts "А" first in the copy.
    auto b = std::make_unique<qlm_snmp_device_type>(source.new_id(), "Б", 15);
    b->set_vendor("vendor");
    b->set_system_oid({1, 3, 6, 1, 4, 1, 9});
    b->set_detection_function_code(3);
    b->append_oid_value(std::make_unique<qlm_snmp_oid_value>(snmp_oid{1, 3, 6, 1, 2}, "id text"));
    auto* group = static_cast<qlm_snmp_group_item*>(
        b->append_measure_item(std::make_unique<qlm_snmp_group_item>(source.new_id(), "G", 11)));
    b->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
        source.new_id(), "T1", 11, group, snmp_oid{1, 3, 6, 1, 5}, 2.5,
        source.find_measure_type(13), 1.5));
    // Id 500 is not among the standard types, so the copy cannot find this type by id.
    auto* foreignType =
        source.add_measure_type(std::make_unique<qlm_snmp_measure_type_float>(500, "своя", 3, "x"));
    b->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
        source.new_id(), "T2", 11, group, snmp_oid{}, 1.0, foreignType, 0.0));
    // The trap numbers are set here so the test can see the copy clear them.
    auto trap = std::make_unique<qlm_snmp_trap_common>(source.new_id(), "L", 11, nullptr,
                                                       snmp_oid{1, 3, 6, 1, 6});
    trap->set_is_generic(1);
    trap->set_generic(4);
    trap->set_is_specific(1);
    trap->set_specific(7);
    trap->append_value(std::make_unique<qlm_snmp_trap_value_common>(source.new_id(), "v", 11));
    b->append_trap_item(std::move(trap));
    source.add_device_type(std::move(b));
    source.add_device_type(std::make_unique<qlm_snmp_device_type>(source.new_id(), "А", 15));
}

TEST(CleanConfig, HoldsTheStandardMeasureTypesAndNothingElse) {
    // An empty source yields only the standard types.
    qlm_snmp_config empty;
    const auto config = makeCleanConfig(empty);
    EXPECT_EQ(config->measure_type_count(), 24);
    expectStandardTypes(*config);
    EXPECT_EQ(config->device_type_count(), 0);
    EXPECT_EQ(config->device_count(), 0);
    EXPECT_EQ(config->control_value_count(), 0);
    EXPECT_EQ(config->alarm_count(), 0);
    EXPECT_EQ(config->access_entry_count(), 0);
    // next_id matches a fresh configuration's, so building the standard types used up no ids.
    EXPECT_EQ(config->next_id(), qlm_snmp_config().next_id());
}

TEST(CleanConfig, CopiesDeviceTypesInNameOrderWithIdsFromOneHundred) {
    qlm_snmp_config source;
    addSourceTypes(source);
    const int32_t sourceNextId = source.next_id();
    const auto config = makeCleanConfig(source);

    // The open configuration keeps its own order and counter.
    EXPECT_EQ(source.device_type_at(0)->name(), "Б");
    // Copying neither reorders the source nor advances its id counter.
    EXPECT_EQ(source.next_id(), sourceNextId);

    ASSERT_EQ(config->device_type_count(), 2);
    const qlm_snmp_device_type* a = config->device_type_at(0);
    const qlm_snmp_device_type* b = config->device_type_at(1);
    EXPECT_EQ(a->name(), "А");
    // "А" takes 100 and "Б" 101, and then "Б"'s items take 102 to 105 in their order: group, T1,
    // T2, trap.
    EXPECT_EQ(a->id(), 100);
    EXPECT_EQ(b->id(), 101);
    EXPECT_EQ(b->vendor(), "vendor");
    EXPECT_EQ(b->system_oid(), (snmp_oid{1, 3, 6, 1, 4, 1, 9}));
    EXPECT_EQ(b->detection_function_code(), 3);

    // Identification entries are copies, not the source's own objects.
    ASSERT_EQ(b->oid_value_count(), 1);
    // Different pointers with equal contents show the entry was copied, not shared with the
    // source.
    EXPECT_NE(b->oid_value_at(0), source.device_type_at(0)->oid_value_at(0));
    EXPECT_EQ(b->oid_value_at(0)->text(), "id text");
    EXPECT_EQ(b->oid_value_at(0)->oid(), (snmp_oid{1, 3, 6, 1, 2}));

    ASSERT_EQ(b->measure_count(), 3);
    const auto* group = dynamic_cast<const qlm_snmp_group_item*>(b->measure_at(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->id(), 102);
    // The group has no parent, shown as -1.
    EXPECT_EQ(group->parent_id(), -1);
    const auto* t1 = dynamic_cast<const qlm_snmp_measure_common*>(b->measure_at(1));
    const auto* t2 = dynamic_cast<const qlm_snmp_measure_common*>(b->measure_at(2));
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t1->id(), 103);
    EXPECT_EQ(t2->id(), 104);
    // T1's parent pointer resolves to the copied group, not the source's group.
    EXPECT_EQ(t1->parent(), group);
    EXPECT_EQ(t2->parent_id(), 102);
    EXPECT_EQ(t1->oid(), (snmp_oid{1, 3, 6, 1, 5}));
    EXPECT_DOUBLE_EQ(t1->multiplier(), 2.5);
    EXPECT_DOUBLE_EQ(t1->adder(), 1.5);
    // The copies point at the new configuration's types; an unknown type becomes the first.
    EXPECT_EQ(t1->measure_type(), config->find_measure_type(13));
    EXPECT_EQ(t2->measure_type(), config->measure_type_at(0));

    ASSERT_EQ(b->trap_count(), 1);
    const auto* trap = dynamic_cast<const qlm_snmp_trap_common*>(b->trap_at(0));
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->id(), 105);
    EXPECT_EQ(trap->oid(), (snmp_oid{1, 3, 6, 1, 6}));
    // The trap is copied without its variable, and all four trap numbers are reset to 0.
    EXPECT_EQ(trap->value_count(), 0);
    EXPECT_EQ(trap->is_generic(), 0);
    EXPECT_EQ(trap->generic(), 0);
    EXPECT_EQ(trap->is_specific(), 0);
    EXPECT_EQ(trap->specific(), 0);
}

TEST(CleanConfig, WrittenFileReadsBackWhole) {
    qlm_snmp_config source;
    addSourceTypes(source);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(gui::latin("Orvane.cfg"));
    // An empty string means the write succeeded.
    EXPECT_EQ(writeCleanConfigFile(source, path), QString());

    qlm_snmp_config read;
    // The file is read back with the model's own reader, so the check covers the file format and
    // not just memory.
    ASSERT_EQ(read.read_file(gui::toStdString(path)), config_ok);
    EXPECT_EQ(read.measure_type_count(), 24);
    expectStandardTypes(read);
    ASSERT_EQ(read.device_type_count(), 2);
    const qlm_snmp_device_type* b = read.device_type_at(1);
    ASSERT_EQ(b->measure_count(), 3);
    // T2's parent id 102 survives the file.
    EXPECT_EQ(b->measure_at(2)->parent_id(), 102);
    EXPECT_EQ(dynamic_cast<const qlm_snmp_measure_common*>(b->measure_at(1))->measure_type(),
              read.find_measure_type(13));
    ASSERT_EQ(b->oid_value_count(), 1);
    EXPECT_EQ(b->oid_value_at(0)->text(), "id text");
}

TEST(CleanConfig, AFailedWriteIsReportedWithTheFileName) {
    qlm_snmp_config source;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The subdirectory does not exist, so the write must fail.
    const QString path = dir.filePath(gui::latin("missing/Orvane.cfg"));
    const QString error = writeCleanConfigFile(source, path);
    // The error names the full path the user gave.
    EXPECT_TRUE(error.contains(path)) << gui::toStdString(error);
    // A failed write does not create the missing directory.
    EXPECT_FALSE(QDir(dir.path()).exists(gui::latin("missing")));
}

}  // namespace
}  // namespace ov::editor
