/*
 * The service's TLS files and contexts. makeSelfSignedCertificate makes a P-256 key and a
 * self-signed certificate when they are missing, writing each through a temporary file and a
 * rename. certificateFingerprint and sameFingerprint compare certificates by their SHA-256.
 * serverContext and clientContext build SSL_CTX objects with the same protocol options. A file
 * problem throws TlsFileError, carrying a Problem and the cert and key pair, which tlsRepairAdvice
 * turns into advice. requireReadable runs before OpenSSL opens a file, so the system's reason is
 * the one reported.
 */
#include "rpc/tls.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/error.h"
#include "platform/fd_write.h"
#include "platform/unique_fd.h"
#include "rpc/stream.h"

namespace ov::rpc {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// The validity given to made certificates, counted from now by X509_time_adj_ex.
constexpr int kCertificateDays = 3650;

// Any stat failure counts as missing, and makeSelfSignedCertificate then makes the file.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

using Problem = TlsFileError::Problem;

// The pair a file belongs to, where it is known, goes with the error for the start's advice.
[[noreturn]] void failFile(const std::string& path, const std::string& what,
                           const std::string& cause, Problem problem = Problem::not_made,
                           const std::string& certFile = {}, const std::string& keyFile = {}) {
    // The text reads "TLS file '<path>': <what>: <cause>". The Problem defaults to not_made, for
    // the files this code writes.
    throw TlsFileError(problem, certFile, keyFile,
                       "TLS file '" + path + "': " + what + ": " + cause);
}

// The system's reason for a file that cannot be opened, before OpenSSL would give its own
// less plain one.
void requireReadable(const std::string& path, const std::string& certFile,
                     const std::string& keyFile) {
    // access checks with the process's real user and group; on failure errno carries the reason.
    if (::access(path.c_str(), R_OK) != 0)
        failFile(path, "cannot be read", errno_text(errno), Problem::unreadable, certFile, keyFile);
}

// Writes a file whole or not at all: a temporary file beside it, then a rename.
void writeFileAtomically(const std::string& path, const std::string& content, mode_t mode) {
    // mkstemp replaces the six X's and creates the file with mode 0600. The file sits in the same
    // directory, so the rename replaces the target in one step.
    std::string temp = path + ".tmp-XXXXXX";
    platform::UniqueFd fd(::mkstemp(temp.data()));
    if (!fd.valid())
        failFile(path, "cannot be created", errno_text(errno));
    // errno is saved before unlink can overwrite it, and the temporary file is removed on every
    // failure after it was made.
    auto fail = [&](const char* what) {
        const int err = errno;
        ::unlink(temp.c_str());
        failFile(path, what, errno_text(err));
    };
    // The mode is set before any content is written, so the final path appears with its mode
    // already in place: 0600 for a key, 0644 for a certificate.
    if (::fchmod(fd.get(), mode) != 0)
        fail("cannot set its mode");
    if (!ov::platform::write_all(fd.get(), content.data(), content.size()))
        fail("cannot be written");
    // fsync before the rename, so a crash cannot leave a renamed but empty file.
    if (::fsync(fd.get()) != 0)
        fail("cannot be written");
    fd.reset();
    if (::rename(temp.c_str(), path.c_str()) != 0)
        fail("cannot be put in place");
}

// Copies a memory BIO's bytes out; the BIO keeps its own buffer and frees it with itself.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

PkeyPtr readKey(const std::string& keyFile, const std::string& certFile) {
    requireReadable(keyFile, certFile, keyFile);
    BioPtr bio(BIO_new_file(keyFile.c_str(), "r"));
    if (!bio)
        failFile(keyFile, "cannot be read", opensslErrors(), Problem::unreadable, certFile,
                 keyFile);
    // Takes the first private key in PEM form; a file without one is key_unusable.
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        failFile(keyFile, "holds no private key", opensslErrors(), Problem::key_unusable, certFile,
                 keyFile);
    return key;
}

PkeyPtr makeKey(const std::string& keyFile) {
    // An EC key on the P-256 curve.
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        failFile(keyFile, "key generation failed", opensslErrors());
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        failFile(keyFile, "key cannot be written", opensslErrors());
    std::string pem = bioText(bio.get());
    writeFileAtomically(keyFile, pem, 0600);
    // Wipes the in-memory PEM copy of the key once it is on disk.
    OPENSSL_cleanse(pem.data(), pem.size());
    return key;
}

// The certificate is both issuer and subject in the context, so "hash" derives the subject key
// identifier from its own public key. X509_add_ext copies the extension, so it is freed here
// either way.
void addExtension(X509* cert, int nid, const std::string& value, const std::string& certFile) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr)
        failFile(certFile, "certificate extension '" + value + "' refused", opensslErrors());
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    if (added != 1)
        failFile(certFile, "certificate extension '" + value + "' refused", opensslErrors());
}

