#pragma once
// Setting a database up for the storage, or only testing a connection
// (dllfCreateDatabaseObjects): the database created anew, the service's role with its
// password and rights, the schema script run as that role.
#include <cstdint>
#include <string>

#include "sqlstore/ovsql_api.h"

namespace ov::sqlstore {

struct CreationRequest {
    bool report_success = false;
    databaseLogCallback log = nullptr;  // null: reports go to the event log
    bool drop_and_create_database = false;
    bool create_login = false;
    bool run_schema_script = false;
    std::string host;
    std::string database;
    bool admin_os_account = false;
    std::string admin_user;
    std::string admin_password;
    bool user_os_account = false;
    std::string user;
    std::string password;
};

// The longest name the server keeps whole (longer ones it would cut without failing).
inline constexpr size_t max_name_bytes = 63;

// Runs the steps the request asks for, each reported. 0, or the first failing step's
// result (warnings, such as dropping a role that is not there, never end it).
int32_t create_database_objects(const CreationRequest& request);

}  // namespace ov::sqlstore
