#pragma once
// The library's debug sink: where the exports report failures when their debug argument
// asks for it. Process-wide; replaced by setDebugEvent.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "notify/alarmer/ovalarmer_api.h"

namespace ov::notify::alarmer {

// The event the default sink writes, and the longest text it writes.
inline constexpr uint32_t debug_event_id = 0x4000011A;
inline constexpr size_t debug_text_limit = 4095;

// "<title> > <message> (ErrorCode=<code>)", cut to debug_text_limit bytes at a character
// boundary; null texts count as empty.
std::string debug_event_text(const char* title, const char* message, int32_t code);

// The default sink: the text above to the event log (event 0x4000011A, information,
// category 2, level 7).
void default_debug_event(const char* title, const char* message, int32_t code);

// Replaces the sink (null: the default); returns the sink passed in.
OVDebugEventProc set_debug_sink(OVDebugEventProc sink);
OVDebugEventProc current_debug_sink();

// The text with every occurrence of each non-empty secret replaced by "***".
std::string mask_secrets(std::string_view text, const std::vector<std::string>& secrets);

// Hands one export call's reports to the current sink, when the call asked for them,
// with the call's secrets masked.
class DebugReporter {
  public:
    DebugReporter(bool enabled, std::vector<std::string> secrets = {});

    bool enabled() const { return m_enabled; }
    void report(const char* title, const char* text, int32_t code) const;

  private:
    bool m_enabled;
    std::vector<std::string> m_secrets;
};

}  // namespace ov::notify::alarmer
