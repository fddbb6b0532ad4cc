// The editor against the real service with its real plug-ins and a real snmpd on loopback: a
// new device at the agent's address is recognised by its system OID through the detection
// box (a worker with a connection of its own), defined by the service, saved with the
// configuration, and polled: its data lines appear in the log folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSignalSpy>
#include <algorithm>
#include <filesystem>

#include "configeditor/core/editing_operations.h"
#include "configeditor/dialogs/wait_device_ask_dlg.h"
#include "configeditor/support/data_records.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/server_connection.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "platform/settings.h"
#include "service/live_service.h"
#include "service/tools/starter_config.h"

namespace ov::editor {
namespace {

namespace fs = std::filesystem;
namespace starter = ov::service::starter;
using namespace std::chrono_literals;

constexpr int32_t kServerTypeId = starter::device_type_id;
const gui::ServerAccount kOwnAccount{true, {}, {}, {}};

snmp_oid oidOf(const char* text) {
    snmp_oid oid;
    oid_from_text(text, oid);
    return oid;
}

class EditorDetectionEndToEnd : public service::test::LiveServiceTest {
  protected:
    void SetUp() override {
        LiveServiceTest::SetUp();
        // The agent answers its own sysObjectID, which the starter's type carries.
        ov::test::SnmpdOptions options;
        options.overrides.push_back({".1.3.6.1.2.1.1.5.0", "octet_str", "\"rack-7\""});
        for (const auto& value : starter::agent_values())
            if (value.oid != ".1.3.6.1.2.1.1.5.0")
                options.overrides.push_back({value.oid, value.type, value.value});
        m_agent = std::make_unique<ov::test::SnmpdFixture>(options);

        qlm_snmp_config config;
        starter::fill_config(config);
        // A test may give the type another system OID, so the agent answers none it knows.
        if (m_typeOid)
            config.device_type_at(config.device_type_index(kServerTypeId))
                ->set_system_oid(oidOf(m_typeOid));
        // This account administers, as the editor requires.
        service::test::add_access_entry(config, "S-1-22-1-" + std::to_string(::getuid()), 1);
        store(config);
        start_service();
        m_environment.socketPath = m_rpc->socketPath();
    }

    void TearDown() override {
        LiveServiceTest::TearDown();
        m_agent.reset();
    }

    // A document loaded over the local socket, with its detection workers' connections.
    void loadDocument(EditorDocument& doc, testing::RecordingPrompter& prompter) {
        gui::ServiceError error;
        auto client = gui::ServerConnector(m_environment)
                          .ConnectToServer(error, kOwnAccount, gui::latin("127.0.0.1"));
        ASSERT_TRUE(client) << gui::toStdString(error.detail);
        doc.setClient(std::move(client));
        ASSERT_TRUE(doc.load()) << gui::toStdString(prompter.errors.join(gui::latin("\n")));
        const gui::ConnectionEnvironment environment = m_environment;
        doc.setWorkerClientFactory([environment](gui::ServiceError& why) {
            return gui::ServerConnector(environment)
                .ConnectToServer(why, kOwnAccount, gui::latin("127.0.0.1"));
        });
    }

    // Runs the detection box to its end; false when it did not end in time.
    static bool detect(EditorDocument& doc, qlm_snmp_device* device, int& result) {
        CdlgWaitDeviceAsk wait(doc, device, DetectionMode::Detect);
        QSignalSpy finished(&wait, &QDialog::finished);
        wait.open();
        // Each SNMP request of the service may take up to its 10 s time-out.
        if (finished.count() != 1 && !finished.wait(120000))
            return false;
        result = wait.result();
        return true;
    }

