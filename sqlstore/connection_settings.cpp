/*
 * Turns a stored host text into an Endpoint, picks the account a connection logs in as, and
 * formats an endpoint for messages. parse_host trims the text, maps the local names to the default
 * socket, and otherwise splits host from port in bracket, comma or colon form, checking any port
 * with checked_port. connection_endpoint then moves an own-account login to a loopback address
 * onto the socket.
 */
#include "sqlstore/connection_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "platform/error.h"

namespace ov::sqlstore {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool all_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Only plain digits pass: all_digits rejects the "-1" that from_chars alone would take;
// "99999999999" fails as out of range, "70000" by the bound, and "05432" comes back as "5432".
std::string checked_port(const std::string& port, const std::string& host_text) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (!all_digits(port) || ec != std::errc() || ptr != port.data() + port.size() || value < 1 ||
        value > 65535) {
        throw ov::Error("Database host '" + host_text + "': the port '" + port +
                        "' is not a number from 1 to 65535");
    }
    return std::to_string(value);
}

}  // namespace

Endpoint parse_host(const std::string& host_text) {
    const std::string text = trimmed(host_text);
    const std::string name = lower(text);
    // Compared after trimming and lowercasing, so " LocalHost " is the default socket, while
    // "localhost:5433" goes on and becomes TCP host localhost with port 5433.
    if (name.empty() || name == "." || name == "(local)" || name == "localhost")
        return Endpoint{true, {}, {}};

    Endpoint endpoint;
    endpoint.socket = text.front() == '/';
    std::string host = text;
    std::string port;
    // Socket paths never take the bracket form; "[::1]:5433" yields host ::1 and port 5433, and
    // "[::1]" alone keeps the default port.
    if (!endpoint.socket && text.front() == '[') {
        // "[v6 address]" or "[v6 address]:port"
        const size_t close = text.find(']');
        if (close == std::string::npos)
            throw ov::Error("Database host '" + host_text + "': no closing ']'");
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' && rest.front() != ',')
                throw ov::Error("Database host '" + host_text + "': text after ']'");
            port = rest.substr(1);
        }
    } else {
        // The comma form "host,port" of older settings first; then "host:port" when the text after
        // the last colon is all digits (a bare IPv6 address has more than one colon; a socket
        // folder may have any number).
        const size_t comma = text.rfind(',');
        const size_t colon = text.rfind(':');
        if (comma != std::string::npos) {
            host = text.substr(0, comma);
            port = text.substr(comma + 1);
            if (trimmed(port).empty())
                throw ov::Error("Database host '" + host_text + "' has no port after ','");
        } else if (colon != std::string::npos && (text.find(':') == colon || endpoint.socket) &&
                   all_digits(text.substr(colon + 1))) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
    }
    host = trimmed(host);
    port = trimmed(port);
    if (host.empty())
        throw ov::Error("Database host '" + host_text + "' names no host");
    endpoint.host = host;
    if (!port.empty())
        endpoint.port = checked_port(port, host_text);
    return endpoint;
}

Endpoint connection_endpoint(const ConnectionSettings& settings) {
    Endpoint endpoint = parse_host(settings.host);
    if (settings.os_account && !endpoint.socket &&
        (endpoint.host == "127.0.0.1" || endpoint.host == "::1")) {
        endpoint.socket = true;
        endpoint.host.clear();
    }
    return endpoint;
}

std::string process_account_name() {
    const uid_t uid = ::geteuid();
    std::array<char, 4096> buffer{};
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A failed lookup, a uid with no entry, or a name too long for the 4096-byte buffer all fall
    // back to the number, for uid 1000 the text "1000".
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

std::string login_name(const ConnectionSettings& settings) {
    return settings.os_account ? process_account_name() : settings.user;
}

std::string endpoint_text(const Endpoint& endpoint) {
    const std::string host = endpoint.host.empty() ? std::string("local socket") : endpoint.host;
    const std::string port = endpoint.port.empty() ? std::string("5432") : endpoint.port;
    // Brackets only a TCP host holding a colon, so ("::1", "") shows as "[::1]:5432", while an
    // empty host shows as "local socket:5432".
    if (host.find(':') != std::string::npos && !endpoint.socket)
        return "[" + host + "]:" + port;
    return host + ":" + port;
}

}  // namespace ov::sqlstore
