/*
 * Checks recipient text into a phone number and builds the SMS-SUBMIT PDU as hex text.
 * check_phone_number keeps digits and one leading plus. pdu_build_submit writes fixed header
 * octets, then the address as swapped semi-octets, then the text as big-endian UTF-16 units from
 * utf16_from_utf8. pdu_tpdu_length derives the AT+CMGS length from the finished text.
 */
#include "notify/modem/pdu.h"

#include "notify/utf8_sequence.h"

namespace ov::notify::modem {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes two upper-case hex digits, high nibble first, so 0x91 gives "91"; only the low eight bits
// of value count.
void append_octet(std::string& out, unsigned value) {
    out += kHex[(value >> 4) & 15];
    out += kHex[value & 15];
}

// One code point from the front of text; U+FFFD and one byte for an invalid sequence.
char32_t next_code_point(std::string_view& text) {
    const Utf8Sequence sequence = utf8_front(text);
    // A zero length means no valid sequence starts here; skipping one byte keeps the loop moving,
    // and each skipped byte yields one U+FFFD.
    if (sequence.length == 0) {
        text.remove_prefix(1);
        return 0xFFFD;
    }
    text.remove_prefix(sequence.length);
    return sequence.code;
}

}  // namespace

CheckedNumber check_phone_number(std::string_view text) {
    CheckedNumber result;
    bool seen_any = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '-' || c == '(' || c == ')')
            continue;
        // A plus counts only before any other kept character. "+" alone therefore has no digit and
        // is invalid, and a second plus fails like any other character.
        if (c == '+' && !seen_any) {
            result.number.international = true;
        } else if (c >= '0' && c <= '9') {
            result.number.digits += c;
        } else {
            result.number = {};
            return result;
        }
        seen_any = true;
    }
    // Empty text, or text of nothing but separators, is blank rather than invalid.
    if (!seen_any) {
        result.check = NumberCheck::blank;
        return result;
    }
    if (result.number.digits.empty() || result.number.digits.size() > phone_max_digits) {
        result.number = {};
        return result;
    }
    result.check = NumberCheck::ok;
    return result;
}

std::u16string utf16_from_utf8(std::string_view utf8) {
    std::u16string out;
    while (!utf8.empty()) {
        char32_t code = next_code_point(utf8);
        // A code point beyond U+FFFF becomes a surrogate pair: U+1F600 becomes 0xD83D 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string pdu_build_submit(const PhoneNumber& number, std::string_view text_utf8) {
    std::string pdu = "000100";
    const std::string& digits = number.digits;
    append_octet(pdu, static_cast<unsigned>(digits.size()));
    append_octet(pdu, number.international ? pdu_type_international : pdu_type_national);
    // Digits go in swapped pairs, with F padding an odd count: "12345" gives the length octet 05
    // and then "2143F5".
    for (size_t i = 0; i < digits.size(); i += 2) {
        pdu += i + 1 < digits.size() ? digits[i + 1] : 'F';
        pdu += digits[i];
    }
    pdu += "0008";

    std::u16string units = utf16_from_utf8(text_utf8);
    size_t count = units.size() < sms_max_units ? units.size() : sms_max_units;
    // A high surrogate without its partner would arrive as garbage.
    if (count > 0 && count < units.size() && units[count - 1] >= 0xD800 &&
        units[count - 1] <= 0xDBFF) {
        --count;
    }
    append_octet(pdu, static_cast<unsigned>(count * 2));
    for (size_t i = 0; i < count; ++i) {
        append_octet(pdu, units[i] >> 8);
        append_octet(pdu, units[i] & 0xFF);
    }
    return pdu;
}

// Each octet is two hex characters, and the leading "00" service-centre octet is not counted.
size_t pdu_tpdu_length(const std::string& pdu) {
    return pdu.size() / 2 - 1;
}

}  // namespace ov::notify::modem
