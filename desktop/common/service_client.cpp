#include "desktop/common/service_client.h"

namespace ov::gui {

ServiceClient::~ServiceClient() = default;

ServiceStateProbe::~ServiceStateProbe() = default;

}  // namespace ov::gui
