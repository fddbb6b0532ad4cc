/*
 * Opens database connections and names the connect step that reports refer to. open_database_with
 * reports each attempt through a DbReporter. open_for_reading connects within the process-wide
 * reading limits and throttles its reports with one Complaint per step name. Those complaints sit
 * in a map that shares g_mutex with the limits. open_database first reads the stored settings,
 * then goes through open_for_reading. Step names carry the database and server, so failures
 * against different servers are counted apart.
 */
#include "sqlstore/db_open.h"

#include <exception>
#include <map>
#include <mutex>
#include <string>

#include "platform/complaint.h"

namespace ov::sqlstore {
namespace {

std::mutex g_mutex;
ConnectLimits g_reading_limits = default_reading_limits;  // guarded by g_mutex
// One per connect step (database and server) that failed a read's connect.
std::map<std::string, ov::platform::Complaint> g_read_complaints;  // guarded by g_mutex

}  // namespace

// If connection_endpoint or endpoint_text throws, the host text stands in, so naming a step never
// throws.
std::string connect_step(const ConnectionSettings& settings) {
    std::string server;
    try {
        server = endpoint_text(connection_endpoint(settings));
    } catch (const std::exception&) {
        server = settings.host;  // a port the connection will refuse, with the reason
    }
    return connect_step_name + settings.database + " на сервере " + server;
}

int32_t open_database_with(const ConnectionSettings& settings, const DbReporter& reporter,
                           std::optional<Connection>& connection) {
    // Reset first, so a failed attempt leaves the optional empty rather than holding an earlier
    // connection.
    connection.reset();
    return reporter.run(connect_step(settings), ReportKind::step, ReportSeverity::error,
                        [&] { connection.emplace(Connection::open(settings)); });
}

ConnectLimits reading_limits() {
    std::lock_guard lock(g_mutex);
    return g_reading_limits;
}

void set_reading_limits(const ConnectLimits& limits) {
    std::lock_guard lock(g_mutex);
    g_reading_limits = limits;
}

int32_t open_for_reading(const DbSettings& settings, std::optional<Connection>& connection) {
    connection.reset();
    const ConnectionSettings where = settings.connection();
    const std::string step = connect_step(where);
    std::vector<ErrorRecord> records;
    try {
        // reading_limits() takes g_mutex and releases it before returning, so calling it here,
        // outside the block below, does not nest the lock.
        connection.emplace(Connection::open(where, reading_limits()));
    } catch (const DbError& e) {
        records = e.records();
    } catch (const std::exception& e) {
        records = {ErrorRecord{"OVSQL", {}, e.what()}};
    }
    std::string report;
    bool failure = false;
    {
        // Only the complaint map is touched under the lock. The report text is built here but
        // logged after unlocking.
        std::lock_guard lock(g_mutex);
        if (connection) {
            const auto failing = g_read_complaints.find(step);
            // A success drops the step's entry whether or not release() asks for a recovery
            // report, so the next failure starts a fresh complaint.
            if (failing != g_read_complaints.end() && failing->second.release())
                report = success_text(ReportKind::step, step);
            if (failing != g_read_complaints.end())
                g_read_complaints.erase(failing);
        } else {
            failure = true;
            // operator[] creates the complaint on a step's first failure.
            ov::platform::Complaint& complaint = g_read_complaints[step];
            if (complaint.complain()) {
                report = failure_text(ReportKind::step, ReportSeverity::error, step, records);
                if (const uint32_t more = complaint.suppressed(); more > 0)
                    report += " (" + std::to_string(more) + " more failures since the last report)";
            }
        }
    }
    // The records are set for this thread even when the report itself is suppressed, so
    // getLastError still explains the failure.
    if (failure)
        set_last_error_records(records);
    if (!report.empty())
        log_db_report(report, failure);
    return failure ? ovsql_e_no_connection : ovsql_s_ok;
}

int32_t open_database(std::optional<Connection>& connection) {
    connection.reset();
    std::optional<DbSettings> settings;
    const DbReporter reporter;
    // No database is known yet, so the step is reported under connect_step_name alone. A settings
    // file that throws is reported and gives ovsql_e_fail.
    const int32_t read = reporter.run(connect_step_name, ReportKind::step, ReportSeverity::error,
                                      [&] { settings = read_db_settings(); });
    if (read < 0)
        return read;
    // Nothing read means the settings are absent. The default reporter does not report successes,
    // so this failure goes unreported.
    if (!settings)
        return ovsql_e_fail;
    return open_for_reading(*settings, connection);
}

}  // namespace ov::sqlstore
