#pragma once
// The events the log-file reader reports (errors, category 0, level 7), and the memory that
// keeps a query repeated every few seconds from reporting the same damaged file each time.
#include <cstdint>
#include <string>
#include <string_view>

namespace ov::logstore {

// A failure inside a reader's Read; it ends that Read.
inline constexpr uint32_t event_log_read_failed = 0xC000011C;
// A log file that cannot be opened or read: its full path and the cause.
inline constexpr uint32_t event_log_file_unreadable = 0xC000011D;
// Lines of a log file that cannot be decoded: the file, the line and the cause.
inline constexpr uint32_t event_log_line_damaged = 0xC000011E;

inline constexpr uint16_t reader_event_category = 0;
inline constexpr int32_t reader_event_level = 7;

// Reports the text under the event id unless the same key was reported before in this
// process (a file keeps its damage until someone repairs it). Thread-safe.
void report_once(uint32_t event_id, const std::string& key, std::string_view text);

// Inside a catch handler: reports the exception being handled as a system error code
// (ENOMEM for a failed allocation).
void report_exception(uint32_t event_id);

// Forgets what was reported (tests).
void forget_reports();

}  // namespace ov::logstore
