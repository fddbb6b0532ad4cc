// The database layer against a real server: connection failures named by database, role and
// server (never the password), peer login as the process's own account, values bound and
// read back exactly, rows copied with every text that needs escaping read back exactly, a
// refused copy that stores nothing, quoted names, transactions that roll back unless
// committed, a connection lost in the middle of a step named in its record, and the
// statements of a connection whose answers are bounded giving what the blocking ones give.
#include "sqlstore/pg_connection.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

using ov::test::PgCluster;
using ov::test::test_password;
using ov::test::test_user;

// Holds a semicolon and both kinds of quote, and the test checks that no failure message contains
// it.
constexpr const char* wrong_password = "wrong;pass'word\"x";

// One refused connection: `settings` builds the settings from the fresh database's name, and
// `expected` lists texts the message must contain.
struct FailureCase {
    const char* label;
    std::function<ConnectionSettings(const std::string& database)> settings;
    std::vector<std::string> expected;  // parts of the message
};

// Test names and failure messages show the case by its label.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class ConnectionFailure : public ov::test::SqlStoreTest,
                          public ::testing::WithParamInterface<FailureCase> {};

// Each case opens a fresh database, tries to connect, and checks the single record and the wording
// of the failure message.
TEST_P(ConnectionFailure, NamesDatabaseRoleAndServerButNeverThePassword) {
    const std::string database = new_database();
    const ConnectionSettings settings = GetParam().settings(database);
    try {
        Connection::open(settings, 5);
        FAIL() << "connected";
    } catch (const DbError& e) {
        const std::string message = e.what();
        // rfind with start 0 matches only at position 0, so this requires the message to begin
        // with the prefix rather than merely contain it.
        EXPECT_EQ(message.rfind("Connection to database '", 0), 0u) << message;
        for (const std::string& part : GetParam().expected)
            EXPECT_NE(message.find(part), std::string::npos) << message << "\nlacks: " << part;
        // Neither the wrong password nor the real one may show, even in the unknown_database case
        // where the real password was sent.
        EXPECT_EQ(message.find(wrong_password), std::string::npos) << message;
        EXPECT_EQ(message.find(test_password), std::string::npos) << message;
        // The failure happens while connecting, not in a statement, so exactly one record is
        // expected and its source is the client library.
        ASSERT_EQ(e.records().size(), 1u);
        EXPECT_EQ(e.records()[0].source, "libpq");
    }
}

// Host and port of the shared cluster's TCP listener; the case lambdas call it only when a case
// runs.
std::string tcp() {
    return PgCluster::shared().tcp_host();
}

// The name generator uses each label as the test name, so labels must be unique and made of
// characters allowed in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionFailure,
    ::testing::Values(
        FailureCase{"wrong_password",
                    [](const std::string& db) {
                        // The role and database exist, and only the password is wrong.
                        return ConnectionSettings{tcp(), db, false, test_user, wrong_password};
                    },
                    {"as 'ovuser' on '127.0.0.1:", "password authentication failed"}},
        FailureCase{
            "unknown_database",
            [](const std::string&) {
                // The fresh database is ignored; the name with spaces checks that the message
                // quotes the database as it was given.
                return ConnectionSettings{tcp(), "no such db", false, test_user, test_password};
            },
            {"database 'no such db' as 'ovuser'", "does not exist"}},
        FailureCase{"unknown_role",
                    [](const std::string& db) {
                        // Only the role and server are checked for this case, not the server's
                        // reason.
                        return ConnectionSettings{tcp(), db, false, "nobody_here", wrong_password};
                    },
                    {"as 'nobody_here' on '" + std::string("127.0.0.1:")}},
        FailureCase{"nothing_listens",
                    [](const std::string& db) {
                        // The cluster's port on another loopback address: nothing there.
                        return ConnectionSettings{
                            "127.0.0.2:" + std::to_string(PgCluster::shared().port()), db, false,
                            test_user, wrong_password};
                    },
                    {"on '127.0.0.2:", "failed: "}},
        FailureCase{
            "port_that_is_no_port",
            [](const std::string& db) {
                // The port is out of range, and the expected text is the range message, following
                // the server as it was given.
                return ConnectionSettings{"127.0.0.1:99999", db, false, test_user, wrong_password};
            },
            {"on '127.0.0.1:99999' failed: ", "not a number from 1 to 65535"}}),
    [](const ::testing::TestParamInfo<FailureCase>& param_info) { return param_info.param.label; });