    // The system OID the server's device type is stored with instead of the starter's own.
    const char* m_typeOid = nullptr;
    std::unique_ptr<ov::test::SnmpdFixture> m_agent;
    gui::ConnectionEnvironment m_environment;
};

// The same service whose device types know no agent of this kind.
class EditorDetectionOfUnknownAgents : public EditorDetectionEndToEnd {
  protected:
    EditorDetectionOfUnknownAgents() { m_typeOid = ".1.3.6.1.4.1.99999.1"; }
};

TEST_F(EditorDetectionEndToEnd, ANewDeviceIsDetectedDefinedSavedAndPolled) {
    int argc = 1;
    char name[] = "editor_detection";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    testing::RecordingPrompter prompter;
    EditorDocument doc(prompter);
    gui::ServiceError error;
    auto client = gui::ServerConnector(m_environment)
                      .ConnectToServer(error, kOwnAccount, gui::latin("127.0.0.1"));
    ASSERT_TRUE(client) << gui::toStdString(error.detail);
    doc.setClient(std::move(client));
    ASSERT_TRUE(doc.load()) << gui::toStdString(prompter.errors.join(gui::latin("\n")));
    const gui::ConnectionEnvironment environment = m_environment;
    doc.setWorkerClientFactory([environment](gui::ServiceError& why) {
        return gui::ServerConnector(environment)
            .ConnectToServer(why, kOwnAccount, gui::latin("127.0.0.1"));
    });

    auto* device = static_cast<qlm_snmp_device*>(addDevice(doc).select);
    ASSERT_TRUE(device);
    device->set_network_address(m_agent->endpoint());
    device->set_read_period(2);
    const int32_t id = device->id();

    {
        CdlgWaitDeviceAsk wait(doc, device, DetectionMode::Detect);
        QSignalSpy finished(&wait, &QDialog::finished);
        wait.open();
        // Each SNMP request of the service may take up to its 10 s time-out.
        ASSERT_TRUE(finished.count() == 1 || finished.wait(120000))
            << gui::toStdString(prompter.errors.join(gui::latin("\n")));
        ASSERT_EQ(wait.result(), QDialog::Accepted)
            << gui::toStdString(prompter.errors.join(gui::latin("\n")));
    }
    ASSERT_TRUE(device->device_type());
    EXPECT_EQ(device->device_type()->id(), kServerTypeId);
    EXPECT_EQ(device->name(), "rack-7");
    EXPECT_EQ(device->id(), id);
    EXPECT_EQ(device->read_period(), 2);
    std::vector<std::string> names;
    for (const auto* item : device->measures())
        names.push_back(item->name());
    EXPECT_NE(std::find(names.begin(), names.end(), "Температура"), names.end());

    // New measures start inactive; the user switches on what is to be polled (the measure
    // form does this), here all of them.
    for (auto* item : device->measures())
        if (auto* measure = dynamic_cast<qlm_snmp_measure*>(item))
            measure->set_active(1);
    doc.objectChangedBy(device);

    ASSERT_TRUE(doc.save()) << gui::toStdString(prompter.errors.join(gui::latin("\n")));
    if (doc.updateServiceState() != ServiceState::Running) {
        ASSERT_TRUE(doc.startService()) << gui::toStdString(prompter.errors.join(gui::latin("\n")));
    }

    // A record of the new device's data file.
    const std::string prefix = testing::dataFilePrefix(id);
    const fs::path log = m_folder.path() + "LOG";
    EXPECT_TRUE(service::test::within(60s, [&] { return testing::dataRecords(log, prefix) >= 1; }))
        << "no data lines of the device in " << log << ": " << [&] {
               std::string files;
               std::error_code ec;
               for (const auto& entry : fs::directory_iterator(log, ec))
                   files += entry.path().filename().string() + " ";
               return files;
           }();
    doc.stopService();
}

TEST_F(EditorDetectionOfUnknownAgents, AnUnknownAndASilentDeviceSayWhatHappened) {
    int argc = 1;
    char name[] = "editor_detection";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    testing::RecordingPrompter prompter;
    EditorDocument doc(prompter);
    ASSERT_NO_FATAL_FAILURE(loadDocument(doc, prompter));

    // The agent answers, with a system OID no type of the configuration begins.
    auto* device = static_cast<qlm_snmp_device*>(addDevice(doc).select);
    ASSERT_TRUE(device);
    device->set_network_address(m_agent->endpoint());
    int result = -1;
    ASSERT_TRUE(detect(doc, device, result));
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(gui::toStdString(prompter.errors.front()),
              "Устройство по адресу " + m_agent->endpoint() +
                  " ответило, но его идентификатор (sysObjectID) не подходит ни к одному типу "
                  "устройств конфигурации; служба записала этот идентификатор в свой журнал. Тип "
                  "устройства можно выбрать вручную в списке «Тип устройства».");
    EXPECT_EQ(device->device_type(), nullptr);
    EXPECT_EQ(device->name(), "Новое устройство");

    // A port where something listens but never answers, made the service's agent port: an
    // address without a port is asked there, and the message names that port, not 161.
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    platform::Settings(m_folder.settings()).set_number("SnmpAgentPort", port);
    device->set_network_address("127.0.0.1");
    device->set_read_community("secret");
    prompter.errors.clear();
    ASSERT_TRUE(detect(doc, device, result));
    ::close(silent);
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(gui::toStdString(prompter.errors.front()),
              "Устройство не ответило: адрес 127.0.0.1, порт " + std::to_string(port) +
                  ", read community «secret». Проверьте адрес, порт и read community, и что "
                  "устройство включено и доступно с сервера.");
    EXPECT_EQ(device->device_type(), nullptr);
}

}  // namespace
}  // namespace ov::editor
