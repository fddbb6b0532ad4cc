// The service's certificate and key at the start: what is made when they are missing (the
// certificate alone for a key that is there, which stays as it was), and a damaged or
// mismatched pair refused with what to do about it, for the service's own files and for
// files the settings name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "file_text.h"
#include "platform/data_folder.h"
#include "platform/event_log.h"
#include "rpc/rpc_server.h"
#include "rpc/tls.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

using ov::test::read_text;
using ::testing::HasSubstr;
using ::testing::Not;

class TlsFiles : public ::testing::Test {
  protected:
    TlsFiles() {
        platform::set_data_folder(m_dir.path().string());
        m_options.tcpPort = 1;  // never bound: the check reads the files only
    }

    std::string cert() const { return m_dir.file("orvane3-rpc-cert.pem"); }
    std::string key() const { return m_dir.file("orvane3-rpc-key.pem"); }

    // The texts of the events written while the start checked its files.
    std::vector<std::string> checkedStart() {
        auto sink = std::make_shared<platform::CapturingSink>();
        platform::ScopedLogSink scoped(sink);
        checkTlsListener(m_options);
        std::vector<std::string> texts;
        for (const auto& e : sink->events())
            texts.push_back(e.text);
        return texts;
    }

    TempDir m_dir;
    RpcServerOptions m_options;
};

TEST_F(TlsFiles, BothMissingMakesTheKeyAndTheCertificate) {
    const auto texts = checkedStart();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0],
                HasSubstr("made the TLS key '" + key() + "' and the certificate '" + cert() + "'"));
    EXPECT_THAT(texts[0], HasSubstr(certificateFileFingerprint(cert())));
}

// A missing certificate is made for the key that is there; the report says so, and the key
// file is left byte for byte.
TEST_F(TlsFiles, AMissingCertificateIsMadeForTheKeyThatIsThere) {
    ASSERT_TRUE(makeSelfSignedCertificate(cert(), key(), {"localhost"}));
    const std::string keyBytes = read_text(key());
    std::filesystem::remove(cert());

    const auto texts = checkedStart();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts[0], HasSubstr("made the TLS certificate '" + cert() + "' for the key '" +
                                    key() + "' that was there"));
    EXPECT_THAT(texts[0], Not(HasSubstr("made the TLS key")));
    EXPECT_THAT(texts[0], HasSubstr(certificateFileFingerprint(cert())));
    EXPECT_EQ(read_text(key()), keyBytes);
}

struct DamageCase {
    const char* label;
    bool ownFiles;
    // Spoils the pair (certificate, key) made beside it.
    void (*spoil)(const std::string& cert, const std::string& key, const TempDir& dir);
    TlsFileError::Problem problem;
    const char* told;
};

class DamagedPair : public TlsFiles, public ::testing::WithParamInterface<DamageCase> {};

// A pair the service cannot use stops the start with OpenSSL's reading and with what to do:
// replace both, or have new ones made (removing the own files, or the settings that name
// others), after which clients must trust the new certificate.
TEST_P(DamagedPair, IsRefusedWithWhatToDo) {
    const auto& c = GetParam();
    if (!c.ownFiles) {
        m_options.certificateFile = m_dir.file("named-cert.pem");
        m_options.keyFile = m_dir.file("named-key.pem");
    }
    const std::string certFile = c.ownFiles ? cert() : m_options.certificateFile;
    const std::string keyFile = c.ownFiles ? key() : m_options.keyFile;
    ASSERT_TRUE(makeSelfSignedCertificate(certFile, keyFile, {"localhost"}));
    c.spoil(certFile, keyFile, m_dir);
    const std::string certBytes = read_text(certFile);
    try {
        checkTlsListener(m_options);
        FAIL() << "a spoilt pair was taken";
    } catch (const TlsFileError& e) {
        EXPECT_EQ(e.problem(), c.problem);
        EXPECT_THAT(e.what(), HasSubstr(c.told));
        const std::string advice = tlsRepairAdvice(e, c.ownFiles);
        EXPECT_THAT(advice, HasSubstr("replace both files ('" + certFile + "' and '" + keyFile));
        EXPECT_THAT(advice, HasSubstr(c.ownFiles ? "or remove both and the service makes a new pair"
                                                 : "or remove those two settings"));
        EXPECT_THAT(advice, HasSubstr("trust its fingerprint"));
    }
    // Nothing is made over a file that is there.
    EXPECT_EQ(read_text(certFile), certBytes);
}

void damageCertificate(const std::string& cert, const std::string&, const TempDir&) {
    std::ofstream(cert, std::ios::trunc) << "-----BEGIN CERTIFICATE-----\nAAAA\n";
}
void damageKey(const std::string&, const std::string& key, const TempDir&) {
    std::ofstream(key, std::ios::trunc) << "-----BEGIN PRIVATE KEY-----\nAAAA\n";
}
void foreignKey(const std::string&, const std::string& key, const TempDir& dir) {
    ASSERT_TRUE(makeSelfSignedCertificate(dir.file("other-cert.pem"), dir.file("other-key.pem"),
                                          {"localhost"}));
    std::filesystem::copy_file(dir.file("other-key.pem"), key,
                               std::filesystem::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(
    Start, DamagedPair,
    ::testing::Values(
        DamageCase{"OwnCertificate", true, damageCertificate,
                   TlsFileError::Problem::certificate_unusable, "certificate cannot be used"},
        DamageCase{"OwnKey", true, damageKey, TlsFileError::Problem::key_unusable,
                   "key cannot be used"},
        DamageCase{"OwnPairMismatched", true, foreignKey, TlsFileError::Problem::pair_mismatch,
                   "key does not belong to the certificate"},
        DamageCase{"NamedCertificate", false, damageCertificate,
                   TlsFileError::Problem::certificate_unusable, "certificate cannot be used"},
        DamageCase{"NamedKey", false, damageKey, TlsFileError::Problem::key_unusable,
                   "key cannot be used"}),
    [](const ::testing::TestParamInfo<DamageCase>& row) { return row.param.label; });

// With the certificate missing and the key damaged, nothing is made and the advice is the
// same.
TEST_F(TlsFiles, ADamagedKeyWithoutCertificateIsRefusedWithWhatToDo) {
    std::ofstream(key()) << "not a key\n";
    ::chmod(key().c_str(), 0600);
    try {
        checkTlsListener(m_options);
        FAIL() << "a damaged key was taken";
    } catch (const TlsFileError& e) {
        EXPECT_EQ(e.problem(), TlsFileError::Problem::key_unusable);
        EXPECT_THAT(e.what(), HasSubstr("TLS file '" + key() + "': holds no private key"));
        EXPECT_THAT(tlsRepairAdvice(e, true), HasSubstr("'" + cert() + "' and '" + key() + "'"));
    }
    EXPECT_FALSE(std::filesystem::exists(cert()));
}

}  // namespace
}  // namespace ov::rpc::test
