#pragma once
// The address of an agent or of the trap listener: "host" or "host:port" (an IPv6 address
// as "[addr]:port" or bare), an explicit port winning over the default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct snmp_endpoint {
    std::string host;  // as given, without brackets
    uint16_t port = 0;
    bool ipv6 = false;

    // The transport address that net-snmp understands: "udp:host:port" or "udp6:[host]:port".
    std::string transport_address() const;
    // "host:port" ("[host]:port" for IPv6) for messages.
    std::string text() const;
};

// Parses an address. The host may hold letters, digits, '.', '-' and '_' (a name or an IPv4
// address) or be an IPv6 literal; anything else - blanks, a transport prefix, an empty
// host, a port outside 1..65535 - is refused with a message naming the text in *error.
std::optional<snmp_endpoint> parse_snmp_endpoint(std::string_view text, uint16_t default_port,
                                                 std::string* error = nullptr);

// The endpoint with its host as a numeric address (an IPv4 address when the name has one),
// looked up by the system's resolver; nothing, with the cause in *error, when the name
// cannot be resolved. May wait for the name service.
std::optional<snmp_endpoint> resolve_snmp_endpoint(const snmp_endpoint& endpoint,
                                                   std::string* error = nullptr);
