#pragma once
// A small configuration for the engine's tests: a float measure type, a notification
// profile, one control value, a device type, and devices of that type with one checked
// measure and one trap each.
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/measure_types.h"

namespace ov::test {

inline std::vector<uint8_t> double_block(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    std::vector<uint8_t> block(8);
    for (size_t i = 0; i < 8; ++i)
        block[i] = static_cast<uint8_t>(bits >> (8 * i));
    return block;
}

inline snmp_value int_answer(int32_t number) {
    return snmp_value::integer(number);
}

// Ids of the test configuration.
inline constexpr int32_t float_type_id = 1;
inline constexpr int32_t profile_id = 50;
inline constexpr int32_t device_type_id = 70;
inline constexpr int32_t device_id_base = 100;  // device n: 100 + 10 n
inline constexpr int32_t measure_offset = 1;    // its measure
inline constexpr int32_t check_offset = 2;      // the measure's check
inline constexpr int32_t trap_offset = 3;       // its trap

struct Thresholds {
    int32_t comparer = comparer_greater;
    double alarm = 10.0;
    int32_t release_comparer = comparer_less;
    double release = 5.0;
};

// Fills a configuration with a float measure type, a notification profile, one control
// value with the thresholds, and `devices` devices (read period 60 s) each with one active
// checked measure and one active trap.
inline void fill_test_config(qlm_snmp_config& config, int devices, Thresholds thresholds = {},
                             bool with_profile = true) {
    auto* type = config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(float_type_id, "Температура", 0, "°C"));
    qlm_snmp_alarm* profile = nullptr;
    if (with_profile) {
        profile = config.add_alarm(std::make_unique<qlm_snmp_alarm>(profile_id, "Дежурный", 0));
    }
    auto* control =
        config.add_control_value(std::make_unique<qlm_snmp_control_value>(60, "Перегрев", 0, type));
    control->set_comparer(thresholds.comparer);
    control->set_release_comparer(thresholds.release_comparer);
    control->alarm_value() = double_block(thresholds.alarm);
    control->release_value() = double_block(thresholds.release);
    control->set_alarm(profile);
    control->set_release_alarm(profile);
    auto* device_type = config.add_device_type(
        std::make_unique<qlm_snmp_device_type>(device_type_id, "Термометр", 0));
    for (int n = 0; n < devices; ++n) {
        const int32_t id = device_id_base + 10 * n;
        auto* device = config.add_device(std::make_unique<qlm_snmp_device>(
            id, "Шкаф " + std::to_string(n), 0, 60, "127.0.0." + std::to_string(n + 1), "public"));
        device->link_device_type(device_type);
        auto* measure =
            device->add_measure(std::make_unique<qlm_snmp_measure>(
                                    id + measure_offset, "t" + std::to_string(n), 0, nullptr,
                                    snmp_oid{1, 3, 6, 1, 4, 1, 9, 1}, 1.0, type, 0.0),
                                config);
        measure->set_active(1);
        measure->append_check(std::make_unique<qlm_snmp_measure_control_value>(
            id + check_offset, "Перегрев t" + std::to_string(n), 0, measure, control));
        auto trap = std::make_unique<qlm_snmp_trap>(id + trap_offset, "Дверь открыта", 0, nullptr,
                                                    snmp_oid{1, 3, 6, 1, 4, 1, 9, 2});
        trap->set_active(1);
        trap->set_alarm(profile);
        device->append_trap_item(std::move(trap));
    }
}

}  // namespace ov::test
