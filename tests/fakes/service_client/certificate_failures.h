/*
 * Builds one ServiceError for each kind of certificate refusal, each paired with the picture name
 * a screenshot program saves it under. Each entry's kind and message text are built from the
 * server name and settings file passed in; only the changed-certificate entry also carries
 * structured fingerprint details.
 */
#pragma once
// The refusals of a server's certificate as a connection reports them (kind, the client's own
// detail, the fingerprints of a changed one), for the screenshot programs to show each box.
#include <QString>
#include <vector>

#include "desktop/common/service_client.h"

namespace ov::test {

struct CertificateFailureSample {
    const char* name;  // the picture's name
    ov::gui::ServiceError error;
};

// Each call builds a new vector in a fixed order: not trusted, changed, expired, wrong name,
// self-signed, rejected.
inline std::vector<CertificateFailureSample> certificateFailureSamples(
    const QString& server, const QString& settingsFile) {
    using ov::gui::ServiceFailure;
    const QString trusted = QStringLiteral(
        "3F:9A:51:C2:0B:7D:E4:18:A6:2C:93:5E:F0:41:7B:D8:6C:25:E9:0A:B3:74:1F:C8:52:9D:06:EB:"
        "38:A1:4C:F7");
    const QString shown = QStringLiteral(
        "D1:07:6E:B9:24:F3:58:0C:9A:E2:71:4D:C6:13:8F:A5:3B:E0:29:57:BC:46:0F:92:D8:61:1A:7C:"
        "E5:33:AF:08");
    // %1 takes the server name and %2 the verification reason, so the four handshake cases share
    // one message and differ only in that reason and their failure kind.
    const QString handshake = QStringLiteral(
        "RPC connection to the service at '%1:7363': TLS handshake failed: "
        "error:0A000086:SSL routines::certificate verify failed (certificate "
        "check: %2)");
    // Arguments fill %1 to %4 in order: the server, the fingerprint now shown, the trusted one and
    // the settings file named for removing the entry.
    ov::gui::ServiceError changed{
        ServiceFailure::certificateChanged,
        QStringLiteral("The certificate of the service at '%1' has changed: its SHA-256 "
                       "fingerprint is now %2, the trusted one is %3. The connection is refused; "
                       "if the server was given a new certificate, remove its entry under "
                       "[TrustedCertificates] in '%4'")
            .arg(server, shown, trusted, settingsFile)};
    // Only this sample fills the certificate details, so a box can show both fingerprints and the
    // settings file apart from the message text.
    changed.certificate = {trusted, shown, settingsFile};
    return {
        {"certificate_not_trusted",
         {ServiceFailure::certificateNotTrusted,
          QStringLiteral("The certificate of the service at '%1' (SHA-256 %2) was not trusted; "
                         "nothing was sent to it")
              .arg(server, shown)}},
        {"certificate_changed", changed},
        {"certificate_expired",
         {ServiceFailure::certificateExpired,
          handshake.arg(server, QStringLiteral("certificate has expired"))}},
        {"certificate_wrong_name",
         {ServiceFailure::certificateWrongName,
          handshake.arg(server, QStringLiteral("hostname mismatch"))}},
        {"certificate_self_signed",
         {ServiceFailure::certificateSelfSigned,
          handshake.arg(server, QStringLiteral("self-signed certificate"))}},
        {"certificate_rejected",
         {ServiceFailure::certificateRejected,
          handshake.arg(server, QStringLiteral("unable to get local issuer certificate"))}},
    };
}

}  // namespace ov::test
