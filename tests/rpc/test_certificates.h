#pragma once
// Real certificates for the TLS tests, made with OpenSSL as a test runs: a certificate
// authority, certificates it issues (valid, expired, for another name) and self-signed ones,
// each written as PEM files a server or a client's CA setting can use.
#include <chrono>
#include <string>
#include <vector>

namespace ov::rpc::test {

struct CertificateFiles {
    std::string certificate;
    std::string key;  // mode 0600, as the service wants it
};

struct CertificateRequest {
    std::string commonName = "orvane3 test";
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;
    // Valid from now + notBefore to now + notAfter.
    std::chrono::seconds notBefore = std::chrono::hours(-1);
    std::chrono::seconds notAfter = std::chrono::hours(24);
};

// A certificate authority with its own key; its certificate is what a client's CA file names.
class TestCertificateAuthority {
  public:
    // Writes "<folder>/<name>-ca.pem" and its key.
    TestCertificateAuthority(const std::string& folder, const std::string& name);
    const std::string& certificateFile() const { return m_files.certificate; }
    // A certificate for the request issued by this authority, written as "<folder>/<name>-*.pem".
    CertificateFiles issue(const CertificateRequest& request, const std::string& name) const;

  private:
    std::string m_folder;
    CertificateFiles m_files;
};

// A self-signed certificate for the request, written as "<folder>/<name>-*.pem".
CertificateFiles selfSignedCertificate(const std::string& folder, const std::string& name,
                                       const CertificateRequest& request);

}  // namespace ov::rpc::test
