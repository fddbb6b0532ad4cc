#include "sqlstore/db_open.h"

#include <exception>
#include <string>

#include "sqlstore/db_settings.h"

namespace ov::sqlstore {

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
    connection.reset();
    return reporter.run(connect_step(settings), ReportKind::step, ReportSeverity::error,
                        [&] { connection.emplace(Connection::open(settings)); });
}

int32_t open_database(std::optional<Connection>& connection) {
    connection.reset();
    std::optional<DbSettings> settings;
    const DbReporter reporter;
    const int32_t read = reporter.run(connect_step_name, ReportKind::step, ReportSeverity::error,
                                      [&] { settings = read_db_settings(); });
    if (read < 0)
        return read;
    if (!settings)
        return ovsql_e_fail;
    return open_database_with(settings->connection(), reporter, connection);
}

}  // namespace ov::sqlstore
