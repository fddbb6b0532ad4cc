#include "desktop/common/service_messages.h"

#include "desktop/common/guicommon_strings.h"

namespace ov::gui {

namespace {

bool has(const QString& text, const char* part) {
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

}  // namespace

ServiceFailure classifyServiceError(const QString& technical) {
    // The order matters: a refused login also names the connection, a lost connection the
    // call that found it lost.
    if (has(technical, "own account reaches only"))
        return ServiceFailure::OwnAccountRemote;
    if (has(technical, "certificate"))
        return ServiceFailure::CertificateRefused;
    if (has(technical, "login of") && has(technical, "was refused"))
        return ServiceFailure::LoginRefused;
    if (has(technical, "closed the connection at the login"))
        return ServiceFailure::LoginRefused;
    if (has(technical, "host lookup failed") ||
        technical.startsWith(QLatin1String("Server name '")))
        return ServiceFailure::UnknownHost;
    if (has(technical, "did not answer") || has(technical, "timed out"))
        return ServiceFailure::NoAnswer;
    if (has(technical, "is the service running") ||
        (has(technical, "connect failed") && has(technical, "connection refused")))
        return ServiceFailure::NotRunning;
    if (has(technical, "broken pipe") || has(technical, "connection reset") ||
        has(technical, "closed the connection") || has(technical, "connection is closed"))
        return ServiceFailure::ConnectionLost;
    if (has(technical, "refused it"))
        return ServiceFailure::Refused;
    return ServiceFailure::Other;
}

QString explainServiceFailure(ServiceFailure failure) {
    switch (failure) {
        case ServiceFailure::NotRunning:
            return strings::text(strings::failure_not_running);
        case ServiceFailure::UnknownHost:
            return strings::text(strings::failure_unknown_host);
        case ServiceFailure::ConnectionLost:
            return strings::text(strings::failure_connection_lost);
        case ServiceFailure::LoginRefused:
            return strings::text(strings::failure_login_refused);
        case ServiceFailure::NoAnswer:
            return strings::text(strings::failure_no_answer);
        case ServiceFailure::OwnAccountRemote:
            return strings::text(strings::failure_own_account_remote);
        case ServiceFailure::CertificateRefused:
            return strings::text(strings::failure_certificate);
        case ServiceFailure::Refused:
            return strings::text(strings::failure_refused);
        case ServiceFailure::Other:
            break;
    }
    return strings::text(strings::failure_other);
}

QString technicalDetail(const QString& technical) {
    if (technical.trimmed().isEmpty())
        return {};
    return QStringLiteral("\n\n") + strings::text(strings::failure_detail) + QStringLiteral(": ") +
           technical.trimmed();
}

QString serviceErrorMessage(const QString& action, const QString& technical) {
    if (technical.trimmed().isEmpty())
        return action;
    return action + QStringLiteral(": ") + explainServiceFailure(classifyServiceError(technical)) +
           QStringLiteral(".") + technicalDetail(technical);
}

}  // namespace ov::gui
