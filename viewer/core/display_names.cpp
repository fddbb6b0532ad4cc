#include "viewer/core/display_names.h"

#include "model/config_items.h"
#include "model/measure_types.h"
#include "model/shared_helpers.h"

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

}  // namespace

std::string measure_display_name(const qlm_snmp_device_common& device,
                                 const qlm_snmp_measure_common& measure) {
    const int32_t typeId = measure.measure_type() ? measure.measure_type()->id() : -1;
    return "[" + device.name() + "] " + itemPath(measure) + "(" + unit_name(typeId) + ")";
}

std::string item_path_name(const qlm_snmp_device_common& device, const qlm_snmp_named_item& item) {
    std::string path = itemPath(item);
    if (!path.empty())
        path.pop_back();
    return "[" + device.name() + "] " + path;
}

}  // namespace ov::viewer
