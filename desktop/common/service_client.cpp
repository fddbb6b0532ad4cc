#include "desktop/common/service_client.h"

namespace ov::gui {

ServiceClient::~ServiceClient() = default;

ServiceStateProbe::~ServiceStateProbe() = default;

std::optional<int32_t> joinSession(ServiceClient& client, int32_t userId) {
    Bytes nothing;
    // A refusal of the values themselves (no rights can be read) still joined the session.
    if (client.getCurrentMeasureValues(userId, 0, {}, nothing) != S_OK && !client.isConnected())
        return std::nullopt;
    int32_t joined = 0;
    if (client.getUserID(joined) != S_OK)
        return std::nullopt;
    return joined;
}

}  // namespace ov::gui
