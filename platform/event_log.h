#pragma once
// The process's one logging front end for events: an event id, a type, a category and one
// text, handed to sinks. By default events go to syslog(3) under the host program's
// identity, or to standard error while the host has set none; tests put a capturing sink
// in their place.
#include <syslog.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::platform {

// Event types as the callers pass them (the values of the Windows event types).
inline constexpr uint16_t event_type_success = 0x0000;
inline constexpr uint16_t event_type_error = 0x0001;
inline constexpr uint16_t event_type_warning = 0x0002;
inline constexpr uint16_t event_type_information = 0x0004;
inline constexpr uint16_t event_type_audit_success = 0x0008;
inline constexpr uint16_t event_type_audit_failure = 0x0010;

struct LogEvent {
    uint32_t event_id = 0;
    uint16_t type = event_type_information;
    uint16_t category = 0;
    std::string text;  // UTF-8, control characters already replaced

    bool operator==(const LogEvent&) const = default;
};

// The line a sink writes: "[0xC0000101 cat 4] text".
std::string event_line(const LogEvent& event);
// error -> LOG_ERR, warning and audit failure -> LOG_WARNING, information -> LOG_INFO,
// success and audit success -> LOG_NOTICE.
int syslog_priority(uint16_t type);
// The text with every control character (below 0x20, and DEL) replaced by a blank, so no
// outside text can start a line of its own in a log.
std::string without_control_characters(std::string_view text);

class LogSink {
  public:
    virtual ~LogSink();
    // Called from any thread, possibly from several at once.
    virtual void write(const LogEvent& event) = 0;
};

// syslog(3) under the identity opened by EventLog::set_identity.
class SyslogSink final : public LogSink {
  public:
    void write(const LogEvent& event) override;
};

// One line per event on standard error: "<program>: <type>: [0x... cat n] text".
class ConsoleSink final : public LogSink {
  public:
    void write(const LogEvent& event) override;
};

// Keeps every event in memory, for tests.
class CapturingSink final : public LogSink {
  public:
    void write(const LogEvent& event) override;
    std::vector<LogEvent> events() const;
    void clear();

  private:
    mutable std::mutex m_mutex;
    std::vector<LogEvent> m_events;  // guarded by m_mutex
};

class EventLog {
  public:
    // The process-wide front end. It is never destroyed, so the identity that syslog keeps a
    // pointer to stays valid until the process ends, whatever plug-in reports last.
    static EventLog& instance();

    // Opens syslog under the host program's identity. The text is copied into storage the
    // front end owns: a plug-in's strings may be gone while syslog still uses it.
    void set_identity(std::string_view ident, int facility = LOG_USER);
    // Empty while none is set.
    std::string identity() const;

    // The host's constant texts by id (the event source strings 701 to 712); a plug-in
    // reads them through the front end, so it reports under its host's names.
    void set_host_string(uint32_t id, std::string_view text);
    std::optional<std::string> host_string(uint32_t id) const;

    // Runs once per process: when no identity is set yet and the host has set the event
    // source name (string 708), opens syslog under that name. Always true: with syslog
    // there is nothing that can fail to install.
    bool install_source();

    // Explicit sinks replace the default routing (syslog with an identity, else standard
    // error) for as long as any is added.
    void add_sink(std::shared_ptr<LogSink> sink);
    void remove_sink(const LogSink* sink);

    // Control characters in the text are replaced before any sink sees it.
    void report(uint32_t event_id, uint16_t type, uint16_t category, std::string_view text);

  private:
    EventLog() = default;

    mutable std::mutex m_mutex;
    // Every identity ever opened, the current one last: syslog may still hold an older one's
    // address while another thread switches, so none is ever freed.
    std::list<std::string> m_identities;             // guarded by m_mutex
    bool m_installed = false;                        // guarded by m_mutex
    std::map<uint32_t, std::string> m_host_strings;  // guarded by m_mutex
    std::vector<std::shared_ptr<LogSink>> m_sinks;   // guarded by m_mutex
    SyslogSink m_syslog;
    ConsoleSink m_console;
};

// Adds a sink for the life of the object (tests).
class ScopedLogSink {
  public:
    explicit ScopedLogSink(std::shared_ptr<LogSink> sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

  private:
    std::shared_ptr<LogSink> m_sink;
};

}  // namespace ov::platform
