// The editor's window and document against the real service behind the real transport, with
// the real plug-ins, over the local socket: load, rename a device through the navigation,
// save, and load again in a fresh window; the stored configuration and the change log hold
// the new name. A save while the service polls a real agent stops it, stores and starts it
// again, and the agent's values go on arriving.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "configeditor/core/command_table.h"
#include "configeditor/core/document_reconnect.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/support/data_records.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/server_connection.h"
#include "desktop/common/service_messages.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "service/live_service.h"
#include "service/tools/starter_config.h"

namespace ov::editor {
namespace {

using gui::toQString;
using gui::toStdString;

// Searches the configuration's devices in order for the id. It returns nullptr when no device
// matches, and every caller checks for that before using the result.
const qlm_snmp_device* deviceById(const qlm_snmp_config& config, int32_t id) {
    for (const qlm_snmp_device* device : config.devices())
        if (device->id() == id)
            return device;
    return nullptr;
}

// The real client, with the names of the calls made through it in order.
class RecordingClient : public gui::ServiceClient {
  public:
    // Takes ownership of a client that is already connected. Only a reference to calls is kept, so
    // the vector must outlive this object.
    RecordingClient(std::unique_ptr<gui::ServiceClient> inner, std::vector<std::string>& calls)
        : m_inner(std::move(inner)), m_calls(calls) {}

    QString serverName() const override { return m_inner->serverName(); }
    bool isConnected() const override { return m_inner->isConnected(); }
    QString lastError() const override { return m_inner->lastError(); }
    gui::ServiceFailure lastFailure() const override { return m_inner->lastFailure(); }
    // Only GetConfig, SetConfig, GetServerState, Start, Stop and getUserID append their names. The
    // other calls pass straight through unrecorded, so the recorded list shows just the loading,
    // saving and service-state steps.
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
    // A reference to the test's own vector: the recorded names stay readable after the client is
    // gone.
    std::vector<std::string>& m_calls;
};

class EditorEndToEndTest : public service::test::LiveServiceTest {
  protected:
    // The application object is made before any widget. The sample configuration is stored before
    // the service starts, so it is in place when the service comes up.
    void SetUp() override {
        testing::ensureApplication();
        LiveServiceTest::SetUp();
        // No access entries: every caller administers, as on a fresh installation.
        qlm_snmp_config config;
        testing::buildSampleConfig(config);
        // The tests take devices().front() and devices().at(0), so the sample must hold at least
        // one device.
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
        gui::ServiceError error;
        // A failed connection is reported as a test failure, but a document is still returned,
        // without a client, so the caller's load check fails with the prompter's errors.
        auto client = connector.ConnectDocument(error, connection, connection.server_name);
        EXPECT_TRUE(client) << toStdString(error.detail);
        auto doc = std::make_unique<EditorDocument>(prompter);
        // The real client is wrapped only when the caller passes a vector, so recording happens
        // only when a test asks for it.
        if (client && calls)
            client = std::make_unique<RecordingClient>(std::move(client), *calls);
        if (client)
            doc->setClient(std::move(client));
        doc->setComputerName(QStringLiteral("desk"));
        return doc;
    }
};

// The first window lives only inside the block: its document and frame are destroyed before the
// stored file is read and before a second window loads over a new connection.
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
        // Opening the Devices group and selecting the device goes through the navigation view. The
        // document's selection must then name the same device, so the view and the document agree
        // before the rename.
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
        // Lets queued events reach the navigation tree before its item text is read.
        QApplication::processEvents();
        EXPECT_EQ(view->FindListItem(device)->text(0), renamed);

        // changeLog returns an empty optional when no log is available; the assertion stops the
        // test before contains would be called on it.
        const std::optional<QString> log = doc->changeLog();
        ASSERT_TRUE(log);
        EXPECT_TRUE(log->contains(renamed)) << toStdString(*log);
    }

    // The stored configuration holds the new name.
    qlm_snmp_config stored;
    // read_file returns 0 on success; the file is read directly, so the check shows what the
    // service wrote, not what a client holds in memory.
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

// --- a lost connection and two administrators --------------------------------------------------

class EditorSessionTest : public EditorEndToEndTest {
  protected:
    // The window as the program runs it: the document saves through the frame's
    // connections, which go to this test's socket.
    struct Window {
        // The document is built from prompter and the frame from the document. Members are
        // destroyed in reverse order, so the frame goes first, then the document, then the
        // prompter.
        testing::RecordingPrompter prompter;
        std::unique_ptr<EditorDocument> doc;
        std::unique_ptr<CMainFrame> frame;
    };

