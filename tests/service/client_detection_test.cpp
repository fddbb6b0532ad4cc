// Device detection through the client interface, with the real engine against a real snmpd
// on loopback whose sysName is set: the starter configuration's device type found by the
// system OID the agent answers by itself, and a new device built from that type whose ids follow
// the caller's counter (lastSequence), handed back as a device blob that the editor reads against
// its copy of the configuration.
#include <algorithm>
#include <set>

#include "fakes/snmp/snmpd_fixture.h"
#include "live_service.h"
#include "service/tools/starter_config.h"

namespace ov::service::test {
namespace {

using rpc::Bytes;
using rpc::S_OK;
namespace starter = ov::service::starter;

constexpr int32_t kOtherTypeId = starter::device_type_id + 1;
// The starter configuration's server type.
constexpr int32_t kServerTypeId = starter::device_type_id;

snmp_oid oid_of(const char* text) {
    snmp_oid oid;
    oid_from_text(text, oid);
    return oid;
}

// Every id the device holds: its own, its items' and their checks'.
std::vector<int32_t> ids_of(const qlm_snmp_device& device) {
    std::vector<int32_t> ids{device.id()};
    for (const auto* item : device.measures()) {
        ids.push_back(item->id());
        if (const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item))
            for (int i = 0; i < measure->check_count(); ++i)
                ids.push_back(measure->check_at(i)->id());
    }
    for (const auto* trap : device.traps())
        ids.push_back(trap->id());
    return ids;
}

class ClientDetection : public LiveServiceTest {
  protected:
    void SetUp() override {
        LiveServiceTest::SetUp();
        // The agent's sysObjectID is its own, so the starter's type must know what net-snmp
        // answers.
        ov::test::SnmpdOptions options;
        options.overrides.push_back({".1.3.6.1.2.1.1.5.0", "octet_str", "\"rack-7\""});
        for (const auto& value : starter::agent_values())
            if (value.oid != ".1.3.6.1.2.1.1.5.0")
                options.overrides.push_back({value.oid, value.type, value.value});
        m_agent = std::make_unique<ov::test::SnmpdFixture>(options);

        qlm_snmp_config config;
        starter::fill_config(config);
        // A type of another maker comes first, so the match is not the first type by chance.
        auto* other = config.add_device_type(
            std::make_unique<qlm_snmp_device_type>(kOtherTypeId, "other maker", 0));
        other->set_system_oid(oid_of(".1.3.6.1.4.1.9"));
        store(config);
        start_service();
    }
    void TearDown() override {
        LiveServiceTest::TearDown();
        m_agent.reset();
    }

    // Defines a device from the server type with the counter given; the device as the
    // editor reads it, or null.
    std::unique_ptr<qlm_snmp_device> define(rpc::Orvane3Client& client, int32_t id,
                                            const qlm_snmp_config& own, uint32_t& sequence,
                                            int16_t& result) {
        Bytes blob;
        EXPECT_EQ(client.defineDeviceMeasureAndTrap(id, m_agent->endpoint(), "public",
                                                    kServerTypeId, sequence, blob, result),
                  S_OK);
        if (blob.empty())
            return nullptr;
        // The editor reads the device against its own copy, which knows the types.
        m_reading_copy = std::make_unique<qlm_snmp_config>();
        config_blob whole(1024);
        EXPECT_EQ(own.serialize(whole), config_ok);
        config_blob back = config_blob::for_reading(whole.written());
        EXPECT_EQ(m_reading_copy->deserialize(back), config_ok);
        auto device = std::make_unique<qlm_snmp_device>();
        config_blob reading = config_blob::for_reading(blob);
        EXPECT_EQ(device->deserialize(reading, *m_reading_copy), config_ok);
        EXPECT_EQ(reading.remaining(), 0u);
        return device;
    }

    std::unique_ptr<ov::test::SnmpdFixture> m_agent;
    std::unique_ptr<qlm_snmp_config> m_reading_copy;
};

TEST_F(ClientDetection, TheHostsTypeIsFoundByItsSystemOid) {
    auto client = socket_client();
    const int32_t id = register_client(*client);
    int16_t type = 0, result = -5;
    ASSERT_EQ(client->GetDeviceTypeIDbyHost(id, m_agent->endpoint(), "public", type, result), S_OK);
    EXPECT_EQ(type, kServerTypeId);
    EXPECT_EQ(result, 0);
}

TEST_F(ClientDetection, ADefinedDevicesIdsFollowTheCallersCounter) {
    auto client = socket_client();
    std::unique_ptr<qlm_snmp_config> own;
    const int32_t id = register_client(*client, &own);
    ASSERT_TRUE(own);
    // Far beyond the stored configuration's own counter.
    constexpr uint32_t kFirst = 5000;
    ASSERT_LT(own->next_id(), static_cast<int32_t>(kFirst));

    uint32_t sequence = kFirst;
    int16_t result = -5;
    auto device = define(*client, id, *own, sequence, result);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name(), "rack-7");
    EXPECT_EQ(device->network_address(), m_agent->endpoint());
    ASSERT_TRUE(device->device_type());
    EXPECT_EQ(device->device_type()->id(), kServerTypeId);
    std::vector<std::string> names;
    for (const auto* item : device->measures())
        names.push_back(item->name());
    for (const char* name :
         {"Время работы", "Службы", "Состояние", "Принято", "Передано", "Температура"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // The counter is the last id given: the new objects took the numbers after kFirst, and
    // the counter handed back is the last of them.
    const std::vector<int32_t> ids = ids_of(*device);
    const std::set<int32_t> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    ASSERT_FALSE(distinct.empty());
    EXPECT_EQ(*distinct.begin(), static_cast<int32_t>(kFirst) + 1);
    EXPECT_EQ(*distinct.rbegin(), static_cast<int32_t>(sequence));

    // A second device goes on from the counter handed back.
    const uint32_t second_first = sequence;
    auto second = define(*client, id, *own, sequence, result);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(second);
    const std::vector<int32_t> second_ids = ids_of(*second);
    EXPECT_EQ(*std::min_element(second_ids.begin(), second_ids.end()),
              static_cast<int32_t>(second_first) + 1);
    EXPECT_EQ(*std::max_element(second_ids.begin(), second_ids.end()),
              static_cast<int32_t>(sequence));
    EXPECT_EQ(second_ids.size(), ids.size());

    // The stored configuration did not get the devices: the editor adds them on its save.
    std::unique_ptr<qlm_snmp_config> after;
    register_client(*client, &after);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->device_count(), own->device_count());
}

TEST_F(ClientDetection, AnUnknownTypeLeavesTheCounterAndTheBlobAlone) {
    auto client = socket_client();
    const int32_t id = register_client(*client);
    uint32_t sequence = 7000;
    Bytes blob;
    int16_t result = 0;
    ASSERT_EQ(client->defineDeviceMeasureAndTrap(id, m_agent->endpoint(), "public", 4711, sequence,
                                                 blob, result),
              S_OK);
    EXPECT_LT(result, 0);
    EXPECT_EQ(sequence, 7000u);
    EXPECT_TRUE(blob.empty());
}

}  // namespace
}  // namespace ov::service::test
