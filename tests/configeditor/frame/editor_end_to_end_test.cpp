// The editor's window and document against the real service behind the real transport, with
// the real plug-ins, over the local socket: load, rename a device through the navigation,
// save, and load again in a fresh window; the stored configuration and the change log hold
// the new name. A save while the service polls stops it, stores and starts it again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTreeWidget>
#include <chrono>
#include <string>
#include <vector>

#include "configeditor/core/command_table.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/guicommon/qt_text.h"
#include "configeditor/guicommon/server_connection.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/support/editor_fixture.h"
#include "service/live_service.h"

namespace ov::editor {
namespace {

using gui::toQString;
using gui::toStdString;

// Widgets need an application object; the test program makes one on first use.
const qlm_snmp_device* deviceById(const qlm_snmp_config& config, int32_t id) {
    for (const qlm_snmp_device* device : config.devices())
        if (device->id() == id)
            return device;
    return nullptr;
}

void ensureApplication() {
    static int argc = 1;
    static char name[] = "editor_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// The real client, with the names of the calls made through it in order.
class RecordingClient : public gui::ServiceClient {
  public:
    RecordingClient(std::unique_ptr<gui::ServiceClient> inner, std::vector<std::string>& calls)
        : m_inner(std::move(inner)), m_calls(calls) {}

    QString serverName() const override { return m_inner->serverName(); }
    bool isConnected() const override { return m_inner->isConnected(); }
    QString lastError() const override { return m_inner->lastError(); }
    gui::HResult GetConfig(const std::string& computer, int16_t appType, gui::Bytes& config,
                           gui::Bytes& icons, gui::Bytes& bigIcons, int32_t& userID) override {
        m_calls.push_back("GetConfig");
        return m_inner->GetConfig(computer, appType, config, icons, bigIcons, userID);
    }
    gui::HResult SetConfig(const gui::Bytes& config, const gui::Bytes& icons,
                           const gui::Bytes& bigIcons) override {
        m_calls.push_back("SetConfig");
        return m_inner->SetConfig(config, icons, bigIcons);
    }
    gui::HResult GetServerState(uint8_t& state) override {
        m_calls.push_back("GetServerState");
        return m_inner->GetServerState(state);
    }
    gui::HResult Start() override {
        m_calls.push_back("Start");
        return m_inner->Start();
    }
    gui::HResult Stop() override {
        m_calls.push_back("Stop");
        return m_inner->Stop();
    }
    gui::HResult GetDeviceTypeIDbyHost(int32_t userID, const std::string& host,
                                       const std::string& community, int16_t& typeId,
                                       int16_t& result) override {
        return m_inner->GetDeviceTypeIDbyHost(userID, host, community, typeId, result);
    }
    gui::HResult defineDeviceMeasureAndTrap(int32_t userID, const std::string& host,
                                            const std::string& community, int16_t typeId,
                                            uint32_t& lastSequence, gui::Bytes& data,
                                            int16_t& result) override {
        return m_inner->defineDeviceMeasureAndTrap(userID, host, community, typeId, lastSequence,
                                                   data, result);
    }
    gui::HResult getDataTable(int32_t userID, double start, double stop, int16_t intervalType,
                              int32_t interval, int16_t count, const gui::Bytes& measures,
                              gui::Bytes& data) override {
        return m_inner->getDataTable(userID, start, stop, intervalType, interval, count, measures,
                                     data);
    }
    gui::HResult getAlarmList(int32_t userID, int32_t& count, gui::Bytes& records) override {
        return m_inner->getAlarmList(userID, count, records);
    }
    gui::HResult getDataTableNext(const gui::Bytes& data, int32_t start, int32_t size) override {
        return m_inner->getDataTableNext(data, start, size);
    }
    gui::HResult getDataArray(double start, double stop, int16_t intervalType, int32_t interval,
                              int16_t count, const gui::Bytes& measures, int32_t& size) override {
        return m_inner->getDataArray(start, stop, intervalType, interval, count, measures, size);
    }
    gui::HResult getCurrentMeasureData(int32_t userID, double& data, int16_t deviceID,
                                       int16_t measureID) override {
        return m_inner->getCurrentMeasureData(userID, data, deviceID, measureID);
    }
    gui::HResult getActiveAlarmList(int32_t userID, int32_t& count, gui::Bytes& records) override {
        return m_inner->getActiveAlarmList(userID, count, records);
    }
    gui::HResult testAlarm(const gui::Bytes& config, uint8_t isMail, uint8_t isExec, uint8_t isICQ,
                           uint8_t isSMS, uint8_t isSound, uint8_t isCall, int16_t alarmID,
                           int16_t& source, int16_t& code, std::string& text) override {
        return m_inner->testAlarm(config, isMail, isExec, isICQ, isSMS, isSound, isCall, alarmID,
                                  source, code, text);
    }
    gui::HResult testStorage(const std::string& host, const std::string& database,
                             int16_t windowsAccount, const std::string& user,
                             const std::string& password, int32_t& code,
                             std::string& text) override {
        return m_inner->testStorage(host, database, windowsAccount, user, password, code, text);
    }
    gui::HResult getCurrentMeasureValues(int32_t userID, int16_t count, const gui::Bytes& measures,
                                         gui::Bytes& data) override {
        return m_inner->getCurrentMeasureValues(userID, count, measures, data);
    }
    gui::HResult setClientInfo(const std::string& computer, const std::string& user,
                               const std::string& params) override {
        return m_inner->setClientInfo(computer, user, params);
    }
    gui::HResult getActiveUsers(int16_t& count, gui::Bytes& users) override {
        return m_inner->getActiveUsers(count, users);
    }
    gui::HResult DisconnectUser(int32_t userID) override { return m_inner->DisconnectUser(userID); }
    gui::HResult getUserID(int32_t& userID) override {
        m_calls.push_back("getUserID");
        return m_inner->getUserID(userID);
    }
    gui::HResult getConfigChangeLog(gui::Bytes& log) override {
        return m_inner->getConfigChangeLog(log);
    }

  private:
    std::unique_ptr<gui::ServiceClient> m_inner;
    std::vector<std::string>& m_calls;
};

class EditorEndToEndTest : public service::test::LiveServiceTest {
  protected:
    void SetUp() override {
        ensureApplication();
        LiveServiceTest::SetUp();
        // No access entries: every caller administers, as on a fresh installation.
        qlm_snmp_config config;
        testing::buildSampleConfig(config);
        ASSERT_GT(config.device_count(), 0);
        store(config);
        start_service();
    }

    // A document connected as the editor connects: the caller's own account, local socket.
    std::unique_ptr<EditorDocument> openDocument(testing::RecordingPrompter& prompter,
                                                 std::vector<std::string>* calls = nullptr) {
        gui::ConnectionEnvironment environment;
        environment.socketPath = m_rpc->socketPath();
        gui::ServerConnector connector(environment);
        gui::DocumentConnection connection;
        QString error;
        auto client = connector.ConnectDocument(error, connection, connection.server_name);
        EXPECT_TRUE(client) << toStdString(error);
        auto doc = std::make_unique<EditorDocument>(prompter);
        if (client && calls)
            client = std::make_unique<RecordingClient>(std::move(client), *calls);
        if (client)
            doc->setClient(std::move(client));
        doc->setComputerName(QStringLiteral("desk"));
        return doc;
    }
};

TEST_F(EditorEndToEndTest, ARenamedDeviceIsSavedAndLoadedAgainInAFreshWindow) {
    const QString renamed = QString::fromUtf8("ИБП серверной № 1 (переименован)");
    int32_t deviceId = 0;
    {
        testing::RecordingPrompter prompter;
        auto doc = openDocument(prompter);
        ASSERT_TRUE(doc->load()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
        CMainFrame frame(*doc, false);
        COrvaneConfigView* view = frame.navigation();
        qlm_snmp_device* device = doc->config()->devices().front();
        deviceId = device->id();
        view->OpenGroup(NavGroup::Devices);
        view->SelectInDeviceList(device);
        ASSERT_EQ(doc->selection().device, device);

        // What the device form does with a typed name: into the model, then the message.
        device->set_name(toStdString(renamed));
        doc->objectChangedBy(device);
        frame.action(CommandId::Save)->trigger();
        EXPECT_TRUE(prompter.errors.isEmpty())
            << toStdString(prompter.errors.join(QStringLiteral("; ")));
        EXPECT_FALSE(doc->isModified());
        QApplication::processEvents();
        EXPECT_EQ(view->FindListItem(device)->text(0), renamed);

        const std::optional<QString> log = doc->changeLog();
        ASSERT_TRUE(log);
        EXPECT_TRUE(log->contains(renamed)) << toStdString(*log);
    }

    // The stored configuration holds the new name.
    qlm_snmp_config stored;
    ASSERT_EQ(stored.read_file(stored_path()), 0);
    const qlm_snmp_device* kept = deviceById(stored, deviceId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(toQString(kept->name()), renamed);

    // A fresh window over a fresh connection shows it.
    testing::RecordingPrompter prompter;
    auto doc = openDocument(prompter);
    ASSERT_TRUE(doc->load()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    CMainFrame frame(*doc, false);
    const qlm_snmp_device* loaded = deviceById(*doc->config(), deviceId);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(toQString(loaded->name()), renamed);
    QTreeWidgetItem* item = frame.navigation()->FindListItem(loaded);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(0), renamed);
}

TEST_F(EditorEndToEndTest, ASaveWhilePollingStopsSavesAndStartsThePollingAgain) {
    std::vector<std::string> calls;
    testing::RecordingPrompter prompter;
    auto doc = openDocument(prompter, &calls);
    ASSERT_TRUE(doc->load()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    if (doc->updateServiceState() != ServiceState::Running) {
        ASSERT_TRUE(doc->startService()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    }
    ASSERT_TRUE(service::test::within(std::chrono::seconds(20), [&] {
        return doc->updateServiceState() == ServiceState::Running;
    }));

    qlm_snmp_device* device = doc->config()->devices().front();
    const int32_t deviceId = device->id();
    const QString renamed = QString::fromUtf8("Сохранён во время опроса");
    device->set_name(toStdString(renamed));
    doc->objectChangedBy(device);
    calls.clear();
    ASSERT_TRUE(doc->save()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    EXPECT_TRUE(prompter.errors.isEmpty());

    // The polling is stopped, the configuration stored, the polling started again: in that
    // order, each once.
    std::vector<std::string> order;
    for (const std::string& call : calls)
        if (call == "Stop" || call == "SetConfig" || call == "Start")
            order.push_back(call);
    EXPECT_EQ(order, (std::vector<std::string>{"Stop", "SetConfig", "Start"}));
    // The service polls again, with the stored configuration.
    EXPECT_TRUE(service::test::within(std::chrono::seconds(20), [&] {
        return doc->updateServiceState() == ServiceState::Running;
    }));
    qlm_snmp_config stored;
    ASSERT_EQ(stored.read_file(stored_path()), 0);
    const qlm_snmp_device* kept = deviceById(stored, deviceId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(toQString(kept->name()), renamed);
    EXPECT_FALSE(doc->isModified());
    doc->stopService();
}

}  // namespace
}  // namespace ov::editor
