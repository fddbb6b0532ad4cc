// Connections for reads against the throwaway cluster: a database that cannot be connected to
// is reported once, however often it is asked for, with its name and its server, and told to
// the caller apart from a refusal; the connection that works again is reported once.
#include "sqlstore/db_open.h"

#include <gtest/gtest.h>

#include <string>

#include "model/config.h"
#include "sqlstore/config_store.h"
#include "sqlstore/sql_readers.h"
#include "sqlstore_test_support.h"

namespace ov::sqlstore {
namespace {

using ov::test::PgCluster;

class OpenForReading : public ov::test::SqlStoreTest {
  protected:
    std::string reports_of(uint32_t id) const {
        std::string all;
        for (const auto& e : m_events->events())
            if (e.event_id == id)
                all += e.text + "\n";
        return all;
    }
    size_t count_of(uint32_t id) const {
        size_t n = 0;
        for (const auto& e : m_events->events())
            n += e.event_id == id ? 1 : 0;
        return n;
    }
};

TEST_F(OpenForReading, ADatabaseThatCannotBeReachedIsReportedOnceAndItsReturnOnce) {
    // Named in the settings, not made yet: every connect to it fails.
    ensure_test_role();
    const std::string database = "t_not_yet_" + std::to_string(::getpid());
    cluster().admin_exec("DROP DATABASE IF EXISTS " + PgCluster::identifier(database));
    write_db_settings(settings_for(database));
    const std::string step = "Подключение к БД " + database +
                             " на сервере 127.0.0.1:" + std::to_string(cluster().port());

    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("attempt " + std::to_string(i));
        CQLMSQLDataReader data;
        EXPECT_EQ(data.Read(), ovsql_e_no_connection);
        CQLMSQLAlarmReader alarms;
        EXPECT_EQ(alarms.Read(), ovsql_e_no_connection);
        qlm_snmp_config config;
        EXPECT_EQ(load_config(config), ovsql_e_no_connection);
    }
    EXPECT_EQ(count_of(event_db_step_failed), 1u) << reports_of(event_db_step_failed);
    EXPECT_NE(reports_of(event_db_step_failed).find(step), std::string::npos)
        << reports_of(event_db_step_failed);

    cluster().admin_exec("CREATE DATABASE " + PgCluster::identifier(database) + " OWNER " +
                         PgCluster::identifier(ov::test::test_user));
    for (int i = 0; i < 2; ++i) {
        CQLMSQLDataReader data;
        EXPECT_EQ(data.Read(), 0) << reports_of(event_db_step_failed);
    }
    EXPECT_EQ(count_of(event_db_step_succeeded), 1u);
    EXPECT_EQ(reports_of(event_db_step_succeeded), "Операция " + step + " успешно выполнена\n");
    EXPECT_EQ(count_of(event_db_step_failed), 1u) << reports_of(event_db_step_failed);
    cluster().admin_exec("DROP DATABASE IF EXISTS " + PgCluster::identifier(database) +
                         " WITH (FORCE)");
}

}  // namespace
}  // namespace ov::sqlstore
