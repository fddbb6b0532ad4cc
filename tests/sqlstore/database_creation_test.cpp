// Setting a database up as the editor does (database anew, the service's role, the schema
// run as that role) and testing a connection as the service does, against a real server.
#include "sqlstore/database_creation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sqlstore/pg_connection.h"
#include "sqlstore/schema_script.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

using ov::test::all_texts;
using ov::test::capture_report;
using ov::test::captured_reports;
using ov::test::PgCluster;
using ov::test::Report;

// The fixture builds CreationRequest values for the two callers and reads back what the server
// holds. Reports reach captured_reports through capture_report, and tests clear that list between
// calls they check separately.
class DatabaseCreation : public ov::test::SqlStoreTest {
  protected:
    // The editor's call: every step reported to its callback.
    CreationRequest editor_request(const std::string& database, const std::string& user,
                                   const std::string& password) const {
        // Turns on every step (drop and recreate the database, create the login role, run the
        // schema script) and success reports, so the report list shows the whole sequence. Admin
        // credentials come from PgCluster, and the host is the cluster's TCP address.
        CreationRequest r;
        r.report_success = true;
        r.log = capture_report;
        r.drop_and_create_database = true;
        r.create_login = true;
        r.run_schema_script = true;
        r.host = cluster().tcp_host();
        r.database = database;
        r.admin_user = PgCluster::admin_user;
        r.admin_password = PgCluster::admin_password;
        r.user = user;
        r.password = password;
        return r;
    }

    // A call as the service's own role on an existing database; it does nothing unless told.
    CreationRequest user_request(const std::string& database) const {
        // Leaves the step flags and report_success at their defaults, so unless a test sets a flag
        // the call only connects as the test role.
        CreationRequest r;
        r.log = capture_report;
        r.host = cluster().tcp_host();
        r.database = database;
        r.user = ov::test::test_user;
        r.password = ov::test::test_password;
        return r;
    }

    // A negative result marks a failure; zero is success.
    static std::vector<Report> failures() {
        std::vector<Report> out;
        for (const auto& r : captured_reports()) {
            if (r.result < 0)
                out.push_back(r);
        }
        return out;
    }

    // Sorting under the C collation makes the order bytewise, matching std::sort in
    // sorted_schema_tables whatever the server's locale.
    static std::vector<std::string> tables_of(const std::string& database) {
        std::vector<std::string> names;
        for (const auto& row : query(database,
                                     "SELECT tablename FROM pg_tables WHERE schemaname = 'public' "
                                     "ORDER BY tablename COLLATE \"C\"")) {
            names.push_back(row[0]);
        }
        return names;
    }

