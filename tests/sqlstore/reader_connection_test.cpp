// The data reader's kept connection and column lists against the throwaway cluster: reads
// share one connection, a column the writer adds is seen at the next read, a column or
// table dropped behind the reader's back, a restarted server, a backend ended or killed
// while the connection was idle and changed settings are all read through without a
// failure. Reads are bounded: a statement the server holds up is cancelled by the server,
// and one a server never answers ends the connection on this side. A read of nothing still
// tells whether the database answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/period_arithmetic.h"
#include "platform/chart_time.h"
#include "sqlstore/db_open.h"
#include "sqlstore/db_settings.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/reader_connection.h"
#include "sqlstore/sql_readers.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

using ov::platform::to_chart_time;
using ov::test::ScopedZone;
using ov::test::TestClock;

constexpr int32_t device_id = 1;
constexpr int32_t first_measure = 100;
constexpr int32_t second_measure = 101;
constexpr int64_t hour_start = 1'700'000'000 - 1'700'000'000 % 3600;

using namespace std::chrono_literals;

// Short reading limits while it lives.
class ScopedReadingLimits {
  public:
    explicit ScopedReadingLimits(const ConnectLimits& limits) : m_before(reading_limits()) {
        set_reading_limits(limits);
    }
    ~ScopedReadingLimits() { set_reading_limits(m_before); }

  private:
    ConnectLimits m_before;
};

// Something a test holds on a thread of its own: body takes it, calls held() and gives it
// back once that returns, when the object goes or after a while at most, so that a reader
// without a bound fails its test instead of hanging it. The constructor returns once the
// thing is held.
class HeldWhileAlive {
  public:
    using Body = std::function<void(const std::function<void()>& held)>;
    explicit HeldWhileAlive(Body body) {
        m_thread = std::thread([this, body = std::move(body)] {
            body([this] {
                std::unique_lock lock(m_mutex);
                m_held = true;
                m_changed.notify_all();
                m_changed.wait_for(lock, 15s, [this] { return m_released; });
            });
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 15s, [this] { return m_held; });
    }
    ~HeldWhileAlive() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;      // guarded by m_mutex
    bool m_released = false;  // guarded by m_mutex
    std::thread m_thread;
};

// A table locked against every reader by another session.
HeldWhileAlive::Body table_lock(const ConnectionSettings& settings, const std::string& table) {
    return [settings, table](const std::function<void()>& held) {
        Connection holder = Connection::open(settings);
        Transaction transaction(holder);
        holder.exec_script("LOCK TABLE " + quote_name(table) + " IN ACCESS EXCLUSIVE MODE");
        held();
    };
}

// A server process stopped: it answers nothing.
HeldWhileAlive::Body stopped_process(pid_t pid) {
    return [pid](const std::function<void()>& held) {
        ::kill(pid, SIGSTOP);
        held();
        ::kill(pid, SIGCONT);
    };
}

class ReaderConnectionTest : public ov::test::SqlStoreTest {
  protected:
    void SetUp() override {
        SqlStoreTest::SetUp();
        m_database = new_storage();
    }

    // Writes one sample at the start of the hour for each measure the configuration gives
    // the device.
    void write_sample(const std::vector<int32_t>& items, const std::vector<double>& values) {
        SqlWriterConfig config;
        config.storage_period_code = 17;
        config.device_order = {device_id};
        config.device_items.emplace(device_id, items);
        m_writer.set_configuration(config);
        std::vector<snmp_value> samples;
        for (double v : values)
            samples.push_back(snmp_value::from_double(v));
        ASSERT_EQ(m_writer.add_data(hour_start, device_id, static_cast<int32_t>(items.size()),
                                    samples.data(), items.data()),
                  0);
        ASSERT_EQ(m_writer.execute(), 0);
    }

    struct Table {
        int32_t failures;
        double first;
        double second;
    };

    // One hour at one hour of both measures, through a new reader as the service makes one
    // per call.
    static Table read_hour() {
        CQLMSQLDataReader reader;
        reader.SetPeriod(to_chart_time(hour_start), to_chart_time(hour_start + 3600),
                         period_unit_hour, 1);
        reader.AddMeasure(device_id, first_measure);
        reader.AddMeasure(device_id, second_measure);
        Table table{reader.Read(), missing_value, missing_value};
        if (const double* v = reader.FindValues(device_id, first_measure))
            table.first = v[0];
        if (const double* v = reader.FindValues(device_id, second_measure))
            table.second = v[0];
        return table;
    }

    int backends() const {
        return std::stoi(scalar(
            m_database, "SELECT count(*) FROM pg_stat_activity WHERE datname = " +
                            ov::test::PgCluster::literal(m_database) +
                            " AND usename = " + ov::test::PgCluster::literal(ov::test::test_user)));
    }

