#pragma once
// TLS pieces of the remote connections: the service's key and certificate, the contexts of
// both sides and certificate fingerprints.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "rpc/failure.h"

namespace ov::rpc {

struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The SHA-256 of the certificate's DER form as colon-separated upper-case hex pairs.
std::string certificateFingerprint(X509* certificate);
// The same for the first certificate of a PEM file. Throws TlsFileError naming the file.
std::string certificateFileFingerprint(const std::string& certFile);
// True when both texts are the same SHA-256 fingerprint, whatever their case and separators
// (colons or blanks); false when either is no fingerprint at all.
bool sameFingerprint(std::string_view a, std::string_view b);

// A certificate or key file that cannot be used, with what is wrong with it, so that the
// start can say what to do about it. The text names the file and OpenSSL's reading.
class TlsFileError : public Error {
  public:
    enum class Problem {
        unreadable,            // missing or not readable: the system's error says why
        certificate_unusable,  // no certificate OpenSSL can read or use (damaged)
        key_unusable,          // no private key OpenSSL can read or use (damaged)
        pair_mismatch,         // the key does not belong to the certificate
        not_made,              // a key or certificate could not be made or written
    };
    TlsFileError(Problem problem, std::string certFile, std::string keyFile,
                 const std::string& text);
    Problem problem() const { return m_problem; }
    // The pair the file belongs to (either may be empty where it was not known).
    const std::string& certificateFile() const { return m_certFile; }
    const std::string& keyFile() const { return m_keyFile; }

  private:
    Problem m_problem;
    std::string m_certFile;
    std::string m_keyFile;
};

// What to do about a certificate or key the service cannot use: replace the pair, or have
// the service make a new one (ownFiles: the data folder's own files, which it makes when
// they are missing; else the files the settings name), after which clients must trust the
// new certificate. Empty for problems the error's own text settles (a missing file).
std::string tlsRepairAdvice(const TlsFileError& error, bool ownFiles);

// What makeSelfSignedCertificate made.
struct MadeTlsFiles {
    bool key = false;
    bool certificate = false;
    explicit operator bool() const { return key || certificate; }
};

// Makes the service's own key and self-signed certificate when they are missing: a missing
// key file gets a new key (mode 0600) and a new certificate; a missing certificate beside an
// existing key is made for that key, which stays as it was. The certificate names the host
// names given (and 127.0.0.1). Files are written whole or not at all. Throws TlsFileError
// naming the file.
MadeTlsFiles makeSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                       const std::vector<std::string>& hostNames);

// The start's report of what was made: the key and the certificate, or the certificate for
// the key that was there, with the certificate's fingerprint that clients are to trust.
std::string madeTlsFilesText(const MadeTlsFiles& made, const std::string& certFile,
                             const std::string& keyFile, const std::string& fingerprint);

// The service's context: TLS 1.2 or later, the certificate and its key (checked to belong
// together). Throws TlsFileError naming the file.
SslCtxPtr serverContext(const std::string& certFile, const std::string& keyFile);

// The kind of a refusal by the certificate check, from OpenSSL's verification result
// (X509_V_ERR_...): the certificate expired, names another host or address, is self-signed,
// or fails for another reason.
Failure certificateCheckFailure(long verifyResult);

// A client's context: TLS 1.2 or later; with a CA file, the server's certificate must chain
// to it (the host name is checked per connection). Throws ov::Error naming the file.
SslCtxPtr clientContext(const std::string& caFile);

}  // namespace ov::rpc
