/*
 * Tests the RC4-based blob cipher through known outputs for the built-in phrase, round trips with
 * a chosen phrase and argument checks. It also tests how blob_pass_phrase reads its phrase from
 * the settings file named by ORVANE3_SETTINGS. encrypt_buffer, decrypt_buffer and crypt_buffer
 * work in place and return 0 on success. Each settings test points the variable at a per-process
 * temporary file and removes it afterwards.
 */
#include "model/blob_cipher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/event_log.h"
#include "platform/settings.h"

namespace {

// Turns pairs of hex digits into bytes; the i + 1 < size bound drops an odd trailing digit.
std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(BlobCipher, KnownAnswersOfTheBuiltInPassPhrase) {
    // RC4 keyed with MD5("PLUMQATEROVINSK") = ee39fdddd42cf5860f4f67948ee0b170.
    std::vector<uint8_t> data = {'h', 'e', 'l', 'l', 'o'};
    // The buffer is encrypted in place, so data now holds the ciphertext.
    ASSERT_EQ(encrypt_buffer(data.size(), data.data(), default_blob_pass_phrase), 0);
    EXPECT_EQ(data, hex("37101527b7"));

    // The key stream past the first 256 bytes, where the state permutation has cycled.
    std::vector<uint8_t> zeros(300, 0);
    // Encrypting zeros leaves the key stream itself, so bytes 288 to 299 show the stream well past
    // its first 256 bytes.
    ASSERT_EQ(crypt_buffer(default_blob_pass_phrase, zeros.data(), zeros.size(), 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(zeros.begin(), zeros.begin() + 16),
              hex("5f75794bd81c783daff8fec8a07cb2cf"));
    EXPECT_EQ(std::vector<uint8_t>(zeros.begin() + 288, zeros.end()),
              hex("9c75a3a8a2c5587280c8aaff"));
}

TEST(BlobCipher, RoundTripAndWrongPhrase) {
    // A fixed seed gives the same 4099 bytes on every run.
    std::mt19937 rng(7);
    std::vector<uint8_t> plain(4099);
    for (auto& b : plain)
        b = static_cast<uint8_t>(rng());
    auto data = plain;
    ASSERT_EQ(encrypt_buffer(data.size(), data.data(), "secret"), 0);
    EXPECT_NE(data, plain);
    // A phrase differing only in case still returns 0 but yields other bytes, so the phrase is
    // case sensitive and nothing reports a wrong one.
    auto wrong = data;
    ASSERT_EQ(decrypt_buffer(wrong.size(), wrong.data(), "Secret"), 0);
    EXPECT_NE(wrong, plain);
    ASSERT_EQ(decrypt_buffer(data.size(), data.data(), "secret"), 0);
    EXPECT_EQ(data, plain);
}

TEST(BlobCipher, EmptyAndInvalidInput) {
    // Zero length with no buffer is accepted; a null phrase, or a null buffer with a non-zero
    // length, fails and leaves the data unchanged.
    EXPECT_EQ(crypt_buffer(default_blob_pass_phrase, nullptr, 0, 1), 0);
    std::vector<uint8_t> data = {1, 2, 3};
    EXPECT_NE(crypt_buffer(nullptr, data.data(), data.size(), 1), 0);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_NE(crypt_buffer("x", nullptr, 3, 1), 0);
}

class BlobPassPhrase : public testing::Test {
  protected:
    void SetUp() override {
        // The process id in the folder name keeps parallel test processes from sharing one
        // settings file.
        m_dir = std::filesystem::temp_directory_path() / ("ov_cipher_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "settings.conf").string();
        // The overwrite flag 1 replaces any value already in the environment.
        setenv("ORVANE3_SETTINGS", m_path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ORVANE3_SETTINGS");
        std::filesystem::remove_all(m_dir);
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

// Each call sees the latest write, and an empty text or a number-typed setting falls back to the
// built-in phrase.
TEST_F(BlobPassPhrase, SettingReplacesTheBuiltInPhrase) {
    EXPECT_EQ(blob_pass_phrase(), default_blob_pass_phrase);
    ov::platform::Settings settings(m_path);
    settings.set_text("BlobPassPhrase", "Другая фраза");
    EXPECT_EQ(blob_pass_phrase(), "Другая фраза");
    settings.set_text("BlobPassPhrase", "");
    EXPECT_EQ(blob_pass_phrase(), default_blob_pass_phrase);
    settings.set_number("BlobPassPhrase", 5);
    EXPECT_EQ(blob_pass_phrase(), default_blob_pass_phrase);
}

TEST_F(BlobPassPhrase, DamagedSettingsFileGivesTheBuiltInPhraseAndIsReported) {
    std::ofstream(m_path) << "BlobPassPhrase=text:mine\nbroken line\n";
    auto sink = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink scoped(sink);
    EXPECT_EQ(blob_pass_phrase(), default_blob_pass_phrase);
    auto events = sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_id, 0xC0000101u);
    EXPECT_EQ(events[0].type, ov::platform::event_type_error);
    EXPECT_NE(events[0].text.find(m_path), std::string::npos) << events[0].text;
    EXPECT_NE(events[0].text.find("line 2"), std::string::npos) << events[0].text;
}

}  // namespace
