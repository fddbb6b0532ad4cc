// A database library for testStorage's tests: dllfCreateDatabaseObjects reports what it was
// handed, or, by the host it is given, a report longer than the message or none at all.
#include <cstdint>
#include <string>

typedef void (*databaseLogCallback)(const char*, int32_t);

namespace {
std::string shown(const char* text) {
    return text ? "'" + std::string(text) + "'" : std::string("none");
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t dllfCreateDatabaseObjects(
    uint8_t report_success, databaseLogCallback log, uint8_t drop_and_create_database,
    uint8_t create_login, uint8_t run_schema_script, const char* host, const char* database,
    uint8_t admin_windows_account, const char* admin_user, const char* admin_password,
    uint8_t user_windows_account, const char* user, const char* password) {
    const std::string where = host ? host : "";
    if (where == "silent")
        return 7;
    if (where == "long") {
        // 3000 bytes of two-byte letters after two ASCII bytes: the 2047-byte cut falls
        // inside a letter.
        std::string text = "xy";
        for (int i = 0; i < 1500; ++i)
            text += "Ж";
        log(text.c_str(), -5);
        return -5;
    }
    log("first report", 0);
    const std::string args =
        "success=" + std::to_string(report_success) +
        " create=" + std::to_string(drop_and_create_database) +
        " login=" + std::to_string(create_login) + " script=" + std::to_string(run_schema_script) +
        " host=" + shown(host) + " database=" + shown(database) +
        " admin_os=" + std::to_string(admin_windows_account) + " admin=" + shown(admin_user) +
        " admin_password=" + shown(admin_password) +
        " user_os=" + std::to_string(user_windows_account) + " user=" + shown(user) +
        " password=" + shown(password);
    log(args.c_str(), 0);
    return 0;
}