class PgConnection : public ov::test::SqlStoreTest {};

// Peer login takes the role from the account the process runs as, so that role is removed first to
// see the refusal, then created to see the success.
TEST_F(PgConnection, PeerLoginUsesTheProcessAccountOverTheSocket) {
    const std::string database = new_database();
    const std::string account = process_account_name();
    // Another test may have left tables of the account in its databases.
    if (!cluster()
             .admin_query("SELECT 1 FROM pg_roles WHERE rolname = " + PgCluster::literal(account))
             .empty()) {
        // DROP ROLE fails while the role owns objects in any database, so DROP OWNED runs in each
        // database that accepts connections.
        for (const auto& row : cluster().admin_query(
                 "SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate"))
            cluster().admin_exec("DROP OWNED BY " + PgCluster::identifier(account), row.at(0));
    }
    // IF EXISTS lets the step pass when no earlier run left the role.
    cluster().admin_exec("DROP ROLE IF EXISTS " + PgCluster::identifier(account));
    // The user and password of the settings are not used for a peer login.
    const ConnectionSettings settings{cluster().socket_host(), database, true, "ignored",
                                      "ignored"};
    // With no role for the account, the login is refused, and the message names the account as the
    // role and the socket folder as the server.
    try {
        Connection::open(settings, 5);
        FAIL() << "connected without a role";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("as '" + account + "' on '" +
                                             cluster().socket_folder() + ":"),
                  std::string::npos)
            << e.what();
    }
    // LOGIN with no password: peer authentication needs none.
    cluster().admin_exec("CREATE ROLE " + PgCluster::identifier(account) + " LOGIN");
    Connection connection = Connection::open(settings, 5);
    // inet_server_addr() is NULL only for a Unix-socket connection, which proves the login went
    // over the socket.
    const Result who = connection.exec("SELECT current_user, inet_server_addr() IS NULL");
    EXPECT_EQ(who.text(0, 0), account);
    EXPECT_TRUE(who.boolean(0, 1)) << "not over the socket";
}

TEST_F(PgConnection, BoundValuesComeBackExactly) {
    const std::string database = new_database();
    Connection c = Connection::open(settings_for(database).connection());
    c.exec_script(
        "CREATE TEMP TABLE v (i integer, b bigint, d double precision, t text, "
        "f boolean, y bytea)");
    // Negative zero, the smallest denormal, both infinities and 1/3 need every bit to survive the
    // round trip.
    const std::vector<double> doubles = {0.1,
                                         -0.0,
                                         1.7e308,
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         1.0 / 3.0};
    // Bound as a parameter, this text must be stored as text and never run as SQL.
    const std::string hostile = "'); DROP TABLE v; -- \"x\" ; Привет";
    // Zero bytes at both ends check that bytea values are not cut at a NUL.
    const std::vector<uint8_t> bytes = {0x00, 0xFF, 0x5C, 0x27, 0x00};
    for (double d : doubles) {
        Params p;
        // Params::add returns the Params itself, so the six values chain in column order.
        p.add(std::numeric_limits<int32_t>::min())
            .add(std::numeric_limits<int64_t>::max())
            .add(d)
            .add(hostile)
            .add_bool(true)
            .add_bytes(bytes);
        c.exec("INSERT INTO v VALUES ($1, $2, $3, $4, $5, $6)", p);
    }
    Params nulls;
    // The double slot gets NaN instead of NULL, so the last row checks a NaN round trip while its
    // other columns are NULL.
    nulls.add_null().add_null().add(std::nan("")).add_null().add_null().add_null();
    c.exec("INSERT INTO v VALUES ($1, $2, $3, $4, $5, $6)", nulls);

    const Result r = c.exec("SELECT i, b, d, t, f, y FROM v");
    // Seven rows of values plus the NULL row, so 8 rows.
    ASSERT_EQ(r.rows(), static_cast<int>(doubles.size()) + 1);
    for (int row = 0; row < static_cast<int>(doubles.size()); ++row) {
        EXPECT_EQ(r.int32(row, 0), std::numeric_limits<int32_t>::min());
        EXPECT_EQ(r.int64(row, 1), std::numeric_limits<int64_t>::max());
        const double back = r.float8(row, 2);
        // memcmp compares the bits; EXPECT_EQ on doubles would pass -0.0 as 0.0.
        EXPECT_EQ(std::memcmp(&back, &doubles[static_cast<size_t>(row)], sizeof(double)), 0)
            << doubles[static_cast<size_t>(row)] << " came back as " << back;
        EXPECT_EQ(r.text(row, 3), hostile);
        EXPECT_TRUE(r.boolean(row, 4));
        EXPECT_EQ(r.bytes(row, 5), bytes);
    }
    const int last = r.rows() - 1;
    EXPECT_TRUE(r.is_null(last, 0));
    // The third argument is what int32 gives back for a NULL, so the NULL row yields -7.
    EXPECT_EQ(r.int32(last, 0, -7), -7);
    EXPECT_TRUE(std::isnan(r.float8(last, 2)));
}

