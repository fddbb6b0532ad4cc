#pragma once
// The clean configuration file: the system's standard measure types and copies of the
// device types of the configuration being edited, and nothing else. It is how a fresh
// configuration file for the file store is made.
#include <QString>
#include <memory>

#include "model/config.h"
#include "standard/standard_measure_types.h"

namespace ov::editor {

// Ids of the device-type copies start here; the new configuration's own id counter keeps
// its initial value.
inline constexpr int32_t kCleanConfigFirstCopyId = 100;

// The clean configuration made from `source`: the standard measure types, then a copy of
// each device type of `source` in name order. `source` itself is not reordered.
std::unique_ptr<qlm_snmp_config> makeCleanConfig(const qlm_snmp_config& source);

// Makes the clean configuration and writes it to `path`. An empty text on success, else
// the message naming the file and the cause.
QString writeCleanConfigFile(const qlm_snmp_config& source, const QString& path);

}  // namespace ov::editor