void makeCertificate(const std::string& certFile, EVP_PKEY* key,
                     const std::vector<std::string>& hostNames) {
    X509Ptr cert(X509_new());
    auto fail = [&](const char* what) { failFile(certFile, what, opensslErrors()); };
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        fail("certificate cannot be made");

    // A random positive serial, so a remade certificate is never taken for the old one.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        fail("no random serial number");
    // Clearing the top bit keeps the DER integer positive: at most 127 random bits.
    serial[0] &= 0x7F;
    BnPtr bn(BN_bin2bn(serial, sizeof serial, nullptr));
    if (!bn || BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())) == nullptr)
        fail("no serial number");

    // notBefore lies one hour back, so a peer whose clock runs a little behind still accepts the
    // certificate; notAfter is 3650 days ahead.
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
        X509_time_adj_ex(X509_getm_notAfter(cert.get()), kCertificateDays, 0, nullptr) == nullptr ||
        X509_set_pubkey(cert.get(), key) != 1)
        fail("certificate cannot be made");

    const std::string commonName = hostNames.empty() ? "localhost" : hostNames.front();
    X509_NAME* name = X509_get_subject_name(cert.get());
    // Issuer is set to the subject name, since the certificate signs itself.
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Orvane 3"), -1, -1,
                                   0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), name) != 1)
        fail("certificate name cannot be set");

    std::string altNames;
    for (const std::string& host : hostNames) {
        if (host.empty() || host.find_first_of(",:") != std::string::npos)
            continue;
        altNames += "DNS:" + host + ",";
    }
    altNames += "IP:127.0.0.1";
    // These mark an end-entity certificate for server authentication that signs nothing but
    // handshakes.
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE", certFile);
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature", certFile);
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth", certFile);
    addExtension(cert.get(), NID_subject_key_identifier, "hash", certFile);
    addExtension(cert.get(), NID_subject_alt_name, altNames, certFile);
    // Signed with its own key, over SHA-256.
    if (X509_sign(cert.get(), key, EVP_sha256()) <= 0)
        fail("certificate cannot be signed");

    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1)
        fail("certificate cannot be written");
    writeFileAtomically(certFile, bioText(bio.get()), 0644);
}

// Drops colons and blanks and lowers the case; any other character makes the result empty. "AB:cd"
// gives "abcd", and "AB-cd" gives "".
std::string hexDigits(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits;
}

// Renegotiation is refused. IGNORE_UNEXPECTED_EOF makes a peer that closes without a close notify
// read as SSL_ERROR_ZERO_RETURN, which TlsStream::readSome takes as an end.
void setCommonOptions(SSL_CTX* ctx) {
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
}

}  // namespace

// Each byte becomes two upper-case hex digits with colons between them: 32 bytes of SHA-256 give
// 95 characters.
std::string certificateFingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        throw Error("TLS certificate: no SHA-256 fingerprint: " + opensslErrors());
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        if (i != 0)
            text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

std::string certificateFileFingerprint(const std::string& certFile) {
    // Only the certificate's side of the pair is known here, so the key file stays empty in any
    // error.
    requireReadable(certFile, certFile, {});
    BioPtr bio(BIO_new_file(certFile.c_str(), "r"));
    if (!bio)
        failFile(certFile, "cannot be read", opensslErrors(), Problem::unreadable, certFile);
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert)
        failFile(certFile, "holds no certificate", opensslErrors(), Problem::certificate_unusable,
                 certFile);
    return certificateFingerprint(cert.get());
}

// Requires exactly 64 hex digits, so two empty or malformed texts never match.
bool sameFingerprint(std::string_view a, std::string_view b) {
    const std::string x = hexDigits(a);
    return x.size() == 64 && x == hexDigits(b);
}

// Three cases. A missing key gives a new key and a new certificate, replacing any certificate
// there. An existing key with a missing certificate gives a certificate for that key. When both
// exist nothing is made, and neither file is checked here.
MadeTlsFiles makeSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                       const std::vector<std::string>& hostNames) {
    MadeTlsFiles made;
    if (!exists(keyFile)) {
        PkeyPtr key = makeKey(keyFile);
        made.key = true;
        // The key is on disk before the certificate; if the certificate fails, the next call reads
        // that key instead.
        makeCertificate(certFile, key.get(), hostNames);
        made.certificate = true;
        return made;
    }
    if (!exists(certFile)) {
        PkeyPtr key = readKey(keyFile, certFile);
        makeCertificate(certFile, key.get(), hostNames);
        made.certificate = true;
    }
    return made;
}

