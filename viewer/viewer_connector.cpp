#include "viewer/viewer_connector.h"

namespace ov::viewer {

void useServiceConnections(FrameEnvironment& environment, QSettings& settings,
                           ov::gui::CertificatePrompter* prompter) {
    auto trust = std::make_shared<ov::gui::CertificateTrust>(settings);
    environment.connect = [trust, prompter](const ViewerSettings& s, ov::gui::ServiceError& error) {
        ov::gui::ConnectionEnvironment env;
        env.trust = trust.get();
        env.prompter = prompter;
        return ov::gui::ServerConnector(env).ConnectToServer(error, s.account(), s.serverAddress);
    };
    const QString file = settings.fileName();
    const QSettings::Format format = settings.format();
    environment.connectWorker =
        [file, format](const ViewerSettings& s) -> std::unique_ptr<ov::gui::ServiceClient> {
        QSettings own(file, format);
        ov::gui::CertificateTrust ownTrust(own);
        ov::gui::ConnectionEnvironment env;
        env.trust = &ownTrust;
        ov::gui::ServiceError error;
        return ov::gui::ServerConnector(env).ConnectToServer(error, s.account(), s.serverAddress);
    };
}

}  // namespace ov::viewer
