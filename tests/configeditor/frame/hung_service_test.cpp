// The editor's window against a service that stops answering, as a stopped service process
// does, behind the real transport and its local socket: every call waits off the GUI thread,
// so a timer of the GUI thread keeps firing and the status line says what the editor waits
// for; a call that gets no answer ends at one time-out with one message; the service form
// says "нет связи" within seconds of the first unanswered state read.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "configeditor/core/document_reconnect.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/service_control_form.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/qt_text.h"
#include "fakes/service_client/service_over_client.h"
#include "rpc/rpc_server.h"

using namespace ov::editor;
using ov::gui::toQString;
using testing::EditorFixture;

namespace {

const ov::gui::ServerAccount kOwnAccount{true, {}, {}, {}};

// The time-out of an ordinary call in these tests.
constexpr std::chrono::milliseconds kCallTimeout{2000};

// Runs the event loop until the condition holds or the bound passes.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > bound.count())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return true;
}

// A timer of the GUI thread that counts its turns and keeps what the status line said.
struct GuiTicks {
    explicit GuiTicks(QStatusBar* bar) {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, bar] {
            ++count;
            if (bar && !bar->currentMessage().isEmpty())
                said = bar->currentMessage();
        });
        timer.start(20);
    }
    QTimer timer;
    int count = 0;
    QString said;
};

// The sample configuration served by the scriptable service behind the real transport, and
// the editor's window with its document connected to it as the program connects.
struct HungServiceFixture {
    HungServiceFixture() {
        auto fake = editor.doc.exchangeClient(nullptr);
        service = std::make_unique<ov::gui::testing::ServiceOverClient>(std::move(fake));
        ov::rpc::RpcServerOptions options;
        options.socketPath = ov::gui::toStdString(dir.filePath(QStringLiteral("s.sock")));
        server = std::make_unique<ov::rpc::RpcServer>(*service, options, [](uint32_t) {});
        server->start();
        frame = std::make_unique<CMainFrame>(editor.doc, true);
        frame->setConnectionEndpoint(server->socketPath(), 0);
        frame->setServiceTimeouts(kCallTimeout, kCallTimeout);
        editor.doc.setComputerName(QStringLiteral("desk"));
        ov::gui::ServiceError error;
        auto client = frame->connectToServer(QStringLiteral("127.0.0.1"), kOwnAccount, error);
        if (client) {
            editor.doc.setClient(std::move(client));
            loaded = editor.doc.load();
        }
        frame->show();
    }
    // The service form as the frame shows it, its watch asking every `interval`. The pane may
    // be built again meanwhile: the form is looked up each time.
    CfrmServiceControl* serviceForm() const {
        return frame->rightPane()->findChild<CfrmServiceControl*>();
    }
    bool showServiceForm(std::chrono::milliseconds interval) {
        frame->navigation()->SelectSettingsEntry(SettingsEntry::Service);
        if (!waitFor([&] { return serviceForm() != nullptr; }, std::chrono::seconds(10)))
            return false;
        serviceForm()->setStateInterval(interval);
        return true;
    }
    QString shownState() const {
        return serviceForm() ? serviceForm()->stateText()->text() : QString();
    }
    // Waits, a bounded time, until the form shows the state.
    bool formShows(const char* state) const {
        return waitFor([&] { return shownState() == toQString(state); }, std::chrono::seconds(20));
    }

    ~HungServiceFixture() {
        // The calls held meanwhile end, so the transport can stop.
        service->resume();
        frame.reset();
        server.reset();
    }

    QTemporaryDir dir;
    EditorFixture editor;
    std::unique_ptr<ov::gui::testing::ServiceOverClient> service;
    std::unique_ptr<ov::rpc::RpcServer> server;
    std::unique_ptr<CMainFrame> frame;
    bool loaded = false;
};

}  // namespace

class HungServiceTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { testing::ensureApplication(); }
    void aSaveWaitsOffTheGuiThreadForOneTimeOut();
    void aConnectToTheHungServiceWaitsOnceAndKeepsTheDocument();
    void theServiceFormSaysNoConnectionWithinSeconds();
    void aSaveBesideTheStateWatchWaitsForOneTimeOut();
    void aCommandOverTheWatchsConnectionWaitsForOneTimeOut();
};

void HungServiceTest::aSaveWaitsOffTheGuiThreadForOneTimeOut() {
    HungServiceFixture f;
    QVERIFY(f.loaded);
    f.editor.doc.setModified(true);
    f.service->stopAnswering();

    GuiTicks ticks(f.frame->statusBar());
    QElapsedTimer clock;
    clock.start();
    f.frame->runCommand(CommandId::Save);
    const qint64 took = clock.elapsed();

    // The window kept repainting and said what it waited for.
    QVERIFY2(ticks.count >= 10, qPrintable(QString::number(ticks.count)));
    QVERIFY2(ticks.said.startsWith(toQString("Ожидание ответа службы на сервере 127.0.0.1: ")),
             qPrintable(ticks.said));
    QVERIFY(f.frame->statusBar()->currentMessage().isEmpty());
    // One time-out, not a second one over a new connection to the same silent service.
    QVERIFY2(took < 2 * kCallTimeout.count(), qPrintable(QString::number(took)));
    QCOMPARE(f.editor.prompter.errors.size(), 1);
    QVERIFY2(f.editor.prompter.errors[0].contains(toQString("служба не ответила вовремя")),
             qPrintable(f.editor.prompter.errors[0]));
    QVERIFY(f.editor.doc.isModified());
    QCOMPARE(f.editor.prompter.busyDepth, 0);
}

void HungServiceTest::aConnectToTheHungServiceWaitsOnceAndKeepsTheDocument() {
    HungServiceFixture f;
    QVERIFY(f.loaded);
    qlm_snmp_config* before = f.editor.doc.config();
    f.service->stopAnswering();

    GuiTicks ticks(f.frame->statusBar());
    QElapsedTimer clock;
    clock.start();
    const ReconnectOutcome outcome = reconnectDocument(
        f.editor.doc,
        [&](const QString& server, const ov::gui::ServerAccount& account,
            ov::gui::ServiceError& error) {
            return f.frame->connectToServer(server, account, error);
        },
        QStringLiteral("127.0.0.1"));
    const qint64 took = clock.elapsed();

    QCOMPARE(int(outcome), int(ReconnectOutcome::ReturnedToOld));
    QVERIFY2(ticks.count >= 10, qPrintable(QString::number(ticks.count)));
    QVERIFY2(ticks.said.contains(toQString("загрузка конфигурации")), qPrintable(ticks.said));
    // The load waited once; the old connection was not asked again.
    QVERIFY2(took < 2 * kCallTimeout.count(), qPrintable(QString::number(took)));
    QCOMPARE(f.editor.prompter.errors.size(), 1);
    const QString& message = f.editor.prompter.errors[0];
    QVERIFY2(message.contains(toQString("Невозможно подключиться к серверу 127.0.0.1: служба не "
                                        "ответила вовремя")),
             qPrintable(message));
    QVERIFY2(!message.contains(toQString("перезапущена")), qPrintable(message));
    QCOMPARE(f.editor.doc.config(), before);
    QVERIFY(f.editor.doc.canSave());
}

