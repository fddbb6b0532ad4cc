#pragma once
// One lock per modem port for the whole process: a send holds it from the modem check to
// the last recipient, so the alarm dispatcher and a test call never talk to the modem at
// the same time.
#include <memory>
#include <mutex>
#include <string>

namespace ov::notify::modem {

// The same mutex for every spelling of one device (symbolic links resolved).
std::shared_ptr<std::mutex> modem_port_lock(const std::string& device_path);

}  // namespace ov::notify::modem
