// Current values, open and stored alarms through the client interface while the real engine polls a
// real snmpd on loopback: the starter device, polled every second, whose temperature check
// raises its alarm on the third poll. Callers of other accounts are remote callers on
// loopback whose logins PAM lets in (a private configuration); the service maps them to
// their accounts, whose access entries list some of the device's measures.
#include <map>

#include "fakes/snmp/snmpd_fixture.h"
#include "live_service.h"
#include "model/alarm_record.h"
#include "service/tools/starter_config.h"
#include "starter_agent.h"

namespace ov::service::test {
namespace {

using namespace std::chrono_literals;
using rpc::Bytes;
using rpc::S_OK;
namespace starter = ov::service::starter;

constexpr auto kPollBound = 30s;
constexpr uid_t kDaemonUid = 1;

// The device's measures by name, as the starter configuration names them.
int32_t measure_id(const qlm_snmp_config& config, const std::string& name) {
    const qlm_snmp_device* device = config.device_at(0);
    for (int i = 0; i < device->measure_count(); ++i)
        if (device->is_measure_at(i) && device->measure_at(i)->name() == name)
            return device->measure_at(i)->id();
    ADD_FAILURE() << "no measure " << name;
    return -1;
}

std::vector<qlm_snmp_alarm_list_record> records_of(const Bytes& bytes) {
    std::vector<qlm_snmp_alarm_list_record> out;
    for (size_t at = 0; at + qlm_snmp_alarm_list_record::size <= bytes.size();
         at += qlm_snmp_alarm_list_record::size) {
        qlm_snmp_alarm_list_record::Bytes raw{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), raw.size(), raw.begin());
        out.emplace_back(raw);
    }
    return out;
}

class ClientEngineQueries : public LiveServiceTest {
  protected:
    void SetUp() override {
        LiveServiceTest::SetUp();
        m_agent = std::make_unique<ov::test::SnmpdFixture>(starter_agent_options());
        platform::Settings settings(m_folder.settings());
        settings.set_number("SnmpAgentPort", m_agent->port());

        starter::fill_config(m_config);
        // Every second, so the check fires about two seconds after the start.
        m_config.device_at(0)->set_read_period(1);
        m_services = measure_id(m_config, "Службы");
        m_status = measure_id(m_config, "Состояние");
        m_received = measure_id(m_config, "Принято");
        m_sent = measure_id(m_config, "Передано");
        m_temperature = measure_id(m_config, "Температура");
        // root administers; "nobody" sees two measures but not the temperature; "daemon"
        // sees only the temperature.
        add_access_entry(m_config, "S-1-22-1-0", 1);
        add_access_entry(m_config, "S-1-22-1-" + std::to_string(kNobodyUid), 0,
                         {m_services, m_status});
        add_access_entry(m_config, "S-1-22-1-" + std::to_string(kDaemonUid), 0, {m_temperature});
        store(m_config);
        start_service();
    }
    void TearDown() override {
        LiveServiceTest::TearDown();
        m_agent.reset();
    }

    std::vector<double> current_values(rpc::Orvane3Client& client, int32_t id,
                                       const std::vector<int32_t>& measures) const {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (int32_t m : measures)
            pairs.emplace_back(starter::device_id, m);
        Bytes data;
        EXPECT_EQ(client.getCurrentMeasureValues(id, static_cast<int16_t>(measures.size()),
                                                 measure_pairs(pairs), data),
                  S_OK);
        std::vector<double> values;
        for (size_t i = 0; i < data.size() / 8; ++i)
            values.push_back(double_at(data, i));
        return values;
    }

    std::vector<qlm_snmp_alarm_list_record> active_alarms(rpc::Orvane3Client& client,
                                                          int32_t id) const {
        int32_t count = -1;
        Bytes records;
        EXPECT_EQ(client.getActiveAlarmList(id, count, records), S_OK);
        auto out = records_of(records);
        EXPECT_EQ(static_cast<size_t>(count), out.size());
        EXPECT_EQ(records.size() % qlm_snmp_alarm_list_record::size, 0u);
        return out;
    }

