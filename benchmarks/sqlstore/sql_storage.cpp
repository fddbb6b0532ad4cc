// Figures of the SQL storage against a throwaway PostgreSQL cluster: the writer's execute
// over queued records of many devices (and over the full queue an outage leaves, beside a
// plain COPY of the same rows and beside the store of the spool a stop keeps of it), the
// purge over many device tables, data tables over four windows, the alarm raise/release
// statements beside 0, 100,000 and 500,000 rows, and the alarm reader over 10,000 and
// 100,000 rows. Prints one line per figure.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/pg/pg_cluster.h"
#include "model/period_arithmetic.h"
#include "platform/chart_time.h"
#include "sqlstore/database_creation.h"
#include "sqlstore/db_settings.h"
#include "sqlstore/qlm_snmp_sql_writer.h"
#include "sqlstore/sql_readers.h"
#include "sqlstore/wall_time.h"

using namespace ov::sqlstore;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

constexpr int devices = 200;
constexpr int measures = 10;
constexpr const char* user = "ovbench";
constexpr const char* password = "bench-pass";

}  // namespace

int main() {
    // A settings file of this run's own: runs side by side never read each other's.
    std::string folder = (std::filesystem::temp_directory_path() / "ov-sqlbench.XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string settings = folder + "/settings.conf";
    setenv("ORVANE3_SETTINGS", settings.c_str(), 1);
    setenv("TZ", "UTC0", 1);
    ov::test::PgCluster cluster;
    cluster.admin_exec(std::string("CREATE ROLE ") + user + " LOGIN PASSWORD '" + password + "'");
    cluster.admin_exec(std::string("CREATE DATABASE bench OWNER ") + user);
    CreationRequest request;
    request.run_schema_script = true;
    request.host = cluster.tcp_host();
    request.database = "bench";
    request.user = user;
    request.password = password;
    if (create_database_objects(request) != 0) {
        std::fprintf(stderr, "cannot create the storage\n");
        return 1;
    }
    write_db_settings(DbSettings{cluster.tcp_host(), "bench", 0, user, password});

    SqlWriterConfig config;
    config.storage_period_code = 17;
    for (int d = 1; d <= devices; ++d) {
        std::vector<int32_t> items;
        for (int m = 0; m < measures; ++m)
            items.push_back(d * 100 + m);
        config.device_order.push_back(d);
        config.device_items.emplace(d, items);
    }
    qlm_snmp_sql_writer writer(ov::logstore::real_writer_clock(), 10'000'000);
    writer.set_configuration(config);

    // Writer: every device's first record (creates its table), then 50 records per device.
    std::vector<snmp_value> values;
    for (int m = 0; m < measures; ++m)
        values.push_back(snmp_value::from_double(m * 1.5));
    const int64_t t0 = 1'700'000'000;
    for (int pass = 0; pass < 2; ++pass) {
        const int per_device = pass == 0 ? 1 : 50;
        for (int r = 0; r < per_device; ++r) {
            for (int d = 1; d <= devices; ++d) {
                const auto& ids = config.device_items[d];
                writer.add_data(t0 + pass * 1000 + r * 10, d, measures, values.data(), ids.data());
            }
        }
        const auto start = Clock::now();
        writer.execute();
        const double ms = ms_since(start);
        std::printf(
            "writer execute, %s: %d records of %d devices x %d measures: %.0f ms "
            "(%.0f records/s)\n",
            pass == 0 ? "creating the tables" : "tables exist", per_device * devices, devices,
            measures, ms, per_device * devices / (ms / 1000.0));
    }
    // The writer beside its floor, in interleaved rounds on the tables made above, medians of
    // three: a pass of 50 records per device as above, and the 200,000 records the queue holds
    // after an outage (1,000 per device). The floor of each is the same rows built as COPY
    // text and sent with one COPY per device on a connection of its own, into tables of the
    // same form (with the same index).
    {
        std::vector<std::string> floor_copy;
        Connection floor = Connection::open(read_db_settings()->connection());
        for (int d = 1; d <= devices; ++d) {
            const std::string table = quote_name("floor_" + device_table_name(d));
            std::string create = "CREATE TABLE " + table + " (\"StartTime\" timestamp NOT NULL";
            std::string copy = "COPY " + table + " (\"StartTime\"";
            for (int32_t id : config.device_items[d]) {
                create += ", " + quote_name(device_column_name(id)) + " double precision NULL";
                copy += ", " + quote_name(device_column_name(id));
            }
            floor.exec_script(create + ")");
            floor.exec_script("CREATE INDEX ON " + table + " USING brin (\"StartTime\")");
            floor_copy.push_back(copy + ") FROM STDIN");
        }
        int64_t t = t0 + 100'000;
        // Each runs per_device records of every device and returns its milliseconds.
        const auto written = [&](int per_device) {
            for (int r = 0; r < per_device; ++r) {
                for (int d = 1; d <= devices; ++d)
                    writer.add_data(t + r, d, measures, values.data(),
                                    config.device_items[d].data());
            }
            const auto begin = Clock::now();
            writer.execute();
            const double ms = ms_since(begin);
            t += per_device;
            return ms;
        };
        const auto copied = [&](int per_device) {
            const auto begin = Clock::now();
            for (int d = 1; d <= devices; ++d) {
                CopyRows rows;
                for (int r = 0; r < per_device; ++r) {
                    rows.add(std::string_view(timestamp_text(t + r)));
                    for (int m = 0; m < measures; ++m)
                        rows.add(m * 1.5);
                    rows.end_row();
                }
                floor.copy_in(floor_copy[static_cast<size_t>(d - 1)], rows.text(0, rows.rows()));
            }
            const double ms = ms_since(begin);
            t += per_device;
            return ms;
        };
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        double backlog_ms = 0;
        for (const int per_device : {50, 1000}) {
            std::vector<double> writer_ms, floor_ms;
            for (int round = 0; round < 3; ++round) {
                // The work each leaves the server (autovacuum of the new rows) falls on the
                // one after it: the order changes from round to round.
                if (round % 2 == 0) {
                    writer_ms.push_back(written(per_device));
                    floor_ms.push_back(copied(per_device));
                } else {
                    floor_ms.push_back(copied(per_device));
                    writer_ms.push_back(written(per_device));
                }
            }
            const double rows = static_cast<double>(per_device) * devices;
            std::printf(
                "writer execute, %s, %.0f records (%d per device), medians of 3 interleaved "
                "rounds: %.0f ms (%.0f records/s); floor, one COPY per device of the same "
                "rows: %.0f ms (%.0f rows/s); %.2fx the floor\n",
                per_device == 50 ? "tables exist" : "the full queue after an outage", rows,
                per_device, median(writer_ms), rows / (median(writer_ms) / 1000.0),
                median(floor_ms), rows / (median(floor_ms) / 1000.0),
                median(writer_ms) / median(floor_ms));
            backlog_ms = median(writer_ms);
        }
        // The same backlog kept in the spool at a stop (the devices' rows interleaved as they
        // were polled) and stored by the next writer's first execute, medians of three.
        const std::string spool_path = folder + "/" + spool_file_name;
        std::vector<double> spool_ms;
        constexpr int spool_per_device = 1000;
        for (int round = 0; round < 3; ++round) {
            write_db_settings(DbSettings{"127.0.0.1:1", "bench", 0, user, password});
            {
                qlm_snmp_sql_writer stopped(ov::logstore::real_writer_clock(), 10'000'000,
                                            std::chrono::seconds(0), spool_path);
                stopped.set_configuration(config);
                for (int r = 0; r < spool_per_device; ++r) {
                    for (int d = 1; d <= devices; ++d)
                        stopped.add_data(t + r, d, measures, values.data(),
                                         config.device_items[d].data());
                }
                t += spool_per_device;
                if (!stopped.save_spool().saved) {
                    std::fprintf(stderr, "the spool cannot be written\n");
                    return 1;
                }
            }
            write_db_settings(DbSettings{cluster.tcp_host(), "bench", 0, user, password});
            qlm_snmp_sql_writer next(ov::logstore::real_writer_clock(), 10'000'000,
                                     std::chrono::seconds(0), spool_path);
            next.set_configuration(config);
            next.load_spool();
            const auto begin = Clock::now();
            const int rc = next.execute();
            spool_ms.push_back(ms_since(begin));
            if (rc != 0 || std::filesystem::exists(spool_path)) {
                std::fprintf(stderr, "the spool was not stored\n");
                return 1;
            }
        }
        const double spooled_rows = static_cast<double>(spool_per_device) * devices;
        std::printf(
            "spool store at the next start, %.0f rows of %d devices kept interleaved, median of "
            "3: %.0f ms (%.0f rows/s); the live writer's backlog of %.0f records above: %.0f ms\n",
            spooled_rows, devices, median(spool_ms), spooled_rows / (median(spool_ms) / 1000.0),
            spooled_rows, backlog_ms);
    }
    {
        const auto start = Clock::now();
        writer.purge_old_rows();
        std::printf("purge over %d device tables and AlarmList: %.0f ms\n", devices,
                    ms_since(start));
    }

    // Data tables: one device with a sample every 10 s for a year.
    cluster.admin_exec(
        "INSERT INTO \"T0001\" (\"StartTime\", \"F0064\", \"F0065\") SELECT t, random(), "
        "random() FROM generate_series(timestamp '2023-01-01', timestamp '2024-01-01', "
        "interval '10 seconds') t",
        "bench");
    cluster.admin_exec("VACUUM ANALYZE \"T0001\"", "bench");
    struct Window {
        const char* name;
        int64_t seconds;
        int32_t unit;
        double interval;
    };
    const Window windows[] = {{"1 hour at 10 s", 3600, period_unit_second, 10},
                              {"1 day at 1 hour", 86400, period_unit_hour, 1},
                              {"1 week at 1 hour", 7 * 86400, period_unit_hour, 1},
                              {"1 year at 1 day", 365 * 86400, period_unit_day, 1}};
    const int64_t year_start = 1672531200;  // 2023-01-01 UTC
    // A new reader per table, as the service makes one per call. The first read of the run
    // connects and asks for the table's columns; the others find both kept.
    constexpr int runs = 7;
    bool first_read = true;
    for (const Window& w : windows) {
        const int64_t from = year_start + 365 * 86400 - w.seconds;
        std::vector<double> times;
        int32_t cells = 0;
        for (int run = 0; run < runs; ++run) {
            CQLMSQLDataReader reader;
            reader.SetPeriod(ov::platform::to_chart_time(from),
                             ov::platform::to_chart_time(from + w.seconds), w.unit, w.interval);
            reader.AddMeasure(1, 100);
            reader.AddMeasure(1, 101);
            const auto start = Clock::now();
            reader.Read();
            const double ms = ms_since(start);
            cells = reader.GetCount();
            if (first_read) {
                std::printf("data table %s, first read of the run (connecting): %.1f ms\n", w.name,
                            ms);
                first_read = false;
                continue;
            }
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        std::printf(
            "data table %s over %lld samples: %d cells, median %.1f ms of %zu "
            "(fastest %.1f ms)\n",
            w.name, static_cast<long long>(w.seconds / 10), cells, times[times.size() / 2],
            times.size(), times.front());
    }

    // Alarms: raise and release of 200 alarms beside a filled AlarmList.
    int64_t filled = 0;
    for (int64_t target : {0, 100'000, 500'000}) {
        if (target > filled) {
            cluster.admin_exec(
                "INSERT INTO \"AlarmList\" (\"RiseTime\", \"ReleaseTime\", \"DeviceID\", "
                "\"MeasureID\", \"ControlValueID\", \"AlarmName\") SELECT timestamp "
                "'2020-01-01' + g * interval '1 minute', timestamp '2020-01-01' + g * "
                "interval '1 minute' + interval '30 seconds', g % 500, g % 7000, g % 90, 'x' "
                "FROM generate_series(" +
                    std::to_string(filled) + ", " + std::to_string(target - 1) + ") g",
                "bench");
            cluster.admin_exec("ANALYZE \"AlarmList\"", "bench");
            filled = target;
        }
        std::vector<AlarmRecordPtr> records;
        for (int i = 0; i < 200; ++i) {
            AlarmRecordPtr record = qlm_snmp_alarm_record::create();
            AlarmOrigin origin;
            origin.device_id = 1;
            origin.source_id = 5000 + i;
            origin.source_kind = 21;
            origin.measure_id = 100;
            origin.control_value_id = 7;
            record->set_origin(origin);
            record->set_raise_time(1'710'000'000 + target + i);
            records.push_back(record);
            writer.add_alarm(record.get());
        }
        auto start = Clock::now();
        writer.execute();
        const double raise_ms = ms_since(start);
        for (auto& record : records) {
            record->release(1'710'100'000 + target, 1.0);
            writer.release_alarm(record.get());
        }
        start = Clock::now();
        writer.execute();
        std::printf("alarm beside %lld rows: raise %.3f ms, release %.3f ms each\n",
                    static_cast<long long>(target), raise_ms / 200, ms_since(start) / 200);
    }

    // The alarm reader over 10,000 and 100,000 rows.
    for (int64_t rows : {10'000, 100'000}) {
        cluster.admin_exec("TRUNCATE \"AlarmList\"", "bench");
        cluster.admin_exec(
            "INSERT INTO \"AlarmList\" (\"RiseTime\", \"ReleaseTime\", \"DeviceID\", "
            "\"MeasureID\", \"ControlValueID\", \"DeviceCaption\", \"MeasureCaption\", "
            "\"AlarmName\", \"AlarmType\") SELECT timestamp '2020-01-01' + g * interval '1 "
            "minute', timestamp '2020-01-01' + g * interval '1 minute' + interval '30 seconds', "
            "g % 500, g % 7000, g % 90, 'Устройство', 'Температура', 'Авария', 2 FROM "
            "generate_series(1, " +
                std::to_string(rows) + ") g",
            "bench");
        CQLMSQLAlarmReader reader;
        const auto start = Clock::now();
        const int32_t count = reader.Read();
        std::printf("alarm reader over %lld rows: %d records, %.0f ms\n",
                    static_cast<long long>(rows), count, ms_since(start));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
