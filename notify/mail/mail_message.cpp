/*
 * Turns a caller's sender, recipients, subject and text into a message ready for the wire.
 * check_address and qualifies_as_recipient screen the addresses. valid_utf8 runs first on the
 * subject and the body, so every later step can assume valid UTF-8. encode_subject wraps the
 * subject in base64 encoded words. compose_message makes the body's line ends uniform, picks its
 * transfer encoding and writes the headers in a fixed order, with rfc5322_date and new_message_id
 * giving the Date and Message-ID values.
 */
#include "notify/mail/mail_message.h"

#include <time.h>

#include <array>
#include <cstdint>
#include <random>

#include "notify/utf8_sequence.h"

namespace ov::notify::mail {
namespace {

// The SMTP limit on a line's octets, CRLF not counted; a longer body line switches compose_message
// to base64.
constexpr size_t kMaxLineOctets = 998;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

void append_two_digits(std::string& out, int value) {
    // Prints the value modulo 100 as two digits, e.g. 7 as "07".
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// Length of the valid UTF-8 sequence at the start of text, 0 when it is not one; a NUL
// counts as invalid too, so that none goes into a message.
size_t utf8_sequence_length(std::string_view text) {
    // The NUL check comes first, so it overrides what utf8_front says about that byte.
    if (!text.empty() && text.front() == '\0')
        return 0;
    return utf8_front(text).length;
}

}  // namespace

CheckedAddress check_address(std::string_view text) {
    CheckedAddress result;
    for (char c : text) {
        // Line breaks are looked for before trimming, so one hidden among the surrounding blanks
        // still reports line_break rather than invalid.
        if (c == '\r' || c == '\n' || c == '\0') {
            result.check = AddressCheck::line_break;
            return result;
        }
    }
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    // Only one pair is removed: "<<a@b>>" keeps its inner brackets and is then refused.
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
        text = text.substr(1, text.size() - 2);
    }
    // An empty or all-blank address keeps the default check, invalid.
    if (text.empty())
        return result;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // Anything that would end the address inside "MAIL FROM:<...>" or a header's
        // address list, or add ESMTP parameters after it.
        if (u < 0x21 || u == 0x7F || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' ||
            c == '\\') {
            return result;
        }
    }
    if (valid_utf8(text) != text)
        return result;
    result.check = AddressCheck::ok;
    result.address = std::string(text);
    return result;
}

