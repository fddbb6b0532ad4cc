/*
 * Pure functions behind the storage, channel and service forms. They turn stored settings values
 * into list positions, list texts and enabled-control sets, and turn positions back into stored
 * values, so the forms hold no such rules themselves.
 */
#include "configeditor/core/settings_rules.h"

#include <iterator>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::toQString;

StorageEnabling storageEnabling(bool sqlStorage, bool peerLogin) {
    StorageEnabling e;
    // The file controls and the database controls are always opposite: false enables only the file
    // group, true only the database group.
    e.filePeriod = e.fileAction = e.folder = !sqlStorage;
    e.dbHost = e.dbName = e.dbPeerLogin = e.dbCreate = e.dbTest = e.recordPeriod = sqlStorage;
    // With SQL storage and peer login both on, the user and password fields are off while the
    // other database controls stay on.
    e.dbUser = e.dbPassword = sqlStorage && !peerLogin;
    return e;
}

bool storageFolderShown(int actionPosition) {
    return actionPosition == kActionMovePosition;
}

int storageActionPosition(int32_t deleteObsoleteFiles) {
    // Any stored value other than 1, whether 0, 2 or negative, maps to the move position.
    return deleteObsoleteFiles == 1 ? kActionDeletePosition : kActionMovePosition;
}

int32_t deleteObsoleteFilesFor(int actionPosition) {
    return actionPosition == kActionDeletePosition ? 1 : 0;
}

QStringList storagePeriodTexts() {
    QStringList texts;
    for (const char* period : text::kStoragePeriods)
        texts << toQString(period);
    return texts;
}

int storagePeriodPosition(int32_t code) {
    // A negative code or one at or past the number of periods gives -1, so the list shows no
    // selection.
    const auto count = static_cast<int32_t>(std::size(text::kStoragePeriods));
    return code >= 0 && code < count ? static_cast<int>(code) : -1;
}

namespace {
constexpr int kModemPortCount = 16;
}

QStringList modemPortTexts() {
    QStringList texts;
    // The text counts ports from 1 while positions count from 0: position 0 reads COM1.
    for (int port = 1; port <= kModemPortCount; ++port)
        texts << toQString(text::kChannelsComPort).arg(port);
    return texts;
}

int modemPortPosition(int32_t storedPort) {
    // Stored 0 to 15 is the position as it is; 16 or more, or a negative value, gives -1.
    return storedPort >= 0 && storedPort < kModemPortCount ? static_cast<int>(storedPort) : -1;
}

int modemSpeedPosition(int32_t storedSpeed) {
    // Rounds up to the next offered speed: a stored 3000 selects 4800 at position 2, and 300000 is
    // above 256000 and gives -1.
    for (int i = 0; i < static_cast<int>(std::size(kModemSpeeds)); ++i)
        if (kModemSpeeds[i] >= storedSpeed)
            return i;
    return -1;
}

QString serviceStateText(ServiceState state) {
    switch (state) {
        case ServiceState::Running:
            return toQString(text::kServiceRunning);
        case ServiceState::Stopped:
            return toQString(text::kServiceStopped);
        case ServiceState::NoConnection:
            return toQString(text::kServiceNoConnection);
        case ServiceState::Unknown:
            // Unknown, and any value outside the enum, falls through to the unknown-state text.
            break;
    }
    return toQString(text::kServiceStateUnknown);
}

bool canStartService(ServiceState state) {
    return state != ServiceState::Running;
}

bool canStopService(ServiceState state) {
    // Stopped and Unknown disable stop, while start is allowed for every state but Running.
    return state == ServiceState::Running || state == ServiceState::NoConnection;
}

}  // namespace ov::editor
