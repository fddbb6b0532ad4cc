/*
 * Implements the server-side checks for the SASL mechanisms: base64 coding of exchange lines,
 * CRAM-MD5 as an HMAC-MD5 of the challenge keyed by the password, and DIGEST-MD5 by parsing the
 * key=value fields and recomputing the digest. The two DIGEST-MD5 entry points share digest_value
 * and differ only in the A2 string: "AUTHENTICATE:" plus digest-uri for the client's response, and
 * ":" plus digest-uri for the server's rspauth. MD5 and HMAC come from OpenSSL's EVP interface,
 * and a failure there throws std::runtime_error.
 */
#include "tests/fakes/smtp/sasl_check.h"

#include <openssl/evp.h>

#include <cstdint>
#include <stdexcept>

namespace ov::fakes {
namespace {

// Lowercase hex, two characters per byte, high nibble first, so byte 0xA7 becomes "a7".
std::string hex(const unsigned char* data, size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
    return out;
}

std::string md5_raw(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest writes the digest length into size (16 for MD5). The raw bytes are returned
    // rather than hex because A1 embeds the binary MD5.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// A missing key yields an empty string, so an absent field adds nothing between its colons instead
// of failing.
std::string field(const std::map<std::string, std::string>& fields, const std::string& key) {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// HEX(MD5(A1)) with A1 = MD5(user:realm:password) ":" nonce ":" cnonce [":" authzid].
std::string digest_ha1(const std::map<std::string, std::string>& f, std::string_view password) {
    std::string a1 =
        md5_raw(field(f, "username") + ":" + field(f, "realm") + ":" + std::string(password));
    a1 += ":" + field(f, "nonce") + ":" + field(f, "cnonce");
    // authzid is appended whenever the key is present, so an empty authzid= value still adds the
    // trailing colon.
    if (f.count("authzid") != 0)
        a1 += ":" + field(f, "authzid");
    return md5_hex(a1);
}

// Computes HEX(MD5(HA1 ":" nonce ":" nc ":" cnonce ":" qop ":" HEX(MD5(A2)))), with A2 chosen by
// the caller.
std::string digest_value(const std::map<std::string, std::string>& f, std::string_view password,
                         const std::string& a2) {
    return md5_hex(digest_ha1(f, password) + ":" + field(f, "nonce") + ":" + field(f, "nc") + ":" +
                   field(f, "cnonce") + ":" + field(f, "qop") + ":" + md5_hex(a2));
}

}  // namespace

// Shifts each byte into acc and emits a 6-bit symbol whenever at least six bits are waiting, so
// fewer than six unread bits remain after each byte. Example: "M" (0x4D, 01001101) emits 010011 =
// 19 = 'T' and keeps 01; the tail 010000 = 16 gives 'Q', and padding makes "TQ==".
std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = acc << 8 | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[acc >> bits & 63];
        }
    }
    // The 2 or 4 leftover bits are left-aligned in a final symbol by shifting in zeros.
    if (bits > 0)
        out += kAlphabet[acc << (6 - bits) & 63];
    // Pads with '=' to a multiple of four characters. Empty input stays empty.
    while (out.size() % 4 != 0)
        out += '=';
    return out;
}

// Gathers six bits per symbol and emits a byte each time eight have collected. Leftover bits under
// eight at the end are dropped.
std::optional<std::string> base64_decode(std::string_view text) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            // '=' is counted but not decoded. Any data symbol after one rejects the text, so
            // padding can only come at the end.
            ++padding;
            continue;
        } else {
            // Whitespace and line breaks are rejected too, so callers must pass a single stripped
            // line.
            return std::nullopt;
        }
        if (padding != 0)
            return std::nullopt;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(acc >> bits & 0xFF);
        }
    }
    // The total length, padding included, must be a multiple of four, with at most two '='. Empty
    // text passes and decodes to an empty string.
    if ((text.size() % 4) != 0 || padding > 2)
        return std::nullopt;
    return out;
}

std::string md5_hex(std::string_view bytes) {
    std::string raw = md5_raw(bytes);
    return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// EVP_Q_mac with "HMAC" and digest "MD5" keys the MAC with the password bytes, and a null return
// throws. The result is the user, a space, then 32 lowercase hex digits.
std::string cram_md5_response(std::string_view user, std::string_view password,
                              std::string_view challenge) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t size = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "MD5", nullptr, password.data(), password.size(),
                  reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), mac,
                  sizeof mac, &size) == nullptr) {
        throw std::runtime_error("HMAC-MD5 failed");
    }
    return std::string(user) + " " + hex(mac, size);
}

// Reads key=value pairs separated by commas, spaces or tabs. A quoted value ends at the next
// unescaped quote, and a backslash keeps the following character literally. An unquoted value runs
// to the next comma. Example: realm="a\"b",qop=auth gives realm = a"b and qop = auth.
std::optional<std::map<std::string, std::string>> digest_fields(std::string_view text) {
    std::map<std::string, std::string> fields;
    size_t i = 0;
    auto skip_separators = [&] {
        while (i < text.size() && (text[i] == ',' || text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skip_separators();
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        // Leftover text with no '=' fails the whole parse.
        if (eq == std::string_view::npos)
            return std::nullopt;
        std::string key(text.substr(i, eq - i));
        i = eq + 1;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i++];
            }
            // A quote that is never closed fails the parse.
            if (i >= text.size())
                return std::nullopt;
            ++i;
        } else {
            // An unquoted value keeps any trailing spaces up to the comma.
            while (i < text.size() && text[i] != ',')
                value += text[i++];
        }
        // When a key repeats, the last value wins.
        fields[key] = value;
        skip_separators();
    }
    return fields;
}

// For the client's response, A2 is "AUTHENTICATE:" followed by the digest-uri field.
std::string digest_md5_response(const std::map<std::string, std::string>& fields,
                                std::string_view password) {
    return digest_value(fields, password, "AUTHENTICATE:" + field(fields, "digest-uri"));
}

// rspauth reuses the same computation with nothing before the colon in A2.
std::string digest_md5_rspauth(const std::map<std::string, std::string>& fields,
                               std::string_view password) {
    return digest_value(fields, password, ":" + field(fields, "digest-uri"));
}

}  // namespace ov::fakes
