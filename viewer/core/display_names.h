#pragma once
// How the viewer names a measure in chart legends, grid headings, CSV headers and the
// current-value list: "[device] group.measure.(unit)". Texts are UTF-8.
#include <string>

class qlm_snmp_device_common;
class qlm_snmp_named_item;
class qlm_snmp_measure_common;

namespace ov::viewer {

// "[Сервер] Зал.Температура.(°C)": the device, the measure's path through its groups
// (outermost first, each name followed by a point), and the unit of its measure type in
// brackets ("()" when the type has no unit).
std::string measure_display_name(const qlm_snmp_device_common& device,
                                 const qlm_snmp_measure_common& measure);

// "[Сервер] Зал.Температура": the same path without the unit and the last point.
std::string item_path_name(const qlm_snmp_device_common& device, const qlm_snmp_named_item& item);

}  // namespace ov::viewer
