#include "desktop/common/service_messages.h"

#include "desktop/common/guicommon_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::gui {

ServiceError serviceErrorOf(const std::exception& e) {
    return {rpc::failureOf(e), toQString(e.what())};
}

QString explainServiceFailure(ServiceFailure failure) {
    switch (failure) {
        case ServiceFailure::notRunning:
            return strings::text(strings::failure_not_running);
        case ServiceFailure::connectionRefused:
            return strings::text(strings::failure_connection_refused);
        case ServiceFailure::notPermitted:
            return strings::text(strings::failure_not_permitted);
        case ServiceFailure::badServerName:
            return strings::text(strings::failure_bad_server_name);
        case ServiceFailure::unknownHost:
            return strings::text(strings::failure_unknown_host);
        case ServiceFailure::unreachable:
            return strings::text(strings::failure_unreachable);
        case ServiceFailure::noAnswer:
            return strings::text(strings::failure_no_answer);
        case ServiceFailure::connectionLost:
            return strings::text(strings::failure_connection_lost);
        case ServiceFailure::loginRefused:
            return strings::text(strings::failure_login_refused);
        case ServiceFailure::certificateNotTrusted:
            return strings::text(strings::failure_certificate);
        case ServiceFailure::ownAccountRemote:
            return strings::text(strings::failure_own_account_remote);
        case ServiceFailure::serviceRefused:
            return strings::text(strings::failure_refused);
        case ServiceFailure::other:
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

QString explainServiceError(const ServiceError& error) {
    return explainServiceFailure(error.kind) + QStringLiteral(".") + technicalDetail(error.detail);
}

QString serviceErrorMessage(const QString& action, const ServiceError& error) {
    if (error.kind == ServiceFailure::other && error.detail.trimmed().isEmpty())
        return action;
    return action + QStringLiteral(": ") + explainServiceError(error);
}

}  // namespace ov::gui
