#pragma once
// Opening the database: with given settings (the database creation, the configuration
// save) or with the stored ones (every other operation), and for reads, which client calls
// wait for, with bounds of their own.
#include <cstdint>
#include <optional>
#include <string>

#include "sqlstore/connection_settings.h"
#include "sqlstore/db_report.h"
#include "sqlstore/db_settings.h"
#include "sqlstore/pg_connection.h"

namespace ov::sqlstore {

// The name of the step that connects with these settings: "Подключение к БД " with the
// database and the server it is on, so a report says where a connection went.
std::string connect_step(const ConnectionSettings& settings);

// Connects and reports the step connect_step(settings) through the reporter. 0 and the
// connection set, or ovsql_e_fail.
int32_t open_database_with(const ConnectionSettings& settings, const DbReporter& reporter,
                           std::optional<Connection>& connection);

// How long a read waits on the database: the configuration load and the data and alarm
// readers, which a client's call or the start of polling waits for. The connect gives up
// sooner than the writer's, and each statement is bounded on the server (which cancels it)
// and, a little later, on this side (a server that does not answer at all). Process-wide;
// tests shorten them.
inline constexpr ConnectLimits default_reading_limits{5, 20000, 25000};
ConnectLimits reading_limits();
void set_reading_limits(const ConnectLimits& limits);

// Connects for a read with the settings given, within the reading limits. A failure is
// reported once per database and server, then again only after a while with how often it
// came, and the recovery once: a database away gives a handful of reports however often
// it is asked for. 0 and the connection set, or ovsql_e_no_connection.
int32_t open_for_reading(const DbSettings& settings, std::optional<Connection>& connection);

// The same with the stored settings. ovsql_e_fail without a report when the settings are
// not there (the storage is not set up); a settings file that cannot be read is reported.
int32_t open_database(std::optional<Connection>& connection);

}  // namespace ov::sqlstore
