#pragma once
// The secrets of the configuration tables (the mail, ICQ and proxy passwords and the SIM PIN
// of the Config row, each device's community) are stored enciphered, so a reader of the
// tables or of a database dump does not get them:
// AES-256-GCM under a key derived from the blob's pass phrase (the setting BlobPassPhrase)
// with PBKDF2-HMAC-SHA256 (a random salt per process and pass phrase, a random nonce per
// value), the column's name bound in as associated data so a value cannot be moved to
// another column. The stored text is
// secret_marker followed by base64 of salt, nonce, cipher text and tag.
//
// A text without the marker is a row stored in clear before secrets were enciphered and is
// taken as it is; an empty secret is stored empty.
#include <string>
#include <string_view>

namespace ov::sqlstore {

inline constexpr std::string_view secret_marker = "ovenc1:";

struct SecretColumn {
    const char* table;
    const char* column;
};

// The columns of the configuration tables that hold secrets.
inline constexpr SecretColumn secret_columns[] = {
    {"Config", "Mail_Server_Password"}, {"Config", "Icq_Password"},
    {"Config", "Icq_Proxy_Password"},   {"Config", "Modem_Pin"},
    {"Devices", "DeviceCommunity"},
};

// The stored form of a secret of that column; where (the table, or the row of a table)
// names the place in messages. Throws DbError when the cipher cannot be run.
std::string encipher_secret(std::string_view clear, std::string_view column, std::string_view where,
                            const std::string& pass_phrase);

// The secret of a stored form. Throws DbError naming the column and where when the text
// carries the marker but cannot be deciphered (damaged, or stored under another pass
// phrase).
std::string decipher_secret(std::string_view stored, std::string_view column,
                            std::string_view where, const std::string& pass_phrase);

}  // namespace ov::sqlstore
