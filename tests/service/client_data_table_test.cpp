// Data tables through the client interface over log files that the real log-file writer
// wrote: the administrator gets every column it asks for, while an account whose access
// entry lists only one of the two measures (a child process that switched to "nobody" in
// a group of that entry, so the socket tells the service who it is) gets the missing value
// in the hidden measure's column and the same real values in the other.
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

#include "live_service.h"
#include "logstore/writer/ovwrtr_api.h"
#include "model/period_arithmetic.h"
#include "model/snmp_value.h"
#include "platform/chart_time.h"
#include "platform/shared_library.h"
#include "platform/unique_fd.h"
#include "scoped_time_zone.h"
#include "tests/rpc/child_account.h"

namespace ov::service::test {
namespace {

using rpc::Bytes;
using rpc::S_OK;

constexpr gid_t kWatchers = 4546;
constexpr int32_t kDevice = 10;
constexpr int32_t kShown = 21;
constexpr int32_t kHidden = 22;
constexpr int kMinutes = 10;

double shown_value(int minute) {
    return 10.25 + minute;
}
double hidden_value(int minute) {
    return 100.5 + minute;
}

// One device with a group and two measures; root administers, the group kWatchers sees
// only kShown.
std::unique_ptr<qlm_snmp_config> watched_config() {
    auto config = std::make_unique<qlm_snmp_config>();
    auto* type = config->add_device_type(std::make_unique<qlm_snmp_device_type>(5, "switch", 0));
    auto* device = config->add_device(
        std::make_unique<qlm_snmp_device>(kDevice, "core", 0, 60, "127.0.0.1", "secret"));
    device->link_device_type(type);
    auto* group = static_cast<qlm_snmp_group_item*>(
        device->append_measure_item(std::make_unique<qlm_snmp_group_item>(20, "ports", 0)));
    for (int32_t id : {kShown, kHidden})
        device->append_measure_item(std::make_unique<qlm_snmp_measure>(
            id, "m" + std::to_string(id), 0, group, snmp_oid{}, 1.0, nullptr, 0.0));
    config->set_next_id(100);
    add_access_entry(*config, "S-1-22-1-0", 1);
    add_access_entry(*config, "S-1-22-2-" + std::to_string(kWatchers), 0, {kShown});
    return config;
}

class ClientDataTable : public LiveServiceTest {
  protected:
    // The minute table of the window for the measure pairs, asked by "nobody" in the groups
    // given after its GetConfig; nothing when a call failed.
    std::optional<Bytes> table_as_nobody(const std::vector<gid_t>& groups,
                                         const std::string& computer, const Bytes& pairs) {
        return rpc::test::runAsNobodyForBytes(groups, [&]() -> std::optional<Bytes> {
            auto client = socket_client();
            Bytes config, icn, bcn;
            int32_t id = 0;
            if (client->GetConfig(computer, 2, config, icn, bcn, id) != S_OK)
                return std::nullopt;
            Bytes table;
            if (client->getDataTable(id, start(), stop(), period_unit_minute, 1, 2, pairs, table) !=
                S_OK)
                return std::nullopt;
            return table;
        });
    }

    void SetUp() override {
        LiveServiceTest::SetUp();
        // Whole minutes on both sides, whatever the machine's zone.
        m_zone.emplace("UTC0");
        // An hour ago on a whole hour: recent enough that no retention takes it away.
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        m_first = now - now % 3600 - 3600;
    }
    void TearDown() override {
        LiveServiceTest::TearDown();
        m_zone.reset();
    }

    // One record a minute of both measures, written by the writer plug-in as a run would.
    void write_records() {
        const std::string path = platform::executable_folder() + "OVWrtr.so";
        std::string error;
        const platform::SharedLibrary library = platform::SharedLibrary::open(path, &error);
        ASSERT_TRUE(library) << error;
        auto add_data = library.get<dllfAddData_ptr>("dllfAddData");
        auto execute = library.get<dllfExecute_ptr>("dllfExecute");
        auto unprepare = library.get<dllfUnPrepareWriter_ptr>("dllfUnPrepareWriter");
        ASSERT_TRUE(add_data && execute && unprepare);
        const int32_t ids[2] = {kShown, kHidden};
        for (int m = 0; m < kMinutes; ++m) {
            const snmp_value values[2] = {snmp_value::from_double(shown_value(m)),
                                          snmp_value::from_double(hidden_value(m))};
            // Mid-minute: a row holds what lies after its time up to the next row's.
            ASSERT_EQ(add_data(m_first + 60 * m + 30, 0, kDevice, 2, values, ids), 0);
        }
        ASSERT_EQ(execute(), 0);
        ASSERT_EQ(unprepare(nullptr), 0);
    }

