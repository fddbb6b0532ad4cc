#pragma once
// The system's standard measure types (ids, classes, names, units and icons fixed), and the
// indexes of the default icon lists that new objects of each kind show. The editor's clean
// configuration and the starter configuration of a fresh installation share them.
#include <cstdint>

class qlm_snmp_config;

namespace ov {

// Ids of the standard measure types a configuration built from them may refer to.
namespace standard_type {
inline constexpr int32_t kTemperature = 10;
inline constexpr int32_t kDeviceActivity = 22;
inline constexpr int32_t kCounterCalc = 23;
inline constexpr int32_t kSpeed = 24;
inline constexpr int32_t kVolume = 25;
inline constexpr int32_t kCounter = 26;
// The highest id the standard types and their value names take.
inline constexpr int32_t kLastId = 49;
}  // namespace standard_type

// Pictures of the default icon lists ("Orvane.icn", "Orvane.Bcn") by what they show.
namespace standard_icon {
inline constexpr int32_t kTemperature = 0;
// Devices, groups, templates and trap variables.
inline constexpr int32_t kItem = 11;
inline constexpr int32_t kNotificationProfile = 12;
inline constexpr int32_t kTrap = 13;
inline constexpr int32_t kDeviceType = 15;
inline constexpr int32_t kServer = 16;
inline constexpr int32_t kComputer = 20;
// A standard measure type's control value shows its picture with an alarm mark this many
// places further.
inline constexpr int32_t kControlValueOffset = 24;
inline constexpr int32_t kCounters = 33;
inline constexpr int32_t kFolder = 36;
inline constexpr int32_t kClock = 45;
inline constexpr int32_t kNetworkPort = 54;
}  // namespace standard_icon

// Appends the 24 standard measure types, with their value names, to the configuration.
void addStandardMeasureTypes(qlm_snmp_config& config);

}  // namespace ov
