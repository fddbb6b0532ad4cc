// The editor's window while it waits for a service that does not answer: the save under way
// with the service form shown, at a common screen size and at the smallest one, the status
// line saying what the editor waits for; then the one message the save ends with.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStatusBar>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "configeditor/core/right_pane.h"
#include "configeditor/frame/dialog_prompter.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/shots/shot_registry.h"

namespace ov::editor::shots {
namespace {

// Holds the scripted service's calls until released (bounded, so a picture that never comes
// cannot hang the program).
class Gate {
  public:
    void wait() {
        std::unique_lock lock(m_mutex);
        m_open.wait_for(lock, std::chrono::seconds(10), [this] { return m_released; });
    }
    void release() {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_open.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_released = false;  // guarded by m_mutex
};

bool showsServiceForm(CMainFrame& frame, QSize size) {
    frame.resize(size);
    frame.show();
    frame.navigation()->SelectSettingsEntry(SettingsEntry::Service);
    QDeadlineTimer deadline(5000);
    const auto shown = [&] {
        const auto* form =
            frame.findChild<QWidget*>(QString::fromLatin1(formClassName(FormId::ServiceControl)));
        return frame.rightLayout() == RightLayout::Service && form && form->isVisible();
    };
    while (!shown() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return shown();
}

}  // namespace

OV_EDITOR_SHOTS("the window waiting for a service that does not answer") {
    testing::EditorFixture& f = ctx.fixture();
    f.fake->serverState = 1;
    CMainFrame frame(f.doc, false);
    const struct {
        const char* name;
        QSize size;
    } sizes[] = {{"frame_waiting_for_service", {1280, 800}},
                 {"frame_waiting_for_service_800x600", kSmallScreen}};
    QString message;
    for (const auto& s : sizes) {
        const QString name = QString::fromLatin1(s.name);
        if (!ctx.require(showsServiceForm(frame, s.size), name + QStringLiteral(": service form")))
            continue;
        // The save's last call hangs as it does with a stopped service; the picture is taken
        // from the GUI thread's own timer while the window waits for it.
        Gate gate;
        f.fake->failureKind = gui::ServiceFailure::noAnswer;
        f.fake->failureText = QStringLiteral(
            "RPC call SetConfig to the service at '127.0.0.1' failed: the service did not "
            "answer within 30 s");
        f.fake->onSetConfig = [&gate](const Bytes&, const Bytes&, const Bytes&) {
            gate.wait();
            return gui::kCallFailed;
        };
        f.doc.setModified(true);
        bool shot = false;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, &frame, [&] {
            if (shot || !frame.statusBar()->currentMessage().contains(QStringLiteral("сохранение")))
                return;
            shot = true;
            ctx.saveExact(frame, name, s.size);
            gate.release();
        });
        QTimer::singleShot(8000, &frame, [&gate] { gate.release(); });
        look.start();
        f.prompter.errors.clear();
        frame.runCommand(CommandId::Save);
        look.stop();
        gate.release();
        ctx.require(shot,
                    name + QStringLiteral(": the status line said what the editor waits for"));
        ctx.require(f.prompter.errors.size() == 1,
                    name + QStringLiteral(": one message after the time-out"));
        // The first save had stopped polling before it waited: its message says so.
        if (message.isEmpty() && !f.prompter.errors.isEmpty())
            message = f.prompter.errors.first();
    }
    f.fake->onSetConfig = nullptr;

    // The one message the save ends with, as the program's own prompter shows it.
    if (message.isEmpty())
        return;
    DialogPrompter prompter;
    bool shot = false;
    QTimer::singleShot(0, [&] {
        QDeadlineTimer deadline(5000);
        while (!QApplication::activeModalWidget() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ctx.save(*modal, QStringLiteral("save_service_not_answering"));
            shot = true;
            modal->close();
        }
    });
    prompter.showError(message);
    ctx.require(shot, QStringLiteral("save_service_not_answering: the message came up"));
}

}  // namespace ov::editor::shots
