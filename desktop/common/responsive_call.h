#pragma once
// A blocking call (a connection, a login that a refusal holds for seconds) made off the GUI
// thread: the caller waits for it as for an ordinary call, but meanwhile its thread keeps
// repainting the windows and runs timers and queued calls, so a question the worker needs
// (a certificate to trust) can be shown. User input stays out until the call is over, so no
// command can start beside it.
#include <QString>
#include <functional>

#include "desktop/common/server_connection.h"

namespace ov::gui {

// Runs `work` on a thread named `threadName` and returns when it ended; an exception it threw
// is thrown again here. Without an application object, or on another thread than the
// application's, it runs `work` in place.
void runWhileResponsive(const char* threadName, const std::function<void()>& work);

// Asks the wrapped prompter on the application's thread, whichever thread asks.
class GuiThreadCertificatePrompter final : public CertificatePrompter {
  public:
    explicit GuiThreadCertificatePrompter(CertificatePrompter* inner) : m_inner(inner) {}
    bool trustCertificate(const QString& server, const QString& fingerprint) override;

  private:
    CertificatePrompter* m_inner;
};

// Reads and writes the wrapped trust on the application's thread, which owns its settings
// object, whichever thread asks.
class GuiThreadCertificateTrust final : public CertificateTrust {
  public:
    GuiThreadCertificateTrust(CertificateTrust& inner, QSettings& settings)
        : CertificateTrust(settings), m_inner(inner) {}
    QString caFile() const override;
    QString trusted(const QString& server) const override;
    bool trust(const QString& server, const QString& fingerprint, QString& error) override;

  private:
    CertificateTrust& m_inner;
};

}  // namespace ov::gui
