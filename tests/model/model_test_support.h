#pragma once
// Shared pieces of the model tests: a private temporary folder with its own (empty)
// settings file, so the blob pass phrase is the built-in one whatever the machine holds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/blob_cipher.h"
#include "model/config_blob.h"

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ov-model-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Points ORVANE3_SETTINGS at a file in a private folder for the life of a test.
class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("ORVANE3_SETTINGS", m_folder.file("settings.conf").c_str(), 1); }
    void TearDown() override { unsetenv("ORVANE3_SETTINGS"); }
    TempFolder m_folder;
};

// Enciphers plain bytes the way the configuration is stored.
inline std::vector<uint8_t> enciphered(std::vector<uint8_t> plain,
                                       const char* phrase = default_blob_pass_phrase) {
    EXPECT_EQ(encrypt_buffer(plain.size(), plain.data(), phrase), 0);
    return plain;
}

inline std::vector<uint8_t> from_hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}
