#pragma once
// Helpers of the detection tests: the measure types of the standard configuration at their
// positions, one snmpd per test program serving every vendor table the builders walk, and a
// one-line description of each item a detection made.
#include <memory>
#include <string>
#include <vector>

#include "fakes/snmp/snmpd_fixture.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "platform/numbers.h"

namespace ov::test {

// The 24 measure types of the standard configuration, in their positions (ids 10 and up,
// icon index 100 + position, so a measure shows which type's icon it took).
inline void add_standard_measure_types(qlm_snmp_config& config) {
    static const char* const names[] = {"Температура",
                                        "Влажность",
                                        "Протечки",
                                        "Напряжение",
                                        "Ток",
                                        "Уровень заряда батареи",
                                        "Контакты",
                                        "Частота",
                                        "Шум",
                                        "Использование дискового простарнства",
                                        "Активность устройства",
                                        "Counter Calc",
                                        "Speed",
                                        "Volume",
                                        "Counter",
                                        "Контакты 999.9999",
                                        "LPG",
                                        "CNG",
                                        "Освещенность",
                                        "Воздушный поток",
                                        "Контроль протечки",
                                        "Контроль движения",
                                        "Контроль напряжения",
                                        "Задымление"};
    int position = 0;
    for (const char* name : names) {
        config.add_measure_type(std::make_unique<qlm_snmp_measure_type_float>(10 + position, name,
                                                                              100 + position, "u"));
        ++position;
    }
}

inline qlm_snmp_device_type* add_device_type(qlm_snmp_config& config, int32_t id, int32_t code,
                                             const std::string& system_oid = {}) {
    auto* type = config.add_device_type(
        std::make_unique<qlm_snmp_device_type>(id, "type " + std::to_string(id), 7));
    type->set_detection_function_code(code);
    snmp_oid oid;
    if (!system_oid.empty())
        oid_from_text(system_oid, oid);
    type->set_system_oid(oid);
    return type;
}

// "name | OID | #type position | multiplier adder [| in group]" per measure, "group name
// icon n [| in group]" per group, in list order. A measure whose icon is not its type's
// says so.
inline std::vector<std::string> describe(const qlm_snmp_config& config,
                                         const qlm_snmp_device& device) {
    std::vector<std::string> lines;
    for (int i = 0; i < device.measure_count(); ++i) {
        const qlm_snmp_named_item* item = device.measure_at(i);
        std::string line;
        if (const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item)) {
            const qlm_snmp_measure_type* type = measure->measure_type();
            line = measure->name() + " | " + oid_to_text(measure->oid()) + " | #" +
                   std::to_string(type ? config.index_of_measure_type(type->id()) : -1) + " | " +
                   ov::platform::c_format("%g %g", measure->multiplier(), measure->adder());
            if (type && measure->icon_index() != type->icon_index())
                line += " | icon " + std::to_string(measure->icon_index());
        } else {
            line = "group " + item->name() + " icon " + std::to_string(item->icon_index());
        }
        if (item->parent())
            line += " | in " + item->parent()->name();
        lines.push_back(line);
    }
    return lines;
}

// The first line of every new device: the activity measure that applying a type adds.
inline const std::string activity_line = "Активность |  | #10 | 1 0";

// Enterprise numbers of the test tables of detection function 9: one family with rows
// under both versions, one with rows under version 2 only.
inline constexpr uint32_t enterprise_both_versions = 99997;
inline constexpr uint32_t enterprise_version_2 = 99998;

// The system OIDs of the grouped tables (detection function 5): one of 8 sub-identifiers
// and one of 7.
inline const std::string grouped_system_oid = "1.3.6.1.4.1.99999.5.1.1";
inline const std::string short_grouped_system_oid = "1.3.6.1.4.1.99996.5";

