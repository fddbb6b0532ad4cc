/*
 * Asks the user whether to trust a server certificate: text() builds the message and
 * trustCertificate() shows it in a modal warning box. An empty server name is replaced in the text
 * by a fixed default host.
 */
#include "desktop/common/certificate_question.h"

#include <QMessageBox>

namespace ov::gui {

CertificateQuestion::CertificateQuestion(QWidget* parent) : m_parent(parent) {}

QString CertificateQuestion::text(const QString& server, const QString& fingerprint) {
    return QStringLiteral(
               "Сертификат сервера «%1» ещё не проверен.\n\n"
               "Отпечаток SHA-256:\n%2\n\n"
               "Сверьте его с отпечатком, который служба записала в журнал. "
               "Доверять этому сертификату?")
        .arg(server.isEmpty() ? QStringLiteral("127.0.0.1") : server, fingerprint);
}

bool CertificateQuestion::trustCertificate(const QString& server, const QString& fingerprint) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Сертификат сервера"),
                    text(server, fingerprint), QMessageBox::Yes | QMessageBox::No, m_parent);
    // No is the default, so Enter answers No, and any result other than Yes returns false; the
    // text is selectable so the fingerprint can be copied for comparison.
    box.setDefaultButton(QMessageBox::No);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace ov::gui
