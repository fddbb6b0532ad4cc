/*
 * Undoes the composer's output: decode_subject rebuilds a subject from folded encoded words, parse
 * splits a message at its first blank line into body and header lines with folds joined, and
 * header finds one header by name.
 */
#pragma once
// Reading back a composed or received message in the e-mail tests.
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/smtp/sasl_check.h"

namespace ov::notify::mail {

// The subject back from its encoded words; nothing when a word is malformed.
inline std::optional<std::string> decode_subject(const std::string& value,
                                                 std::vector<std::string>* words = nullptr) {
    std::string out;
    size_t i = 0;
    // Folds between words are skipped; anything that is not an encoded word makes the whole value
    // invalid, while an empty value gives an empty subject.
    while (i < value.size()) {
        if (value.compare(i, 3, "\r\n ") == 0) {
            i += 3;
            continue;
        }
        if (value.compare(i, 10, "=?UTF-8?B?") != 0)
            return std::nullopt;
        size_t end = value.find("?=", i + 10);
        if (end == std::string::npos)
            return std::nullopt;
        if (words != nullptr)
            words->push_back(value.substr(i, end + 2 - i));
        // The text between prefix and "?=" must be valid base64.
        auto decoded = ov::fakes::base64_decode(value.substr(i + 10, end - i - 10));
        if (!decoded)
            return std::nullopt;
        out += *decoded;
        i = end + 2;
    }
    return out;
}

// Header lines (unfolded) and the body of a composed message.
struct Parsed {
    std::vector<std::string> headers;
    std::string body;
};

inline Parsed parse(const std::string& message) {
    Parsed parsed;
    size_t blank = message.find("\r\n\r\n");
    // Head keeps the last line's CR LF so every line below has an end to find.
    std::string head = message.substr(0, blank + 2);
    parsed.body = message.substr(blank + 4);
    size_t i = 0;
    while (i < head.size()) {
        size_t end = head.find("\r\n", i);
        std::string line = head.substr(i, end - i);
        // A line starting with a space continues the previous header and is kept with its CR LF,
        // so tests can see the folding.
        if (!line.empty() && line[0] == ' ' && !parsed.headers.empty()) {
            parsed.headers.back() += "\r\n" + line;
        } else {
            parsed.headers.push_back(line);
        }
        i = end + 2;
    }
    return parsed;
}

inline std::string header(const Parsed& parsed, const std::string& name) {
    for (const std::string& h : parsed.headers) {
        // The name must be followed directly by a colon, and the first match wins.
        if (h.compare(0, name.size() + 1, name + ":") == 0) {
            size_t start = name.size() + 1;
            // One space after the colon is dropped.
            if (start < h.size() && h[start] == ' ')
                ++start;
            return h.substr(start);
        }
    }
    // A sentinel instead of empty, so a missing header also fails checks that expect an empty
    // value.
    return "<missing>";
}

}  // namespace ov::notify::mail
