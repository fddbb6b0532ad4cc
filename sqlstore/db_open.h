#pragma once
// Opening the database: with given settings (the database creation, the configuration
// save) or with the stored ones (every other operation).
#include <cstdint>
#include <optional>
#include <string>

#include "sqlstore/connection_settings.h"
#include "sqlstore/db_report.h"
#include "sqlstore/pg_connection.h"

namespace ov::sqlstore {

// The name of the step that connects with these settings: "Подключение к БД " with the
// database and the server it is on, so a report says where a connection went.
std::string connect_step(const ConnectionSettings& settings);

// Connects and reports the step connect_step(settings) through the reporter. 0 and the
// connection set, or ovsql_e_fail.
int32_t open_database_with(const ConnectionSettings& settings, const DbReporter& reporter,
                           std::optional<Connection>& connection);

// The same with the stored settings, failures to the event log. ovsql_e_fail without a
// report when the settings are not there (the storage is not set up); a settings file that
// cannot be read is reported.
int32_t open_database(std::optional<Connection>& connection);

}  // namespace ov::sqlstore
