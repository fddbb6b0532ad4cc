#pragma once
// Certificates made at run time with OpenSSL: a certificate authority and a server
// certificate it signed, the authority also written to a PEM file for the client to trust.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace ov::fakes {

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

class TestCertificates {
  public:
    // server_names: subjectAltName entries of the server certificate ("IP:127.0.0.1",
    // "DNS:localhost"). Throws std::runtime_error when OpenSSL fails.
    explicit TestCertificates(std::vector<std::string> server_names = {"IP:127.0.0.1",
                                                                       "DNS:localhost"});
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    X509* server_certificate() const { return m_server_cert.get(); }
    EVP_PKEY* server_key() const { return m_server_key.get(); }
    // A PEM file holding the authority's certificate; removed with this object.
    const std::string& ca_file() const { return m_ca_file; }

  private:
    PkeyPtr m_ca_key;
    X509Ptr m_ca_cert;
    PkeyPtr m_server_key;
    X509Ptr m_server_cert;
    std::string m_folder;
    std::string m_ca_file;
};

}  // namespace ov::fakes
