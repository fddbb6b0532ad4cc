#pragma once
// A configuration for the device list: nested groups, subtrees with nothing to show, a
// measure listed before its group, traps in a group, a device with nothing shown, and names
// long enough to need the list's sideways scroll.
//   Узел связи (1):  Стойка (10) > Ввод (11) > Напряжение (12, active)
//                    Резерв (13) > Ток (14, inactive)            hidden
//                    Скрытый (15, active, not visible)           hidden
//                    Температура (16, active)
//                    Поздний (17, active, in group 18)           under the device
//                    Позже (18) > Влажность (19, active)
//                    traps: Аварии (20) > Пропало питание (21, active), Тест (22, inactive)
//   Пустой шкаф (2): Выключен (30, inactive)
#include <memory>

#include "model/config.h"
#include "model/measure_types.h"

namespace ov::viewer::testing {

inline std::shared_ptr<qlm_snmp_config> makeDeviceTreeConfig(bool longNames = false) {
    auto config = std::make_shared<qlm_snmp_config>();
    auto* type = config->add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(5, "Температура", 0, "C"));
    auto measure = [&](qlm_snmp_device& device, int32_t id, const char* name, int32_t active,
                       qlm_snmp_group_item* parent = nullptr) {
        auto m = std::make_unique<qlm_snmp_measure>(id, name, 6, parent, snmp_oid{1, 3, 6}, 1.0,
                                                    type, 0.0);
        m->set_active(active);
        return static_cast<qlm_snmp_measure*>(device.append_measure_item(std::move(m)));
    };
    auto group = [](qlm_snmp_device& device, int32_t id, const char* name,
                    qlm_snmp_group_item* parent = nullptr) {
        return static_cast<qlm_snmp_group_item*>(
            device.append_measure_item(std::make_unique<qlm_snmp_group_item>(id, name, 4, parent)));
    };

    auto* deviceType =
        config->add_device_type(std::make_unique<qlm_snmp_device_type>(90, "Шкаф", 15));
    auto node = std::make_unique<qlm_snmp_device>(
        1,
        longNames ? "Узел связи главного корпуса, второй этаж, помещение 214 (коммутационная)"
                  : "Узел связи",
        3, 10, "127.0.0.1", "public");
    node->link_device_type(deviceType);
    auto* rack = group(*node, 10, "Стойка");
    auto* input = group(*node, 11, "Ввод", rack);
    measure(*node, 12,
            longNames ? "Напряжение на вводе резервного источника питания" : "Напряжение", 1,
            input);
    auto* spare = group(*node, 13, "Резерв");
    measure(*node, 14, "Ток", 0, spare);
    measure(*node, 15, "Скрытый", 1)->set_visible(0);
    measure(*node, 16, "Температура", 1);
    auto later = std::make_unique<qlm_snmp_group_item>(18, "Позже", 4);
    measure(*node, 17, "Поздний", 1, later.get());
    auto* laterGroup =
        static_cast<qlm_snmp_group_item*>(node->append_measure_item(std::move(later)));
    measure(*node, 19, "Влажность", 1, laterGroup);
    auto* alarms = static_cast<qlm_snmp_group_item*>(
        node->append_trap_item(std::make_unique<qlm_snmp_group_item>(20, "Аварии", 4)));
    auto trap = std::make_unique<qlm_snmp_trap>(21, "Пропало питание", 7, alarms);
    trap->set_active(1);
    node->append_trap_item(std::move(trap));
    node->append_trap_item(std::make_unique<qlm_snmp_trap>(22, "Тест", 7));
    config->add_device(std::move(node));

    auto empty = std::make_unique<qlm_snmp_device>(2, "Пустой шкаф", 3, 10, "127.0.0.2", "public");
    empty->link_device_type(deviceType);
    measure(*empty, 30, "Выключен", 0);
    config->add_device(std::move(empty));
    return config;
}

}  // namespace ov::viewer::testing
