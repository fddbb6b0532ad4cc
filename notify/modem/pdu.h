#pragma once
// Phone numbers and the SMS-SUBMIT PDU (3GPP TS 23.040) with UCS-2 user data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ov::notify::modem {

// Type-of-address octets: ISDN numbering plan, type of number international (a number
// written with "+") or unknown, which is the number as dialled at home: the network applies
// its dialling plan, national prefixes included, as it does for a call from a handset.
inline constexpr uint8_t pdu_type_international = 0x91;
inline constexpr uint8_t pdu_type_national = 0x81;

// At most this many digits go into an address.
inline constexpr size_t phone_max_digits = 20;
// At most this many UTF-16 units of a text go into one SMS; the rest is cut.
inline constexpr size_t sms_max_units = 66;

struct PhoneNumber {
    std::string digits;  // 0-9 only
    bool international = false;

    // What ATD dials: "+" and the digits, or the digits.
    std::string dial_string() const { return (international ? "+" : "") + digits; }
};

enum class NumberCheck {
    ok,
    blank,    // nothing but blanks: an empty slot of the list
    invalid,  // anything but digits, one leading "+", blanks, dashes and brackets; no digit;
              // more than phone_max_digits digits
};

struct CheckedNumber {
    NumberCheck check = NumberCheck::invalid;
    PhoneNumber number;
};

// Reads a recipient as the configuration holds it ("+7 (916) 123-45-67"). Only dial
// characters reach the modem, so no text can add a command to ATD or an SMS address.
CheckedNumber check_phone_number(std::string_view text);

// UTF-8 to UTF-16 with the whole Unicode range (characters beyond U+FFFF as surrogate
// pairs); invalid sequences become U+FFFD.
std::u16string utf16_from_utf8(std::string_view utf8);

// The PDU as upper-case hexadecimal text: no service-centre address (the modem's own),
// SMS-SUBMIT without validity period, message reference 0, the destination, protocol
// identifier 0, data coding 8 (UCS-2) and the text's first sms_max_units units (a
// surrogate pair is never cut in two).
std::string pdu_build_submit(const PhoneNumber& number, std::string_view text_utf8);

// The length that AT+CMGS announces: the octets after the service-centre field.
size_t pdu_tpdu_length(const std::string& pdu);

}  // namespace ov::notify::modem
