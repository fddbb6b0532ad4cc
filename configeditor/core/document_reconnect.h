#pragma once
// Moving the editor's document to another server (the service-control form's connect): the
// changes of the configuration being edited are offered for saving first, the new server's
// configuration is loaded, and when it cannot be, the document stays with the server and the
// configuration it had, and one message says what failed and where the editor stands.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "configeditor/core/editor_document.h"

namespace ov::editor {

// Makes a connection to a server with an account; null with the cause in the error.
using ClientFactory = std::function<std::unique_ptr<ServiceClient>(
    const QString& serverName, const gui::ServerAccount& account, gui::ServiceError& error)>;

enum class ReconnectOutcome {
    Cancelled,      // the user kept the changes (or their save failed): nothing happened
    ConnectFailed,  // no connection to the new server: the document is as it was
    Connected,      // the new server's configuration is loaded
    ReturnedToOld,  // the new server's did not load; the document keeps the old server's
    Disconnected,   // it did not load, and none was loaded before: nothing can be saved yet
};

// "Сервер <name> подключен!" / "... протестирован успешно!"
QString serverMessage(const QString& serverName, const char* what);
// "Невозможно подключиться к серверу <name>: <cause explained>. <what to do>.", the
// technical text as detail.
QString connectFailureMessage(const QString& serverName, const gui::ServiceError& error);

// Connects the document to `serverName` with its account and loads the configuration from
// there; every outcome but Cancelled is told to the user through the document's prompter.
// The document's server name follows the configuration it holds.
ReconnectOutcome reconnectDocument(EditorDocument& doc, const ClientFactory& connect,
                                   const QString& serverName);

// Where the password of a login by name comes from when it must be asked again; std::nullopt
// when the user gave none.
using PasswordSource =
    std::function<std::optional<QString>(const QString& serverName, const QString& user)>;

// A new connection to the server a broken one went to, as the same account: a login by name
// without a kept password asks for it first, and a login the service refused asks once more.
std::unique_ptr<ServiceClient> connectAsBefore(const ClientFactory& connect,
                                               const PasswordSource& askPassword,
                                               const QString& serverName,
                                               const gui::ServerAccount& account,
                                               gui::ServiceError& error);

// Tries a connection to `serverName` with `account` and lets it go; the document's own is
// not touched. Success and failure are told to the user.
bool testServerConnection(DocumentPrompter& prompter, const ClientFactory& connect,
                          const QString& serverName, const gui::ServerAccount& account);

}  // namespace ov::editor