// The same exactness as with bound values, but with the rows sent as COPY text that CopyRows
// escapes.
TEST_F(PgConnection, CopiedValuesComeBackExactly) {
    const std::string database = new_database();
    Connection c = Connection::open(settings_for(database).connection());
    c.exec_script("CREATE TEMP TABLE v (n integer, t text, d double precision, b bigint)");
    // Texts that would end a field or a row, read as an escape or as the end of the data,
    // or stand for NULL, were they not escaped; and Cyrillic, which passes as it is.
    const std::vector<std::string> texts = {"a\tb",
                                            "line\nnext",
                                            "cr\r\nlf",
                                            "back\\slash\\",
                                            "\\.",
                                            "\\N",
                                            "\\t is no tab",
                                            "Температура в серверной\tºC\n",
                                            "'); DROP TABLE v; --",
                                            "",
                                            "\\\\\t\t\n\n\r"};
    const std::vector<double> doubles = {0.1,
                                         -0.0,
                                         1.7e308,
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         1.0 / 3.0};
    CopyRows rows;
    // The 11 texts cycle through the 7 doubles with i % 7, so text 7 gets doubles[0] (0.1) and
    // text 10 gets doubles[3].
    for (size_t i = 0; i < texts.size(); ++i) {
        rows.add(static_cast<int32_t>(i))
            .add(texts[i])
            .add(doubles[i % doubles.size()])
            .add(std::numeric_limits<int64_t>::min());
        rows.end_row();
    }
    // Row n = 11 carries NULL text and NULL bigint, and NaN in the double column.
    rows.add(static_cast<int32_t>(texts.size())).add_null().add(std::nan("")).add_null();
    rows.end_row();
    // text(0, rows()) is the escaped text of every row; copy_in returns the count stored, 11 + 1 =
    // 12.
    EXPECT_EQ(c.copy_in("COPY v (n, t, d, b) FROM STDIN", rows.text(0, rows.rows())),
              static_cast<int64_t>(texts.size()) + 1);

    // n equals the row's index in texts, so ordering by n lines each row up with its source.
    const Result r = c.exec("SELECT n, t, d, b FROM v ORDER BY n");
    ASSERT_EQ(r.rows(), static_cast<int>(texts.size()) + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        const int row = static_cast<int>(i);
        EXPECT_EQ(r.int32(row, 0), row);
        // Text 9 is the empty string, which must come back as an empty value and not as NULL.
        EXPECT_FALSE(r.is_null(row, 1));
        EXPECT_EQ(r.text(row, 1), texts[i]);
        const double back = r.float8(row, 2);
        EXPECT_EQ(std::memcmp(&back, &doubles[i % doubles.size()], sizeof(double)), 0)
            << doubles[i % doubles.size()] << " came back as " << back;
        EXPECT_EQ(r.int64(row, 3), std::numeric_limits<int64_t>::min());
    }
    const int last = r.rows() - 1;
    EXPECT_TRUE(r.is_null(last, 1));
    EXPECT_TRUE(std::isnan(r.float8(last, 2)));
    EXPECT_TRUE(r.is_null(last, 3));
    // A NUL cannot be sent in COPY text: refused before anything is sent.
    EXPECT_THROW(rows.add(std::string_view("a\0b", 3)), DbError);
}

