/*
 * Builds configurations through the model's public interface instead of through a byte stream.
 * add_standard_measure_types registers a fixed list of float, array and counter measure types
 * under fixed ids. add_switch_type then builds one device type holding measure groups, measure
 * templates, a trap group, a trap template with a variable, and identification data.
 * add_switch_type draws every item id from config.new_id, so its ids depend on what the
 * configuration has already handed out. It looks up measure types 10, 26 and 16 by id, so it
 * expects the standard types to be added first.
 */
#pragma once
// Configurations built through the model's own interface, for the model tests.
#include <memory>
#include <string>

#include "model/config.h"

// The system's standard measure types (the 24 types a clean configuration starts with), in
// their list order: position 10 is the device activity type, id 26 the counter.
inline void add_standard_measure_types(qlm_snmp_config& config) {
    // Takes the unit before the icon, but passes them to the float type's constructor as icon then
    // unit, so the calls below read id, name, unit, icon.
    auto f = [&](int32_t id, const char* name, const char* unit, int32_t icon) {
        config.add_measure_type(
            std::make_unique<qlm_snmp_measure_type_float>(id, name, icon, unit));
    };
    // Each tuple is a value name's id, text and icon, appended in the order given. The value ids
    // use the same number space as the type ids, which is why each array type's values take the
    // ids right after it.
    auto a = [&](int32_t id, const std::string& name, int32_t icon,
                 std::initializer_list<std::tuple<int32_t, const char*, int32_t>> names) {
        auto type = std::make_unique<qlm_snmp_measure_type_array>(id, name, icon);
        for (const auto& [vid, vname, vicon] : names) {
            type->append_value_name(std::make_unique<qlm_snmp_named_object>(vid, vname, vicon));
        }
        config.add_measure_type(std::move(type));
    };
    f(10, "Температура", "C", 0);
    f(11, "Влажность", "%", 1);
    f(12, "Протечки", " ", 2);
    f(13, "Напряжение", "В", 3);
    f(14, "Ток", "А", 4);
    f(15, "Уровень заряда батареи", "%", 5);
    a(16, "Контакты", 6, {{17, "Разомкнуто", 10}, {18, "Замкнуто", 9}});
    f(19, "Частота", "Гц", 7);
    f(20, "Шум", "Дб", 8);
    f(21, "Использование дискового простарнства", "%", 33);
    f(22, "Активность устройства", "%", 52);
    // The counter type 26 names types 23, 24 and 25 by id, and all three are registered before it.
    config.add_measure_type(std::make_unique<qlm_snmp_measure_type_CounterCalc>(
        23, "Counter Calc", 33, "Counter Calc"));
    config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_CounterSpeed>(24, "Speed", 33, "Speed"));
    config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_CounterVolume>(25, "Volume", 33, "Volume"));
    config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_Counter>(26, "Counter", 33, "Counter", 23, 24, 25));
    // The same two texts as type 16, but listed closed first, so the value order differs between
    // the two contact types.
    a(27, "Контакты 999.9999", 6, {{28, "Замкнуто", 9}, {29, "Разомкнуто", 10}});
    a(30, "LPG", 56, {{31, "Утечка газа", 58}, {32, "Освещенность", 56}});
    a(33, "CNG", 57, {{34, "Утечка газа", 58}, {35, "Освещенность", 57}});
    f(36, "Освещенность", "Освещенность", 59);
    f(37, "Воздушный поток", "Воздушный поток", 40);
    a(38, "Контроль протечки", 2, {{39, "Нет протечки", 2}, {40, "Протечка", 60}});
    a(41, "Контроль движения", 61, {{42, "Движение", 62}, {43, "Нет движения", 61}});
    a(44, "Контроль напряжения", 63, {{45, "Нет напряжения", 64}, {46, "Напряжение", 63}});
    a(47, "Задымление", 66, {{48, "Задымление", 67}, {49, "Нет задымления", 66}});
}

// A device type with nested groups, a counter template and a trap template:
//   group A (-1) > template T1 (float), group B > template C (counter); template T2 (-1);
//   trap group G > trap template L with one variable.
inline qlm_snmp_device_type* add_switch_type(qlm_snmp_config& config) {
    auto type = std::make_unique<qlm_snmp_device_type>(config.new_id(), "Коммутатор", 15);
    // append_measure_item takes ownership and returns the appended item, which is cast back to a
    // group so it can serve as the parent of later items.
    auto* group_a = static_cast<qlm_snmp_group_item*>(
        type->append_measure_item(std::make_unique<qlm_snmp_group_item>(config.new_id(), "A", 11)));
    type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
        config.new_id(), "T1", 11, group_a, snmp_oid{1, 3, 6, 1, 2}, 0.1,
        config.find_measure_type(10), 5.0));
    // B is created with A as its parent, which gives the nesting A > B that template C then sits
    // under.
    auto* group_b = static_cast<qlm_snmp_group_item*>(type->append_measure_item(
        std::make_unique<qlm_snmp_group_item>(config.new_id(), "B", 11, group_a)));
    type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
        config.new_id(), "C", 12, group_b, snmp_oid{1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1}, 1.0,
        config.find_measure_type(26), 0.0));
    // A null parent puts T2 at the top level of the measure list. It uses array type 16.
    type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
        config.new_id(), "T2", 13, nullptr, snmp_oid{1, 3, 6, 1, 3}, 1.0,
        config.find_measure_type(16), 0.0));
    // Trap items go into their own list, separate from the measure list, so this group can only
    // parent trap templates.
    auto* trap_group = static_cast<qlm_snmp_group_item*>(
        type->append_trap_item(std::make_unique<qlm_snmp_group_item>(config.new_id(), "G", 11)));
    auto trap = std::make_unique<qlm_snmp_trap_common>(config.new_id(), "L", 11, trap_group,
                                                       snmp_oid{1, 3, 6, 1, 6, 3, 1, 1, 5, 3});
    // Both the generic code 2 and the specific code 7 are stored, each with its own flag set to 1.
    trap->set_is_generic(1);
    trap->set_generic(2);
    trap->set_is_specific(1);
    trap->set_specific(7);
    auto value = std::make_unique<qlm_snmp_trap_value_common>(
        config.new_id(), "ifIndex", 11, snmp_oid{1, 3, 6, 1, 2, 1, 2, 2, 1, 1});
    value->set_check_filter_procedure_no(4);
    value->set_value_source_code(value_source_oid);
    // The variable is moved into the trap before the trap is moved into the type, because the trap
    // pointer cannot be used after its move.
    trap->append_value(std::move(value));
    type->append_trap_item(std::move(trap));
    type->set_vendor("Вендор");
    // The system OID, the detection code and the OID/text pair are the type's identification data.
    type->set_system_oid({1, 3, 6, 1, 4, 1, 9, 1, 1});
    type->set_detection_function_code(2);
    type->append_oid_value(
        std::make_unique<qlm_snmp_oid_value>(snmp_oid{1, 3, 6, 1, 2, 1, 1, 1, 0}, "IOS"));
    // Returns the pointer handed back by add_device_type, and the configuration owns the type from
    // then on.
    return config.add_device_type(std::move(type));
}