    std::unique_ptr<ov::test::SnmpdFixture> m_agent;
    qlm_snmp_config m_config;
    int32_t m_services = 0, m_status = 0, m_received = 0, m_sent = 0, m_temperature = 0;
};

TEST_F(ClientEngineQueries, ValuesAndAlarmsOfThePolledAgentReachOnlyThoseWhoMaySeeThem) {
    auto admin = socket_client();
    const int32_t admin_id = register_client(*admin);
    ASSERT_EQ(admin->Start(), S_OK);
    uint8_t state = 0;
    ASSERT_EQ(admin->GetServerState(state), S_OK);
    ASSERT_EQ(state, 1);

    // What the agent serves, once a poll cycle has completed.
    const std::vector<int32_t> measures{m_services, m_status, m_received, m_sent, m_temperature};
    const std::vector<double> served{72.0, 1.0, 1234567.0, 7654321.0,
                                     static_cast<double>(starter::agent_temperature)};
    std::vector<double> values;
    EXPECT_TRUE(within(kPollBound,
                       [&] {
                           values = current_values(*admin, admin_id, measures);
                           return values == served;
                       }))
        << "last values: " << ::testing::PrintToString(values) << "\nagent:\n"
        << m_agent->output();
    double temperature = 0;
    ASSERT_EQ(admin->getCurrentMeasureData(admin_id, temperature, starter::device_id,
                                           static_cast<int16_t>(m_temperature)),
              S_OK);
    EXPECT_EQ(temperature, starter::agent_temperature);

    // The check on the temperature fired: its alarm is open.
    std::vector<qlm_snmp_alarm_list_record> alarms;
    ASSERT_TRUE(within(kPollBound, [&] {
        alarms = active_alarms(*admin, admin_id);
        return !alarms.empty();
    })) << "no open alarm";
    ASSERT_EQ(alarms.size(), 1u);
    const qlm_snmp_alarm_list_record& alarm = alarms[0];
    EXPECT_EQ(alarm.device_id(), starter::device_id);
    EXPECT_EQ(alarm.measure_id(), m_temperature);
    EXPECT_NE(alarm.check_id(), -1);
    EXPECT_EQ(alarm.alarm_id(), starter::profile_id);
    EXPECT_EQ(alarm.border_value(), starter::overheat_threshold);
    EXPECT_EQ(alarm.value(), starter::agent_temperature);
    EXPECT_EQ(alarm.release_time(), 0);
    EXPECT_GT(alarm.raise_time(), 0);
    EXPECT_EQ(alarm.device_caption(), "Этот компьютер");
    EXPECT_EQ(alarm.measure_caption(), "Температура");
    EXPECT_EQ(alarm.alarm_name(), "Дежурный");

    // "nobody" sees its two values and nothing of the temperature, its alarm included.
    auto viewer = tls_client("nobody");
    const int32_t viewer_id = register_client(*viewer);
    EXPECT_EQ(current_values(*viewer, viewer_id, measures),
              (std::vector<double>{72.0, 1.0, kMissingValue, kMissingValue, kMissingValue}));
    double hidden = 0;
    ASSERT_EQ(viewer->getCurrentMeasureData(viewer_id, hidden, starter::device_id,
                                            static_cast<int16_t>(m_temperature)),
              S_OK);
    EXPECT_EQ(hidden, kMissingValue);
    EXPECT_TRUE(active_alarms(*viewer, viewer_id).empty());

    // "daemon" sees the temperature and so its alarm: the cut follows the measure.
    auto watcher = tls_client("daemon");
    const int32_t watcher_id = register_client(*watcher);
    EXPECT_EQ(current_values(*watcher, watcher_id, measures),
              (std::vector<double>{kMissingValue, kMissingValue, kMissingValue, kMissingValue,
                                   static_cast<double>(starter::agent_temperature)}));
    const auto seen = active_alarms(*watcher, watcher_id);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bytes(), alarm.bytes());

    // The stored alarm list (the alarm file the writer keeps) is cut the same way.
    auto stored_alarms = [](rpc::Orvane3Client& client, int32_t id) {
        int32_t count = -1;
        Bytes records;
        EXPECT_EQ(client.getAlarmList(id, count, records), S_OK);
        auto out = records_of(records);
        EXPECT_EQ(static_cast<size_t>(count), out.size());
        return out;
    };
    std::vector<qlm_snmp_alarm_list_record> stored;
    ASSERT_TRUE(within(kPollBound, [&] {
        stored = stored_alarms(*admin, admin_id);
        return !stored.empty();
    })) << "the raised alarm was not stored";
    EXPECT_EQ(stored[0].measure_id(), m_temperature);
    EXPECT_EQ(stored[0].alarm_id(), starter::profile_id);
    EXPECT_TRUE(stored_alarms(*viewer, viewer_id).empty());
    EXPECT_EQ(stored_alarms(*watcher, watcher_id).size(), stored.size());

    // An id other than the caller's own gets nothing, even the administrator's.
    EXPECT_TRUE(current_values(*viewer, admin_id, measures).empty());
    EXPECT_TRUE(active_alarms(*viewer, admin_id).empty());

    ASSERT_EQ(admin->Stop(), S_OK);
    EXPECT_TRUE(m_server->program_stopped());
}

}  // namespace
}  // namespace ov::service::test
