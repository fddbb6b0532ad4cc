/*
 * Routes event reports through the process-wide EventLog front end. A host first hands over its
 * source strings with set_event_source_strings, and load_module_string later copies one of them
 * back into a caller's buffer. Each report is dropped when its level is above max_event_level;
 * otherwise the source is installed and the text is passed on. report_system_error turns an errno
 * value into a formatted report, and event_log_trace writes straight to a console sink.
 */
#include "model/event_log_helper.h"

#include <cstring>
#include <string>

#include "platform/cp1251.h"
#include "platform/error.h"
#include "platform/numbers.h"

using ov::platform::EventLog;

void set_event_source_strings() {
    auto& log = EventLog::instance();
    for (const auto& s : event_source_strings)
        log.set_host_string(s.id, s.text);
}

char* load_module_string(uint32_t id, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0)
        return nullptr;
    auto text = EventLog::instance().host_string(id);
    if (!text)
        return nullptr;
    // The cut is size - 1 bytes so the terminating NUL always fits; with size 1 nothing is copied
    // and the buffer holds an empty string.
    std::string_view cut = ov::platform::utf8_prefix(*text, size - 1);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
    return buffer;
}

int install_event_source() {
    return EventLog::instance().install_source() ? 1 : 0;
}

void report_event(uint32_t event_id, uint16_t type, uint16_t category, std::string_view text,
                  int32_t level) {
    if (level > max_event_level)
        return;
    // Installing before each report means no caller needs a separate start-up step before
    // reporting.
    install_event_source();
    EventLog::instance().report(event_id, type, category, text);
}

void report_event_text(uint32_t event_id, uint16_t type, uint16_t category, const char* text,
                       int32_t level) {
    // A string_view built from a null pointer is undefined, so null becomes an empty view here.
    report_event(event_id, type, category, text ? std::string_view(text) : std::string_view(),
                 level);
}

void report_system_error(uint32_t event_id, uint16_t type, uint16_t category, int error_code,
                         int32_t level) {
    // The level is checked here as well as in report_event so that a dropped event never fetches
    // or formats the error text.
    if (level > max_event_level)
        return;
    // At most 70 bytes of the message, cut between characters (a translated message is
    // UTF-8), right-aligned in its field as the stored form has it.
    std::string message(ov::platform::utf8_prefix(ov::errno_text(error_code), 70));
    // The width and precision count bytes, so a 25-byte message becomes the code, ": ", 45 blanks,
    // then the message.
    report_event(event_id, type, category,
                 ov::platform::c_format("%d: %70.70s", error_code, message.c_str()), level);
}

void event_log_trace(std::string_view text) {
    // Event id 0, category 0 and warning type, with control characters removed before writing.
    ov::platform::ConsoleSink().write(
        {0, event_type_warning, 0, ov::platform::without_control_characters(text)});
}
