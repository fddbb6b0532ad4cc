/*
 * Builds the transport options for a connection from the account and the shared environment, and
 * decides whether the connection goes over TLS. Before any client is made, it settles how the
 * server's certificate is vouched for: by the configured CA file, by a fingerprint already trusted
 * for that server name, or by one the prompter accepts, which is then stored in the settings.
 * ConnectToServer is the single path to a new RpcServiceClient; the reconnect helpers call it only
 * when the stored server name or account differs or there is no live connection. The file also
 * formats this machine's name and IPv4 addresses as the text GetConfig is given.
 */
#include "desktop/common/server_connection.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "desktop/common/program_settings.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/rpc_service_client.h"
#include "desktop/common/service_messages.h"
#include "rpc/orvane3_client.h"
#include "rpc/tls.h"

namespace ov::gui {

namespace {

const QString kCaFileKey = QStringLiteral("Connection/CaFile");
const QString kTrustedGroup = QStringLiteral("TrustedCertificates");
// Upper bound, in characters, of the whole host text: the name and the address list together.
constexpr qsizetype kHostTextLimit = 255;

// A settings key for a server name: QSettings treats "/" and "\" as group separators.
QString serverKey(const QString& server) {
    // Example: "srv/a\b" becomes "TrustedCertificates/srv_a_b"; an empty name, meaning this
    // machine, becomes "TrustedCertificates/localhost".
    QString key = server;
    key.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return kTrustedGroup + QLatin1Char('/') + (key.isEmpty() ? latin("localhost") : key);
}

}  // namespace

CertificatePrompter::~CertificatePrompter() = default;

CertificateTrust::CertificateTrust(QSettings& settings) : m_settings(settings) {}

CertificateTrust::~CertificateTrust() = default;

QString CertificateTrust::caFile() const {
    return m_settings.value(kCaFileKey).toString();
}

QString CertificateTrust::trusted(const QString& server) const {
    return m_settings.value(serverKey(server)).toString();
}

bool CertificateTrust::trust(const QString& server, const QString& fingerprint, QString& error) {
    // The value is set before saving, so it stays in the in-memory settings even when saving fails
    // and false is returned.
    m_settings.setValue(serverKey(server), fingerprint);
    return saveSettingsPrivately(m_settings, &error);
}

ServerConnector::ServerConnector(ConnectionEnvironment environment)
    : m_environment(std::move(environment)) {}

std::unique_ptr<ServiceClient> ServerConnector::ConnectToServer(ServiceError& error,
                                                                const ServerAccount& account,
                                                                const QString& serverName) {
    rpc::ClientOptions options;
    options.serverName = toStdString(serverName);
    options.socketPath = m_environment.socketPath;
    // A port of 0 leaves the transport's default in the options.
    if (m_environment.tcpPort != 0)
        options.tcpPort = m_environment.tcpPort;
    options.connectTimeout = m_environment.connectTimeout;
    options.callTimeout = m_environment.callTimeout;
    // The caller's own account is known to the service only through the local socket; an
    // explicit account logs in over TLS, wherever the server is.
    if (account.windowsAccount) {
        options.transport = rpc::Transport::automatic;
    } else {
        options.transport = rpc::Transport::tls;
        options.userName = toStdString(account.user);
        options.password = toStdString(account.password);
    }
    bool tls = false;
    try {
        // Asks the transport whether these options would reach the server over TLS; a throw here
        // ends the attempt with its classified error.
        tls = rpc::reachesOverTls(options);
    } catch (const std::exception& e) {
        error = serviceErrorOf(e);
        return nullptr;
    }
    // The own account sends no credentials, so a TLS route would reach the service with no login
    // it can check; the attempt is refused before any client is made.
    if (tls && account.windowsAccount) {
        error = {ServiceFailure::ownAccountRemote,
                 QStringLiteral(
                     "The service at '%1' is on another computer or named with a port: the own "
                     "account reaches only the service on this computer through its local "
                     "socket; connect with an account name and password")
                     .arg(serverName)};
        return nullptr;
    }

    QString pinned;
    if (tls) {
        // A configured CA file takes precedence: no fingerprint is then pinned, stored or asked
        // for.
        const QString caFile = m_environment.trust ? m_environment.trust->caFile() : QString();
        if (!caFile.isEmpty()) {
            options.caFile = toStdString(caFile);
        } else {
            pinned = m_environment.trust ? m_environment.trust->trusted(serverName) : QString();
            // With no stored fingerprint, the server's certificate fingerprint is fetched first,
            // so the user can be asked about it before any client is made.
            if (pinned.isEmpty()) {
                QString fingerprint;
                try {
                    fingerprint = toQString(rpc::serverCertificateFingerprint(options));
                } catch (const std::exception& e) {
                    error = serviceErrorOf(e);
                    return nullptr;
                }
                // Without a prompter every unknown certificate is refused, as is one the user
                // declines.
                if (!m_environment.prompter ||
                    !m_environment.prompter->trustCertificate(serverName, fingerprint)) {
                    error = {ServiceFailure::certificateNotTrusted,
                             QStringLiteral("The certificate of the service at '%1' (SHA-256 %2) "
                                            "was not trusted; nothing was sent to it")
                                 .arg(serverName, fingerprint)};
                    return nullptr;
                }
                QString saveError;
                // Without a trust store, the accepted fingerprint is pinned for this connection
                // only and will be asked about again next time. A failed save ends the attempt
                // with the settings error.
                if (m_environment.trust &&
                    !m_environment.trust->trust(serverName, fingerprint, saveError)) {
                    error = {ServiceFailure::other, saveError};
                    return nullptr;
                }
                pinned = fingerprint;
            }
            // The client checks the server's certificate against this fingerprint, whether it was
            // stored earlier or just accepted.
            options.fingerprint = toStdString(pinned);
        }
    }

    try {
        auto client = std::make_unique<rpc::Orvane3Client>(options);
        return std::make_unique<RpcServiceClient>(serverName, std::move(client));
    } catch (const rpc::CertificateChanged& e) {
        // The client compared the fingerprints on the connection it made: no second one.
        error = serviceErrorOf(e);
        // Without a trust store the settings file is unknown, so the detail stays the transport's
        // text and the message falls back to the general explanation.
        if (m_environment.trust) {
            error.certificate.settingsFile = m_environment.trust->settingsFile();
            error.detail = QStringLiteral(
                               "The certificate of the service at '%1' has changed: its "
                               "SHA-256 fingerprint is now %2, the trusted one is %3. "
                               "The connection is refused; if the server was given a "
                               "new certificate, remove its entry under [%4] in '%5'")
                               .arg(serverName, error.certificate.shown, error.certificate.trusted,
                                    kTrustedGroup, error.certificate.settingsFile);
        }
    } catch (const std::exception& e) {
        // Any other failure while making the client is classified by serviceErrorOf.
        error = serviceErrorOf(e);
    }
    return nullptr;
}

bool ServerConnector::ReconnectIfChanged(ServiceError& error, const ServerAccount& account,
                                         const QString& serverName, CServerConnection& connection) {
    // An empty name leaves the connection and the error untouched, and reports false even when a
    // connection exists.
    if (serverName.isEmpty())
        return false;
    // Account equality compares all four fields, password and the unused domain included, so
    // changing any of them forces a new connection.
    if (serverName == connection.server_name && account == connection.account) {
        if (!connection.server || !connection.server->isConnected())
            connection.server = ConnectToServer(error, account, serverName);
        return connection.server != nullptr;
    }
    // The new settings are stored before connecting. After a failed attempt, a later call with the
    // same settings therefore retries through the branch above, because server is null.
    connection.server_name = serverName;
    connection.account = account;
    connection.server = ConnectToServer(error, account, serverName);
    return connection.server != nullptr;
}

std::unique_ptr<ServiceClient> ServerConnector::ConnectDocument(ServiceError& error,
                                                                const DocumentConnection& document,
                                                                const QString& serverName) {
    return ConnectToServer(error, document.account, serverName);
}

bool ServerConnector::ReconnectDocument(const QString& newServerName, DocumentConnection& document,
                                        ServiceError& error) {
    // The account is not compared: only a changed name, or a missing or lost connection, connects
    // again.
    if (newServerName != document.server_name) {
        document.server_name = newServerName;
        document.server = ConnectDocument(error, document, newServerName);
    } else if (!document.server || !document.server->isConnected()) {
        document.server = ConnectDocument(error, document, newServerName);
    }
    return document.server != nullptr;
}

QString hostNameWithAddresses(const QString& name, const std::vector<QString>& addresses) {
    QString text = name.left(kHostTextLimit);
    if (addresses.empty())
        return text;
    QString list;
    for (const QString& address : addresses) {
        const QString next = list.isEmpty() ? address : list + QLatin1Char(',') + address;
        // The 3 counts the " (" and ")" around the list. The first address that does not fit stops
        // the loop, so later, shorter ones are left out too.
        if (text.size() + 3 + next.size() > kHostTextLimit)
            break;
        list = next;
    }
    if (list.isEmpty())
        return text;
    return text + QStringLiteral(" (") + list + QLatin1Char(')');
}

bool GetHostNameWithAddresses(QString& text) {
    // The buffer is zero-filled and passed one byte short, so the name stays terminated even if
    // gethostname truncates it.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return false;
    addrinfo hints{};
    // Asks for IPv4 and stream sockets only, with the canonical name requested.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    // A name that does not resolve still counts as success, with the bare name and no addresses.
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        text = toQString(name).left(kHostTextLimit);
        return true;
    }
    // Frees the list on every return below.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    // The canonical name is read from the first entry only; the gethostname result is used when it
    // is absent.
    const QString official = toQString(found->ai_canonname ? found->ai_canonname : name);
    std::vector<QString> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char host[NI_MAXHOST] = {};
        // Addresses that cannot be turned into numeric text are skipped; duplicates are kept once,
        // in the order found.
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, host, sizeof host, nullptr, 0,
                          NI_NUMERICHOST) != 0)
            continue;
        const QString address = toQString(host);
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    text = hostNameWithAddresses(official, addresses);
    return true;
}

}  // namespace ov::gui