    // Sorting the expected table list lets the comparison ignore the order in which the script
    // creates tables.
    static std::vector<std::string> sorted_schema_tables() {
        std::vector<std::string> names(std::begin(schema_tables), std::end(schema_tables));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DatabaseCreation, FromScratchThenAgainGivesTheSameEmptyStorage) {
    const std::string database = "ov_created";
    const std::string user = "ov_service";
    const std::string password = "service-pass-31";
    // Both are dropped first, so the run finds neither database nor role. The role's absence must
    // not count as a failure.
    cluster().admin_exec("DROP DATABASE IF EXISTS " + PgCluster::identifier(database));
    cluster().admin_exec("DROP ROLE IF EXISTS " + PgCluster::identifier(user));

    ASSERT_EQ(create_database_objects(editor_request(database, user, password)), 0)
        << all_texts(captured_reports());
    // Each step is reported once it has run, connections with their database and server; a
    // role that is not there yet is what a new server has, and no failure.
    EXPECT_TRUE(failures().empty()) << all_texts(captured_reports());
    // The server part of the connection texts: the TCP host with the cluster's port, as
    // endpoint_text renders it.
    const std::string server = " на сервере 127.0.0.1:" + std::to_string(cluster().port());
    std::vector<std::string> texts_in_order;
    for (const auto& r : captured_reports())
        texts_in_order.push_back(r.text);
    // Only the first eight reports are fixed: the admin connection to postgres, the drop, the
    // create with UTF8 from template0, a connection to the new database, the role with its
    // password masked, the two grants, then a further connection to the new database. Fewer than
    // eight reports fail the comparison by size.
    texts_in_order.resize(std::min<size_t>(texts_in_order.size(), 8));
    EXPECT_EQ(texts_in_order,
              (std::vector<std::string>{
                  "Операция Подключение к БД postgres" + server + " успешно выполнена",
                  "Операция DROP DATABASE IF EXISTS \"ov_created\" успешно выполнена",
                  "Операция CREATE DATABASE \"ov_created\" ENCODING 'UTF8' TEMPLATE template0 "
                  "успешно выполнена",
                  "Операция Подключение к БД ov_created" + server + " успешно выполнена",
                  "Операция CREATE ROLE \"ov_service\" LOGIN PASSWORD '********' успешно "
                  "выполнена",
                  "Операция GRANT CONNECT, TEMPORARY ON DATABASE \"ov_created\" TO "
                  "\"ov_service\" успешно выполнена",
                  "Операция GRANT USAGE, CREATE ON SCHEMA public TO \"ov_service\" успешно "
                  "выполнена",
                  "Операция Подключение к БД ov_created" + server + " успешно выполнена"}));
    // Neither the plain password nor a SCRAM verifier may appear in any report text, callback or
    // otherwise.
    const std::string texts = all_texts(captured_reports());
    EXPECT_EQ(texts.find(password), std::string::npos) << texts;
    EXPECT_EQ(texts.find("SCRAM"), std::string::npos) << "the verifier is shown";

    // The tables must all be owned by the service role, which shows the schema ran as that role
    // and not as the administrator.
    EXPECT_EQ(tables_of(database), sorted_schema_tables());
    EXPECT_EQ(
        scalar(database, "SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'"),
        user);
    EXPECT_EQ(scalar(database,
                     "SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE "
                     "datname = current_database()"),
              "UTF8");
    // Worked example: from 01:00:00 to 01:00:25 in steps of 10 seconds, GetDateTable yields three
    // intervals. The last one ends at 01:00:30, past the end bound, so the end time is covered.
    EXPECT_EQ(
        query(database,
              "SELECT * FROM \"GetDateTable\"('2024-03-31 01:00', "
              "'2024-03-31 01:00:25', 10)"),
        (std::vector<std::vector<std::string>>{{"2024-03-31 01:00:00", "2024-03-31 01:00:10"},
                                               {"2024-03-31 01:00:10", "2024-03-31 01:00:20"},
                                               {"2024-03-31 01:00:20", "2024-03-31 01:00:30"}}));
    // A step of 0 yields no rows at all.
    EXPECT_TRUE(query(database,
                      "SELECT * FROM \"GetDateTable\"(now()::timestamp, "
                      "now()::timestamp + interval '1 day', 0)")
                    .empty());

    // The user's login works; the storage is filled, and a second set-up replaces it.
    {
        // Scoped so the connection closes before the second set-up drops the database; a plain
        // DROP DATABASE fails while a session is open on it. The insert proves the role can write
        // and leaves a row for the second run to wipe.
        Connection c = Connection::open(
            ConnectionSettings{cluster().tcp_host(), database, false, user, password});
        c.exec("INSERT INTO \"Devices\" (\"DeviceID\") VALUES (1)");
    }
    captured_reports().clear();
    // A second run over an existing database and role. The old role is dropped and the database
    // recreated, so the row inserted above is gone (count 0).
    ASSERT_EQ(create_database_objects(editor_request(database, user, password)), 0)
        << all_texts(captured_reports());
    // The role of the first set-up goes first.
    EXPECT_TRUE(failures().empty()) << all_texts(captured_reports());
    EXPECT_NE(all_texts(captured_reports()).find("Операция DROP ROLE \"ov_service\" успешно"),
              std::string::npos)
        << all_texts(captured_reports());
    EXPECT_EQ(tables_of(database), sorted_schema_tables());
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM \"Devices\""), "0");
}

