/*
 * Finds free ports by binding a socket to address:0, reading back the port the kernel chose, and
 * closing the socket so the caller can bind that port itself. udp_port_in_use works the other way:
 * it tries to bind a given port and reports whether the kernel refused it as taken.
 */
#include "fakes/snmp/udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ov::test {
namespace {

// Throws for anything inet_pton does not read as IPv4; any IPv4 address is accepted, not only
// loopback ones.
sockaddr_in loopback(const std::string& address, uint16_t port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1) {
        throw std::runtime_error("Not an IPv4 address: '" + address + "'");
    }
    return sin;
}

// The port the kernel picks for a socket of `type` bound to address:0.
uint16_t free_port(int type, const char* protocol, const std::string& address) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error(std::string("No ") + protocol +
                                 " socket: " + std::strerror(errno));
    }
    sockaddr_in sin = loopback(address, 0);
    socklen_t length = sizeof sin;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &length) == 0;
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (!ok) {
        throw std::runtime_error(std::string("No free ") + protocol + " port on " + address + ": " +
                                 std::strerror(error));
    }
    return ntohs(sin.sin_port);
}

}  // namespace

uint16_t free_udp_port(const std::string& address) {
    return free_port(SOCK_DGRAM, "UDP", address);
}

uint16_t free_tcp_port(const std::string& address) {
    return free_port(SOCK_STREAM, "TCP", address);
}

// Only EADDRINUSE counts as in use. A failed socket or a bind refused for another reason reports
// the port as free.
bool udp_port_in_use(const std::string& address, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in sin = loopback(address, port);
    const bool in_use =
        ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return in_use;
}

}  // namespace ov::test
