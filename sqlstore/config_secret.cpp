/*
 * Enciphers and deciphers single secret strings of the configuration tables with AES-256-GCM
 * through OpenSSL. encipher_secret lays salt, nonce, cipher text and tag out in one buffer, takes
 * its salt and PBKDF2 key from the process-wide KeyCache, binds the column name in as associated
 * data and returns the marker plus base64. decipher_secret splits that same layout back apart and
 * turns any failure into a DbError through cipher_failed. KeyCache is shared by every call under
 * one mutex, while SecretKey borrows a key from it and wipes its own copy when it goes.
 */
#include "sqlstore/config_secret.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sqlstore/db_error.h"

namespace ov::sqlstore {

namespace {

constexpr size_t salt_bytes = 16;
// Twelve bytes is the default GCM IV length of EVP_aes_256_gcm, so no IV length needs to be set on
// the context.
constexpr size_t nonce_bytes = 12;
constexpr size_t tag_bytes = 16;
constexpr size_t key_bytes = 32;
// A guessed pass phrase costs this many rounds per salt. Keys are kept per salt (below), so
// the rounds are paid once per save that wrote the rows, not once per secret.
constexpr int pbkdf2_rounds = 10000;
// Keys kept at the most before the cache starts again.
constexpr size_t kept_keys = 64;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

using Key = std::array<uint8_t, key_bytes>;
using Salt = std::array<uint8_t, salt_bytes>;

// Derived keys by pass phrase and salt, and the salt this process enciphers under for a pass
// phrase: every secret of a save shares the salt (each has its own random nonce), so a load
// of a thousand devices' communities derives one key instead of a thousand. The pass
// phrase itself is kept only as its digest; keys are wiped when they go.
class KeyCache {
  public:
    // A function-local static is built once, even when the first calls come from several threads
    // at once.
    static KeyCache& instance() {
        static KeyCache cache;
        return cache;
    }
    ~KeyCache() { clear(); }
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;

    // The cache id is the 32-byte digest followed by the 16 salt bytes, 48 bytes in all. A miss
    // derives the key under the lock, so concurrent first uses wait instead of each paying the
    // rounds. Returns false when the digest or the derivation fails.
    bool key_for(const std::string& pass_phrase, const uint8_t* salt, Key& key) {
        std::string id = digest(pass_phrase);
        if (id.empty())
            return false;
        id.append(reinterpret_cast<const char*>(salt), salt_bytes);
        std::lock_guard lock(m_mutex);
        if (auto found = m_keys.find(id); found != m_keys.end()) {
            key = found->second;
            return true;
        }
        if (PKCS5_PBKDF2_HMAC(pass_phrase.data(), static_cast<int>(pass_phrase.size()), salt,
                              static_cast<int>(salt_bytes), pbkdf2_rounds, EVP_sha256(),
                              static_cast<int>(key.size()), key.data()) != 1)
            return false;
        // At 64 keys every kept key is wiped and dropped, not just one, so the map restarts at one
        // entry.
        if (m_keys.size() >= kept_keys)
            clear_keys();
        m_keys.emplace(std::move(id), key);
        return true;
    }

    // The first call for a pass phrase draws a random salt, and every later call in this process
    // returns that same salt. clear() wipes only keys, so salts stay for the life of the process.
    bool salt_for(const std::string& pass_phrase, uint8_t* salt) {
        const std::string id = digest(pass_phrase);
        if (id.empty())
            return false;
        std::lock_guard lock(m_mutex);
        auto found = m_salts.find(id);
        if (found == m_salts.end()) {
            Salt fresh{};
            if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
                return false;
            found = m_salts.emplace(id, fresh).first;
        }
        std::copy(found->second.begin(), found->second.end(), salt);
        return true;
    }

  private:
    KeyCache() = default;

