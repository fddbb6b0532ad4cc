#pragma once
// TLS pieces of the remote connections: the service's key and certificate, the contexts of
// both sides and certificate fingerprints.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// The same for the first certificate of a PEM file. Throws ov::Error naming the file.
std::string certificateFileFingerprint(const std::string& certFile);
// True when both texts are the same SHA-256 fingerprint, whatever their case and separators
// (colons or blanks); false when either is no fingerprint at all.
bool sameFingerprint(std::string_view a, std::string_view b);

// Makes the service's own key and self-signed certificate when they are missing: a missing
// key file gets a new key (mode 0600) and a new certificate; a missing certificate beside an
// existing key is made for that key. The certificate names the host names given (and
// 127.0.0.1). Files are written whole or not at all. Returns true when a file was made.
// Throws ov::Error naming the file.
bool makeSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                               const std::vector<std::string>& hostNames);

// The service's context: TLS 1.2 or later, the certificate and its key (checked to belong
// together). Throws ov::Error naming the file.
SslCtxPtr serverContext(const std::string& certFile, const std::string& keyFile);

// A client's context: TLS 1.2 or later; with a CA file, the server's certificate must chain
// to it (the host name is checked per connection). Throws ov::Error naming the file.
SslCtxPtr clientContext(const std::string& caFile);

}  // namespace ov::rpc