// Empty when nothing was made.
std::string madeTlsFilesText(const MadeTlsFiles& made, const std::string& certFile,
                             const std::string& keyFile, const std::string& fingerprint) {
    const std::string trusted = " (SHA-256 fingerprint " + fingerprint +
                                "; clients are asked to trust it once, by that fingerprint)";
    if (made.key)
        return "made the TLS key '" + keyFile + "' and the certificate '" + certFile + "'" +
               trusted;
    if (made.certificate)
        return "made the TLS certificate '" + certFile + "' for the key '" + keyFile +
               "' that was there, which stays as it was" + trusted;
    return {};
}

TlsFileError::TlsFileError(Problem problem, std::string certFile, std::string keyFile,
                           const std::string& text)
    : Error(text),
      m_problem(problem),
      m_certFile(std::move(certFile)),
      m_keyFile(std::move(keyFile)) {}

// Only damaged or mismatched pairs get advice; unreadable and not_made return empty. With only the
// key known as "k.pem", the pair reads "'k.pem' and its certificate".
std::string tlsRepairAdvice(const TlsFileError& error, bool ownFiles) {
    if (error.problem() != Problem::certificate_unusable &&
        error.problem() != Problem::key_unusable && error.problem() != Problem::pair_mismatch)
        return {};
    std::string pair;
    if (!error.certificateFile().empty() && !error.keyFile().empty())
        pair = "'" + error.certificateFile() + "' and '" + error.keyFile() + "'";
    else
        pair = "'" + (error.certificateFile().empty() ? error.keyFile() : error.certificateFile()) +
               "' and its " + (error.certificateFile().empty() ? "certificate" : "key");
    const std::string trust =
        "; clients that trusted the old certificate then refuse the new one until they trust "
        "its fingerprint, which the start writes to the log (remove the server's entry under "
        "[TrustedCertificates] in their settings and they ask again)";
    // Own files are fixed by removing both; files named in the settings by removing those
    // settings.
    if (ownFiles)
        return "replace both files (" + pair +
               ") with a certificate and the key that belongs to it, or remove both and the "
               "service makes a new pair at its next start" +
               trust;
    return "replace both files (" + pair +
           ", named by RpcCertificateFile and RpcKeyFile) with a certificate and the key that "
           "belongs to it, or remove those two settings and the service makes a pair of its own "
           "in the data folder at its next start" +
           trust;
}

// The certificate chain comes first, then the key, then a final pair check; each file is checked
// for reading just before OpenSSL opens it.
SslCtxPtr serverContext(const std::string& certFile, const std::string& keyFile) {
    ERR_clear_error();
    SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx)
        throw Error("TLS server context cannot be made: " + opensslErrors());
    setCommonOptions(ctx.get());
    requireReadable(certFile, certFile, keyFile);
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), certFile.c_str()) != 1)
        failFile(certFile, "certificate cannot be used", opensslErrors(),
                 Problem::certificate_unusable, certFile, keyFile);
    requireReadable(keyFile, certFile, keyFile);
    if (SSL_CTX_use_PrivateKey_file(ctx.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        // OpenSSL compares the key with the certificate as it takes it.
        const unsigned long error = ERR_peek_last_error();
        if (ERR_GET_LIB(error) == ERR_LIB_X509 &&
            ERR_GET_REASON(error) == X509_R_KEY_VALUES_MISMATCH)
            failFile(keyFile, "key does not belong to the certificate '" + certFile + "'",
                     opensslErrors(), Problem::pair_mismatch, certFile, keyFile);
        failFile(keyFile, "key cannot be used", opensslErrors(), Problem::key_unusable, certFile,
                 keyFile);
    }
    if (SSL_CTX_check_private_key(ctx.get()) != 1)
        failFile(keyFile, "key does not belong to the certificate '" + certFile + "'",
                 opensslErrors(), Problem::pair_mismatch, certFile, keyFile);
    return ctx;
}

// Any code not listed, such as an untrusted issuer, becomes certificateRejected.
Failure certificateCheckFailure(long verifyResult) {
    switch (verifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return Failure::certificateExpired;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return Failure::certificateWrongName;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return Failure::certificateSelfSigned;
        default:
            return Failure::certificateRejected;
    }
}

// With an empty caFile the handshake verifies nothing, and TlsStream::fail then never reports a
// certificate refusal, since `checked` needs SSL_VERIFY_PEER. With a CA file, a chain that does
// not verify fails the handshake.
SslCtxPtr clientContext(const std::string& caFile) {
    ERR_clear_error();
    SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx)
        throw Error("TLS client context cannot be made: " + opensslErrors());
    setCommonOptions(ctx.get());
    if (!caFile.empty()) {
        if (SSL_CTX_load_verify_locations(ctx.get(), caFile.c_str(), nullptr) != 1)
            failFile(caFile, "CA certificates cannot be loaded", opensslErrors(),
                     Problem::certificate_unusable);
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    } else {
        // Checked by fingerprint once the handshake is done, before anything is sent.
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    }
    return ctx;
}

}  // namespace ov::rpc
