/*
 * Holds the parts of the RPC interface that are not inline. These are the names of the dispatch
 * ids for messages, the group check of a caller, and the default under which the executor runs
 * every call in turn.
 */
#include "rpc/orvane3_srv.h"

#include <algorithm>
#include <array>

namespace ov::rpc {

namespace {

// Indexed by the dispatch id minus kFirstDispatchId, so the order must follow DispatchId: id 3
// gives entry 2, "GetServerState".
constexpr std::array<const char*, kLastDispatchId> kMethodNames = {
    "GetConfig",
    "SetConfig",
    "GetServerState",
    "Start",
    "Stop",
    "GetDeviceTypeIDbyHost",
    "defineDeviceMeasureAndTrap",
    "getDataTable",
    "getAlarmList",
    "getDataTableNext",
    "getDataArray",
    "getCurrentMeasureData",
    "getActiveAlarmList",
    "testAlarm",
    "testStorage",
    "getCurrentMeasureValues",
    "setClientInfo",
    "getActiveUsers",
    "DisconnectUser",
    "getUserID",
    "getConfigChangeLog",
};

}  // namespace

const char* methodName(uint32_t dispatchId) {
    // Checked before indexing, since 0 or 22 would read outside the 21 entries.
    if (dispatchId < kFirstDispatchId || dispatchId > kLastDispatchId)
        return "unknown";
    return kMethodNames[dispatchId - kFirstDispatchId];
}

bool CallerContext::isMemberOf(gid_t gid) const {
    return std::find(gids.begin(), gids.end(), gid) != gids.end();
}

IOrvane3Srv::~IOrvane3Srv() = default;

bool IOrvane3Srv::runsApart(DispatchId) const {
    return false;
}

}  // namespace ov::rpc
