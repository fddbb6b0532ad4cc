#pragma once
// The event ids the polling engine reports.
#include <cstdint>

namespace ov::poller {

// A poll cycle, or one device's part of it, failed (error, category 0, level 1).
inline constexpr uint32_t event_poll_failed = 0xC0000101;
// The poll thread ended (information, category 0, level 7).
inline constexpr uint32_t event_poll_thread_ended = 0x40000100;
// A device whose polling failed polls again (information, category 0, level 7).
inline constexpr uint32_t event_poll_recovered = 0x40000101;
// Detection reached a device whose sysObjectID no configured device type begins; the text
// names the identifier, which the editor cannot show (warning, category 0, level 1).
inline constexpr uint32_t event_detected_no_type = 0x80000102;

}  // namespace ov::poller