    // The Window is kept on the heap, so its prompter never moves while the document built from it
    // is alive.
    std::unique_ptr<Window> openWindow() {
        auto window = std::make_unique<Window>();
        window->doc = openDocument(window->prompter);
        EXPECT_TRUE(window->doc->load()) << errorsOf(*window);
        window->frame = std::make_unique<CMainFrame>(*window->doc, false);
        // Points the frame's own connections, which saves use after a reconnect, at this test's
        // socket.
        window->frame->setConnectionEndpoint(m_rpc->socketPath(), 0);
        return window;
    }

    static std::string errorsOf(const Window& window) {
        return toStdString(window.prompter.errors.join(QStringLiteral("; ")));
    }

    // What the device form does with a typed name.
    static qlm_snmp_device* rename(Window& window, size_t index, const QString& name) {
        // Only the in-memory model changes here; nothing reaches the service until ctrlS.
        qlm_snmp_device* device = window.doc->config()->devices().at(static_cast<int>(index));
        device->set_name(toStdString(name));
        window.doc->objectChangedBy(device);
        return device;
    }

    // Reads the stored file, not the service, so it shows what a save wrote. A device that is
    // missing gives an empty string, which then fails the comparisons.
    QString storedName(int32_t deviceId) const {
        qlm_snmp_config stored;
        EXPECT_EQ(stored.read_file(stored_path()), 0);
        const qlm_snmp_device* device = deviceById(stored, deviceId);
        return device ? toQString(device->name()) : QString();
    }

