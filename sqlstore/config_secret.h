#pragma once
// The secrets of the Config row (the mail, ICQ and proxy passwords and the SIM PIN) are
// stored enciphered, so a reader of the table or of a database dump does not get them:
// AES-256-GCM under a key derived from the blob's pass phrase (the setting BlobPassPhrase)
// with PBKDF2-HMAC-SHA256 and a random salt per value, the column's name bound in as
// associated data so a value cannot be moved to another column. The stored text is
// secret_marker followed by base64 of salt, nonce, cipher text and tag.
//
// A text without the marker is a row stored in clear before secrets were enciphered and is
// taken as it is; an empty secret is stored empty.
#include <string>
#include <string_view>

namespace ov::sqlstore {

inline constexpr std::string_view secret_marker = "ovenc1:";

// The columns of the Config row that hold secrets.
inline constexpr const char* config_secret_columns[] = {
    "Mail_Server_Password",
    "Icq_Password",
    "Icq_Proxy_Password",
    "Modem_Pin",
};

// The stored form of a secret. Throws DbError when the cipher cannot be run.
std::string encipher_secret(std::string_view clear, std::string_view column,
                            const std::string& pass_phrase);

// The secret of a stored form. Throws DbError naming the column when the text carries the
// marker but cannot be deciphered (damaged, or stored under another pass phrase).
std::string decipher_secret(std::string_view stored, std::string_view column,
                            const std::string& pass_phrase);

}  // namespace ov::sqlstore
