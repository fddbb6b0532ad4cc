#include "tests/rpc/test_certificates.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ov::rpc::test {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using FilePtr = std::unique_ptr<FILE, FileClose>;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("test certificate: " + what);
}

PkeyPtr newKey() {
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        fail("no key");
    return key;
}

PkeyPtr readKey(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "r"));
    PkeyPtr key(file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        fail("cannot read " + path);
    return key;
}

X509Ptr readCertificate(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "r"));
    X509Ptr cert(file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert)
        fail("cannot read " + path);
    return cert;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr)
        fail("extension " + value);
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    if (added != 1)
        fail("extension " + value);
}

// The certificate of `key` for the request, signed by `issuerKey` in the name of `issuer`
// (itself when null).
X509Ptr makeCertificate(const CertificateRequest& request, EVP_PKEY* key, bool ca, X509* issuer,
                        EVP_PKEY* issuerKey) {
    static long serial = 1;
    X509Ptr cert(X509_new());
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        fail("no certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(request.notBefore.count()));
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(request.notAfter.count()));
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert.get();
    addExtension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (ca)
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    std::string names;
    for (const std::string& dns : request.dnsNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const std::string& ip : request.ipAddresses)
        names += (names.empty() ? "IP:" : ",IP:") + ip;
    if (!names.empty())
        addExtension(cert.get(), signer, NID_subject_alt_name, names);
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        fail("cannot sign");
    return cert;
}

void writeFiles(const CertificateFiles& files, X509* cert, EVP_PKEY* key) {
    ::unlink(files.key.c_str());
    const int fd = ::open(files.key.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    FilePtr keyFile(fd >= 0 ? ::fdopen(fd, "w") : nullptr);
    if (!keyFile ||
        PEM_write_PrivateKey(keyFile.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail("cannot write " + files.key);
    FilePtr certFile(std::fopen(files.certificate.c_str(), "w"));
    if (!certFile || PEM_write_X509(certFile.get(), cert) != 1)
        fail("cannot write " + files.certificate);
}

CertificateFiles filesFor(const std::string& folder, const std::string& name) {
    return {folder + "/" + name + "-cert.pem", folder + "/" + name + "-key.pem"};
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& folder,
                                                   const std::string& name)
    : m_folder(folder), m_files(filesFor(folder, name + "-ca")) {
    CertificateRequest request;
    request.commonName = name + " test CA";
    PkeyPtr key = newKey();
    X509Ptr cert = makeCertificate(request, key.get(), true, nullptr, nullptr);
    writeFiles(m_files, cert.get(), key.get());
}

CertificateFiles TestCertificateAuthority::issue(const CertificateRequest& request,
                                                 const std::string& name) const {
    const PkeyPtr caKey = readKey(m_files.key);
    const X509Ptr caCert = readCertificate(m_files.certificate);
    PkeyPtr key = newKey();
    X509Ptr cert = makeCertificate(request, key.get(), false, caCert.get(), caKey.get());
    const CertificateFiles files = filesFor(m_folder, name);
    writeFiles(files, cert.get(), key.get());
    return files;
}

CertificateFiles selfSignedCertificate(const std::string& folder, const std::string& name,
                                       const CertificateRequest& request) {
    PkeyPtr key = newKey();
    X509Ptr cert = makeCertificate(request, key.get(), false, nullptr, nullptr);
    const CertificateFiles files = filesFor(folder, name);
    writeFiles(files, cert.get(), key.get());
    return files;
}

}  // namespace ov::rpc::test