bool qualifies_as_recipient(std::string_view text) {
    size_t characters = 0;
    for (char c : text) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which means it
        // counts characters. "äb@c" is 5 bytes but 4 characters and qualifies; "a@b" does not.
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u)
            ++characters;
    }
    return characters > 3;
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // Each rejected byte gets its own U+FFFD, and the scan goes on at the next byte:
        // "a\xFF\xFEb" becomes a, two replacements, then b.
        size_t length = utf8_sequence_length(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            length = 1;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of 3 input bytes gives 4 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    // A last group of 2 bytes gives 3 characters and "="; a last group of 1 byte gives 2
    // characters and "==". For example, "Ma" gives "TWE=".
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string encode_subject(std::string_view utf8) {
    // "=?UTF-8?B?" + 60 base64 characters + "?=" is 72 characters, within the 75 allowed;
    // 60 base64 characters carry 45 octets.
    constexpr size_t kOctetsPerWord = 45;
    std::string text = valid_utf8(utf8);
    std::string_view rest = text;
    std::string out;
    while (!rest.empty()) {
        size_t take = 0;
        // Adds whole characters while they fit in 45 octets, so a 3-byte character that would end
        // at octet 46 starts the next word. take always holds at least one character, since none
        // is longer than 45 octets, so the outer loop ends.
        while (take < rest.size()) {
            size_t length = utf8_sequence_length(rest.substr(take));
            if (length == 0)
                length = 1;  // cannot happen after valid_utf8
            if (take + length > kOctetsPerWord)
                break;
            take += length;
        }
        // Each word after the first goes on a continuation line; an empty subject produces no word
        // at all.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64(rest.substr(0, take)) + "?=";
        rest.remove_prefix(take);
    }
    return out;
}

std::string rfc5322_date(std::chrono::system_clock::time_point when) {
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t seconds = std::chrono::system_clock::to_time_t(when);
    tm local{};
    // The names come from the fixed arrays, not from strftime, so the locale cannot change them.
    localtime_r(&seconds, &local);
    std::string out;
    // The modulo keeps an out-of-range tm field from indexing past the arrays.
    out += kDays[static_cast<size_t>(local.tm_wday) % 7];
    out += ", ";
    out += std::to_string(local.tm_mday);
    out += ' ';
    out += kMonths[static_cast<size_t>(local.tm_mon) % 12];
    out += ' ';
    out += std::to_string(local.tm_year + 1900);
    out += ' ';
    append_two_digits(out, local.tm_hour);
    out += ':';
    append_two_digits(out, local.tm_min);
    out += ':';
    append_two_digits(out, local.tm_sec);
    // tm_gmtoff is the local offset in seconds east of UTC: -12600 gives -210 minutes and prints "
    // -0330".
    int64_t offset_minutes = local.tm_gmtoff / 60;
    out += offset_minutes < 0 ? " -" : " +";
    if (offset_minutes < 0)
        offset_minutes = -offset_minutes;
    append_two_digits(out, static_cast<int>(offset_minutes / 60));
    append_two_digits(out, static_cast<int>(offset_minutes % 60));
    return out;
}

std::string compose_message(const MailContent& content) {
    // The body with CRLF line ends (bare CR and bare LF count as line ends too), ending
    // with one.
    std::string body;
    const std::string text = valid_utf8(content.text);
    bool eight_bit = false;
    bool long_line = false;
    size_t line_length = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A CRLF counts as one line end, and a lone CR or LF each becomes a CRLF, so "a\rb\n"
        // turns into "a\r\nb\r\n".
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            body += "\r\n";
            line_length = 0;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80)
            eight_bit = true;
        // line_length counts octets, not characters, to match the SMTP limit.
        if (++line_length > kMaxLineOctets)
            long_line = true;
        body += c;
    }
    // Empty text gives a body of a single CRLF.
    if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0)
        body += "\r\n";

    std::string encoding = eight_bit ? "8bit" : "7bit";
    // base64 overrides 7bit and 8bit alike, and the encoded body is broken into lines of 76
    // characters.
    if (long_line) {
        encoding = "base64";
        const std::string encoded = base64(body);
        body.clear();
        for (size_t i = 0; i < encoded.size(); i += 76) {
            body += encoded.substr(i, 76);
            body += "\r\n";
        }
    }

    std::string out;
    out += "Date: " + rfc5322_date(content.date) + "\r\n";
    out += "From: " + content.sender + "\r\n";
    out += "To: ";
    // The recipients go one per folded line, separated by commas.
    for (size_t i = 0; i < content.recipients.size(); ++i) {
        if (i > 0)
            out += ",\r\n ";
        out += content.recipients[i];
    }
    out += "\r\n";
    const std::string subject = encode_subject(content.subject);
    // An empty subject still gets its header, with no space after the colon.
    out += subject.empty() ? "Subject:\r\n" : "Subject: " + subject + "\r\n";
    out += "Message-ID: <" + content.message_id + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: " + encoding + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

std::string new_message_id(const std::string& sender) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device source;
    std::string id;
    // Four random 32-bit values give 32 hex digits, with each value's low nibble first.
    for (int i = 0; i < 4; ++i) {
        uint32_t v = source();
        for (int k = 0; k < 8; ++k) {
            id += kHex[v & 15];
            v >>= 4;
        }
    }
    // The domain is whatever follows the last @; an address without one, or ending in one, gets
    // "localhost".
    auto at = sender.rfind('@');
    std::string domain = at == std::string::npos ? std::string() : sender.substr(at + 1);
    if (domain.empty())
        domain = "localhost";
    return id + "@" + domain;
}

}  // namespace ov::notify::mail
