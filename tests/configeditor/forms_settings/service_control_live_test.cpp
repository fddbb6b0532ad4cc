// The service form against the real service behind the real transport, over the local
// socket: "Старт" and "Стоп" after the service restarted connect again and act, and the
// state the form shows follows the service through an outage without "Подключиться".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>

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
    void openDocument() {
        gui::ServiceError error;
        auto client = connector().ConnectToServer(error, kOwnAccount, m_doc.serverName());
        ASSERT_TRUE(client) << toStdString(error.detail);
        m_doc.setClient(std::move(client));
        m_doc.setComputerName(QStringLiteral("desk"));
        m_doc.setSessionFactory([this](const QString& server, const gui::ServerAccount& account,
                                       gui::ServiceError& why) {
            return connector().ConnectToServer(why, account, server);
        });
        m_doc.setWorkerClientFactory([workers = connector()](gui::ServiceError& why) mutable {
            return workers.ConnectToServer(why, kOwnAccount, QStringLiteral("127.0.0.1"));
        });
        ASSERT_TRUE(m_doc.load()) << toStdString(m_prompter.errors.join(QStringLiteral("; ")));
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

}  // namespace
}  // namespace ov::editor
