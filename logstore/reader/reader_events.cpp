#include "logstore/reader/reader_events.h"

#include <cerrno>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_set>

#include "model/event_log_helper.h"

namespace ov::logstore {
namespace {

// Bounded, so a folder of endlessly renamed damaged files cannot grow it without end: when
// full it starts afresh, and old reports may then come once more.
constexpr size_t max_remembered_reports = 4096;

std::mutex g_reports_mutex;
std::unordered_set<std::string> g_reports;  // guarded by g_reports_mutex

}  // namespace

void report_once(uint32_t event_id, const std::string& key, std::string_view text) {
    {
        std::lock_guard lock(g_reports_mutex);
        if (g_reports.size() >= max_remembered_reports)
            g_reports.clear();
        if (!g_reports.insert(std::to_string(event_id) + '|' + key).second)
            return;
    }
    report_event(event_id, event_type_error, reader_event_category, text, reader_event_level);
}

void report_exception(uint32_t event_id) {
    int code = EIO;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        code = ENOMEM;
    } catch (const std::system_error& e) {
        code = e.code().category() == std::generic_category() ||
                       e.code().category() == std::system_category()
                   ? e.code().value()
                   : EIO;
    } catch (...) {
    }
    report_system_error(event_id, event_type_error, reader_event_category, code,
                        reader_event_level);
}

void forget_reports() {
    std::lock_guard lock(g_reports_mutex);
    g_reports.clear();
}

}  // namespace ov::logstore
