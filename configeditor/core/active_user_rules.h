#pragma once
// The list of clients connected to the service as the active-user form shows it, and the one
// rule of its disconnect command: the editor never cuts its own connection, which would leave
// it with a session the service no longer knows.
#include <QLocale>
#include <QString>
#include <cstdint>

#include "configeditor/core/editor_document.h"

namespace ov::editor {

// The picture of a connection type in the form's image list.
enum class ConnectionPicture { None = 0, Viewer = 3, Editor = 4 };

// "Вьювер", "Конфигуратор", or "" for another application type.
QString connectionTypeText(int32_t applicationType);
ConnectionPicture connectionTypePicture(int32_t applicationType);

// A stored time (seconds since 1970) as local date and time in the locale's short date and
// its time with seconds.
QString formatDateTime(int64_t seconds, const QLocale& locale = QLocale());

enum class DisconnectDecision {
    NothingSelected,  // only the list is refreshed
    OwnConnection,    // refused with a message
    Disconnect,
};

DisconnectDecision decideDisconnect(const ActiveUser* selected, int32_t ownUserId);

// Carries out the disconnect command for the selected client (null: none): the own
// connection is refused with a message, another editor's is disconnected once the person said
// yes, a viewer's at once; the list is fetched again afterwards in every case. The decision
// taken.
DisconnectDecision disconnectActiveUser(EditorDocument& doc, const ActiveUser* selected);

}  // namespace ov::editor
