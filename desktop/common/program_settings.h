#pragma once
// The desktop programs' own settings (QSettings, native format). The file can hold a
// password and the trusted server certificates, so it is readable by its owner only.
#include <QSettings>

namespace ov::gui {

// Writes the settings out and makes their file mode 0600 (creating it so when missing).
// False, with the cause in `error`, when the file cannot be written or its mode set.
bool saveSettingsPrivately(QSettings& settings, QString* error = nullptr);

}  // namespace ov::gui
