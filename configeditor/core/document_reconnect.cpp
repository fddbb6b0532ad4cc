#include "configeditor/core/document_reconnect.h"

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/service_messages.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

// A connection attempt shows the wait cursor; it may wait for a timeout.
std::unique_ptr<ServiceClient> connectBusy(DocumentPrompter& prompter, const ClientFactory& connect,
                                           const QString& serverName,
                                           const gui::ServerAccount& account,
                                           gui::ServiceError& error) {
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

namespace {

QString cannotConnectTo(const QString& serverName) {
    QString message = toQString(text::kCannotConnect);
    if (!serverName.isEmpty())
        message += latin(" ") + serverName;
    return message;
}

// No address to connect to: the editor's own reason, nothing was tried.
QString noAddressMessage() {
    return cannotConnectTo(QString()) + latin(": ") + toQString(text::kNoServerAddress);
}

}  // namespace

QString connectFailureMessage(const QString& serverName, const gui::ServiceError& error) {
    return gui::serviceErrorMessage(cannotConnectTo(serverName), error);
}

ReconnectOutcome reconnectDocument(EditorDocument& doc, const ClientFactory& connect,
                                   const QString& serverName) {
    DocumentPrompter& prompter = doc.prompter();
    doc.commitPending();
    const QString name = serverName.trimmed();
    if (name.isEmpty()) {
        prompter.showError(noAddressMessage());
        return ReconnectOutcome::ConnectFailed;
    }
    // The connection comes first: a server that cannot be reached costs neither a question
    // nor the changes.
    gui::ServiceError error;
    std::unique_ptr<ServiceClient> client =
        connectBusy(prompter, connect, name, doc.account(), error);
    if (!client) {
        prompter.showError(connectFailureMessage(name, error));
        return ReconnectOutcome::ConnectFailed;
    }

    const QString oldName = doc.serverName();
    const gui::ServerAccount oldAccount = doc.sessionAccount();
    const bool sameServer = name == oldName;
    std::unique_ptr<ServiceClient> old;
    if (doc.isModified()) {
        // The changes are offered for saving before anything is loaded; the question's
        // default saves them.
        switch (prompter.askSave(toQString(text::kAskSave))) {
            case DocumentPrompter::SaveAnswer::Yes:
                if (sameServer) {
                    // The old connection is typically the reason for the connect (a restarted
                    // service): the changes go over the new one.
                    doc.exchangeClient(std::move(client)).reset();
                    if (!doc.save())
                        return ReconnectOutcome::Cancelled;
                } else if (!doc.save()) {
                    return ReconnectOutcome::Cancelled;
                }
                break;
            case DocumentPrompter::SaveAnswer::No:
                break;
            case DocumentPrompter::SaveAnswer::Cancel:
                return ReconnectOutcome::Cancelled;
        }
    }

    // The old connection is kept until the new server's configuration is in, and the
    // document keeps its configuration until then: a server that refuses it, or does not
    // answer, leaves the editor where it was, without asking the old server again.
    if (client)
        old = doc.exchangeClient(std::move(client));
    doc.setServerName(name);
    QString failure;
    if (doc.loadOrKeep(failure)) {
        old.reset();
        prompter.showInfo(serverMessage(name, text::kServerConnected));
        return ReconnectOutcome::Connected;
    }
    if (old) {
        doc.exchangeClient(std::move(old));
        doc.setSessionAccount(oldAccount);
    }
    doc.setServerName(oldName);
    // One message: where the editor stands, then what failed with its detail.
    const bool kept = doc.canSave();
    prompter.showError(
        toQString(kept ? text::kReloadFailedBack : text::kReloadFailedLost).arg(name, oldName) +
        latin("\n\n") + failure);
    return kept ? ReconnectOutcome::ReturnedToOld : ReconnectOutcome::Disconnected;
}

std::unique_ptr<ServiceClient> connectAsBefore(const ClientFactory& connect,
                                               const PasswordSource& askPassword,
                                               const QString& serverName,
                                               const gui::ServerAccount& account,
                                               gui::ServiceError& error) {
    gui::ServerAccount login = account;
    bool asked = false;
    for (;;) {
        if (!login.windowsAccount && (login.password.isEmpty() || asked)) {
            const std::optional<QString> password =
                askPassword ? askPassword(serverName, login.user) : std::nullopt;
            if (!password) {
                error = {gui::ServiceFailure::other, toQString(text::kPasswordNotGiven)};
                return nullptr;
            }
            login.password = *password;
            asked = true;
        }
        std::unique_ptr<ServiceClient> client = connect(serverName, login, error);
        if (client || login.windowsAccount || asked ||
            error.kind != gui::ServiceFailure::loginRefused)
            return client;
        asked = true;
    }
}

bool testServerConnection(DocumentPrompter& prompter, const ClientFactory& connect,
                          const QString& serverName, const gui::ServerAccount& account) {
    const QString name = serverName.trimmed();
    if (name.isEmpty()) {
        prompter.showError(noAddressMessage());
        return false;
    }
    gui::ServiceError error;
    const bool connected = connectBusy(prompter, connect, name, account, error) != nullptr;
    if (connected)
        prompter.showInfo(serverMessage(name, text::kServerTested));
    else
        prompter.showError(connectFailureMessage(name, error));
    return connected;
}

}  // namespace ov::editor
