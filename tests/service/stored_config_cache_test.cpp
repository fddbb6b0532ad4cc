// The kept configuration: each set of rights gets its own copy, however the callers take
// turns, and the rights come from the first holder of a repeated measure id.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/config.h"
#include "service/stored_config_cache.h"

namespace ov::service::test {
namespace {

constexpr gid_t kWatchers = 4545;

std::unique_ptr<qlm_snmp_config> config_with_entries() {
    auto config = std::make_unique<qlm_snmp_config>();
    config->set_sql_password("sql-secret");
    config->set_administrator_flag(0);
    auto* type = config->add_device_type(std::make_unique<qlm_snmp_device_type>(5, "switch", 0));
    auto add_device = [&](int32_t id, std::vector<int32_t> measures) {
        auto* device = config->add_device(
            std::make_unique<qlm_snmp_device>(id, "d" + std::to_string(id), 0, 60, "h", "c"));
        device->link_device_type(type);
        for (int32_t m : measures)
            device->append_measure_item(std::make_unique<qlm_snmp_measure>(
                m, "m" + std::to_string(m), 0, nullptr, snmp_oid{}, 1.0, nullptr, 0.0));
    };
    // Measure 21 is on both devices: an entry that lists it means the first device's.
    add_device(10, {21, 22});
    add_device(11, {21, 23});
    auto admin = std::make_unique<qlm_snmp_access_entry>();
    admin->set_sid("S-1-22-1-0");
    admin->set_admin(1);
    config->add_access_entry(std::move(admin));
    auto watchers = std::make_unique<qlm_snmp_access_entry>();
    watchers->set_sid("S-1-22-2-" + std::to_string(kWatchers));
    watchers->set_admin(0);
    watchers->add_measure(config->find_measure(21));
    watchers->add_measure(config->find_measure(23));
    config->add_access_entry(std::move(watchers));
    return config;
}

rpc::CallerContext caller(uid_t uid, std::vector<gid_t> gids) {
    rpc::CallerContext context;
    context.uid = uid;
    context.gids = std::move(gids);
    return context;
}

std::unique_ptr<qlm_snmp_config> read_back(const rpc::Bytes& bytes) {
    auto config = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(bytes);
    EXPECT_EQ(config->deserialize(blob), config_ok);
    return config;
}

std::vector<int32_t> ids_of(const qlm_snmp_device& device) {
    std::vector<int32_t> ids;
    for (const auto* item : device.measures())
        ids.push_back(item->id());
    return ids;
}

TEST(KeptConfiguration, EachSetOfRightsGetsItsOwnCopyWhateverTheOrderOfCalls) {
    kept_configuration kept(config_with_entries());
    const rpc::CallerContext admin = caller(0, {0});
    const rpc::CallerContext watcher = caller(1000, {1000, kWatchers});
    const rpc::CallerContext stranger = caller(1001, {1001});

    const caller_rights watcher_rights = kept.rights_of(watcher);
    EXPECT_FALSE(watcher_rights.administrator);
    EXPECT_EQ(watcher_rights.visible, (std::set<std::pair<int32_t, int32_t>>{{10, 21}, {11, 23}}));

    struct Expected {
        const char* who;
        const rpc::CallerContext& context;
        int32_t administrator_flag;
        std::vector<int32_t> first_device;
        std::vector<int32_t> second_device;
        std::string sql_password;
    };
    const Expected expected[] = {
        {"administrator", admin, 1, {21, 22}, {21, 23}, "sql-secret"},
        {"watcher", watcher, 0, {21}, {23}, ""},
        {"stranger", stranger, 0, {}, {}, ""},
    };
    // Twice round: the second round is answered from the kept copies.
    for (int round = 0; round < 2; ++round) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.who) + ", round " + std::to_string(round));
            rpc::Bytes bytes;
            std::string why;
            ASSERT_TRUE(kept.caller_blob(kept.rights_of(e.context), bytes, &why)) << why;
            const auto copy = read_back(bytes);
            ASSERT_EQ(copy->device_count(), 2);
            EXPECT_EQ(copy->administrator_flag(), e.administrator_flag);
            EXPECT_EQ(ids_of(*copy->device_at(0)), e.first_device);
            EXPECT_EQ(ids_of(*copy->device_at(1)), e.second_device);
            EXPECT_EQ(copy->sql_password(), e.sql_password);
        }
    }
    // The kept configuration itself is never cut.
    EXPECT_EQ(ids_of(*kept.config().device_at(1)), (std::vector<int32_t>{21, 23}));
}

}  // namespace
}  // namespace ov::service::test
