#pragma once
// The events the log-file writer reports (category 0, level 7).
#include <cstdint>

namespace ov::logstore {

// A queued item could not be written: the file and the cause; repeats are backed off.
inline constexpr uint32_t event_log_write_failed = 0xC0000140;
// Writing works again after failures.
inline constexpr uint32_t event_log_write_recovered = 0x40000140;
// Retention keeps an old data file it should retire: the folder or file and the cause.
inline constexpr uint32_t event_log_retention_failed = 0xC0000141;
// Items still queued when the writer was to be destroyed: they stay for the next run.
inline constexpr uint32_t event_log_items_kept = 0xC0000142;

inline constexpr uint16_t log_event_category = 0;
inline constexpr int32_t log_event_level = 7;

}  // namespace ov::logstore
