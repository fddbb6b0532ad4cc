// OVConfig, the configuration editor: reads the expert switches, connects to the monitoring
// service on this computer, loads its configuration (refusing to run for an account without
// administrator rights) and shows the main window.
//
// --quit-when-shown ends the program as soon as its main window is on the screen (the smoke
// test of the real platform plug-in).
#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/expert_mode.h"
#include "configeditor/frame/dialog_prompter.h"
#include "configeditor/frame/main_frame.h"
#include "desktop/common/certificate_question.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/russian_locale.h"
#include "desktop/common/server_connection.h"
#include "desktop/common/service_messages.h"

namespace {

using namespace ov;

const QString kQuitWhenShown = QStringLiteral("--quit-when-shown");

// The switch words from the editor's settings, the usual ones when the settings name none.
editor::ExpertSwitches expertSwitches(const QSettings& settings) {
    editor::ExpertSwitches switches;
    switches.first = settings.value(QStringLiteral("Expert/Switch1"), switches.first).toString();
    switches.second = settings.value(QStringLiteral("Expert/Switch2"), switches.second).toString();
    return switches;
}

// Ends the program once the window is exposed, polling briefly for the platform to map it.
void quitWhenShown(QWidget& window) {
    auto* timer = new QTimer(&window);
    timer->setInterval(50);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, waited] {
        const bool shown =
            window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed();
        if (shown || ++*waited > 400) {
            timer->stop();
            std::printf("OVConfig: main window %s on platform %s\n", shown ? "shown" : "not shown",
                        QGuiApplication::platformName().toUtf8().constData());
            std::fflush(stdout);
            QCoreApplication::exit(shown ? 0 : 3);
        }
    });
    timer->start();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("OVConfig"));
    gui::installRussianLocale(app);

    QSettings settings;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool quitAfterShow = arguments.removeAll(kQuitWhenShown) > 0;
    const bool expert = editor::parseExpertMode(arguments, expertSwitches(settings));

    editor::DialogPrompter prompter;
    editor::EditorDocument doc(prompter);

    gui::CertificateTrust trust(settings);
    gui::CertificateQuestion question;
    gui::ConnectionEnvironment environment;
    environment.trust = &trust;
    environment.prompter = &question;
    gui::ServerConnector connector(environment);
    gui::DocumentConnection connection;
    gui::ServiceError error;
    std::unique_ptr<gui::ServiceClient> client;
    {
        prompter.setBusy(true);
        client = connector.ConnectDocument(error, connection, connection.server_name);
        prompter.setBusy(false);
    }
    if (!client) {
        prompter.showError(
            gui::serviceErrorMessage(gui::toQString(editor::text::kCannotConnect), error));
        return 1;
    }
    // The frame's worker connections (device detection) and a save's new connection after
    // the old one broke copy these settings.
    doc.setAccount(connection.account);
    doc.setClient(std::move(client));
    doc.setServerName(connection.server_name);
    QString computer;
    if (gui::GetHostNameWithAddresses(computer))
        doc.setComputerName(computer);

    editor::CMainFrame frame(doc, expert);
    prompter.setParent(&frame);
    // The document shows why it could not load (no service, no administrator rights).
    if (!doc.load())
        return 1;
    frame.show();
    if (quitAfterShow)
        quitWhenShown(frame);
    return QApplication::exec();
}
