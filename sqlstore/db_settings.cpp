/*
 * Reads and writes the five database settings in the platform settings file and turns them into
 * connection settings. read_db_settings stops at the first missing value and gives nothing.
 * write_db_settings writes all five in the same order.
 */
#include "sqlstore/db_settings.h"

#include <cstdint>

#include "platform/settings.h"

namespace ov::sqlstore {

ConnectionSettings DbSettings::connection() const {
    // Any non-zero windows_account asks for a login as the OS account.
    return ConnectionSettings{host, database, windows_account != 0, user, password};
}

std::optional<DbSettings> read_db_settings() {
    const ov::platform::Settings file;
    DbSettings out;
    const auto host = file.text(setting_db_host);
    // The first missing value ends the read, so later values are never looked up.
    if (!host)
        return std::nullopt;
    const auto database = file.text(setting_db_name);
    if (!database)
        return std::nullopt;
    const auto windows_account = file.number(setting_db_windows_account);
    if (!windows_account)
        return std::nullopt;
    const auto user = file.text(setting_db_user_name);
    if (!user)
        return std::nullopt;
    const auto password = file.text(setting_db_password);
    if (!password)
        return std::nullopt;
    const int64_t flag = *windows_account;
    // A number outside int32 becomes 1. For example, 4294967296 gives 1, which is still non-zero,
    // so connection() keeps asking for the OS account.
    const int32_t stored = flag > INT32_MAX || flag < INT32_MIN ? 1 : static_cast<int32_t>(flag);
    return DbSettings{*host, *database, stored, *user, *password};
}

void write_db_settings(const DbSettings& settings) {
    ov::platform::Settings file;
    file.set_text(setting_db_host, settings.host);
    file.set_text(setting_db_name, settings.database);
    file.set_number(setting_db_windows_account, settings.windows_account);
    file.set_text(setting_db_user_name, settings.user);
    file.set_text(setting_db_password, settings.password);
}

}  // namespace ov::sqlstore
