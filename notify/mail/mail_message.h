#pragma once
// The e-mail as it goes over the wire: addresses checked before they reach an SMTP command
// or a header, and an RFC 5322 message in UTF-8 whose subject is one RFC 2047 encoded text,
// so nothing a caller puts into it can start a header or a command of its own.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace ov::notify::mail {

enum class AddressCheck {
    ok,
    line_break,  // CR, LF or NUL: would end an SMTP command or a header line
    invalid,     // blanks, angle brackets, separators or other control characters
};

struct CheckedAddress {
    AddressCheck check = AddressCheck::invalid;
    std::string address;  // without surrounding blanks and one pair of angle brackets
};

// Checks one mail address as it is used in MAIL FROM, RCPT TO and the From/To headers.
CheckedAddress check_address(std::string_view text);

// A recipient is served when its text is longer than 3 characters; shorter ones (empty
// list slots among them) are skipped.
bool qualifies_as_recipient(std::string_view text);

// The text with every invalid UTF-8 sequence and every NUL replaced by U+FFFD, so the
// message can honestly declare charset=UTF-8.
std::string valid_utf8(std::string_view text);

// Standard base64 without line breaks.
std::string base64(std::string_view bytes);

// The value of a Subject header: RFC 2047 "B" encoded words of UTF-8, each at most
// 75 characters and cut on character boundaries, folded with CRLF SP. Empty for an
// empty subject.
std::string encode_subject(std::string_view utf8);

// An RFC 5322 date-time in the local time zone with its numeric offset
// ("Mon, 14 Dec 2026 07:02:48 +0300"), the same in every process locale.
std::string rfc5322_date(std::chrono::system_clock::time_point when);

struct MailContent {
    std::string sender;                   // checked address
    std::vector<std::string> recipients;  // checked addresses, at least one
    std::string subject;                  // UTF-8
    std::string text;                     // UTF-8
    std::chrono::system_clock::time_point date;
    std::string message_id;  // without the angle brackets
};

// The whole message with CRLF line ends: headers, a blank line and the body. A body of
// plain ASCII is 7bit, any other 8bit; a body with a line longer than SMTP allows
// (998 octets) goes as base64 instead.
std::string compose_message(const MailContent& content);

// A fresh Message-ID for a sender: random hex, "@" and the sender's domain.
std::string new_message_id(const std::string& sender);

}  // namespace ov::notify::mail
