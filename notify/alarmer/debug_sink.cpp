/*
 * Formats debug reports and passes them to one process-wide sink that callers can replace; the
 * default sink writes the formatted text to the event log. A DebugReporter holds one call's on/off
 * switch and its secrets. It masks each secret in the title and text, then calls whichever sink is
 * current at that moment.
 */
#include "notify/alarmer/debug_sink.h"

#include <atomic>

#include "model/event_log_helper.h"
#include "platform/cp1251.h"

namespace ov::notify::alarmer {
namespace {

constexpr uint16_t kNotificationCategory = 2;
constexpr int32_t kDebugLevel = 7;

// Atomic, so setDebugEvent on one thread and reports on another need no lock; it never holds null.
std::atomic<OVDebugEventProc> g_sink{&default_debug_event};

}  // namespace

std::string debug_event_text(const char* title, const char* message, int32_t code) {
    std::string text = title != nullptr ? title : "";
    text += " > ";
    text += message != nullptr ? message : "";
    text += " (ErrorCode=";
    text += std::to_string(code);
    text += ")";
    // For example, title "T", a null message and code 5 give "T >  (ErrorCode=5)".
    return std::string(platform::utf8_prefix(text, debug_text_limit));
}

void default_debug_event(const char* title, const char* message, int32_t code) {
    const std::string text = debug_event_text(title, message, code);
    report_event(debug_event_id, event_type_information, kNotificationCategory, text, kDebugLevel);
}

OVDebugEventProc set_debug_sink(OVDebugEventProc sink) {
    g_sink.store(sink != nullptr ? sink : &default_debug_event);
    return sink;
}

OVDebugEventProc current_debug_sink() {
    return g_sink.load();
}

std::string mask_secrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const std::string& secret : secrets) {
        if (secret.empty())
            continue;
        // The next search starts at at + 3, after the "***" just written, so a secret is never
        // found inside its own mask. With secret "abc", "pw abc abc" becomes "pw *** ***".
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3)) {
            out.replace(at, secret.size(), "***");
        }
    }
    return out;
}

DebugReporter::DebugReporter(bool enabled, std::vector<std::string> secrets)
    : m_enabled(enabled), m_secrets(std::move(secrets)) {}

void DebugReporter::report(const char* title, const char* text, int32_t code) const {
    if (!m_enabled)
        return;
    const std::string safe_title = mask_secrets(title != nullptr ? title : "", m_secrets);
    const std::string safe_text = mask_secrets(text != nullptr ? text : "", m_secrets);
    current_debug_sink()(safe_title.c_str(), safe_text.c_str(), code);
}

}  // namespace ov::notify::alarmer