// COPY stores all rows or none: the refused row 3 leaves the table empty, and the connection stays
// usable for further copies.
TEST_F(PgConnection, ACopyWithARefusedRowStoresNoneAndTheConnectionGoesOn) {
    const std::string database = new_database();
    Connection c = Connection::open(settings_for(database).connection());
    // The CHECK rejects only a = 3, the third of the five rows.
    c.exec_script("CREATE TABLE kept (a integer CHECK (a <> 3), t text)");
    CopyRows rows;
    for (int32_t a = 1; a <= 5; ++a) {
        rows.add(a).add("x");
        rows.end_row();
    }
    try {
        c.copy_in("COPY kept (a, t) FROM STDIN", rows.text(0, rows.rows()));
        FAIL() << "copied";
    } catch (const DbError& e) {
        // 23514 is the standard SQLSTATE for a check violation.
        EXPECT_EQ(e.sqlstate(), "23514") << e.what();
    }
    EXPECT_TRUE(c.usable());
    EXPECT_EQ(c.exec("SELECT count(*) FROM kept").int64(0, 0), 0);
    // The rows on either side of the refused one, sent alone.
    EXPECT_EQ(c.copy_in("COPY kept (a, t) FROM STDIN", rows.text(0, 2)), 2);
    EXPECT_EQ(c.copy_in("COPY kept (a, t) FROM STDIN", rows.text(3, 5)), 2);
    EXPECT_EQ(c.exec("SELECT string_agg(a::text, ',' ORDER BY a) FROM kept").text(0, 0), "1,2,4,5");
    // Removing the first three rows leaves a = 4 and 5 at indexes 0 and 1, each row shown as
    // tab-separated fields ending in a newline.
    rows.erase_front(3);
    EXPECT_EQ(rows.rows(), 2u);
    EXPECT_EQ(rows.text(0, 2), "4\tx\n5\tx\n");
    // A statement that is no COPY FROM STDIN is refused as such.
    EXPECT_THROW(c.copy_in("SELECT 1", rows.text(0, 2)), DbError);
    EXPECT_TRUE(c.usable());
}

TEST_F(PgConnection, AValueOfAnotherTypeIsRefusedWithColumnAndStatement) {
    const std::string database = new_database();
    Connection c = Connection::open(settings_for(database).connection());
    // The quoted alias keeps its upper-case N.
    const Result r = c.exec("SELECT 'abc'::text AS \"Name\"");
    EXPECT_EQ(r.required_column("Name"), 0);
    // Column lookup is case-sensitive, and column returns -1 where required_column would not.
    EXPECT_EQ(r.column("name"), -1);
    try {
        // Reading text as int32 is refused; the message counts rows from 1, so row index 0 is "row
        // 1", and it quotes the statement.
        r.int32(0, 0);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("Column 'Name' of row 1"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("SELECT 'abc'"), std::string::npos);
    }
}

TEST_F(PgConnection, StatementFailuresCarryTheServersStateAndMessage) {
    const std::string database = new_database();
    Connection c = Connection::open(settings_for(database).connection());
    try {
        c.exec("SELECT * FROM \"NoSuchTable\"");
        FAIL();
    } catch (const DbError& e) {
        // 42P01 is the standard SQLSTATE for an undefined table; the record's source joins
        // "PostgreSQL" and that state.
        EXPECT_EQ(e.sqlstate(), "42P01");
        ASSERT_EQ(e.records().size(), 1u);
        EXPECT_EQ(e.records()[0].source, "PostgreSQL 42P01");
        EXPECT_NE(e.records()[0].message.find("NoSuchTable"), std::string::npos);
        // The message also names the connection's role.
        EXPECT_NE(std::string(e.what()).find("as 'ovuser'"), std::string::npos) << e.what();
    }
}

TEST_F(PgConnection, AConnectionLostInAStepNamesItsDatabaseAndServerInTheRecord) {
    // A report built from the records alone (the writer's, of the statement it was at) must
    // say which database went away.
    const std::string database = new_database();
    Connection c = Connection::open(settings_for(database).connection());
    // The pid of this connection's server process, as text ready to splice into SQL.
    const std::string pid = c.exec("SELECT pg_backend_pid()").text(0, 0);
    // The admin connection ends this backend from outside, so the test connection learns of it
    // only at its next statement.
    cluster().admin_exec("SELECT pg_terminate_backend(" + pid + ")");
    try {
        c.exec("SELECT 1");
        FAIL() << "the statement ran on a terminated connection";
    } catch (const DbError& e) {
        // The loss is classed as unreachable, and the single record carries c.description(), so
        // the record alone names the database and server.
        EXPECT_EQ(e.trouble(), DbTrouble::unreachable);
        ASSERT_EQ(e.records().size(), 1u);
        EXPECT_NE(e.records()[0].message.find(c.description()), std::string::npos)
            << e.records()[0].message;
    }
    EXPECT_FALSE(c.usable());
}

