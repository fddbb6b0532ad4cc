/*
 * Fills in the frame's two ways of connecting. `connect` wraps the shared certificate trust and
 * the caller's prompter on each call so they are reached on the GUI thread. `connectWorker` sets
 * no prompter and reads a QSettings of its own from the same file and format. Both lambdas capture
 * only copies or pointers, so the caller's `settings` and `prompter` must outlive the frame's use
 * of `connect`.
 */
#include "viewer/viewer_connector.h"

#include "desktop/common/responsive_call.h"

namespace ov::viewer {

void useServiceConnections(FrameEnvironment& environment, QSettings& settings,
                           ov::gui::CertificatePrompter* prompter) {
    auto trust = std::make_shared<ov::gui::CertificateTrust>(settings);
    QSettings* own = &settings;
    environment.connect = [trust, own, prompter](const ViewerSettings& s,
                                                 ov::gui::ServiceError& error) {
        // The frame connects on a thread of its own: the question and the settings file,
        // which belong to the GUI thread, are reached through it.
        ov::gui::GuiThreadCertificatePrompter question(prompter);
        ov::gui::GuiThreadCertificateTrust guiTrust(*trust, *own);
        ov::gui::ConnectionEnvironment env;
        env.trust = &guiTrust;
        env.prompter = &question;
        return ov::gui::ServerConnector(env).ConnectToServer(error, s.account(), s.serverAddress);
    };
    // Only the file name and format are captured: each worker call opens the settings file anew on
    // its own thread, rather than touching the GUI thread's QSettings object.
    const QString file = settings.fileName();
    const QSettings::Format format = settings.format();
    environment.connectWorker =
        [file, format](const ViewerSettings& s,
                       ov::gui::ServiceError& error) -> std::unique_ptr<ov::gui::ServiceClient> {
        QSettings ownSettings(file, format);
        ov::gui::CertificateTrust ownTrust(ownSettings);
        ov::gui::ConnectionEnvironment env;
        env.trust = &ownTrust;
        return ov::gui::ServerConnector(env).ConnectToServer(error, s.account(), s.serverAddress);
    };
}

}  // namespace ov::viewer
