/*
 * Routes each reported event to every added sink, or when none are added, to syslog once an
 * identity has been opened, else to standard error. One mutex guards the identities, host strings,
 * install flag and sink list. report copies what it needs under that mutex and writes after
 * releasing it. Identities pile up in a list rather than being replaced, because openlog keeps the
 * pointer it is given.
 */
#include "platform/event_log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/fd_write.h"
#include "platform/numbers.h"

namespace ov::platform {
namespace {

// The word ConsoleSink shows after the program name; a type value outside the six constants gets
// "event".
const char* type_word(uint16_t type) {
    switch (type) {
        case event_type_error:
            return "error";
        case event_type_warning:
            return "warning";
        case event_type_information:
            return "information";
        case event_type_success:
            return "success";
        case event_type_audit_success:
            return "audit success";
        case event_type_audit_failure:
            return "audit failure";
        default:
            return "event";
    }
}

}  // namespace

// Id 0xC0000101, category 4 and text "disk full" give "[0xC0000101 cat 4] disk full"; the id is
// always padded to eight uppercase hex digits.
std::string event_line(const LogEvent& event) {
    return c_format("[0x%08X cat %u] ", event.event_id, static_cast<unsigned>(event.category)) +
           event.text;
}

// Unknown type values fall to LOG_INFO, the same as information.
int syslog_priority(uint16_t type) {
    switch (type) {
        case event_type_error:
            return LOG_ERR;
        case event_type_warning:
        case event_type_audit_failure:
            return LOG_WARNING;
        case event_type_success:
        case event_type_audit_success:
            return LOG_NOTICE;
        default:
            return LOG_INFO;
    }
}

// Works byte by byte, so UTF-8 sequences (every byte 0x80 or above) pass unchanged while tab, CR
// and LF become blanks; the length never changes.
std::string without_control_characters(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return out;
}

LogSink::~LogSink() = default;

// The "%s" format keeps a '%' in the event text from being read as a directive.
void SyslogSink::write(const LogEvent& event) {
    ::syslog(syslog_priority(event.type), "%s", event_line(event).c_str());
}

void ConsoleSink::write(const LogEvent& event) {
    std::string line = std::string(program_invocation_short_name) + ": " + type_word(event.type) +
                       ": " + event_line(event) + "\n";
    // One write per line, so lines of several threads do not interleave.
    // A failed write is dropped: there is nowhere left to complain to.
    write_all(STDERR_FILENO, line.data(), line.size());
}

void CapturingSink::write(const LogEvent& event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
}

std::vector<LogEvent> CapturingSink::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

void CapturingSink::clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

EventLog& EventLog::instance() {
    static EventLog* const log = new EventLog;  // never destroyed, see the header
    return *log;
}

// Every call appends a fresh copy and reopens syslog with it, even for an ident already in the
// list.
void EventLog::set_identity(std::string_view ident, int facility) {
    std::lock_guard lock(m_mutex);
    m_identities.emplace_back(ident);
    ::openlog(m_identities.back().c_str(), LOG_PID, facility);
}

std::string EventLog::identity() const {
    std::lock_guard lock(m_mutex);
    return m_identities.empty() ? std::string() : m_identities.back();
}

void EventLog::set_host_string(uint32_t id, std::string_view text) {
    std::lock_guard lock(m_mutex);
    m_host_strings[id] = std::string(text);
}

std::optional<std::string> EventLog::host_string(uint32_t id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_host_strings.find(id);
    if (it == m_host_strings.end())
        return std::nullopt;
    return it->second;
}

// m_installed is set before the early returns, so later calls return at once even when the first
// opened nothing. set_identity runs after the lock is released because it takes the same
// non-recursive mutex.
bool EventLog::install_source() {
    std::optional<std::string> source;
    {
        std::lock_guard lock(m_mutex);
        if (m_installed)
            return true;
        m_installed = true;
        if (!m_identities.empty())
            return true;
        auto it = m_host_strings.find(708);
        if (it == m_host_strings.end() || it->second.empty())
            return true;
        source = it->second;
    }
    set_identity(*source, LOG_DAEMON);
    return true;
}

// A null sink is ignored; a sink added twice is written twice for each event.
void EventLog::add_sink(std::shared_ptr<LogSink> sink) {
    if (!sink)
        return;
    std::lock_guard lock(m_mutex);
    m_sinks.push_back(std::move(sink));
}

// Matches by address and removes every entry for it, duplicates included; an unknown address
// changes nothing.
void EventLog::remove_sink(const LogSink* sink) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_sinks, [sink](const auto& s) { return s.get() == sink; });
}

void EventLog::report(uint32_t event_id, uint16_t type, uint16_t category, std::string_view text) {
    LogEvent event{event_id, type, category, without_control_characters(text)};
    // Copying the shared_ptrs keeps each sink alive through its write even if another thread
    // removes it meanwhile.
    std::vector<std::shared_ptr<LogSink>> sinks;
    bool has_identity;
    {
        std::lock_guard lock(m_mutex);
        sinks = m_sinks;
        has_identity = !m_identities.empty();
    }
    // Sinks run outside the lock: a sink may itself report.
    if (!sinks.empty()) {
        for (const auto& sink : sinks)
            sink->write(event);
    } else if (has_identity) {
        m_syslog.write(event);
    } else {
        m_console.write(event);
    }
}

ScopedLogSink::ScopedLogSink(std::shared_ptr<LogSink> sink) : m_sink(std::move(sink)) {
    EventLog::instance().add_sink(m_sink);
}

// Removes every entry for this sink's address, including any added for the same object elsewhere.
ScopedLogSink::~ScopedLogSink() {
    EventLog::instance().remove_sink(m_sink.get());
}

}  // namespace ov::platform