// A role with only CREATEDB and CREATEROLE, no superuser rights, must be able to run every step.
TEST_F(DatabaseCreation, AnAdministratorThatMayOnlyCreateDatabasesAndRolesWillDo) {
    cluster().admin_exec("DROP ROLE IF EXISTS dbadmin");
    cluster().admin_exec("CREATE ROLE dbadmin LOGIN CREATEDB CREATEROLE PASSWORD 'dbadmin-pw'");
    CreationRequest r = editor_request("ov_by_dbadmin", "ov_service_2", "pw-2");
    r.admin_user = "dbadmin";
    r.admin_password = "dbadmin-pw";
    ASSERT_EQ(create_database_objects(r), 0) << all_texts(captured_reports());
    EXPECT_EQ(tables_of("ov_by_dbadmin"), sorted_schema_tables());
}

// Running the script as the user over a database whose tables already exist stops at the first
// CREATE TABLE. That gives one failure report carrying SQLSTATE 42P07, and no success reports,
// since report_success is off.
TEST_F(DatabaseCreation, TheSchemaOverExistingTablesIsRefusedAtTheFirstTable) {
    CreationRequest r = user_request(new_storage());
    r.run_schema_script = true;
    EXPECT_LT(create_database_objects(r), 0);
    ASSERT_EQ(captured_reports().size(), 1u) << all_texts(captured_reports());
    const std::string& text = captured_reports()[0].text;
    // rfind at position 0 is a prefix test. The two blanks before CREATE are part of the expected
    // text.
    EXPECT_EQ(text.rfind("В процессе выполнения запроса  CREATE TABLE \"AccessEntries\"", 0), 0u)
        << text;
    EXPECT_NE(text.find("PostgreSQL 42P07"), std::string::npos) << text;
}

