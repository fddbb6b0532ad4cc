#pragma once
// The program's connections to the service: the main one asks the user about a server
// certificate nothing vouches for yet; a load worker's uses only what the user already
// trusted (it runs on its own thread and may not open a dialog), with settings of its own.
#include <QSettings>
#include <memory>

#include "desktop/common/server_connection.h"
#include "viewer/main_frame.h"

namespace ov::viewer {

// Fills the frame's connect and connectWorker from the program's settings file.
void useServiceConnections(FrameEnvironment& environment, QSettings& settings,
                           ov::gui::CertificatePrompter* prompter);

}  // namespace ov::viewer
