/*
 * Turns transport exceptions into ServiceError values, and ServiceError values into the text the
 * programs show. serviceErrorOf classifies the exception and keeps its message as detail.
 * failureText maps each failure kind to a cause string and an advice string. The explain functions
 * join them as "cause. advice", with a certificate-change variant and a trailing technical detail,
 * and serviceErrorMessage puts an action in front.
 */
#include "desktop/common/service_messages.h"

#include "desktop/common/guicommon_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::gui {

ServiceError serviceErrorOf(const std::exception& e) {
    ServiceError error{rpc::failureOf(e), toQString(e.what())};
    // Only a certificate change fills the certificate fields. The settings file stays empty here
    // because the exception does not carry it; ConnectToServer adds it when it has a trust store.
    if (const auto* changed = dynamic_cast<const rpc::CertificateChanged*>(&e))
        error.certificate = {toQString(changed->trustedFingerprint()),
                             toQString(changed->shownFingerprint()), QString()};
    return error;
}

namespace {

// Keys into the strings table, resolved by strings::text only when a message is built.
struct FailureText {
    const char* cause;
    const char* advice;
};

FailureText failureText(ServiceFailure failure) {
    using namespace strings;
    // Each named kind has its own pair; other, and any value outside the listed cases, ends at the
    // generic pair after the switch.
    switch (failure) {
        case ServiceFailure::notRunning:
            return {failure_not_running, failure_not_running_advice};
        case ServiceFailure::connectionRefused:
            return {failure_connection_refused, failure_connection_refused_advice};
        case ServiceFailure::notPermitted:
            return {failure_not_permitted, failure_not_permitted_advice};
        case ServiceFailure::badServerName:
            return {failure_bad_server_name, failure_bad_server_name_advice};
        case ServiceFailure::unknownHost:
            return {failure_unknown_host, failure_unknown_host_advice};
        case ServiceFailure::unreachable:
            return {failure_unreachable, failure_unreachable_advice};
        case ServiceFailure::noAnswer:
            return {failure_no_answer, failure_no_answer_advice};
        case ServiceFailure::connectionLost:
            return {failure_connection_lost, failure_connection_lost_advice};
        case ServiceFailure::loginRefused:
            return {failure_login_refused, failure_login_refused_advice};
        case ServiceFailure::certificateNotTrusted:
            return {failure_certificate, failure_certificate_advice};
        case ServiceFailure::ownAccountRemote:
            return {failure_own_account_remote, failure_own_account_remote_advice};
        case ServiceFailure::serviceRefused:
            return {failure_refused, failure_refused_advice};
        case ServiceFailure::certificateChanged:
            return {failure_certificate_changed, failure_certificate_changed_advice};
        case ServiceFailure::certificateExpired:
            return {failure_certificate_expired, failure_certificate_expired_advice};
        case ServiceFailure::certificateWrongName:
            return {failure_certificate_wrong_name, failure_certificate_wrong_name_advice};
        case ServiceFailure::certificateSelfSigned:
            return {failure_certificate_self_signed, failure_certificate_self_signed_advice};
        case ServiceFailure::certificateRejected:
            return {failure_certificate_rejected, failure_certificate_rejected_advice};
        case ServiceFailure::other:
            break;
    }
    return {failure_other, failure_other_advice};
}

}  // namespace

QString explainServiceFailure(ServiceFailure failure) {
    const FailureText text = failureText(failure);
    // Gives "cause. advice"; explainServiceError then appends the final period.
    return strings::text(text.cause) + QStringLiteral(". ") + strings::text(text.advice);
}

QString shortServiceFailure(ServiceFailure failure) {
    return strings::text(failureText(failure).cause);
}

QString technicalDetail(const QString& technical) {
    // Blank or whitespace-only detail adds nothing; otherwise the trimmed text follows a blank
    // line and the label.
    if (technical.trimmed().isEmpty())
        return {};
    return QStringLiteral("\n\n") + strings::text(strings::failure_detail) + QStringLiteral(": ") +
           technical.trimmed();
}

QString explainServiceFailure(const ServiceError& error) {
    const CertificateChange& change = error.certificate;
    // The detailed advice needs all three texts; when any is empty, as with no trust store, the
    // general certificate-changed explanation is used.
    if (error.kind == ServiceFailure::certificateChanged && !change.trusted.isEmpty() &&
        !change.shown.isEmpty() && !change.settingsFile.isEmpty()) {
        using namespace strings;
        return text(failure_certificate_changed) + QStringLiteral(". ") +
               text(failure_certificate_changed_advice_details)
                   .arg(change.trusted, change.shown, change.settingsFile);
    }
    return explainServiceFailure(error.kind);
}

QString explainServiceError(const ServiceError& error) {
    return explainServiceFailure(error) + QStringLiteral(".") + technicalDetail(error.detail);
}

QString serviceErrorMessage(const QString& action, const ServiceError& error) {
    // An unclassified failure with no detail has nothing to explain, so only the action is shown.
    // Otherwise action "Load" becomes "Load: cause. advice." followed by any detail.
    if (error.kind == ServiceFailure::other && error.detail.trimmed().isEmpty())
        return action;
    return action + QStringLiteral(": ") + explainServiceError(error);
}

}  // namespace ov::gui