// A connection opened with limits answers the same statements with the same results as the
// blocking one.
TEST_F(PgConnection, BoundedAnswersGiveWhatTheBlockingStatementsGive) {
    const std::string database = new_database();
    ConnectLimits limits;
    // The server shows 10000 ms of statement_ms as "10s", which proves the limit was applied to
    // the session.
    limits.statement_ms = 10000;
    limits.answer_ms = 15000;
    Connection c = Connection::open(settings_for(database).connection(), limits);
    EXPECT_EQ(c.exec("SHOW statement_timeout").text(0, 0), "10s");
    // A batch answers with its last result, or with the first that failed.
    EXPECT_EQ(c.exec_script("SELECT 1; SELECT 2").int32(0, 0), 2);
    try {
        // The division by zero (SQLSTATE 22012) stops the batch, and it counts as refused, not as
        // unreachable.
        c.exec_script("SELECT 1; SELECT 1/0; SELECT 3");
        FAIL() << "the failing statement was passed over";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlstate(), "22012");
        EXPECT_EQ(e.trouble(), DbTrouble::refused);
    }
    Params params;
    // int32_t{41} picks the 32-bit overload of add; 41 + 1 = 42.
    params.add(int32_t{41});
    EXPECT_EQ(c.exec("SELECT $1::integer + 1", params).int32(0, 0), 42);
    // The named statement, run with the same Params, must give the same 42 as the unnamed one.
    c.prepare("plus_one", "SELECT $1::integer + 1");
    EXPECT_EQ(c.exec_prepared("plus_one", params).int32(0, 0), 42);
    EXPECT_TRUE(c.usable());
}

TEST_F(PgConnection, HostileNamesAreQuotedIdentifiers) {
    const std::string database = new_database();
    Connection c = Connection::open(settings_for(database).connection());
    // Quote, semicolon, comment marker, upper case and Cyrillic all have to survive as one name.
    const std::string name = "T\"; DROP TABLE x; --'Таблица";
    c.exec_script("CREATE TABLE " + c.quote_identifier(name) + " (a integer)");
    // table_exists takes the name unquoted, as given.
    EXPECT_TRUE(c.table_exists(name));
    // The lower-cased name is another table: a quoted identifier keeps its case.
    EXPECT_FALSE(c.table_exists("t\"; drop table x; --'таблица"));
    // The free quote_name gives the same text as the connection's quote_identifier.
    EXPECT_EQ(quote_name(name), c.quote_identifier(name));
    // A NUL cannot be part of an identifier, so quoting one throws.
    EXPECT_THROW(c.quote_identifier(std::string("a\0b", 3)), DbError);
}

TEST_F(PgConnection, ATransactionRollsBackUnlessCommitted) {
    const std::string database = new_database();
    Connection c = Connection::open(settings_for(database).connection());
    c.exec_script("CREATE TABLE kept (a integer)");
    {
        // Leaving the scope without commit rolls the insert back.
        Transaction t(c);
        c.exec("INSERT INTO kept VALUES (1)");
    }
    EXPECT_EQ(c.exec("SELECT count(*) FROM kept").int64(0, 0), 0);
    {
        Transaction t(c);
        c.exec("INSERT INTO kept VALUES (2)");
        t.commit();
    }
    EXPECT_EQ(c.exec("SELECT count(*) FROM kept").int64(0, 0), 1);
    // A transaction that has failed cannot be committed by mistake.
    Transaction t(c);
    // 'x' is no integer, so the insert fails and the transaction is aborted.
    EXPECT_THROW(c.exec("INSERT INTO kept VALUES ('x')"), DbError);
    EXPECT_THROW(t.commit(), DbError);
    // The SELECT runs, so the refused commit left no aborted transaction open, and only the
    // committed row 2 remains.
    EXPECT_EQ(c.exec("SELECT count(*) FROM kept").int64(0, 0), 1);
}

}  // namespace
}  // namespace ov::sqlstore
