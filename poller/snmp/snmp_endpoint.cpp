/*
 * Parses address text into host, port and an IPv6 flag, and prints it back as "host:port" or as a
 * net-snmp transport address. It also resolves the host to a numeric address. Parsing checks only
 * the characters and the port. Name lookup is left to resolve_snmp_endpoint, which prefers an IPv4
 * result. Both report failure as nullopt, with the message written to error when a string is
 * given.
 */
#include "poller/snmp/snmp_endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool is_ipv6_char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.';
}

// Only the whole text, as a number from 1 to 65535, is accepted: "", "0", "161x" and "70000" all
// give nullopt.
std::optional<uint16_t> parse_port(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

// Returns nullopt so that a caller can return the result directly.
std::optional<snmp_endpoint> refuse(std::string_view text, const char* why, std::string* error) {
    if (error) {
        *error = "Invalid SNMP address '" + std::string(text) + "': " + why;
    }
    return std::nullopt;
}

}  // namespace

std::string snmp_endpoint::transport_address() const {
    if (ipv6) {
        return "udp6:[" + host + "]:" + std::to_string(port);
    }
    return "udp:" + host + ":" + std::to_string(port);
}

std::string snmp_endpoint::text() const {
    if (ipv6) {
        return "[" + host + "]:" + std::to_string(port);
    }
    return host + ":" + std::to_string(port);
}

std::optional<snmp_endpoint> parse_snmp_endpoint(std::string_view text, uint16_t default_port,
                                                 std::string* error) {
    snmp_endpoint endpoint;
    endpoint.port = default_port;
    std::string_view host = text;
    std::string_view port;
    bool has_port = false;

    // With brackets, "[fe80::1]:1161" gives the host "fe80::1" and the port "1161". "[::1]" keeps
    // the default port, and "[::1]x" is refused.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return refuse(text, "no closing bracket", error);
        }
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return refuse(text, "text after the address", error);
            }
            port = rest.substr(1);
            has_port = true;
        }
        endpoint.ipv6 = true;
    } else {
        // Without brackets, exactly one colon splits host from port ("host:162"). Two or more
        // colons mean a bare IPv6 address with no port, so a port after an IPv6 address needs
        // brackets.
        const size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
        if (colons == 1) {
            const size_t colon = text.find(':');
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            has_port = true;
        } else if (colons > 1) {
            endpoint.ipv6 = true;
        }
    }

    // Text such as "[]" or ":161" leaves the host empty.
    if (host.empty()) {
        return refuse(text, "no host", error);
    }
    // Only characters are checked, so "999.1" passes here and fails later in resolution. A zone
    // suffix such as "%eth0" is refused.
    const bool host_ok = endpoint.ipv6 ? std::all_of(host.begin(), host.end(), is_ipv6_char)
                                       : std::all_of(host.begin(), host.end(), is_name_char);
    if (!host_ok) {
        return refuse(text, "the host holds characters that no host name or address has", error);
    }
    if (has_port) {
        const auto parsed = parse_port(port);
        if (!parsed) {
            return refuse(text, "the port is not a number from 1 to 65535", error);
        }
        endpoint.port = *parsed;
    } else if (default_port == 0) {
        return refuse(text, "no port", error);
    }
    endpoint.host = std::string(host);
    return endpoint;
}

std::optional<snmp_endpoint> resolve_snmp_endpoint(const snmp_endpoint& endpoint,
                                                   std::string* error) {
    addrinfo hints{};
    // An address flagged as IPv6 resolves only to IPv6. A name may resolve to either family.
    hints.ai_family = endpoint.ipv6 ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(endpoint.host.c_str(), nullptr, &hints, &found);
    // The owner frees the list on each return; unique_ptr calls no deleter when nothing was found.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    if (result != 0 || !found) {
        if (error) {
            *error = "SNMP address '" + endpoint.text() +
                     "' cannot be resolved: " + gai_strerror(result);
        }
        return std::nullopt;
    }
    // The first IPv4 entry wins. Otherwise the first entry is used and read as IPv6.
    const addrinfo* chosen = found;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            chosen = entry;
            break;
        }
    }
    char text[INET6_ADDRSTRLEN] = {};
    snmp_endpoint resolved = endpoint;
    if (chosen->ai_family == AF_INET) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(chosen->ai_addr);
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        resolved.ipv6 = false;
    } else {
        const auto* address = reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr);
        inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
        resolved.ipv6 = true;
    }
    resolved.host = text;
    return resolved;
}