    // Triggers the save as the menu or shortcut would; processEvents then delivers what the save
    // queued before the test checks the results.
    static void ctrlS(Window& window) {
        window.frame->action(CommandId::Save)->trigger();
        QApplication::processEvents();
    }
};

// The restart happens between the edit and the save, so the session the document opened with is
// gone. The save must reconnect on its own, without an error or a conflict question, and the
// document's user id must change.
TEST_F(EditorSessionTest, TheServiceRestartedBetweenAnEditAndCtrlS) {
    auto window = openWindow();
    const int32_t before = window->doc->userId();
    const QString name = QString::fromUtf8("Щит после перезапуска");
    const int32_t id = rename(*window, 0, name)->id();

    stop_service();
    start_service();
    ctrlS(*window);

    EXPECT_TRUE(window->prompter.errors.isEmpty()) << errorsOf(*window);
    EXPECT_FALSE(window->doc->isModified());
    EXPECT_EQ(storedName(id), name);
    EXPECT_NE(window->doc->userId(), before);
    // No conflict question: nobody else stored a configuration between the load and the save.
    EXPECT_TRUE(window->prompter.conflicts.isEmpty());
    // The next save goes over the new connection without another one.
    rename(*window, 0, name + QStringLiteral(" 2"));
    ctrlS(*window);
    EXPECT_TRUE(window->prompter.errors.isEmpty()) << errorsOf(*window);
    EXPECT_EQ(storedName(id), name + QStringLiteral(" 2"));
}

TEST_F(EditorSessionTest, TheSessionEndedByASecondClient) {
    auto window = openWindow();
    const QString name = QString::fromUtf8("Щит после отключения");
    const int32_t id = rename(*window, 0, name)->id();

    // Another administrator's "Деактивировать подключение".
    std::unique_ptr<rpc::Orvane3Client> other = socket_client();
    register_client(*other);
    ASSERT_EQ(other->DisconnectUser(window->doc->userId()), rpc::S_OK);

    ctrlS(*window);
    EXPECT_TRUE(window->prompter.errors.isEmpty()) << errorsOf(*window);
    EXPECT_FALSE(window->doc->isModified());
    EXPECT_EQ(storedName(id), name);
}

TEST_F(EditorSessionTest, TheServiceGoneForGoodKeepsTheEditsAndSaysWhatToDo) {
    auto window = openWindow();
    const QString name = QString::fromUtf8("Щит без службы");
    const int32_t id = rename(*window, 0, name)->id();
    const QString storedBefore = storedName(id);

    // With the service stopped the save must fail with exactly one message. The message has to
    // contain each part below, the edit stays in the model, the document stays modified and the
    // stored file keeps its earlier name.
    stop_service();
    ctrlS(*window);
    ASSERT_EQ(window->prompter.errors.size(), 1) << errorsOf(*window);
    const QString message = window->prompter.errors.front();
    for (const char* part : {"Изменения не сохранены: нет связи со службой на сервере 127.0.0.1",
                             "служба мониторинга не запущена", "Изменения остаются в конфигураторе",
                             "нажмите «Сохранить» ещё раз", "Подробности: "}) {
        EXPECT_TRUE(message.contains(QString::fromUtf8(part))) << part << "\n"
                                                               << toStdString(message);
    }
    EXPECT_TRUE(window->doc->isModified());
    EXPECT_EQ(toQString(window->doc->config()->devices().front()->name()), name);
    EXPECT_EQ(storedName(id), storedBefore);

    // Closing asks first, and "Отменить" keeps the window and the edits.
    window->prompter.answer = DocumentPrompter::SaveAnswer::Cancel;
    EXPECT_FALSE(window->frame->close());
    EXPECT_TRUE(window->doc->isModified());

    // When the service is back, the same edits are saved.
    start_service();
    // Errors are cleared so that only this save's messages are checked; the same edit, kept in
    // memory, is then stored.
    window->prompter.errors.clear();
    ctrlS(*window);
    EXPECT_TRUE(window->prompter.errors.isEmpty()) << errorsOf(*window);
    EXPECT_EQ(storedName(id), name);
}

TEST_F(EditorSessionTest, ConnectAfterARestartSavesTheEditsOverTheNewConnectionFirst) {
    auto window = openWindow();
    const QString name = QString::fromUtf8("Щит до «Подключиться»");
    const int32_t id = rename(*window, 0, name)->id();
    stop_service();
    start_service();

    // The factory connects through the frame, as the window's connect command does.
    const ClientFactory connect = [&](const QString& server, const gui::ServerAccount& account,
                                      gui::ServiceError& error) {
        return window->frame->connectToServer(server, account, error);
    };
    // "Да" in the question: the edits go to the new connection, then the stored
    // configuration is loaded.
    window->prompter.answer = DocumentPrompter::SaveAnswer::Yes;
    EXPECT_EQ(reconnectDocument(*window->doc, connect, QStringLiteral("127.0.0.1")),
              ReconnectOutcome::Connected);
    EXPECT_EQ(window->prompter.questions,
              QStringList{QString::fromUtf8("Сохранить изменения конфигурации?")});
    EXPECT_TRUE(window->prompter.errors.isEmpty()) << errorsOf(*window);
    EXPECT_EQ(storedName(id), name);
    EXPECT_FALSE(window->doc->isModified());
    EXPECT_EQ(toQString(deviceById(*window->doc->config(), id)->name()), name);

    // With the service gone, "Подключиться" changes nothing and keeps the edits unasked.
    rename(*window, 0, name + QStringLiteral(" 2"));
    // With the service stopped, reconnectDocument returns ConnectFailed with one error and asks no
    // question. The unsaved second edit stays in the model.
    stop_service();
    window->prompter.questions.clear();
    window->prompter.errors.clear();
    EXPECT_EQ(reconnectDocument(*window->doc, connect, QStringLiteral("127.0.0.1")),
              ReconnectOutcome::ConnectFailed);
    EXPECT_TRUE(window->prompter.questions.isEmpty());
    ASSERT_EQ(window->prompter.errors.size(), 1);
    EXPECT_TRUE(window->prompter.errors.front().startsWith(
        QString::fromUtf8("Невозможно подключиться к серверу 127.0.0.1: служба мониторинга не "
                          "запущена")))
        << errorsOf(*window);
    EXPECT_TRUE(window->doc->isModified());
    EXPECT_EQ(toQString(window->doc->config()->devices().front()->name()),
              name + QStringLiteral(" 2"));
}

TEST_F(EditorSessionTest, ARefusedRemoteLoginLeavesTheWindowAlive) {
    // The service answers a refused login only after seconds, by design.
    stop_service();
    // kPamDeny makes the restarted service refuse the login, and its answer takes seconds. The TCP
    // port and the wrong password make connectToServer go through that login.
    start_service(service::test::kPamDeny);
    auto window = openWindow();
    window->frame->setConnectionEndpoint(m_rpc->socketPath(), 0);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(m_rpc->tcpPort());

    // The certificate question is answered as a person would; from then on a timer stands
    // in for the window's paint events, which must keep coming while the login waits.
    int ticks = 0;
    bool closedMeanwhile = true;
    // The document is marked modified. The close attempted during the call must return false
    // without asking the prompter anything, which the checks at the end confirm.
    window->doc->setModified(true);
    QTimer paint;
    paint.setInterval(20);
    // Each tick counts one turn of the event loop. Only the first tick tries to close the window
    // while the login is still waiting.
    QObject::connect(&paint, &QTimer::timeout, [&] {
        // A close from the window manager waits until the call is over.
        if (ticks++ == 0)
            closedMeanwhile = window->frame->close();
    });
    bool questioned = false;
    QTimer answer;
    answer.setInterval(10);
    // Every 10 ms this looks for a modal message box; on the first one found it stops itself,
    // starts the paint timer and clicks Yes. The paint timer therefore counts only the time after
    // the question.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        questioned = true;
        paint.start();
        box->button(QMessageBox::Yes)->click();
    });
    answer.start();

    gui::ServiceError error;
    const gui::ServerAccount account{false, QStringLiteral("nobody"), {}, QStringLiteral("wrong")};
    EXPECT_FALSE(window->frame->connectToServer(server, account, error));
    paint.stop();
    EXPECT_TRUE(questioned);
    EXPECT_EQ(error.kind, gui::ServiceFailure::loginRefused) << toStdString(error.detail);
    // At least 10 ticks of the 20 ms timer means the event loop ran for about 200 ms or more
    // during the refused login.
    EXPECT_GE(ticks, 10) << "the window stood still while the login was refused";
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_TRUE(window->prompter.questions.isEmpty());
    EXPECT_TRUE(window->doc->isModified());
}

