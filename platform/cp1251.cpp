#include "platform/cp1251.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ov::platform {
namespace {

// Code points of the bytes 0x80 to 0xFF; 0 marks the one unassigned byte (0x98).
// 0xC0 to 0xFF are the contiguous Cyrillic block U+0410 to U+044F.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

char32_t byte_to_code_point(uint8_t b) {
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return kHighHalf[b - 0x80];
}

std::optional<uint8_t> code_point_to_byte(char32_t cp) {
    if (cp < 0x80)
        return static_cast<uint8_t>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<uint8_t>(0xC0 + (cp - 0x0410));
    for (size_t i = 0; i < kHighHalf.size(); ++i) {
        if (kHighHalf[i] != 0 && kHighHalf[i] == cp)
            return static_cast<uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Decodes one character at pos and advances pos. An invalid sequence gives nothing and
// advances past its longest valid-looking start (at least one byte), so the byte that broke
// it is decoded afresh: one "?" per broken sequence, never a swallowed character.
std::optional<char32_t> next_code_point(std::string_view s, size_t& pos) {
    const auto b0 = static_cast<uint8_t>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    size_t len;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return std::nullopt;
    }
    size_t i = 1;
    for (; i < len && pos + i < s.size(); ++i) {
        const auto b = static_cast<uint8_t>(s[pos + i]);
        if (!is_continuation(b))
            break;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (i < len) {
        pos += i;
        return std::nullopt;
    }
    pos += len;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    return cp;
}

}  // namespace

std::string utf8_to_cp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        auto cp = next_code_point(utf8, pos);
        auto byte = cp ? code_point_to_byte(*cp) : std::nullopt;
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

std::string cp1251_to_utf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251) {
        char32_t cp = byte_to_code_point(static_cast<uint8_t>(c));
        append_utf8(out, cp == 0 && c != '\0' ? U'\uFFFD' : cp);
    }
    return out;
}

bool fits_cp1251(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        auto cp = next_code_point(utf8, pos);
        if (!cp || !code_point_to_byte(*cp))
            return false;
    }
    return true;
}

std::string_view utf8_prefix(std::string_view utf8, size_t max_bytes) {
    if (utf8.size() <= max_bytes)
        return utf8;
    size_t end = max_bytes;
    // Back up over continuation bytes (at most three) to the start of the cut character.
    for (int i = 0; i < 3 && end > 0 && is_continuation(static_cast<uint8_t>(utf8[end])); ++i) {
        --end;
    }
    return utf8.substr(0, end);
}

}  // namespace ov::platform
