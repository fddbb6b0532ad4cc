#pragma once
// Reporting one event with one text, under the host program's identity whatever module
// reports it. The event ids, types and texts are the callers'.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/event_log.h"

// The event types callers pass (ov::platform::event_type_error and the others).
using ov::platform::event_type_audit_failure;
using ov::platform::event_type_audit_success;
using ov::platform::event_type_error;
using ov::platform::event_type_information;
using ov::platform::event_type_success;
using ov::platform::event_type_warning;

// Events of a level above this are not reported.
inline constexpr int32_t max_event_level = 15;

// The event source strings a host program carries (ids 701 to 712). Only the source name
// (708) means anything here: a host that sets no identity of its own reports under it.
struct event_source_string {
    uint32_t id;
    const char* text;
};
inline constexpr event_source_string event_source_strings[] = {
    {701, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Orvane"},
    {702, "Orvane.evt"},
    {703, "OrvaneM.dll"},
    {704, "\\"},
    {705, "File"},
    {706, "EventMessageFile"},
    {707, "TypesSupported"},
    {708, "OrvaneLog"},
    {709, "CategoryMessageFile"},
    {710, "OrvaneCM.dll"},
    {711, "CategoryCount"},
    {712, "Sources"},
};

// Called by a host program (the service, the viewer) at start: hands the strings above to
// the logging front end, where plug-ins find them.
void set_event_source_strings();

// The host's string with that id copied into buffer (cut to size - 1 bytes at a character
// boundary, NUL-terminated); null when the host set none or size is 0.
char* load_module_string(uint32_t id, char* buffer, size_t size);

// Once per process: with syslog there is nothing to register; a host without an identity
// of its own gets the source name (708) as one. Returns 1.
int install_event_source();

// Reports one event (level above 15: nothing). Control characters in the text are replaced
// by blanks. A process whose host set neither an identity nor the source name reports to
// standard error rather than losing the event.
void report_event(uint32_t event_id, uint16_t type, uint16_t category, std::string_view text,
                  int32_t level);
// The same for a NUL-terminated text (texts are UTF-8 in memory; null is an empty text).
void report_event_text(uint32_t event_id, uint16_t type, uint16_t category, const char* text,
                       int32_t level);
// Reports "<code>: <message>" in the form "%d: %70.70s": the errno value, then the system's
// text for it in a field of 70 characters.
void report_system_error(uint32_t event_id, uint16_t type, uint16_t category, int error_code,
                         int32_t level);

// The helper's own failure texts; they go to standard error.
void event_log_trace(std::string_view text);