// Both windows load the same configuration. The first saves; the second then saves over a
// configuration it has not seen and must be asked.
TEST_F(EditorSessionTest, TwoAdministratorsSaveInTurn) {
    auto first = openWindow();
    auto second = openWindow();
    ASSERT_GE(first->doc->config()->device_count(), 1);
    const QString firstName = QString::fromUtf8("Переименовал первый");
    const int32_t id = rename(*first, 0, firstName)->id();
    ctrlS(*first);
    ASSERT_TRUE(first->prompter.errors.isEmpty()) << errorsOf(*first);
    ASSERT_EQ(storedName(id), firstName);

    // The second, still holding the old configuration, changes the same device.
    const QString secondName = QString::fromUtf8("Переименовал второй");
    rename(*second, 0, secondName);
    // Cancel leaves the stored name as the first window saved it and keeps the second window's
    // edit unsaved.
    second->prompter.conflictAnswer = DocumentPrompter::ConflictAnswer::Cancel;
    ctrlS(*second);
    ASSERT_EQ(second->prompter.conflicts.size(), 1);
    const QString question = second->prompter.conflicts.front();
    EXPECT_TRUE(question.contains(QString::fromUtf8("сохранил другой клиент")))
        << toStdString(question);
    // The change log names when: a date in the Russian form.
    EXPECT_TRUE(question.contains(QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4}"))))
        << toStdString(question);
    EXPECT_EQ(storedName(id), firstName);
    EXPECT_TRUE(second->doc->isModified());

    // "Загрузить заново": the first one's save is shown, the second one's edit is gone.
    second->prompter.conflictAnswer = DocumentPrompter::ConflictAnswer::Reload;
    // Reload drops the second window's edit and loads the first window's save; the conflict count
    // rises to 2 because this save asked again.
    ctrlS(*second);
    EXPECT_EQ(second->prompter.conflicts.size(), 2);
    EXPECT_FALSE(second->doc->isModified());
    EXPECT_EQ(toQString(deviceById(*second->doc->config(), id)->name()), firstName);
    EXPECT_EQ(storedName(id), firstName);

    // Now the second saves over what it has seen without a question; the first is asked.
    const QString thirdName = QString::fromUtf8("Второй после перезагрузки");
    rename(*second, 0, thirdName);
    // The second window has now seen the latest save, so it saves with no new question and the
    // count stays at 2.
    ctrlS(*second);
    EXPECT_EQ(second->prompter.conflicts.size(), 2);
    EXPECT_EQ(storedName(id), thirdName);

    // The first window now holds a stale configuration and is asked once; Overwrite stores its
    // name over the second's.
    rename(*first, 0, firstName + QStringLiteral(" снова"));
    first->prompter.conflictAnswer = DocumentPrompter::ConflictAnswer::Overwrite;
    ctrlS(*first);
    EXPECT_EQ(first->prompter.conflicts.size(), 1);
    EXPECT_EQ(storedName(id), firstName + QStringLiteral(" снова"));
}

// The same service polling a real agent: the starter's device at a local snmpd, read every
// second.
class EditorPollingTest : public EditorEndToEndTest {
  protected:
    // Replaces the sample setup: the starter configuration's first device points at a local snmpd
    // that serves the starter's agent values and is read every second. The configuration is stored
    // before the service starts.
    void SetUp() override {
        testing::ensureApplication();
        LiveServiceTest::SetUp();
        ov::test::SnmpdOptions options;
        for (const auto& value : service::starter::agent_values())
            options.overrides.push_back({value.oid, value.type, value.value});
        m_agent = std::make_unique<ov::test::SnmpdFixture>(options);
        qlm_snmp_config config;
        service::starter::fill_config(config);
        config.device_at(0)->set_network_address(m_agent->endpoint());
        config.device_at(0)->set_read_period(1);
        store(config);
        start_service();
    }

    // The service is torn down first and the agent is reset afterwards.
    void TearDown() override {
        LiveServiceTest::TearDown();
        m_agent.reset();
    }

    std::unique_ptr<ov::test::SnmpdFixture> m_agent;
};

TEST_F(EditorPollingTest, ASaveWhilePollingStopsSavesAndStartsThePollingAgain) {
    const std::filesystem::path log = m_folder.path() + "LOG";
    const std::string prefix = testing::dataFilePrefix(service::starter::device_id);
    std::vector<std::string> calls;
    testing::RecordingPrompter prompter;
    auto doc = openDocument(prompter, &calls);
    ASSERT_TRUE(doc->load()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    // The service is started if it is not running. The test then waits up to 20 s for Running and
    // up to 60 s for a first data record, so the save happens while polling is under way.
    if (doc->updateServiceState() != ServiceState::Running) {
        ASSERT_TRUE(doc->startService()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    }
    ASSERT_TRUE(service::test::within(std::chrono::seconds(20), [&] {
        return doc->updateServiceState() == ServiceState::Running;
    }));
    ASSERT_TRUE(service::test::within(std::chrono::seconds(60), [&] {
        return testing::dataRecords(log, prefix) >= 1;
    })) << "the device was not polled before the save";

    qlm_snmp_device* device = doc->config()->devices().front();
    const int32_t deviceId = device->id();
    const QString renamed = QString::fromUtf8("Сохранён во время опроса");
    device->set_name(toStdString(renamed));
    doc->objectChangedBy(device);
    // The calls made by the load and the start are cleared, so only the save's calls are counted.
    calls.clear();
    ASSERT_TRUE(doc->save()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    EXPECT_TRUE(prompter.errors.isEmpty());

    // The polling is stopped, the configuration stored, the polling started again: in that
    // order, each once.
    std::vector<std::string> order;
    // Only the three calls that change the service are kept, so the save must make exactly Stop,
    // SetConfig and Start in that order, each once.
    for (const std::string& call : calls)
        if (call == "Stop" || call == "SetConfig" || call == "Start")
            order.push_back(call);
    EXPECT_EQ(order, (std::vector<std::string>{"Stop", "SetConfig", "Start"}));
    // The service polls again, with the stored configuration: the device's records go on
    // arriving after the save, not only the state that says so.
    const size_t atSave = testing::dataRecords(log, prefix);
    EXPECT_TRUE(service::test::within(std::chrono::seconds(60), [&] {
        return testing::dataRecords(log, prefix) > atSave;
    })) << "no record of the device after the save";
    EXPECT_EQ(doc->updateServiceState(), ServiceState::Running);
    qlm_snmp_config stored;
    ASSERT_EQ(stored.read_file(stored_path()), 0);
    const qlm_snmp_device* kept = deviceById(stored, deviceId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(toQString(kept->name()), renamed);
    EXPECT_FALSE(doc->isModified());
    // Stops the polling that the test started or found running.
    doc->stopService();
}

}  // namespace
}  // namespace ov::editor
