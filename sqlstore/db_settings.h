#pragma once
// The database settings of the service, kept in the settings file under the names the
// system has always used: DBHost, DBName, DBWindowsAccount (number: 1 for a login as the
// service's own account), DBUserName, DBPassword. The password lives only there (mode
// 0600) and in the configuration; it is never reported.
#include <cstdint>
#include <optional>
#include <string>

#include "sqlstore/connection_settings.h"

namespace ov::sqlstore {

inline constexpr const char* setting_db_host = "DBHost";
inline constexpr const char* setting_db_name = "DBName";
inline constexpr const char* setting_db_windows_account = "DBWindowsAccount";
inline constexpr const char* setting_db_user_name = "DBUserName";
inline constexpr const char* setting_db_password = "DBPassword";

struct DbSettings {
    std::string host;
    std::string database;
    int32_t windows_account = 0;
    std::string user;
    std::string password;

    ConnectionSettings connection() const;
    bool operator==(const DbSettings&) const = default;
};

// The five values, read in the order above. Nothing when one is missing (or of the other
// type): the storage is not set up. Throws ov::Error when the settings file exists but
// cannot be read or is damaged (the message names it).
std::optional<DbSettings> read_db_settings();
// Writes the five values in the same order. Throws ov::Error naming the file when it cannot
// be written.
void write_db_settings(const DbSettings& settings);

}  // namespace ov::sqlstore
