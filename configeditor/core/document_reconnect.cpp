#include "configeditor/core/document_reconnect.h"

#include "configeditor/core/editor_strings.h"
#include "configeditor/guicommon/qt_text.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

// A connection attempt shows the wait cursor; it may wait for a timeout.
std::unique_ptr<ServiceClient> connectBusy(DocumentPrompter& prompter, const ClientFactory& connect,
                                           const QString& serverName,
                                           const gui::ServerAccount& account, QString& error) {
    prompter.setBusy(true);
    std::unique_ptr<ServiceClient> client = connect(serverName, account, error);
    prompter.setBusy(false);
    return client;
}

}  // namespace

QString serverMessage(const QString& serverName, const char* what) {
    return toQString(text::kServer) + latin(" ") + serverName + latin(" ") + toQString(what) +
           latin("!");
}

QString connectFailureMessage(const QString& serverName, const QString& cause) {
    QString message = toQString(text::kCannotConnect);
    if (!serverName.isEmpty())
        message += latin(" ") + serverName;
    return message + latin(": ") + cause;
}

ReconnectOutcome reconnectDocument(EditorDocument& doc, const ClientFactory& connect,
                                   const QString& serverName) {
    DocumentPrompter& prompter = doc.prompter();
    // The configuration about to be replaced may hold changes: they are offered for saving
    // before anything else happens, and a "Cancel" keeps everything as it is.
    if (!doc.saveModified())
        return ReconnectOutcome::Cancelled;

    const QString name = serverName.trimmed();
    if (name.isEmpty()) {
        prompter.showError(connectFailureMessage(name, toQString(text::kNoServerAddress)));
        return ReconnectOutcome::ConnectFailed;
    }
    QString error;
    std::unique_ptr<ServiceClient> client =
        connectBusy(prompter, connect, name, doc.account(), error);
    if (!client) {
        prompter.showError(connectFailureMessage(name, error));
        return ReconnectOutcome::ConnectFailed;
    }

    // The old connection is kept until the new server's configuration is in, so a server
    // that refuses it leaves the editor where it was.
    const QString oldName = doc.serverName();
    std::unique_ptr<ServiceClient> old = doc.exchangeClient(std::move(client));
    doc.setServerName(name);
    if (doc.load()) {
        old.reset();
        prompter.showInfo(serverMessage(name, text::kServerConnected));
        return ReconnectOutcome::Connected;
    }

    // load() has said why; the document goes back to the old server's configuration.
    doc.exchangeClient(std::move(old));
    doc.setServerName(oldName);
    if (doc.client() && doc.load()) {
        prompter.showError(toQString(text::kReloadFailedBack).arg(name, oldName));
        return ReconnectOutcome::ReturnedToOld;
    }
    prompter.showError(toQString(text::kReloadFailedLost).arg(name, oldName));
    return ReconnectOutcome::Disconnected;
}

bool testServerConnection(DocumentPrompter& prompter, const ClientFactory& connect,
                          const QString& serverName, const gui::ServerAccount& account) {
    const QString name = serverName.trimmed();
    if (name.isEmpty()) {
        prompter.showError(connectFailureMessage(name, toQString(text::kNoServerAddress)));
        return false;
    }
    QString error;
    const bool connected = connectBusy(prompter, connect, name, account, error) != nullptr;
    if (connected)
        prompter.showInfo(serverMessage(name, text::kServerTested));
    else
        prompter.showError(connectFailureMessage(name, error));
    return connected;
}

}  // namespace ov::editor
