#pragma once
// The desktop programs' question about a server certificate nothing vouches for yet: a
// message box with the server and the certificate's SHA-256 fingerprint, "No" by default.
#include <QPointer>
#include <QWidget>

#include "desktop/common/server_connection.h"

namespace ov::gui {

class CertificateQuestion final : public CertificatePrompter {
  public:
    explicit CertificateQuestion(QWidget* parent = nullptr);
    bool trustCertificate(const QString& server, const QString& fingerprint) override;

    // The question's text, for the box and its tests.
    static QString text(const QString& server, const QString& fingerprint);

  private:
    QPointer<QWidget> m_parent;
};

}  // namespace ov::gui
