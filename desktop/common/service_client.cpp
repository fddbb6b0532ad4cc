#include "desktop/common/service_client.h"

namespace ov::gui {

ServiceClient::~ServiceClient() = default;

}  // namespace ov::gui
