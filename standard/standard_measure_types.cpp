/*
 * Registers the built-in measure types in a configuration: float types with a unit, array types
 * with named values, and four counter types, each under a fixed id.
 */
#include "standard/standard_measure_types.h"

#include <initializer_list>
#include <memory>
#include <string>

#include "model/config.h"
#include "standard/standard_strings.h"

namespace ov {

namespace {

// One named value of an array type: its id, text and icon.
struct ValueName {
    int32_t id;
    const char* name;
    int32_t icon;
};

// Hands a new float type to the configuration through a unique_ptr.
void addFloat(qlm_snmp_config& config, int32_t id, std::string name, const char* unit,
              int32_t icon) {
    config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(id, std::move(name), icon, unit));
}

// Value names are appended in list order, so the order given is the order the type holds.
void addArray(qlm_snmp_config& config, int32_t id, std::string name, int32_t icon,
              std::initializer_list<ValueName> values) {
    auto type = std::make_unique<qlm_snmp_measure_type_array>(id, std::move(name), icon);
    for (const ValueName& v : values)
        type->append_value_name(std::make_unique<qlm_snmp_named_object>(v.id, v.name, v.icon));
    config.add_measure_type(std::move(type));
}

}  // namespace

// Ids run from 10 to 49 with no gap, and each array type's values take the ids just after its own,
// as 16 then 17 and 18.
void addStandardMeasureTypes(qlm_snmp_config& c) {
    using namespace standard_text;
    addFloat(c, 10, kTemperature, kUnitCelsius, 0);
    addFloat(c, 11, kHumidity, kUnitPercent, 1);
    // This type's unit is a single space.
    addFloat(c, 12, kLeaks, " ", 2);
    addFloat(c, 13, kVoltage, kUnitVolt, 3);
    addFloat(c, 14, kCurrent, kUnitAmpere, 4);
    addFloat(c, 15, kBatteryLevel, kUnitPercent, 5);
    addArray(c, 16, kContacts, 6, {{17, kOpen, 10}, {18, kClosed, 9}});
    addFloat(c, 19, kFrequency, kUnitHertz, 7);
    addFloat(c, 20, kNoise, kUnitDecibel, 8);
    addFloat(c, 21, kDiskUsage, kUnitPercent, 33);
    addFloat(c, 22, kDeviceActivity, kUnitPercent, 52);
    // The three types the counter at 26 refers to are added before it.
    c.add_measure_type(std::make_unique<qlm_snmp_measure_type_CounterCalc>(23, "Counter Calc", 33,
                                                                           "Counter Calc"));
    c.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_CounterSpeed>(24, "Speed", 33, "Speed"));
    c.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_CounterVolume>(25, "Volume", 33, "Volume"));
    // The volume field names the speed type and the speed field the volume type; a counter
    // measure gets its derived measures in the order calc, speed, volume.
    c.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_Counter>(26, "Counter", 33, "Counter", 23, 24, 25));
    // The second contacts type lists its values closed then open, the reverse of type 16.
    addArray(c, 27, std::string(kContacts) + kContactsSuffix, 6,
             {{28, kClosed, 9}, {29, kOpen, 10}});
    addArray(c, 30, "LPG", 56, {{31, kGasLeak, 58}, {32, kIllumination, 56}});
    addArray(c, 33, "CNG", 57, {{34, kGasLeak, 58}, {35, kIllumination, 57}});
    // This type and the next use their name text as their unit.
    addFloat(c, 36, kIllumination, kIllumination, 59);
    addFloat(c, 37, kAirFlow, kAirFlow, 40);
    addArray(c, 38, kLeakControl, 2, {{39, kNoLeak, 2}, {40, kLeak, 60}});
    addArray(c, 41, kMotionControl, 61, {{42, kMotion, 62}, {43, kNoMotion, 61}});
    addArray(c, 44, kVoltageControl, 63, {{45, kNoVoltage, 64}, {46, kVoltage, 63}});
    // kSmoke names both the type and its first value.
    addArray(c, 47, kSmoke, 66, {{48, kSmoke, 67}, {49, kNoSmoke, 66}});
}

}  // namespace ov
