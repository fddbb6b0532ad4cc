#pragma once
// The schema script compiled into the plug-in (sqlstore/schema.sql) and its walk into
// batches.
#include <string>
#include <string_view>
#include <vector>

namespace ov::sqlstore {

// The whole script.
std::string_view schema_script();

// The batches of a script: a line (ending at "\n" or at the end of the text) that is the
// word "go" in any case, with blanks and tabs around it, ends the batch collected so far;
// every other line is appended to the batch after a blank. Text after the last "go" line
// is no batch.
std::vector<std::string> script_batches(std::string_view script);

// The 17 tables of the script, in its order.
inline constexpr const char* schema_tables[] = {
    "AccessEntries",
    "AccessEntryMeasures",
    "AlarmList",
    "Alarms",
    "Config",
    "ControlValues",
    "Devices",
    "DeviceTypeMeasures",
    "DeviceTypes",
    "MeasureArrayItems",
    "MeasureControlValues",
    "Measures",
    "MeasureTypes",
    "DeviceTypeTraps",
    "DeviceTypeTrapValues",
    "Traps",
    "TrapValues",
};

}  // namespace ov::sqlstore
