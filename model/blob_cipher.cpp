#include "model/blob_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "model/event_log_helper.h"
#include "platform/settings.h"

namespace {

// RC4 (OpenSSL 3 keeps it only in its legacy provider, which a stock system does not load).
class Rc4 {
  public:
    Rc4(const uint8_t* key, size_t key_length) {
        for (size_t n = 0; n < m_state.size(); ++n)
            m_state[n] = static_cast<uint8_t>(n);
        uint8_t j = 0;
        for (size_t n = 0; n < m_state.size(); ++n) {
            j = static_cast<uint8_t>(j + m_state[n] + key[n % key_length]);
            std::swap(m_state[n], m_state[j]);
        }
    }
    ~Rc4() { OPENSSL_cleanse(m_state.data(), m_state.size()); }
    Rc4(const Rc4&) = delete;
    Rc4& operator=(const Rc4&) = delete;

    void apply(uint8_t* data, size_t length) {
        for (size_t n = 0; n < length; ++n) {
            m_i = static_cast<uint8_t>(m_i + 1);
            m_j = static_cast<uint8_t>(m_j + m_state[m_i]);
            std::swap(m_state[m_i], m_state[m_j]);
            data[n] ^= m_state[static_cast<uint8_t>(m_state[m_i] + m_state[m_j])];
        }
    }

  private:
    std::array<uint8_t, 256> m_state{};
    uint8_t m_i = 0;
    uint8_t m_j = 0;
};

}  // namespace

std::string blob_pass_phrase() {
    try {
        auto phrase = ov::platform::Settings().text("BlobPassPhrase");
        if (phrase && !phrase->empty())
            return *phrase;
    } catch (const std::exception& e) {
        // The blob stays readable under the built-in phrase; the damaged file is named.
        report_event(0xC0000101, event_type_error, 4, e.what(), 7);
    }
    return default_blob_pass_phrase;
}

int crypt_buffer(const char* pass_phrase, uint8_t* data, size_t length, int /*encrypt*/) {
    // A stream cipher: both directions are the same operation.
    if (length == 0)
        return 0;
    if (pass_phrase == nullptr || data == nullptr)
        return crypt_error_cipher;
    // The 128-bit RC4 key derived from an MD5 hash without salt is the hash itself.
    std::array<uint8_t, 16> key{};
    unsigned int key_length = 0;
    if (EVP_Digest(pass_phrase, std::strlen(pass_phrase), key.data(), &key_length, EVP_md5(),
                   nullptr) != 1 ||
        key_length != key.size()) {
        return crypt_error_hash;
    }
    Rc4 rc4(key.data(), key.size());
    OPENSSL_cleanse(key.data(), key.size());
    rc4.apply(data, length);
    return 0;
}

int encrypt_buffer(size_t length, uint8_t* data, const char* pass_phrase) {
    return crypt_buffer(pass_phrase, data, length, 1);
}

int decrypt_buffer(size_t length, uint8_t* data, const char* pass_phrase) {
    return crypt_buffer(pass_phrase, data, length, 0);
}