// With no step flags, the call only opens the user's connection. It gives one success report when
// asked, and with a wrong password ovsql_e_fail and exactly one failure report.
TEST_F(DatabaseCreation, ATestCallOnlyOpensTheUsersConnection) {
    const std::string database = new_storage();
    CreationRequest r = user_request(database);
    r.report_success = true;
    EXPECT_EQ(create_database_objects(r), 0);
    ASSERT_EQ(captured_reports().size(), 1u);
    EXPECT_EQ(captured_reports()[0].text,
              "Операция Подключение к БД " + database + " на сервере 127.0.0.1:" +
                  std::to_string(cluster().port()) + " успешно выполнена");

    captured_reports().clear();
    // The failure text names the database, the user and the server, but must not contain this
    // password.
    r.password = "not-the;password";
    EXPECT_EQ(create_database_objects(r), ovsql_e_fail);
    ASSERT_EQ(captured_reports().size(), 1u);
    const std::string& text = captured_reports()[0].text;
    EXPECT_EQ(text.rfind("В процессе выполнения запроса Подключение к БД " + database +
                             " на сервере 127.0.0.1:" + std::to_string(cluster().port()) +
                             " возникла ошибка :libpq Connection to database '" + database +
                             "' as 'ovuser' on '127.0.0.1:",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("not-the;password"), std::string::npos);
    EXPECT_EQ(captured_reports()[0].result, ovsql_e_fail);
}

// Names and a password full of quotes, semicolons and comment marks: the checks pass only if each
// is sent as one identifier or literal. Exactly the new database and postgres exist afterwards,
// the new role and ovadmin both exist, and the user logs in with the exact password while a prefix
// of it is refused.
TEST_F(DatabaseCreation, HostileNamesAndPasswordsAreTakenVerbatim) {
    const std::string database = "we\"ird'; DROP DATABASE postgres; --";
    const std::string user = "u'se\"r; DROP ROLE ovadmin; --";
    const std::string password = "p'a\"ss;--\\ $$ ' OR '1'='1";
    ASSERT_EQ(create_database_objects(editor_request(database, user, password)), 0)
        << all_texts(captured_reports());
    EXPECT_EQ(all_texts(captured_reports()).find(password), std::string::npos);
    EXPECT_EQ(cluster().admin_query("SELECT count(*) FROM pg_database WHERE datname IN (" +
                                    PgCluster::literal(database) + ", 'postgres')"),
              (std::vector<std::vector<std::string>>{{"2"}}));
    EXPECT_EQ(cluster().admin_query("SELECT count(*) FROM pg_roles WHERE rolname IN (" +
                                    PgCluster::literal(user) + ", 'ovadmin')"),
              (std::vector<std::vector<std::string>>{{"2"}}));
    Connection c =
        Connection::open(ConnectionSettings{cluster().tcp_host(), database, false, user, password});
    EXPECT_EQ(c.exec("SELECT count(*) FROM \"AccessEntries\"").int64(0, 0), 0);
    EXPECT_THROW(Connection::open(
                     ConnectionSettings{cluster().tcp_host(), database, false, user, "p'a\"ss"}),
                 DbError);
}

// 64 bytes is one over the server's 63-byte identifier limit. The request must fail with a single
// failure report, and the LIKE count shows no database was created, cut or not.
TEST_F(DatabaseCreation, NamesTheServerWouldCutAreRefusedBeforeAnythingIsMade) {
    const std::string database(64, 'd');
    CreationRequest r = editor_request(database, "ov_cut", "pw-cut");
    EXPECT_EQ(create_database_objects(r), ovsql_e_fail);
    const auto failed = failures();
    ASSERT_EQ(failed.size(), 1u) << all_texts(captured_reports());
    EXPECT_NE(failed[0].text.find("is longer than 63 bytes"), std::string::npos) << failed[0].text;
    EXPECT_EQ(cluster().admin_query("SELECT count(*) FROM pg_database WHERE datname LIKE 'ddd%'"),
              (std::vector<std::vector<std::string>>{{"0"}}));
}

// With user_os_account set, the service logs in as the process account, so no role is made for the
// requested user and ov_never stays absent. The DO block creates the account's role only if it is
// not there yet.
TEST_F(DatabaseCreation, AServiceLoggingInAsItsOwnAccountGetsNoRole) {
    const std::string database = "ov_peer_created";
    const std::string account = process_account_name();
    cluster().admin_exec("DROP ROLE IF EXISTS " + PgCluster::identifier("ov_never"));
    cluster().admin_exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = " +
                         PgCluster::literal(account) + ") THEN CREATE ROLE " +
                         PgCluster::identifier(account) + " LOGIN; END IF; END $$");
    CreationRequest r = editor_request(database, "ov_never", "pw");
    r.run_schema_script = false;
    r.user_os_account = true;
    ASSERT_EQ(create_database_objects(r), 0) << all_texts(captured_reports());
    EXPECT_TRUE(cluster().admin_query("SELECT 1 FROM pg_roles WHERE rolname = 'ov_never'").empty());

    // The schema run as the service's own account, over the socket.
    cluster().admin_exec("GRANT CREATE ON SCHEMA public TO " + PgCluster::identifier(account),
                         database);
    // A second request with only the schema step, run as the process account. It needs CREATE on
    // schema public, granted just above, and the tables it makes belong to that account.
    CreationRequest schema;
    schema.log = capture_report;
    schema.run_schema_script = true;
    // A peer login goes over the local socket, so the socket host is used here, not the TCP one.
    schema.host = cluster().socket_host();
    schema.database = database;
    schema.user_os_account = true;
    ASSERT_EQ(create_database_objects(schema), 0) << all_texts(captured_reports());
    EXPECT_EQ(
        scalar(database, "SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'"),
        account);
}

}  // namespace
}  // namespace ov::sqlstore
