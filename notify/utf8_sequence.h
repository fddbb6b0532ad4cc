#pragma once
// One UTF-8 character read from the front of a text, shared by the senders that re-encode
// or re-check what a user typed.
#include <cstddef>
#include <string_view>

namespace ov::notify {

struct Utf8Sequence {
    size_t length = 0;  // 0: the front of the text is no valid UTF-8 sequence
    char32_t code = 0;
};

// The valid UTF-8 sequence at the start of text: overlong forms, surrogates, values past
// U+10FFFF and a sequence cut short by the end of the text are not valid.
inline Utf8Sequence utf8_front(std::string_view text) {
    if (text.empty())
        return {};
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {1, lead};
    size_t length;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return {};
    }
    if (text.size() < length)
        return {};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u)
            return {};
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000))
        return {};
    if (code >= 0xD800 && code <= 0xDFFF)
        return {};
    if (code > 0x10FFFF)
        return {};
    return {length, code};
}

}  // namespace ov::notify
