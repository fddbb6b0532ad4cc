/*
 * Builds a throwaway PKI at construction. It makes an EC P-256 authority that signs itself, then a
 * server key and certificate signed by that authority, carrying the given subjectAltName entries.
 * It then writes the authority's certificate as PEM into a fresh directory under /tmp, which the
 * destructor removes again. Keys and certificates are held by the unique_ptr aliases, so those
 * built before an exception are freed.
 */
#include "tests/fakes/smtp/test_certificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace ov::fakes {
namespace {

PkeyPtr make_key() {
    // Each call generates a fresh P-256 key, so every instance has its own key pairs.
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        throw std::runtime_error("test certificates: key generation failed");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Setting issuer and subject lets "hash" and "keyid" extension values read the subject's and
    // issuer's keys and identifiers.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr)
        throw std::runtime_error(std::string("test certificates: extension ") + value);
    // X509_add_ext copies the extension, so the local one is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509Ptr make_certificate(const char* common_name, EVP_PKEY* key, X509* issuer, long serial) {
    X509Ptr cert(X509_new());
    if (!cert)
        throw std::runtime_error("test certificates: X509_new failed");
    // The value 2 means an X.509 v3 certificate, which the extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // The certificate is valid from one hour in the past, which tolerates clock skew, to 24 hours
    // ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Orvane tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // With no issuer the certificate names itself, making it self-signed once signed with its own
    // key.
    X509_set_issuer_name(cert.get(),
                         X509_get_subject_name(issuer != nullptr ? issuer : cert.get()));
    return cert;
}

void sign(X509* cert, EVP_PKEY* key) {
    if (X509_sign(cert, key, EVP_sha256()) <= 0) {
        throw std::runtime_error("test certificates: signing failed");
    }
}

}  // namespace

TestCertificates::TestCertificates(std::vector<std::string> server_names) {
    m_ca_key = make_key();
    m_ca_cert = make_certificate("Orvane test authority", m_ca_key.get(), nullptr, 1);
    // CA:TRUE and keyCertSign let the server certificate verify against this authority. The
    // subject key identifier must exist before the server's "keyid" authority key identifier
    // copies it.
    add_extension(m_ca_cert.get(), m_ca_cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(m_ca_cert.get(), m_ca_cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(m_ca_cert.get(), m_ca_cert.get(), NID_subject_key_identifier, "hash");
    sign(m_ca_cert.get(), m_ca_key.get());

    m_server_key = make_key();
    m_server_cert = make_certificate("Orvane test server", m_server_key.get(), m_ca_cert.get(), 2);
    std::string names;
    for (const std::string& n : server_names)
        names += (names.empty() ? "" : ",") + n;
    add_extension(m_server_cert.get(), m_ca_cert.get(), NID_basic_constraints, "CA:FALSE");
    add_extension(m_server_cert.get(), m_ca_cert.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(m_server_cert.get(), m_ca_cert.get(), NID_ext_key_usage, "serverAuth");
    add_extension(m_server_cert.get(), m_ca_cert.get(), NID_authority_key_identifier, "keyid");
    // An empty list leaves subjectAltName out entirely.
    if (!names.empty()) {
        add_extension(m_server_cert.get(), m_ca_cert.get(), NID_subject_alt_name, names.c_str());
    }
    sign(m_server_cert.get(), m_ca_key.get());

    // mkdtemp replaces the six X characters in place, so the buffer must be a writable array.
    char folder[] = "/tmp/ov-test-pki-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        throw std::runtime_error("test certificates: mkdtemp failed");
    m_folder = folder;
    m_ca_file = m_folder + "/ca.pem";
    FILE* file = fopen(m_ca_file.c_str(), "w");
    if (file == nullptr)
        throw std::runtime_error("test certificates: cannot write " + m_ca_file);
    // The file is closed before the result is checked, so the handle is released on both paths.
    const bool written = PEM_write_X509(file, m_ca_cert.get()) == 1;
    fclose(file);
    if (!written)
        throw std::runtime_error("test certificates: cannot write " + m_ca_file);
}

// The file is removed first because rmdir only deletes an empty directory.
TestCertificates::~TestCertificates() {
    if (!m_ca_file.empty())
        ::unlink(m_ca_file.c_str());
    if (!m_folder.empty())
        ::rmdir(m_folder.c_str());
}

}  // namespace ov::fakes
