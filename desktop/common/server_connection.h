#pragma once
// How a desktop program reaches the monitoring service, and the record that keeps one
// connection with its settings.
//
// The caller's own account ("Windows account" in the forms) goes through the local socket to
// a server on this machine, which tells the service who is calling. An explicit account
// goes over TLS with its user name and password, which the service checks; Linux accounts
// have no domain, so the domain field of the forms is kept but sent nowhere. A remote
// server's certificate must be vouched for: by the CA file of the settings, or by the
// user's own answer when the program first met the server, kept per server in the
// settings. A certificate that differs from the trusted one is refused.
#include <QImage>
#include <QSettings>
#include <QString>
#include <QVector>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/common/service_client.h"
#include "model/config.h"

namespace ov::gui {

// Asks the user whether to trust a server's certificate that nothing vouches for yet.
class CertificatePrompter {
  public:
    virtual ~CertificatePrompter();
    // `server` as the user named it, `fingerprint` the SHA-256 of its certificate.
    virtual bool trustCertificate(const QString& server, const QString& fingerprint) = 0;
};

// The certificates the user trusted, per server as named, in the program's settings, and
// the CA file setting. Setting keys: "Connection/CaFile", "TrustedCertificates/<server>".
class CertificateTrust {
  public:
    explicit CertificateTrust(QSettings& settings);
    virtual ~CertificateTrust();

    virtual QString caFile() const;
    QString settingsFile() const { return m_settings.fileName(); }
    // "" when the user never trusted a certificate of this server.
    virtual QString trusted(const QString& server) const;
    // Keeps the answer; false with the cause when the settings cannot be written.
    virtual bool trust(const QString& server, const QString& fingerprint, QString& error);

  private:
    QSettings& m_settings;
};

// The account a connection is made with.
struct ServerAccount {
    bool windowsAccount = false;  // the caller's own account
    QString user;
    QString domain;  // shown by the forms, sent nowhere
    QString password;

    bool operator==(const ServerAccount&) const = default;
};

// What every connection of the program shares.
struct ConnectionEnvironment {
    CertificateTrust* trust = nullptr;
    CertificatePrompter* prompter = nullptr;  // none: an unknown certificate is refused
    std::string socketPath;                   // "": the data folder's socket
    uint16_t tcpPort = 0;                     // 0: the transport's default port
    std::chrono::milliseconds connectTimeout{10000};
    // The longest an ordinary call waits for the service's answer (the transport's default).
    std::chrono::milliseconds callTimeout{30000};
};

// One connection of a desktop program with the settings it was made with.
struct CServerConnection {
    explicit CServerConnection(int32_t userId = -1) : user_id(userId) {}

    std::unique_ptr<ServiceClient> server;
    QString server_name;
    QVector<QImage> small_icons;
    QVector<QImage> big_icons;
    std::unique_ptr<qlm_snmp_config> configuration;
    ServerAccount account;
    int32_t user_id;
};

// The editor document's connection: the service on this machine under the caller's own
// account until the service-control form changes it.
struct DocumentConnection {
    std::unique_ptr<ServiceClient> server;
    QString server_name = QStringLiteral("127.0.0.1");
    ServerAccount account{true, {}, {}, {}};
};

class ServerConnector {
  public:
    explicit ServerConnector(ConnectionEnvironment environment);

    // A new connection, or null with `error` saying why: its kind, and a detail naming the
    // server and the cause.
    std::unique_ptr<ServiceClient> ConnectToServer(ServiceError& error,
                                                   const ServerAccount& account,
                                                   const QString& serverName);
    // Connects again when the settings differ from the connection's (stored then) or it has
    // none; true when it has a connection afterwards. An empty server name changes nothing.
    bool ReconnectIfChanged(ServiceError& error, const ServerAccount& account,
                            const QString& serverName, CServerConnection& connection);
    // The document's connection with its account.
    std::unique_ptr<ServiceClient> ConnectDocument(ServiceError& error,
                                                   const DocumentConnection& document,
                                                   const QString& serverName);
    // A new server name connects anew; the same one only when not connected.
    bool ReconnectDocument(const QString& newServerName, DocumentConnection& document,
                           ServiceError& error);

  private:
    ConnectionEnvironment m_environment;
};

// "name (first IPv4,further,...)" as GetConfig is told the client's computer; just the name
// without addresses; at most 255 characters, addresses that do not fit left out.
QString hostNameWithAddresses(const QString& name, const std::vector<QString>& addresses);
// This machine's official name and IPv4 addresses in that form; false when it has no name.
bool GetHostNameWithAddresses(QString& text);

}  // namespace ov::gui
