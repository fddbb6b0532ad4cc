#pragma once
// What the storage, channel and service settings forms decide without widgets: which storage
// controls are usable for a storage choice, the choice lists and how a stored value selects
// an entry of them, and the service state's text.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "configeditor/core/editor_document.h"

namespace ov::editor {

// Positions of the storage-system list.
inline constexpr int kStorageFilesPosition = 0;
inline constexpr int kStorageSqlPosition = 1;
// Positions of the obsolete-files action list: "Удалять" (delete_obsolete_files 1) first.
inline constexpr int kActionDeletePosition = 0;
inline constexpr int kActionMovePosition = 1;

// Which storage controls take input.
struct StorageEnabling {
    // The log-file controls.
    bool filePeriod = false;
    bool fileAction = false;
    bool folder = false;
    // The database controls.
    bool dbHost = false;
    bool dbName = false;
    bool dbPeerLogin = false;
    bool dbUser = false;
    bool dbPassword = false;
    bool dbCreate = false;
    bool dbTest = false;
    bool recordPeriod = false;

    bool operator==(const StorageEnabling&) const = default;
};

// The log-file controls serve the file storage, the database controls the SQL storage; the
// role and its password only matter when the service does not log in by peer.
StorageEnabling storageEnabling(bool sqlStorage, bool peerLogin);
// The folder field and its label show only while obsolete files are moved.
bool storageFolderShown(int actionPosition);
// The action list position for the stored flag, and the flag for a position.
int storageActionPosition(int32_t deleteObsoleteFiles);
int32_t deleteObsoleteFilesFor(int actionPosition);

// The fourteen storage periods, position = storage period code.
QStringList storagePeriodTexts();
// The list position for a stored code; -1 (nothing selected) for a code outside the list.
int storagePeriodPosition(int32_t code);

// The modem's ports "COM1" to "COM16"; position k is stored and means port k + 1.
QStringList modemPortTexts();
int modemPortPosition(int32_t storedPort);
// The modem speeds the list offers, in order.
inline constexpr int32_t kModemSpeeds[] = {1200,  2400,  4800,  9600,   14400, 19200,
                                           38400, 56000, 57600, 115200, 256000};
// The first speed not below the stored one; -1 when the stored speed is above every entry.
int modemSpeedPosition(int32_t storedSpeed);

// "Работает", "Остановлено", "нет связи", or the form's text for a state not known yet.
QString serviceStateText(ServiceState state);
// Whether "Старт" and "Стоп" may be pressed. Without a connection both may: each connects
// again before it acts.
bool canStartService(ServiceState state);
bool canStopService(ServiceState state);

}  // namespace ov::editor
