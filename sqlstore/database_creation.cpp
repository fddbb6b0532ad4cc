#include "sqlstore/database_creation.h"

#include <optional>

#include "sqlstore/column_text.h"
#include "sqlstore/db_open.h"
#include "sqlstore/schema_script.h"

namespace ov::sqlstore {

namespace {

// The name as a statement may hold it: not empty, valid UTF-8 and short enough that the
// server does not cut it (a cut name would create an object other than the one asked for).
void check_name(const char* what, const std::string& name) {
    if (name.empty())
        throw own_error(std::string("The ") + what + " name is empty");
    if (column_text(name, width_unlimited) != name)
        throw own_error(std::string("The ") + what + " name '" + column_text(name, 0) +
                        "' is not valid UTF-8");
    if (name.size() > max_name_bytes) {
        throw own_error(std::string("The ") + what + " name '" + name + "' is longer than " +
                        std::to_string(max_name_bytes) + " bytes");
    }
}

// Runs one statement as a reported step; the name shown is the statement unless given.
int32_t run_statement(Connection& connection, const DbReporter& reporter,
                      const std::string& statement, ReportSeverity severity,
                      const std::string& shown = {}) {
    return reporter.run(shown.empty() ? statement : shown, ReportKind::step, severity,
                        [&] { connection.exec_script(statement); });
}

class DatabaseCreation {
  public:
    explicit DatabaseCreation(const CreationRequest& request)
        : m_request(request),
          m_reporter(request.report_success, request.log),
          m_failures(false, request.log) {}

    int32_t run() {
        const CreationRequest& r = m_request;
        if (r.drop_and_create_database || r.create_login) {
            if (const int32_t result = server_steps(); result < 0)
                return result;
        }
        if (!r.run_schema_script) {
            if (r.drop_and_create_database || r.create_login)
                return ovsql_s_ok;
            std::optional<Connection> connection;
            const int32_t result = open_database_with(user_settings(), m_reporter, connection);
            return result < 0 ? result : ovsql_s_ok;
        }
        return schema_steps();
    }

  private:
    ConnectionSettings admin_settings(const std::string& database) const {
        return ConnectionSettings{m_request.host, database, m_request.admin_os_account,
                                  m_request.admin_user, m_request.admin_password};
    }
    ConnectionSettings user_settings() const {
        return ConnectionSettings{m_request.host, m_request.database, m_request.user_os_account,
                                  m_request.user, m_request.password};
    }

    // The database anew, then the role; both need the administrator.
    int32_t server_steps() {
        const CreationRequest& r = m_request;
        {
            std::optional<Connection> server;
            if (const int32_t result =
                    open_database_with(admin_settings(maintenance_database), m_reporter, server);
                result < 0) {
                return result;
            }
            if (r.drop_and_create_database) {
                if (const int32_t result = recreate_database(*server); result < 0)
                    return result;
            }
        }
        if (!r.create_login || r.user_os_account)
            return ovsql_s_ok;

        std::optional<Connection> database;
        if (const int32_t result =
                open_database_with(admin_settings(r.database), m_reporter, database);
            result < 0) {
            return result;
        }
        return create_role(*database);
    }

    int32_t recreate_database(Connection& server) {
        const std::string shown =
            "CREATE DATABASE " + quote_name(column_text(m_request.database, 0));
        std::string name;
        // Checked before anything is dropped; only a refusal is reported here, the
        // statements report themselves once they have run.
        if (const int32_t result =
                m_failures.run(shown, ReportKind::step, ReportSeverity::error,
                               [&] {
                                   check_name("database", m_request.database);
                                   name = server.quote_identifier(m_request.database);
                               });
            result < 0) {
            return result;
        }
        // A database that is not there is no failure; one that cannot be dropped (it is in
        // use) is a warning, and the creation below then says why it cannot go on.
        run_statement(server, m_reporter, "DROP DATABASE IF EXISTS " + name,
                      ReportSeverity::warning);
        return run_statement(server, m_reporter,
                             "CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0",
                             ReportSeverity::error);
    }

    int32_t create_role(Connection& connection) {
        const std::string shown_role = quote_name(column_text(m_request.user, 0));
        const std::string create_shown = "CREATE ROLE " + shown_role + " LOGIN PASSWORD '********'";
        std::string role;
        std::string database;
        std::string verifier;
        bool exists = false;
        if (const int32_t result = m_failures.run(
                create_shown, ReportKind::step, ReportSeverity::error,
                [&] {
                    check_name("role", m_request.user);
                    check_name("database", m_request.database);
                    role = connection.quote_identifier(m_request.user);
                    database = connection.quote_identifier(m_request.database);
                    verifier = connection.quote_literal(
                        connection.encrypt_password(m_request.user, m_request.password));
                    Params params;
                    params.add(std::string_view(m_request.user));
                    exists = connection.exec("SELECT 1 FROM pg_roles WHERE rolname = $1", params)
                                 .rows() > 0;
                });
            result < 0) {
            return result;
        }
        // An earlier role of that name goes first when it can: one that still owns objects
        // stays, and its creation below fails with the cause. A role not there yet (a new
        // server) is what is expected, not a failure: nothing to revoke or drop.
        if (exists) {
            run_statement(connection, m_reporter,
                          "REVOKE ALL ON DATABASE " + database + " FROM " + role +
                              "; REVOKE ALL ON SCHEMA public FROM " + role,
                          ReportSeverity::warning);
            run_statement(connection, m_reporter, "DROP ROLE " + role, ReportSeverity::warning);
        }
        // The password travels as its verifier, and the report shows neither.
        if (const int32_t result = run_statement(
                connection, m_reporter, "CREATE ROLE " + role + " LOGIN PASSWORD " + verifier,
                ReportSeverity::error, create_shown);
            result < 0) {
            return result;
        }
        if (const int32_t result =
                run_statement(connection, m_reporter,
                              "GRANT CONNECT, TEMPORARY ON DATABASE " + database + " TO " + role,
                              ReportSeverity::error);
            result < 0) {
            return result;
        }
        return run_statement(connection, m_reporter,
                             "GRANT USAGE, CREATE ON SCHEMA public TO " + role,
                             ReportSeverity::error);
    }

    int32_t schema_steps() {
        std::optional<Connection> connection;
        int32_t result = open_database_with(user_settings(), m_reporter, connection);
        if (result < 0)
            return result;
        for (const std::string& batch : script_batches(schema_script())) {
            result = run_statement(*connection, m_reporter, batch, ReportSeverity::error);
            if (result < 0)
                break;
        }
        return result;
    }

    const CreationRequest& m_request;
    DbReporter m_reporter;
    // The same reports without successes: for the checks a statement needs before it runs,
    // whose success is the statement's own to report.
    DbReporter m_failures;
};

}  // namespace

int32_t create_database_objects(const CreationRequest& request) {
    return DatabaseCreation(request).run();
}

}  // namespace ov::sqlstore
