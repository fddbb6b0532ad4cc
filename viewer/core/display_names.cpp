#include "viewer/core/display_names.h"

#include "model/config_items.h"
#include "model/measure_types.h"
#include "model/shared_helpers.h"
#include "standard/standard_measure_types.h"

namespace ov::viewer {

namespace {

// "group.measure." for the item and its enclosing groups. The walk stops after as many
// steps as could exist without a loop, so a damaged parent chain cannot hang the viewer.
std::string itemPath(const qlm_snmp_named_item& item) {
    std::string path;
    const qlm_snmp_named_item* current = &item;
    for (int depth = 0; current && depth < 1024; ++depth) {
        path = current->name() + "." + path;
        current = current->parent();
    }
    return path;
}

// The standard types keep the units the table gives them ("°C", "V"); a type of the
// configuration's own names its unit itself ("с" for a time in seconds). The counter
// types' unit fields hold their names, not a unit, and stay out of the name.
std::string unitText(const qlm_snmp_measure_type* type) {
    if (!type)
        return {};
    if (type->id() <= ov::standard_type::kLastId)
        return unit_name(type->id());
    const auto* withUnit = dynamic_cast<const qlm_snmp_measure_type_float*>(type);
    return withUnit ? withUnit->unit() : std::string();
}

}  // namespace

std::string measure_display_name(const qlm_snmp_device_common& device,
                                 const qlm_snmp_measure_common& measure) {
    return "[" + device.name() + "] " + itemPath(measure) + "(" + unitText(measure.measure_type()) +
           ")";
}

std::string item_path_name(const qlm_snmp_device_common& device, const qlm_snmp_named_item& item) {
    std::string path = itemPath(item);
    if (!path.empty())
        path.pop_back();
    return "[" + device.name() + "] " + path;
}

}  // namespace ov::viewer
