// The service form against the real service behind the real transport, over the local
// socket: "Старт" and "Стоп" after the service restarted connect again and act, the state
// the form shows follows the service through an outage without "Подключиться", and an editor
// whose form watches the state, or whose device detection runs, is still one session in the
// list of active users.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <set>

#include "configeditor/core/device_detection.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/service_control_form.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/server_connection.h"
#include "service/live_service.h"

namespace ov::editor {
namespace {

using gui::toQString;
using gui::toStdString;

const gui::ServerAccount kOwnAccount{true, {}, {}, {}};

// Runs the event loop until the condition holds or the bound passes.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class ServiceControlLiveTest : public service::test::LiveServiceTest {
  protected:
    void SetUp() override {
        testing::ensureApplication();
        LiveServiceTest::SetUp();
        qlm_snmp_config config;
        testing::buildSampleConfig(config);
        store(config);
        start_service();
        m_host = std::make_unique<testing::FakeFormHost>(m_doc);
    }

    void TearDown() override {
        m_host.reset();
        LiveServiceTest::TearDown();
    }

    gui::ServerConnector connector() const {
        gui::ConnectionEnvironment environment;
        environment.socketPath = m_folder.path() + "orvane3.sock";
        return gui::ServerConnector(environment);
    }

    // The document as the frame sets it up: its connection, a new one to the same server as
    // the same account when that broke, and connections of their own for the workers.
    void openDocument() { openDocument(m_doc, m_prompter); }
    void openDocument(EditorDocument& doc, testing::RecordingPrompter& prompter) {
        gui::ServiceError error;
        auto client = connector().ConnectToServer(error, kOwnAccount, doc.serverName());
        ASSERT_TRUE(client) << toStdString(error.detail);
        doc.setClient(std::move(client));
        doc.setComputerName(QStringLiteral("desk"));
        doc.setSessionFactory([this](const QString& server, const gui::ServerAccount& account,
                                     gui::ServiceError& why) {
            return connector().ConnectToServer(why, account, server);
        });
        doc.setWorkerClientFactory([workers = connector()](gui::ServiceError& why) mutable {
            return workers.ConnectToServer(why, kOwnAccount, QStringLiteral("127.0.0.1"));
        });
        ASSERT_TRUE(doc.load()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    }

    // Polling started or stopped by another administrator's client.
    void setPolling(bool run) {
        auto other = socket_client();
        register_client(*other);
        ASSERT_EQ(run ? other->Start() : other->Stop(), rpc::S_OK);
    }

    static QString shown(const char* text) { return toQString(text); }

    testing::RecordingPrompter m_prompter;
    EditorDocument m_doc{m_prompter};
    std::unique_ptr<testing::FakeFormHost> m_host;
};

TEST_F(ServiceControlLiveTest, StartAndStopAfterARestartConnectAgainAndAct) {
    openDocument();
    CfrmServiceControl form(*m_host);
    // The form's own watch stays out of the way: the document's answers are shown.
    form.setStateInterval(std::chrono::hours(1));
    form.OnInitialUpdate();
    ASSERT_EQ(form.stateText()->text(), shown(text::kServiceStopped));
    const int32_t before = m_doc.userId();

    stop_service();
    start_service();
    form.startButton()->click();
    EXPECT_TRUE(m_prompter.errors.isEmpty())
        << toStdString(m_prompter.errors.join(QStringLiteral("; ")));
    EXPECT_NE(m_doc.userId(), before);
    // The state shown is the one the service answers: polling runs.
    EXPECT_TRUE(waitFor([&] {
        m_doc.updateServiceState();
        return form.stateText()->text() == shown(text::kServiceRunning);
    })) << toStdString(form.stateText()->text());
    EXPECT_FALSE(form.startButton()->isEnabled());
    EXPECT_TRUE(form.stopButton()->isEnabled());

    stop_service();
    start_service();
    setPolling(true);
    form.stopButton()->click();
    EXPECT_TRUE(m_prompter.errors.isEmpty())
        << toStdString(m_prompter.errors.join(QStringLiteral("; ")));
    EXPECT_TRUE(waitFor([&] {
        m_doc.updateServiceState();
        return form.stateText()->text() == shown(text::kServiceStopped);
    })) << toStdString(form.stateText()->text());
    EXPECT_TRUE(form.startButton()->isEnabled());
}

TEST_F(ServiceControlLiveTest, EveryCommandAfterARestartConnectsAgainAndActs) {
    // The commands of the user lists and the change log take the same way back to the
    // service as Start and Stop: none answers a restart with a box that promises a reconnect.
    openDocument();
    std::unique_ptr<rpc::Orvane3Client> other;
    const struct {
        const char* name;
        std::function<bool()> run;
    } commands[] = {
        {"refresh the active users",
         [&] { return m_doc.fetchActiveUsers() && !m_doc.activeUsers().isEmpty(); }},
        {"read the change log", [&] { return m_doc.changeLog().has_value(); }},
        {"deactivate another client",
         [&] {
             other = socket_client();
             return m_doc.disconnectUser(register_client(*other));
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        const int32_t before = m_doc.userId();
        other.reset();
        stop_service();
        start_service();
        EXPECT_TRUE(command.run());
        EXPECT_TRUE(m_prompter.errors.isEmpty())
            << toStdString(m_prompter.errors.join(QStringLiteral("; ")));
        EXPECT_NE(m_doc.userId(), before);
        m_prompter.errors.clear();
    }
}

TEST_F(ServiceControlLiveTest, TheStateFollowsTheServiceThroughAnOutage) {
    openDocument();
    auto form = std::make_unique<CfrmServiceControl>(*m_host);
    form->setStateInterval(std::chrono::milliseconds(50));
    form->OnInitialUpdate();
    form->show();
    const auto showing = [&](const char* text) {
        return waitFor([&] { return form->stateText()->text() == shown(text); });
    };
    setPolling(true);
    EXPECT_TRUE(showing(text::kServiceRunning)) << toStdString(form->stateText()->text());

    // The service goes away: the first call that fails says so (the connection was lost),
    // and the next ones why (nothing listens any more).
    stop_service();
    EXPECT_TRUE(showing(text::kServiceNoConnection)) << toStdString(form->stateText()->text());
    EXPECT_TRUE(waitFor([&] {
        return form->stateText()->toolTip().contains(QString::fromUtf8("не запущена"));
    })) << toStdString(form->stateText()->toolTip());
    EXPECT_EQ(form->stateText()->text(), shown(text::kServiceNoConnection));
    // Both commands connect again before they act.
    EXPECT_TRUE(form->startButton()->isEnabled());
    EXPECT_TRUE(form->stopButton()->isEnabled());

    // It is back, without "Подключиться": the form shows what it answers (the polling that
    // was asked for before resumes), and follows it.
    start_service();
    EXPECT_TRUE(showing(text::kServiceRunning)) << toStdString(form->stateText()->text());
    EXPECT_TRUE(form->stateText()->toolTip().isEmpty());
    setPolling(false);
    EXPECT_TRUE(showing(text::kServiceStopped)) << toStdString(form->stateText()->text());
    EXPECT_TRUE(m_prompter.errors.isEmpty())
        << toStdString(m_prompter.errors.join(QStringLiteral("; ")));
}

TEST_F(ServiceControlLiveTest, EachEditorIsOneSessionWhileItsFormWatches) {
    // Two editors, each showing the service form with its state watch running: the
    // administrator reads two sessions, and each is an editor's own, before and after the
    // service restarted.
    openDocument();
    testing::RecordingPrompter secondPrompter;
    EditorDocument second{secondPrompter};
    openDocument(second, secondPrompter);
    testing::FakeFormHost secondHost(second);
    auto form = std::make_unique<CfrmServiceControl>(*m_host);
    auto secondForm = std::make_unique<CfrmServiceControl>(secondHost);
    for (CfrmServiceControl* shownForm : {form.get(), secondForm.get()}) {
        shownForm->setStateInterval(std::chrono::milliseconds(50));
        shownForm->OnInitialUpdate();
        shownForm->show();
    }
    const auto bothShow = [&](const char* text) {
        return waitFor([&] {
            return form->stateText()->text() == shown(text) &&
                   secondForm->stateText()->text() == shown(text);
        });
    };
    const auto sessions = [&] {
        EXPECT_TRUE(m_doc.fetchActiveUsers())
            << toStdString(m_prompter.errors.join(QStringLiteral("; ")));
        std::multiset<int32_t> ids;
        for (const ActiveUser& user : m_doc.activeUsers())
            ids.insert(user.userId);
        return ids;
    };
    // Each form shows what its watch read: two turns of each have passed.
    for (int turn = 0; turn < 2; ++turn) {
        m_doc.noteServiceState(ServiceState::Unknown);
        second.noteServiceState(ServiceState::Unknown);
        ASSERT_TRUE(bothShow(text::kServiceStopped)) << toStdString(form->stateText()->text());
    }
    EXPECT_EQ(sessions(), (std::multiset<int32_t>{m_doc.userId(), second.userId()}));

    // The service restarts: both watches connect again by themselves, and each editor's next
    // command goes over its watch's connection instead of opening another session.
    stop_service();
    ASSERT_TRUE(bothShow(text::kServiceNoConnection)) << toStdString(form->stateText()->text());
    start_service();
    ASSERT_TRUE(bothShow(text::kServiceStopped)) << toStdString(form->stateText()->text());
    const std::multiset<int32_t> afterRestart = sessions();
    EXPECT_EQ(afterRestart.size(), 2u);
    EXPECT_EQ(afterRestart.count(m_doc.userId()), 1u);
    ASSERT_TRUE(second.fetchActiveUsers())
        << toStdString(secondPrompter.errors.join(QStringLiteral("; ")));
    EXPECT_EQ(sessions(), (std::multiset<int32_t>{m_doc.userId(), second.userId()}));
    EXPECT_TRUE(m_prompter.errors.isEmpty())
        << toStdString(m_prompter.errors.join(QStringLiteral("; ")));
    EXPECT_TRUE(secondPrompter.errors.isEmpty())
        << toStdString(secondPrompter.errors.join(QStringLiteral("; ")));
}

// The device detection runs over a connection of its own, so a long walk of a device never
// holds the editor's other calls, yet the editor is listed once: the connection joins the
// document's session. When that session is gone (the service restarted since), the
// detection opens one for itself rather than calling as nobody.
TEST_F(ServiceControlLiveTest, ADetectionCallsUnderTheEditorsSession) {
    openDocument();
    const auto sessionStep = [&](ServiceClient& worker) {
        DetectionRequest request =
            makeDetectionRequest(m_doc, *m_doc.config()->device_at(0), DetectionMode::Define);
        // No type to define the device with: the worker makes its session and stops there.
        request.currentTypeId = -1;
        return runDeviceDetection(worker, request).error;
    };
    gui::ServiceError error;
    std::unique_ptr<ServiceClient> worker = m_doc.workerClientFactory()(error);
    ASSERT_TRUE(worker) << toStdString(error.detail);
    EXPECT_EQ(sessionStep(*worker), QString());
    int32_t workerId = 0;
    ASSERT_EQ(worker->getUserID(workerId), gui::S_OK);
    EXPECT_EQ(workerId, m_doc.userId());
    ASSERT_TRUE(m_doc.fetchActiveUsers());
    ASSERT_EQ(m_doc.activeUsers().size(), 1u);
    EXPECT_EQ(m_doc.activeUsers()[0].userId, m_doc.userId());

    const int32_t before = m_doc.userId();
    stop_service();
    start_service();
    worker = m_doc.workerClientFactory()(error);
    ASSERT_TRUE(worker) << toStdString(error.detail);
    EXPECT_EQ(sessionStep(*worker), QString());
    ASSERT_EQ(worker->getUserID(workerId), gui::S_OK);
    EXPECT_NE(workerId, 0);
    EXPECT_NE(workerId, before);
}

}  // namespace
}  // namespace ov::editor
