#pragma once
// The server side of the SASL mechanisms the fake SMTP server accepts, written from the
// RFCs so the client's answers are checked independently of the client.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ov::fakes {

std::string base64_encode(std::string_view bytes);
// Nothing for text that is not base64.
std::optional<std::string> base64_decode(std::string_view text);

std::string md5_hex(std::string_view bytes);

// RFC 2195: "user " followed by the hex HMAC-MD5 of the challenge keyed with the password.
std::string cram_md5_response(std::string_view user, std::string_view password,
                              std::string_view challenge);

// RFC 2831: the key=value pairs of a digest-challenge or digest-response (quoted values
// unquoted); nothing when the text does not parse.
std::optional<std::map<std::string, std::string>> digest_fields(std::string_view text);

// The response value a client must send for the given digest-response fields, and the
// rspauth value the server answers with (qop=auth only).
std::string digest_md5_response(const std::map<std::string, std::string>& fields,
                                std::string_view password);
std::string digest_md5_rspauth(const std::map<std::string, std::string>& fields,
                               std::string_view password);

}  // namespace ov::fakes