    // The server processes of the test's role in the test's database.
    std::set<std::string> backend_pids() const {
        std::set<std::string> pids;
        for (const auto& row :
             query(m_database, "SELECT pid FROM pg_stat_activity WHERE datname = " +
                                   ov::test::PgCluster::literal(m_database) + " AND usename = " +
                                   ov::test::PgCluster::literal(ov::test::test_user)))
            pids.insert(row.at(0));
        return pids;
    }

    size_t failures_reported() const {
        size_t n = 0;
        for (const auto& e : m_events->events())
            n += e.event_id == event_db_step_failed ? 1 : 0;
        return n;
    }

    std::string events_text() const {
        std::string all;
        for (const auto& e : m_events->events())
            all += ov::platform::event_line(e) + "\n";
        return all;
    }

    ScopedZone m_zone{"UTC0"};
    TestClock m_clock;
    qlm_snmp_sql_writer m_writer{m_clock, 1000, std::chrono::seconds(0)};
    std::string m_database;
};

TEST_F(ReaderConnectionTest, ReadsShareOneConnectionAndSeeColumnsTheWriterAdds) {
    write_sample({first_measure}, {1.5});
    // The writer's own connection is the one backend before any read.
    const int writer_only = backends();

    Table table = read_hour();
    EXPECT_EQ(table.failures, 0) << events_text();
    EXPECT_DOUBLE_EQ(table.first, 1.5);
    EXPECT_EQ(table.second, missing_value);  // no column yet
    table = read_hour();
    EXPECT_DOUBLE_EQ(table.first, 1.5);
    EXPECT_EQ(backends(), writer_only + 1);

    // A measure added to the device: the writer adds its column, and the kept column list
    // of the table is asked for again.
    write_sample({first_measure, second_measure}, {2.5, 7.0});
    table = read_hour();
    EXPECT_EQ(table.failures, 0) << events_text();
    EXPECT_DOUBLE_EQ(table.first, 2.0);
    EXPECT_DOUBLE_EQ(table.second, 7.0);
    EXPECT_EQ(backends(), writer_only + 1);
}

TEST_F(ReaderConnectionTest, ChangesBehindTheReadersBackAreReadThroughWithoutAFailure) {
    write_sample({first_measure, second_measure}, {3.0, 4.0});
    ASSERT_DOUBLE_EQ(read_hour().second, 4.0);
    const std::string table = "\"" + device_table_name(device_id) + "\"";
    struct Case {
        const char* name;
        std::string change;  // run as the administrator, unknown to the reader
        double first;
        double second;
    };
    const Case cases[] = {
        {"a kept column dropped",
         "ALTER TABLE " + table + " DROP COLUMN \"" + device_column_name(second_measure) + "\"",
         3.0, missing_value},
        {"the table dropped", "DROP TABLE " + table, missing_value, missing_value},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cluster().admin_exec(c.change, m_database);
        m_events->clear();
        const Table after = read_hour();
        EXPECT_EQ(after.failures, 0) << events_text();
        EXPECT_EQ(after.first, c.first);
        EXPECT_EQ(after.second, c.second);
        EXPECT_TRUE(m_events->events().empty()) << events_text();
    }
}

TEST_F(ReaderConnectionTest, ARestartedServerAndNewSettingsGiveANewConnection) {
    write_sample({first_measure}, {5.0});
    ASSERT_DOUBLE_EQ(read_hour().first, 5.0);

    cluster().stop();
    cluster().start();
    m_events->clear();
    Table table = read_hour();
    EXPECT_EQ(table.failures, 0) << events_text();
    EXPECT_DOUBLE_EQ(table.first, 5.0);

    // Another database with the same table: the settings name it now.
    const std::string other = new_storage();
    cluster().admin_exec(
        "CREATE TABLE \"T0001\" (\"StartTime\" timestamp NOT NULL, \"F0064\" "
        "double precision)",
        other);
    cluster().admin_exec(
        "ALTER TABLE \"T0001\" OWNER TO " + ov::test::PgCluster::identifier(ov::test::test_user),
        other);
    cluster().admin_exec("INSERT INTO \"T0001\" VALUES (to_timestamp(" +
                             std::to_string(hour_start) + ") AT TIME ZONE 'UTC', 9.0)",
                         other);
    table = read_hour();
    EXPECT_EQ(table.failures, 0) << events_text();
    EXPECT_DOUBLE_EQ(table.first, 9.0);
}

TEST_F(ReaderConnectionTest, AConnectionThatDiedWhileIdleIsReplacedBeforeTheNextRead) {
    write_sample({first_measure}, {5.0});
    const std::string mine = "SELECT pid FROM pg_stat_activity WHERE datname = " +
                             ov::test::PgCluster::literal(m_database) +
                             " AND usename = " + ov::test::PgCluster::literal(ov::test::test_user);
    struct Case {
        const char* name;
        std::function<void()> end;  // ends the connections of the test's role
    };
    const Case cases[] = {
        {"the server restarted",
         [&] {
             cluster().stop();
             cluster().start();
         }},
        {"their backends ended by an administrator",
         [&] {
             cluster().admin_exec("SELECT pg_terminate_backend(pid) FROM (" + mine + ") mine");
         }},
        {"their backends killed, the server restarting them all",
         [&] {
             for (const std::string& pid : backend_pids())
                 ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_DOUBLE_EQ(read_hour().first, 5.0);
        const std::set<std::string> before = backend_pids();
        ASSERT_FALSE(before.empty());
        c.end();
        // Gone, and the server takes connections again.
        const auto until = std::chrono::steady_clock::now() + 30s;
        const auto gone = [&] {
            try {
                for (const std::string& pid : backend_pids())
                    if (before.count(pid) != 0)
                        return false;
                return true;
            } catch (const std::exception&) {
                return false;  // still restarting
            }
        };
        while (!gone() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(gone());

        m_events->clear();
        {
            // The next read's first statement already goes through a live connection.
            ReaderSession session;
            ASSERT_EQ(session.open(DbReporter()), 0);
            int runs = 0;
            session.with_table(device_table_name(device_id),
                               [&](Connection& connection, const std::vector<std::string>&) {
                                   ++runs;
                                   connection.exec("SELECT 1");
                               });
            EXPECT_EQ(runs, 1);
        }
        const Table table = read_hour();
        EXPECT_EQ(table.failures, 0) << events_text();
        EXPECT_DOUBLE_EQ(table.first, 5.0);
        EXPECT_TRUE(m_events->events().empty()) << events_text();
        EXPECT_EQ(CQLMSQLDataReader().Read(), 0);
    }
}

// A reader without measures asks only whether the database answers: the service asks so
// while the database is away. A kept connection that only looks open answers nothing for
// it, whether its server went away or stopped answering.
TEST_F(ReaderConnectionTest, AReadOfNothingTellsWhetherTheDatabaseAnswers) {
    const ScopedReadingLimits limits({2, 300, 1000});
    write_sample({first_measure}, {1.0});
    ASSERT_EQ(read_hour().failures, 0) << events_text();
    EXPECT_EQ(CQLMSQLDataReader().Read(), 0);

    cluster().stop();
    EXPECT_EQ(CQLMSQLDataReader().Read(), ovsql_e_no_connection);
    cluster().start();
    EXPECT_EQ(CQLMSQLDataReader().Read(), 0);
    EXPECT_EQ(read_hour().failures, 0) << events_text();

    // The reader's kept connection, told apart from the writer's, which is dead since the
    // restart.
    const std::set<std::string> pids = backend_pids();
    ASSERT_EQ(pids.size(), 1u);
    {
        const HeldWhileAlive stopped(stopped_process(static_cast<pid_t>(std::stol(*pids.begin()))));
        EXPECT_EQ(CQLMSQLDataReader().Read(), ovsql_e_no_connection);
    }
    EXPECT_EQ(CQLMSQLDataReader().Read(), 0);
    EXPECT_DOUBLE_EQ(read_hour().first, 1.0);
}

TEST_F(ReaderConnectionTest, AReadTheServerHoldsUpIsCancelledByTheServer) {
    const ScopedReadingLimits limits({2, 300, 10000});
    write_sample({first_measure}, {1.0});
    ASSERT_EQ(read_hour().failures, 0) << events_text();
    m_events->clear();
    {
        const HeldWhileAlive lock(
            table_lock(settings_for(m_database).connection(), device_table_name(device_id)));
        const Table table = read_hour();
        EXPECT_LT(table.failures, 0);
        // The server answered (with its cancel): the database is not taken for unreachable.
        EXPECT_NE(table.failures, ovsql_e_no_connection);
        EXPECT_EQ(failures_reported(), 1u) << events_text();
        EXPECT_NE(events_text().find("57014"), std::string::npos) << events_text();
    }
    EXPECT_DOUBLE_EQ(read_hour().first, 1.0);
}

TEST_F(ReaderConnectionTest, AServerThatDoesNotAnswerEndsTheReadsConnection) {
    // The server's own bound cannot act when the server does not run at all: this side
    // gives up on the answer.
    const ScopedReadingLimits limits({2, 300, 1000});
    write_sample({first_measure}, {1.0});
    const std::set<std::string> writer = backend_pids();
    ASSERT_EQ(read_hour().failures, 0) << events_text();
    std::set<std::string> reader = backend_pids();
    for (const std::string& pid : writer)
        reader.erase(pid);
    ASSERT_EQ(reader.size(), 1u) << "the reader's kept connection is not told apart";
    {
        const HeldWhileAlive stopped(
            stopped_process(static_cast<pid_t>(std::stol(*reader.begin()))));
        EXPECT_EQ(read_hour().failures, ovsql_e_no_connection);
    }
    // A new connection reads again.
    const Table table = read_hour();
    EXPECT_EQ(table.failures, 0) << events_text();
    EXPECT_DOUBLE_EQ(table.first, 1.0);
}

}  // namespace
}  // namespace ov::sqlstore