    double start() const { return platform::to_chart_time(m_first); }
    double stop() const { return platform::to_chart_time(m_first + 60 * kMinutes); }

    int64_t m_first = 0;
    std::optional<ov::test::ScopedTimeZone> m_zone;
};

// A table as the service lays it out: every row's time, then one column per pair asked for.
struct Table {
    size_t rows = 0;
    std::vector<double> times;
    std::vector<std::vector<double>> columns;
};

std::optional<Table> table_of(const Bytes& bytes, size_t columns) {
    const size_t cells = bytes.size() / 8;
    if (bytes.size() % 8 != 0 || cells % (columns + 1) != 0)
        return std::nullopt;
    Table t;
    t.rows = cells / (columns + 1);
    for (size_t r = 0; r < t.rows; ++r)
        t.times.push_back(double_at(bytes, r));
    t.columns.resize(columns);
    for (size_t c = 0; c < columns; ++c)
        for (size_t r = 0; r < t.rows; ++r)
            t.columns[c].push_back(double_at(bytes, (c + 1) * t.rows + r));
    return t;
}

TEST_F(ClientDataTable, AHiddenMeasuresColumnIsMissingForANonAdministrator) {
    write_records();
    store(*watched_config());
    start_service();
    const Bytes pairs = measure_pairs({{kDevice, kShown}, {kDevice, kHidden}});

    // The administrator's table: the written values at their minutes.
    auto admin = socket_client();
    const int32_t admin_id = register_client(*admin);
    Bytes admin_bytes;
    ASSERT_EQ(admin->getDataTable(admin_id, start(), stop(), period_unit_minute, 1, 2, pairs,
                                  admin_bytes),
              S_OK);
    const auto admin_table = table_of(admin_bytes, 2);
    ASSERT_TRUE(admin_table) << admin_bytes.size() << " bytes";
    ASSERT_GE(admin_table->rows, static_cast<size_t>(kMinutes));
    for (int m = 0; m < kMinutes; ++m) {
        const auto r = static_cast<size_t>(m);
        EXPECT_NEAR(admin_table->times[r], platform::to_chart_time(m_first + 60 * m), 1e-7) << m;
        EXPECT_DOUBLE_EQ(admin_table->columns[0][r], shown_value(m)) << m;
        EXPECT_DOUBLE_EQ(admin_table->columns[1][r], hidden_value(m)) << m;
    }

    // The watcher asks for both and gets the same grid, the same shown values and nothing
    // of the hidden measure.
    const auto watcher_bytes = table_as_nobody({kWatchers}, "desk-2", pairs);
    ASSERT_TRUE(watcher_bytes) << "the watcher's calls failed";
    const auto watcher_table = table_of(*watcher_bytes, 2);
    ASSERT_TRUE(watcher_table) << watcher_bytes->size() << " bytes";
    EXPECT_EQ(watcher_table->times, admin_table->times);
    EXPECT_EQ(watcher_table->columns[0], admin_table->columns[0]);
    EXPECT_EQ(watcher_table->columns[1], std::vector<double>(watcher_table->rows, kMissingValue));
}

TEST_F(ClientDataTable, AnAccountOfNoEntryGetsNoValue) {
    write_records();
    store(*watched_config());
    start_service();
    const Bytes pairs = measure_pairs({{kDevice, kShown}, {kDevice, kHidden}});
    // Not in the watchers' group: no entry names this account.
    const auto bytes = table_as_nobody({}, "desk-3", pairs);
    ASSERT_TRUE(bytes) << "the caller's calls failed";
    const auto table = table_of(*bytes, 2);
    ASSERT_TRUE(table) << bytes->size() << " bytes";
    // With nothing it may see the answer has no rows at all; whatever rows come, no value.
    for (const auto& column : table->columns)
        EXPECT_EQ(column, std::vector<double>(table->rows, kMissingValue));
}

}  // namespace
}  // namespace ov::service::test
