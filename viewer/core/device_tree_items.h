#pragma once
// What the viewer's device list shows and what a check mark in it means, without widgets:
// the items of a configuration in the order the list shows them (devices, then below each
// its groups, measures and traps that have something to show), whether the active window
// shows a measure or trap, and the add or remove a check-box click asks of the window.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class qlm_snmp_config;

namespace ov::viewer {

class ViewerDocument;

struct DeviceTreeNode {
    int32_t kind = 0;      // object_kind: device, group, measure or trap
    int32_t id = 0;        // the object's id
    int32_t deviceId = 0;  // the device the item belongs to (its own id for a device)
    std::string name;      // UTF-8
    int32_t iconIndex = 0;
    std::optional<int32_t> measureTypeId;  // measures: their type, for the type filter
    int parent = -1;                       // index of the parent node, -1 for a device
    // Measures and traps carry a check box; devices and groups do not.
    bool checkable() const;
};

// The list's items, a parent always before its children. A measure or group whose subtree
// holds no active visible measure is left out, so is a trap or trap group without an active
// trap. An item goes under its group when that group is already in the list below the same
// device, else straight under the device.
std::vector<DeviceTreeNode> deviceTreeNodes(const qlm_snmp_config& config);

// Whether the window shows the measure (a column of its data reader) or the trap (a pair of
// its trap reader). Devices and groups are never shown.
bool windowShowsItem(ViewerDocument& document, int32_t kind, int32_t deviceId, int32_t id);

enum class ToggleResult { Ignored, Added, Removed };

// A check-box click on a measure or trap: removes it from the window when shown, else adds
// it (a measure as a new column with the next colour). Other kinds are ignored.
ToggleResult toggleWindowItem(ViewerDocument& document, int32_t kind, int32_t deviceId, int32_t id);

}  // namespace ov::viewer
