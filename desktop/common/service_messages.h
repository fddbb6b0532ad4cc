#pragma once
// What the desktop programs tell the user when the service could not be reached or did not do
// what was asked: in Russian, what failed and what to do, and the transport's own text after
// it as detail. Both programs take their messages from here, so the same failure reads the
// same everywhere.
#include <QString>

namespace ov::gui {

enum class ServiceFailure {
    NotRunning,        // nothing listens at the socket or the port
    UnknownHost,       // the server's name does not resolve
    ConnectionLost,    // the connection broke or the service closed it (restart, ended session)
    LoginRefused,      // the account name or password was not accepted
    NoAnswer,          // the service did not answer in time
    OwnAccountRemote,  // the own account was used for a server named with a port or elsewhere
    CertificateRefused,
    Refused,  // the service answered, but did not do it
    Other,
};

// Which failure a transport or client message describes (the messages of rpc/ and of the
// connection code); Other for a text none of the known ones matches.
ServiceFailure classifyServiceError(const QString& technical);

// "<cause>. <what to do>" for a failure (the caller ends the sentence).
QString explainServiceFailure(ServiceFailure failure);

// "<action>: <cause>. <what to do>." followed by the technical text as detail; just the
// action when there is no technical text.
QString serviceErrorMessage(const QString& action, const QString& technical);

// The detail part alone: "\n\nПодробности: <technical>", or "" for an empty text.
QString technicalDetail(const QString& technical);

}  // namespace ov::gui
