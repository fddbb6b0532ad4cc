/*
 * Tests the free functions that relay the viewer's readers through a service client. Each test
 * puts callbacks on a FakeServiceClient that record what the function under test sends and hand
 * back canned answers. It then checks the reader's state and the events that a capturing sink on
 * the process-wide EventLog has collected. The fixture adds its own sink in SetUp and removes it
 * in TearDown, so a test sees only the events raised while it runs.
 */
#include "viewer/core/service_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fakes/service_client/fake_service_client.h"
#include "model/config.h"
#include "platform/event_log.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using ov::gui::HResult;
using ov::gui::kCallFailed;
using ov::gui::S_FALSE;
using ov::gui::S_OK;
using ov::gui::testing::FakeServiceClient;
using testing::makeViewerConfig;
using testing::tableBytes;

// Reads the pair bytes as native int32 values, and size/4 drops any trailing partial value. For
// example, 16 bytes give four values laid out as device, measure, device, measure.
std::vector<int32_t> unpackPairs(const Bytes& bytes) {
    std::vector<int32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

class ServiceCallsTest : public ::testing::Test {
  protected:
    // The sink is shared with the log, so it has to be registered before any call that may log.
    void SetUp() override { ov::platform::EventLog::instance().add_sink(m_events); }
    // The log is told to drop this fixture's sink, so later tests do not write into a destroyed
    // fixture's capture.
    void TearDown() override { ov::platform::EventLog::instance().remove_sink(m_events.get()); }

    // Gives the ids in the order the log received them, so a test can check the order of the calls
    // as well as which calls reported.
    std::vector<uint32_t> eventIds() const {
        std::vector<uint32_t> ids;
        for (const auto& e : m_events->events())
            ids.push_back(e.event_id);
        return ids;
    }

    std::shared_ptr<ov::platform::CapturingSink> m_events =
        std::make_shared<ov::platform::CapturingSink>();
    // Each test gets a freshly built configuration, so nothing a test does to it reaches another
    // test.
    std::shared_ptr<qlm_snmp_config> m_config = makeViewerConfig();
    FakeServiceClient m_client;
};

// A computed measure is sent under its source counter for the data table, 105 going out as 104,
// but under its own id for current values.
TEST_F(ServiceCallsTest, DataTableSendsSourceIdsAndCurrentValuesOwnIds) {
    CQLMSNMPDataClientReader reader(m_config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(100, 105);  // computed from the counter 104
    std::vector<int32_t> sent;
    int16_t sentCount = -1;
    double sentStart = 0, sentStop = 0;
    int16_t sentUnit = -1;
    int32_t sentInterval = -1, sentUser = 0;
    m_client.onGetDataTable = [&](int32_t user, double start, double stop, int16_t unit,
                                  int32_t interval, int16_t count, const Bytes& pairs,
                                  Bytes& data) {
        sentUser = user;
        sentStart = start;
        sentStop = stop;
        sentUnit = unit;
        sentInterval = interval;
        sentCount = count;
        sent = unpackPairs(pairs);
        // The first column holds the row times and the others hold one value column per pair. So
        // value column 0 is {4,5,6}, and its row 1 is the 5.0 checked below.
        data = tableBytes({{1, 2, 3}, {4, 5, 6}, {10, 20, 30}});
        return S_OK;
    };
    // The last argument 2.9 arrives at the service as the integer interval 2.
    ASSERT_TRUE(RequestDataTable(m_client, reader, 7, 1, 1000.0, 2000.0, 2.9));
    EXPECT_EQ(sentUser, 7);
    EXPECT_EQ(sentStart, 1000.0);
    EXPECT_EQ(sentStop, 2000.0);
    EXPECT_EQ(sentUnit, 1);
    EXPECT_EQ(sentInterval, 2);  // the count truncated
    EXPECT_EQ(sentCount, 2);
    EXPECT_EQ(sent, (std::vector<int32_t>{100, 101, 100, 104}));
    EXPECT_EQ(reader.GetCount(), 2);
    EXPECT_EQ(reader.GetValues(0)[1], 5.0);

    m_client.onGetCurrentMeasureValues = [&](int32_t, int16_t count, const Bytes& pairs,
                                             Bytes& data) {
        sentCount = count;
        sent = unpackPairs(pairs);
        // Only one double comes back for two requested columns. The first column takes 21.5 and
        // the second is left at kNoValue.
        data = tableBytes({{21.5}});  // one value for two columns
        return S_OK;
    };
    ASSERT_TRUE(LoadCurrentValues(reader, m_client, 7));
    EXPECT_EQ(sent, (std::vector<int32_t>{100, 101, 100, 105}));
    EXPECT_EQ(reader.GetCurrentValue(0), 21.5);
    EXPECT_EQ(reader.GetCurrentValue(1), kNoValue);
}

// A reader with no columns still makes the call, with a count of 0 and zero pair bytes.
TEST_F(ServiceCallsTest, WindowWithoutColumnsSendsAnEmptyArray) {
    CQLMSNMPDataClientReader reader(m_config.get());
    int16_t sentCount = -1;
    size_t sentBytes = 99;
    m_client.onGetDataTable = [&](int32_t, double, double, int16_t, int32_t, int16_t count,
                                  const Bytes& pairs, Bytes& data) {
        sentCount = count;
        sentBytes = pairs.size();
        EXPECT_EQ(data.size(), 1u);  // preset to one byte, and sent back as it is
        return S_OK;
    };
    // The call succeeds, yet the one-byte answer leaves the reader's count at -1.
    EXPECT_TRUE(RefreshDataTable(reader, m_client, 1));
    EXPECT_EQ(sentCount, 0);
    EXPECT_EQ(sentBytes, 0u);
    EXPECT_EQ(reader.GetCount(), -1);
}

// Covers two ways a call can fail: the service answers S_FALSE, or the client has lost its
// connection (failAll) while the callbacks would answer S_OK.
TEST_F(ServiceCallsTest, RefusedAndLostCallsFailAndAreReported) {
    struct Case {
        const char* name;
        HResult answer;
        bool lost;
    };
    const Case cases[] = {{"S_FALSE", S_FALSE, false}, {"lost connection", S_OK, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The events are cleared for each case, because the sink outlives the loop.
        m_events->clear();
        // A fresh client for each case keeps failAll from one case out of the next.
        FakeServiceClient client;
        client.failAll = c.lost;
        client.onGetDataTable = [&](int32_t, double, double, int16_t, int32_t, int16_t,
                                    const Bytes&, Bytes&) { return c.answer; };
        client.onGetCurrentMeasureValues = [&](int32_t, int16_t, const Bytes&, Bytes&) {
            return c.answer;
        };
        client.onGetActiveAlarmList = [&](int32_t, int32_t&, Bytes&) { return c.answer; };
        client.onGetAlarmList = [&](int32_t, int32_t&, Bytes&) { return c.answer; };
        CQLMSNMPDataClientReader reader(m_config.get());
        reader.AddMeasure(100, 101);
        CQLMSNMPAlarmClientReader alarms;
        EXPECT_FALSE(RequestDataTable(client, reader, 1, 1, 2000.0, 1000.0, 1));
        EXPECT_FALSE(LoadCurrentValues(reader, client, 1));
        EXPECT_FALSE(LoadActiveAlarms(alarms, client, 1));
        EXPECT_FALSE(LoadAlarms(alarms, client, 1));
        // Each of the four calls logs exactly one event with a non-empty text, in the order the
        // calls were made.
        EXPECT_EQ(eventIds(),
                  (std::vector<uint32_t>{0xC0000112, 0xC0000121, 0x40000123, 0x40000118}));
        for (const auto& e : m_events->events())
            EXPECT_FALSE(e.text.empty());
    }
}

// The record count the service reports decides how many alarms the reader holds, whatever bytes
// come with it.
TEST_F(ServiceCallsTest, AlarmCountZeroLeavesTheReaderEmpty) {
    qlm_snmp_alarm_list_record record;
    record.set_device_id(100);
    // One serialized record with device id 100 serves as the answer's array.
    Bytes one(record.bytes().begin(), record.bytes().end());
    int32_t answerCount = 1;
    m_client.onGetActiveAlarmList = [&](int32_t, int32_t& count, Bytes& bytes) {
        count = answerCount;
        bytes = one;
        return S_OK;
    };
    CQLMSNMPAlarmClientReader reader;
    ASSERT_TRUE(LoadActiveAlarms(reader, m_client, 3));
    EXPECT_EQ(reader.GetCount(), 1);
    answerCount = 0;  // records sent but a count of 0: the count decides
    ASSERT_TRUE(LoadActiveAlarms(reader, m_client, 3));
    EXPECT_EQ(reader.GetCount(), 0);
    m_client.onGetActiveAlarmList = {};  // the canned answer: no array, count 0
    ASSERT_TRUE(LoadActiveAlarms(reader, m_client, 3));
    EXPECT_EQ(reader.GetCount(), 0);
}

// A configuration serialized into a 1024-byte blob goes out through the fake and has to come back
// whole in the answer.
TEST_F(ServiceCallsTest, LoadConfigurationReadsTheBlobAndTheUserId) {
    config_blob blob(1024);
    ASSERT_EQ(m_config->serialize(blob), config_ok);
    m_client.config = blob.written();
    m_client.configIcn = {1, 2, 3};
    m_client.userId = 42;
    std::string computer;
    int16_t appType = 0;
    int32_t userSent = 0;
    // Records what the call sends: the computer name, the application type and the user id passed
    // in. It then answers with the blob, the icon bytes and the user 42.
    m_client.onGetConfig = [&](const std::string& name, int16_t type, Bytes& cfg, Bytes& icn,
                               Bytes& big, int32_t& user) {
        computer = name;
        appType = type;
        userSent = user;
        cfg = m_client.config;
        icn = m_client.configIcn;
        big.clear();
        user = 42;
        return S_OK;
    };
    const ConfigAnswer answer = LoadConfiguration(m_client, "host (127.0.0.1)", -1);
    ASSERT_TRUE(answer.ok) << answer.error.toStdString();
    EXPECT_EQ(computer, "host (127.0.0.1)");
    // The application type is always sent as 1, and the user id -1 is passed through unchanged.
    EXPECT_EQ(appType, 1);
    EXPECT_EQ(userSent, -1);
    EXPECT_EQ(answer.userId, 42);
    EXPECT_EQ(answer.icons, (Bytes{1, 2, 3}));
    ASSERT_EQ(answer.config->device_count(), 2);
    EXPECT_EQ(answer.config->device_at(1)->name(), "Шлюз");
    // A successful load logs nothing.
    EXPECT_TRUE(eventIds().empty());
}

// Each failure still leaves a non-null, empty configuration. An empty blob, junk bytes and a lost
// connection each make the load fail.
TEST_F(ServiceCallsTest, EmptyOrBrokenConfigurationGivesAnEmptyOneAndFails) {
    m_client.config.clear();
    ConfigAnswer answer = LoadConfiguration(m_client, "", -1);
    EXPECT_FALSE(answer.ok);
    ASSERT_NE(answer.config, nullptr);
    EXPECT_EQ(answer.config->device_count(), 0);
    // Only the empty blob is checked for its single event, id 0x40000116.
    ASSERT_EQ(m_events->events().size(), 1u);
    EXPECT_EQ(m_events->events()[0].event_id, 0x40000116u);
    EXPECT_EQ(m_events->events()[0].text, "No data accessed");

    m_client.config = {1, 2, 3, 4, 5};
    answer = LoadConfiguration(m_client, "", -1);
    EXPECT_FALSE(answer.ok);
    // Bytes that do not parse yield an error text rather than a partial configuration.
    EXPECT_FALSE(answer.error.isEmpty());
    EXPECT_EQ(answer.config->device_count(), 0);

    m_client.failAll = true;
    answer = LoadConfiguration(m_client, "", -1);
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(answer.error.isEmpty());
}

}  // namespace
}  // namespace ov::viewer
