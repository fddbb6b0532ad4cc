/*
 * Builds the device list's flat nodes from a configuration and turns a check-box click into a
 * change of the active window's readers. deviceTreeNodes pushes each device's node, then its
 * measures and its traps through appendItems, which records the index of every group it places so
 * later items of the same list can point at it. Because a node is only ever given the index of one
 * already pushed, parents always come before their children. windowShowsItem asks the data reader
 * for a measure column or the trap reader for a trap, and toggleWindowItem uses that answer to
 * choose between removing and adding.
 */
#include "viewer/core/device_tree_items.h"

#include <unordered_map>

#include "model/config.h"
#include "viewer/core/viewer_document.h"

namespace ov::viewer {

bool DeviceTreeNode::checkable() const {
    return kind == kind_measure || kind == kind_trap;
}

namespace {

// Appends the items of one list of the device for which `shows` holds.
template <typename Shows>
void appendItems(std::vector<DeviceTreeNode>& nodes, const qlm_snmp_device& device, int deviceNode,
                 const OwnedList<qlm_snmp_named_item>& list, Shows shows) {
    // The groups of this list already placed, by id: the first placement of an id wins, as
    // every lookup in the configuration takes the first holder.
    std::unordered_map<int32_t, int> groups;
    for (int i = 0; i < list.count(); ++i) {
        if (!shows(i))
            continue;
        const qlm_snmp_named_item* item = list.at(i);
        DeviceTreeNode node;
        node.kind = item->kind();
        node.id = item->id();
        node.deviceId = device.id();
        node.name = item->name();
        node.iconIndex = item->icon_index();
        if (const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item);
            measure && measure->measure_type())
            node.measureTypeId = measure->measure_type()->id();
        const auto group = groups.find(item->parent_id());
        // An item with parent id -1, or whose group was filtered out or comes later in the list,
        // hangs straight under the device. With groups holding {7 → 3}, an item with parent 7 gets
        // parent 3, and one with parent 9 gets deviceNode.
        node.parent = item->parent_id() != -1 && group != groups.end() ? group->second : deviceNode;
        nodes.push_back(std::move(node));
        if (item->kind() == kind_group_item)
            groups.try_emplace(item->id(), static_cast<int>(nodes.size()) - 1);
    }
}

}  // namespace

std::vector<DeviceTreeNode> deviceTreeNodes(const qlm_snmp_config& config) {
    std::vector<DeviceTreeNode> nodes;
    for (const qlm_snmp_device* device : config.devices()) {
        DeviceTreeNode node;
        node.kind = device->kind();
        node.id = device->id();
        node.deviceId = device->id();
        node.name = device->name();
        node.iconIndex = device->icon_index();
        nodes.push_back(std::move(node));
        // Captured before the item lists are appended, so the measures and traps of both lists
        // point back at this device node.
        const int deviceNode = static_cast<int>(nodes.size()) - 1;
        appendItems(nodes, *device, deviceNode, device->measures(),
                    [device](int i) { return device->measure_subtree_shown(i); });
        appendItems(nodes, *device, deviceNode, device->traps(),
                    [device](int i) { return device->trap_subtree_active(i); });
    }
    return nodes;
}

bool windowShowsItem(ViewerDocument& document, int32_t kind, int32_t deviceId, int32_t id) {
    if (kind == kind_measure && document.dataReader())
        return document.dataReader()->FindColumn(deviceId, id) != -1;
    if (kind == kind_trap && document.trapReader())
        return document.trapReader()->FindTrap(deviceId, id) != -1;
    return false;
}

ToggleResult toggleWindowItem(ViewerDocument& document, int32_t kind, int32_t deviceId,
                              int32_t id) {
    // Without a data reader the click changes nothing, traps included.
    if (!document.dataReader() || (kind != kind_measure && kind != kind_trap))
        return ToggleResult::Ignored;
    const bool shown = windowShowsItem(document, kind, deviceId, id);
    if (kind == kind_trap) {
        if (shown)
            document.trapReader()->RemoveTrap(deviceId, id);
        else
            document.trapReader()->AddTrap(deviceId, id);
    } else if (shown) {
        document.dataReader()->RemoveMeasure(deviceId, id);
    } else {
        // A new measure goes through the document rather than the reader, which adds it as a
        // column.
        document.AddMeasureColumn(deviceId, id);
    }
    // The result reports what the click did, judged from the state before it.
    return shown ? ToggleResult::Removed : ToggleResult::Added;
}

}  // namespace ov::viewer