    // The buffer is sized for any digest and then trimmed to SHA-256's 32 bytes. An empty result
    // marks a failure, since a real digest is never empty.
    static std::string digest(const std::string& pass_phrase) {
        std::string out(EVP_MAX_MD_SIZE, '\0');
        unsigned int size = 0;
        if (EVP_Digest(pass_phrase.data(), pass_phrase.size(),
                       reinterpret_cast<unsigned char*>(out.data()), &size, EVP_sha256(),
                       nullptr) != 1)
            return std::string();
        out.resize(size);
        return out;
    }
    // Callers must already hold m_mutex; key_for and clear both take it before calling.
    void clear_keys() {
        for (auto& [id, key] : m_keys)
            OPENSSL_cleanse(key.data(), key.size());
        m_keys.clear();
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        clear_keys();
    }

    std::mutex m_mutex;
    // Guarded by m_mutex; keyed by the pass phrase's digest (and the salt, for keys).
    std::map<std::string, Key> m_keys;
    std::map<std::string, Salt> m_salts;
};

// A derived key, wiped when it goes.
class SecretKey {
  public:
    // When key_for fails, m_key stays all zero, so data() may be used only after ok() is true.
    SecretKey(const std::string& pass_phrase, const uint8_t* salt)
        : m_ok(KeyCache::instance().key_for(pass_phrase, salt, m_key)) {}
    ~SecretKey() { OPENSSL_cleanse(m_key.data(), m_key.size()); }
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    bool ok() const { return m_ok; }
    const uint8_t* data() const { return m_key.data(); }

  private:
    Key m_key{};
    bool m_ok = false;
};

const uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Four characters for every three bytes rounded up, plus one for the NUL that EVP_EncodeBlock
// writes and the resize then drops. For a one-byte secret, 16+12+1+16 = 45 bytes give 60
// characters.
std::string base64(const std::vector<uint8_t>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Only whole groups of four characters are accepted, and each group decodes to three bytes. For
// example, a 44-byte buffer encodes to 60 characters ending in one '='. It decodes to 45 bytes,
// and the resize trims it back to 44.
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
    // Valid base64 ends in at most two '=', so more means the text was not made by base64().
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

// An empty secret returns an empty string with no marker, and decipher_secret later passes it
// through unchanged. Output layout: salt, nonce, cipher text of the clear text's length, then tag.
std::string encipher_secret(std::string_view clear, std::string_view column, std::string_view where,
                            const std::string& pass_phrase) {
    if (clear.empty())
        return std::string();
    std::vector<uint8_t> out(salt_bytes + nonce_bytes + clear.size() + tag_bytes);
    uint8_t* salt = out.data();
    uint8_t* nonce = salt + salt_bytes;
    uint8_t* cipher = nonce + nonce_bytes;
    uint8_t* tag = cipher + clear.size();
    // The shared salt lets every secret of a pass phrase reuse one derived key. The nonce is drawn
    // fresh for each value because GCM must never repeat a nonce under the same key.
    if (!KeyCache::instance().salt_for(pass_phrase, salt) ||
        RAND_bytes(nonce, static_cast<int>(nonce_bytes)) != 1)
        cipher_failed(column, where, "cannot be enciphered: no random bytes");
    const SecretKey key(pass_phrase, salt);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The first update, with no output buffer, feeds the column name as associated data. GCM adds
    // no padding, so the cipher text fills exactly clear.size() bytes and Final writes nothing
    // more.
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

// Text without the marker is returned unchanged. The stored bytes must hold at least 44 bytes,
// which is salt, nonce and tag around an empty cipher text.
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
    // The tag is copied because EVP_CTRL_GCM_SET_TAG takes a non-const pointer.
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
        // Any clear text already decrypted is wiped before the throw, so it does not linger in
        // freed memory.
        OPENSSL_cleanse(clear.data(), clear.size());
        cipher_failed(column, where,
                      "cannot be deciphered: it is damaged or was stored under another pass "
                      "phrase (setting BlobPassPhrase)");
    }
    return clear;
}

}  // namespace ov::sqlstore
