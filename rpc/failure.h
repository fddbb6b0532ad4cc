#pragma once
// Why a connection to the service or a call over it failed, decided where it failed: from the
// errno of the socket operation, the TLS library's verdict on the handshake, or the step of
// the protocol. The programs explain a failure by its kind in their own words; the text of
// the exception (which embeds strerror, translated by the locale) is only the detail.
#include <string>
#include <utility>

#include "platform/error.h"

namespace ov::rpc {

enum class Failure {
    other,                  // none of the kinds below; the text says what
    notRunning,             // nothing listens at the service's local socket
    connectionRefused,      // the server refused the TCP connection: nothing listens on the port
    notPermitted,           // the local socket's mode does not let this account connect
    badServerName,          // the server name cannot be read as a host with an optional port
    unknownHost,            // the server's name does not resolve
    unreachable,            // no route to the server's network or host
    noAnswer,               // the server or the service did not answer in time
    connectionLost,         // an established connection broke or the service closed it
    loginRefused,           // the service did not accept the account's login
    certificateNotTrusted,  // nothing vouches for the server's certificate (the user said no)
    ownAccountRemote,       // the own account was asked of a server it cannot reach
    serviceRefused,         // the service answered the call but refused it
    // The kinds below came later; each keeps its place, so none of the values above moves.
    certificateChanged,     // the server shows another certificate than the one trusted for it
    certificateExpired,     // the CA check: the server's certificate is past its end date
    certificateWrongName,   // the CA check: the certificate names another host or address
    certificateSelfSigned,  // the CA check: the server shows a self-signed certificate
    certificateRejected,    // the CA check refused the certificate for another reason
};

// True for the kinds that say the server's certificate was not accepted.
bool isCertificateFailure(Failure failure);

// "notRunning", ... for logs and test names.
const char* failureName(Failure failure);

// A failure of the transport with its kind; what() names the object and the cause.
class TransportError : public Error {
  public:
    TransportError(Failure kind, const std::string& what) : Error(what), m_kind(kind) {}
    Failure kind() const noexcept { return m_kind; }

  private:
    Failure m_kind;
};

// The pinned certificate differs from the one the server showed: both fingerprints travel with
// the error, so the program can show them without asking the server again.
class CertificateChanged : public TransportError {
  public:
    CertificateChanged(std::string trusted, std::string shown, const std::string& what)
        : TransportError(Failure::certificateChanged, what),
          m_trusted(std::move(trusted)),
          m_shown(std::move(shown)) {}
    const std::string& trustedFingerprint() const noexcept { return m_trusted; }
    const std::string& shownFingerprint() const noexcept { return m_shown; }

  private:
    std::string m_trusted;
    std::string m_shown;
};

// The kind of an errno of connect(2): `local` for the service's Unix-domain socket.
Failure connectFailure(int err, bool local);

// The kind of an exception that reached the client: its own for a TransportError, `other`
// for any other.
Failure failureOf(const std::exception& e);

}  // namespace ov::rpc