// One snmpd for the whole test program, answering sysObjectID 1.3.6.1.4.1.21796.4.1, sysName
// "Шкаф 1" and a few rows of every vendor table.
inline SnmpdFixture& table_agent() {
    static SnmpdFixture agent([] {
        SnmpdOptions options;
        auto add = [&](const std::string& oid, const std::string& type, const std::string& value) {
            options.overrides.push_back({oid, type, value});
        };
        add(".1.3.6.1.2.1.1.2.0", "object_id", ".1.3.6.1.4.1.21796.4.1");
        add(".1.3.6.1.2.1.1.5.0", "octet_str", "\"Шкаф 1\"");
        // A2 (locations) and B2 (disk space).
        add(".1.3.6.1.4.1.232.6.2.6.8.1.3.0.1", "integer", "6");
        add(".1.3.6.1.4.1.232.6.2.6.8.1.3.0.2", "integer", "14");
        add(".1.3.6.1.4.1.232.6.2.6.8.1.3.0.3", "integer", "0");
        add(".1.3.6.1.4.1.232.6.2.6.8.1.3.0.4", "octet_str", "\"11\"");
        add(".1.3.6.1.4.1.232.11.2.4.1.1.2.1", "octet_str", "\"/var\"");
        // A3 (inputs) and B3 (sensors, kinds in column 9; sensor 3 has none).
        add(".1.3.6.1.4.1.21796.3.3.1.1.3.1", "octet_str", "\"Дверь\"");
        add(".1.3.6.1.4.1.21796.3.3.3.1.2.1", "octet_str", "\"Датчик 1\"");
        add(".1.3.6.1.4.1.21796.3.3.3.1.2.2", "octet_str", "\"Датчик 2\"");
        add(".1.3.6.1.4.1.21796.3.3.3.1.2.3", "octet_str", "\"Датчик 3\"");
        add(".1.3.6.1.4.1.21796.3.3.3.1.9.1", "integer", "3");
        add(".1.3.6.1.4.1.21796.3.3.3.1.9.2", "integer", "1");
        // Grouped tables under a system OID of 8 sub-identifiers...
        const std::string s = "." + grouped_system_oid;
        add(s + ".2.1.2.1.2.7", "octet_str", "\"Стойка А\"");
        add(s + ".2.1.2.1.2.9", "octet_str", "\"Стойка Б\"");
        add(s + ".1.1.1.1.2.7.1", "integer", "1");
        add(s + ".1.1.1.1.2.7.2", "integer", "5");
        add(s + ".1.1.1.1.2.8.1", "integer", "3");
        add(s + ".1.1.1.1.2.9.1", "integer", "77");
        add(s + ".1.1.1.1.2.9.6", "integer", "5");
        add(s + ".1.1.1.1.4.7.1", "octet_str", "\"Приток\"");
        add(s + ".1.1.1.1.4.9.1", "octet_str", "\"\"");
        // ... and of 7.
        const std::string t = "." + short_grouped_system_oid;
        add(t + ".2.1.2.1.2.3", "octet_str", "\"Один\"");
        add(t + ".1.1.1.1.2.3.1", "integer", "2");
        // C7 (rows of value 0 are unused; row 4 has no name).
        add(".1.3.6.1.4.1.21796.4.1.3.1.7.1", "integer", "1");
        add(".1.3.6.1.4.1.21796.4.1.3.1.7.2", "integer", "0");
        add(".1.3.6.1.4.1.21796.4.1.3.1.7.3", "integer", "4");
        add(".1.3.6.1.4.1.21796.4.1.3.1.7.4", "integer", "2");
        add(".1.3.6.1.4.1.21796.4.1.3.1.2.1", "octet_str", "\"T1\"");
        add(".1.3.6.1.4.1.21796.4.1.3.1.2.3", "octet_str", "\"H3\"");
        // D8: temperatures (one unused row) and contacts.
        add(".1.3.6.1.4.1.5528.100.4.1.1.1.4.1", "integer", "1");
        add(".1.3.6.1.4.1.5528.100.4.1.1.1.4.2", "integer", "0");
        add(".1.3.6.1.4.1.5528.100.4.2.1.1.4.5", "integer", "3");
        // E9 of both families.
        const std::string both = ".1.3.6.1.4.1." + std::to_string(enterprise_both_versions);
        add(both + ".1.10.1.3.1", "integer", "0");
        add(both + ".1.10.1.4.1", "integer", "3");
        add(both + ".1.10.1.5.1", "octet_str", "\"Дверь\"");
        add(both + ".2.10.1.3.1", "integer", "0");
        add(both + ".2.10.1.5.1", "octet_str", "\"не эта\"");
        const std::string second = ".1.3.6.1.4.1." + std::to_string(enterprise_version_2);
        add(second + ".2.10.1.3.1", "integer", "0");
        add(second + ".2.10.1.3.2", "integer", "5");
        add(second + ".2.10.1.4.1", "integer", "2");
        add(second + ".2.10.1.5.1", "octet_str", "\"Влажность\"");
        add(second + ".2.10.1.6.1", "octet_str", "\"зал\"");
        // F10: text rows and one number row.
        add(".1.3.6.1.4.1.16174.1.1.5.2.1.1", "octet_str", "\"local humidity 1\"");
        add(".1.3.6.1.4.1.16174.1.1.5.2.1.2", "octet_str", "\"Wet floor\"");
        add(".1.3.6.1.4.1.16174.1.1.5.2.1.3", "octet_str", "\"Door\"");
        add(".1.3.6.1.4.1.16174.1.1.5.2.1.4", "octet_str", "\"TEMP rack\"");
        add(".1.3.6.1.4.1.16174.1.1.5.2.1.5", "integer", "7");
        return options;
    }());
    return agent;
}

}  // namespace ov::test
