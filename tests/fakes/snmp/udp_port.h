#pragma once
// Loopback ports for the network tests: the kernel picks a free one, so test programs that
// run side by side do not collide.
#include <cstdint>
#include <string>

namespace ov::test {

// A UDP port on address (an IPv4 loopback address) that was free a moment ago.
// Throws std::runtime_error when none can be had.
uint16_t free_udp_port(const std::string& address = "127.0.0.1");

// A TCP port on address that was free a moment ago: a connection to it is refused.
// Throws std::runtime_error when none can be had.
uint16_t free_tcp_port(const std::string& address = "127.0.0.1");

// True when a UDP socket is bound to address:port.
bool udp_port_in_use(const std::string& address, uint16_t port);

}  // namespace ov::test
