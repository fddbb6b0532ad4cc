#include "sqlstore/config_secret.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sqlstore/db_error.h"

namespace ov::sqlstore {

namespace {

constexpr size_t salt_bytes = 16;
constexpr size_t nonce_bytes = 12;
constexpr size_t tag_bytes = 16;
constexpr size_t key_bytes = 32;
// Each load derives one key per secret; a few thousand rounds per value keep a load of the
// configuration quick while making a guessed pass phrase cost something.
constexpr int pbkdf2_rounds = 10000;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The derived key, wiped when it goes.
class SecretKey {
  public:
    SecretKey(const std::string& pass_phrase, const uint8_t* salt) {
        m_ok = PKCS5_PBKDF2_HMAC(pass_phrase.data(), static_cast<int>(pass_phrase.size()), salt,
                                 static_cast<int>(salt_bytes), pbkdf2_rounds, EVP_sha256(),
                                 static_cast<int>(m_key.size()), m_key.data()) == 1;
    }
    ~SecretKey() { OPENSSL_cleanse(m_key.data(), m_key.size()); }
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    bool ok() const { return m_ok; }
    const uint8_t* data() const { return m_key.data(); }

  private:
    std::array<uint8_t, key_bytes> m_key{};
    bool m_ok = false;
};

const uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

std::string base64(const std::vector<uint8_t>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

bool from_base64(std::string_view text, std::vector<uint8_t>& out) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    out.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(out.data(), bytes_of(text), static_cast<int>(text.size()));
    if (n < 0)
        return false;
    // EVP_DecodeBlock counts the padding as data bytes.
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        ++padding;
    if (padding > 2)
        return false;
    out.resize(static_cast<size_t>(n) - padding);
    return true;
}

[[noreturn]] void cipher_failed(std::string_view column, std::string_view where,
                                const std::string& cause) {
    throw own_error("The secret of column '" + std::string(column) + "' of " + std::string(where) +
                    " " + cause);
}

}  // namespace

std::string encipher_secret(std::string_view clear, std::string_view column, std::string_view where,
                            const std::string& pass_phrase) {
    if (clear.empty())
        return std::string();
    std::vector<uint8_t> out(salt_bytes + nonce_bytes + clear.size() + tag_bytes);
    uint8_t* salt = out.data();
    uint8_t* nonce = salt + salt_bytes;
    uint8_t* cipher = nonce + nonce_bytes;
    uint8_t* tag = cipher + clear.size();
    if (RAND_bytes(salt, static_cast<int>(salt_bytes + nonce_bytes)) != 1)
        cipher_failed(column, where, "cannot be enciphered: no random bytes");
    const SecretKey key(pass_phrase, salt);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!key.ok() || !context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(column),
                          static_cast<int>(column.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, bytes_of(clear),
                          static_cast<int>(clear.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_bytes),
                            tag) != 1) {
        cipher_failed(column, where, "cannot be enciphered");
    }
    return std::string(secret_marker) + base64(out);
}

std::string decipher_secret(std::string_view stored, std::string_view column,
                            std::string_view where, const std::string& pass_phrase) {
    if (stored.substr(0, secret_marker.size()) != secret_marker)
        return std::string(stored);
    std::vector<uint8_t> in;
    if (!from_base64(stored.substr(secret_marker.size()), in) ||
        in.size() < salt_bytes + nonce_bytes + tag_bytes) {
        cipher_failed(column, where, "is damaged: it is not the enciphered form");
    }
    const uint8_t* salt = in.data();
    const uint8_t* nonce = salt + salt_bytes;
    const uint8_t* cipher = nonce + nonce_bytes;
    const size_t cipher_size = in.size() - salt_bytes - nonce_bytes - tag_bytes;
    std::vector<uint8_t> tag(cipher + cipher_size, cipher + cipher_size + tag_bytes);
    std::string clear(cipher_size, '\0');
    const SecretKey key(pass_phrase, salt);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!key.ok() || !context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(column),
                          static_cast<int>(column.size())) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<uint8_t*>(clear.data()), &length, cipher,
                          static_cast<int>(cipher_size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_bytes),
                            tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<uint8_t*>(clear.data()) + length,
                            &length) != 1) {
        OPENSSL_cleanse(clear.data(), clear.size());
        cipher_failed(column, where,
                      "cannot be deciphered: it is damaged or was stored under another pass "
                      "phrase (setting BlobPassPhrase)");
    }
    return clear;
}

}  // namespace ov::sqlstore
