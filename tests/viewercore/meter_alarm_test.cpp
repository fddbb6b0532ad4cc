/*
 * Tests measure_in_alarm on a temperature measure that has an enabled greater-than-30 check and a
 * disabled less-than-10 check. Disabled checks count toward the alarm too, a missing value never
 * alarms, and judging a value leaves the measure's stored value bytes as they were.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/config_items.h"
#include "model/measure_types.h"
#include "model/shared_helpers.h"
#include "viewer/core/meter.h"

namespace ov::viewer {
namespace {

// The raw bytes of a double, the form in which alarm_value and the measure's value are stored.
std::vector<uint8_t> doubleBytes(double v) {
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

TEST(MeasureInAlarm, AnyCheckEnabledOrNotAndTheValueStorageStaysUntouched) {
    qlm_snmp_measure_type_float type(10, "Температура", 0, "C");
    qlm_snmp_control_value hot(1, "Жарко", 0, &type);
    hot.set_comparer(comparer_greater);
    hot.alarm_value() = doubleBytes(30);
    qlm_snmp_control_value cold(2, "Холодно", 0, &type);
    cold.set_comparer(comparer_less);
    cold.alarm_value() = doubleBytes(10);
    qlm_snmp_measure measure(5, "Т", 0, nullptr, {}, 1.0, &type, 0.0);
    measure.value() = doubleBytes(20);
    measure.append_check(
        std::make_unique<qlm_snmp_measure_control_value>(7, "a", 0, &measure, &hot));
    // This check is switched off, but it still takes part in the judgement below.
    auto disabled = std::make_unique<qlm_snmp_measure_control_value>(8, "b", 0, &measure, &cold);
    disabled->set_enabled(0);
    measure.append_check(std::move(disabled));

    struct Row {
        double value;
        bool alarm;
    };
    // 31 breaks the enabled greater-than-30 check and 5 breaks the disabled less-than-10 check. 20
    // breaks neither, and the missing value is never in alarm.
    for (const Row& row :
         {Row{31, true}, Row{20, false}, Row{5, true}, Row{missing_value, false}}) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(measure_in_alarm(measure, row.value, 1'700'000'000), row.alarm);
    }
    EXPECT_EQ(measure.value(), doubleBytes(20));

    // A measure with no checks never alarms, even at 1e9.
    qlm_snmp_measure unchecked(6, "Без проверок", 0, nullptr, {}, 1.0, &type, 0.0);
    EXPECT_FALSE(measure_in_alarm(unchecked, 1e9, 1'700'000'000));
}

}  // namespace
}  // namespace ov::viewer
