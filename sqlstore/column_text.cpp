/*
 * Makes model texts fit for varchar columns and converts recipient lists to and from their
 * newline-joined column form. column_text walks the text one character at a time using
 * utf8_char_length. Each byte that does not start a valid character, and each NUL, is replaced by
 * '?', and the walk stops after max_chars characters.
 */
#include "sqlstore/column_text.h"

#include <cstdint>

namespace ov::sqlstore {

namespace {

// The length of the valid UTF-8 character at the start of text, 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t utf8_char_length(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint32_t code = 0;
    // The lead byte sets the length: 0xC2 is the lowest two-byte lead, which excludes overlong
    // forms of ASCII, and 0xF4 is the highest four-byte lead. Bytes 0x80–0xC1 and 0xF5–0xFF are
    // rejected.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before any byte past the end is read.
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Overlong three- and four-byte forms, surrogates and code points above U+10FFFF are caught
    // only after decoding. Example: E0 80 80 decodes to 0, which is below 0x800, so it is
    // rejected.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
        return 0;
    }
    return length;
}

}  // namespace

std::string column_text(std::string_view text, size_t max_chars) {
    std::string out;
    out.reserve(text.size());
    size_t chars = 0;
    while (!text.empty() && (max_chars == 0 || chars < max_chars)) {
        // A rejected sequence replaces only its first byte, and the following bytes are examined
        // again. Example: C3 followed by 'A' becomes "?A". Each '?' counts as one character toward
        // max_chars.
        const size_t length = text.front() == '\0' ? 0 : utf8_char_length(text);
        if (length == 0) {
            out += '?';
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
        ++chars;
    }
    return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
    // An empty list gives an empty text.
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i];
    }
    return out;
}

std::vector<std::string> split_recipients(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end);
        // An empty piece ends the list. Example: "a\n\nb" gives only "a", and a trailing newline
        // adds no entry.
        if (piece.empty())
            break;
        out.emplace_back(piece);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace ov::sqlstore