void HungServiceTest::theServiceFormSaysNoConnectionWithinSeconds() {
    HungServiceFixture f;
    QVERIFY(f.loaded);
    // Ordinary calls wait long here: the state read must not wait for them.
    f.frame->setServiceTimeouts(kCallTimeout, std::chrono::seconds(60));
    QVERIFY(f.showServiceForm(std::chrono::milliseconds(200)));
    QVERIFY2(f.formShows(text::kServiceStopped), qPrintable(f.shownState()));

    f.service->stopAnswering();
    GuiTicks ticks(nullptr);
    // The state read's own bound and one interval, far below the ordinary call's time-out.
    QVERIFY2(f.formShows(text::kServiceNoConnection), qPrintable(f.shownState()));
    QVERIFY(ticks.count >= 10);
    QVERIFY2(f.serviceForm()->stateText()->toolTip().contains(toQString("не ответила вовремя")),
             qPrintable(f.serviceForm()->stateText()->toolTip()));
    QVERIFY(f.editor.prompter.errors.isEmpty());

    // Back: the form follows without "Подключиться".
    f.service->resume();
    QVERIFY2(f.formShows(text::kServiceStopped), qPrintable(f.shownState()));
}

void HungServiceTest::aSaveBesideTheStateWatchWaitsForOneTimeOut() {
    // The form's watch reads the state over the document's connection and is still waiting
    // for its answer when the save comes: the save does not wait behind it, and it waits for
    // the unanswered read and its own call within one time-out.
    HungServiceFixture f;
    QVERIFY(f.loaded);
    QVERIFY(f.showServiceForm(std::chrono::milliseconds(50)));
    f.service->stopAnswering();
    QVERIFY2(f.formShows(text::kServiceNoConnection), qPrintable(f.shownState()));

    f.editor.doc.setModified(true);
    GuiTicks ticks(f.frame->statusBar());
    QElapsedTimer clock;
    clock.start();
    f.frame->runCommand(CommandId::Save);
    const qint64 took = clock.elapsed();

    QVERIFY2(took < 2 * kCallTimeout.count(), qPrintable(QString::number(took)));
    QVERIFY(ticks.count >= 10);
    QCOMPARE(f.editor.prompter.errors.size(), 1);
    QVERIFY2(f.editor.prompter.errors[0].contains(toQString("служба не ответила вовремя")),
             qPrintable(f.editor.prompter.errors[0]));
    QVERIFY(f.editor.doc.isModified());

    // Back: the watch connects again by itself, and the save goes over its connection.
    f.service->resume();
    QVERIFY2(f.formShows(text::kServiceStopped), qPrintable(f.shownState()));
    f.frame->runCommand(CommandId::Save);
    QCOMPARE(f.editor.prompter.errors.size(), 1);
    QVERIFY(!f.editor.doc.isModified());
}

void HungServiceTest::aCommandOverTheWatchsConnectionWaitsForOneTimeOut() {
    // The service restarted while the form was shown, and the watch connected again by
    // itself; the service then hangs. A command takes the watch's connection over and waits
    // for one time-out there, not for a second one over yet another connection.
    HungServiceFixture f;
    QVERIFY(f.loaded);
    QVERIFY(f.showServiceForm(std::chrono::milliseconds(50)));
    ov::rpc::RpcServerOptions options;
    options.socketPath = f.server->socketPath();
    f.server.reset();
    QVERIFY2(f.formShows(text::kServiceNoConnection), qPrintable(f.shownState()));
    f.server = std::make_unique<ov::rpc::RpcServer>(*f.service, options, [](uint32_t) {});
    f.server->start();
    QVERIFY2(f.formShows(text::kServiceStopped), qPrintable(f.shownState()));

    f.service->stopAnswering();
    QElapsedTimer clock;
    clock.start();
    f.frame->runCommand(CommandId::StartService);
    const qint64 took = clock.elapsed();
    QVERIFY2(took < 2 * kCallTimeout.count(), qPrintable(QString::number(took)));
    QCOMPARE(f.editor.prompter.errors.size(), 1);
    QVERIFY2(f.editor.prompter.errors[0].contains(toQString("служба не ответила вовремя")),
             qPrintable(f.editor.prompter.errors[0]));
}

QTEST_APPLESS_MAIN(HungServiceTest)
#include "hung_service_test.moc"
