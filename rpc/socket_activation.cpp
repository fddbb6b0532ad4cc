/*
 * Takes the listening sockets a service manager hands over through the socket-activation variables
 * LISTEN_PID and LISTEN_FDS. takePassedDescriptors reads and clears the variables and collects the
 * descriptors from kFirstPassedSocket on. describePassedSocket checks one descriptor and reads its
 * socket path. takePassedUnixListener keeps the first listening Unix stream socket among them,
 * closes all the others and, when asked, lists why each one was left unused.
 */
#include "rpc/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/error.h"

namespace ov::rpc {
namespace {

// A whole decimal number, nothing before or after it.
std::optional<long long> wholeNumber(const char* text) {
    // An unset variable (null) and an empty one are both rejected. Trailing text makes the whole
    // value fail, so "3x" is rejected. from_chars does accept a leading minus sign.
    if (!text || !*text)
        return std::nullopt;
    const std::string_view s(text);
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string socketName(int fd) {
    return "passed descriptor " + std::to_string(fd);
}

}  // namespace

// Checks run in order, and the first that fails fills refusal and returns with listeningUnixStream
// still false. The path is read only from a socket that passes all of them.
PassedSocket describePassedSocket(int fd) {
    PassedSocket out;
    out.fd = fd;
    const std::string what = socketName(fd);
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        out.refusal = what + " is no socket: " + errno_text(errno);
        return out;
    }
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) {
        out.refusal = what + ": getsockname failed: " + errno_text(errno);
        return out;
    }
    if (address.ss_family != AF_UNIX) {
        out.refusal =
            what + " is no Unix-domain socket (family " + std::to_string(address.ss_family) + ")";
        return out;
    }
    if (type != SOCK_STREAM) {
        out.refusal = what + " is no stream socket (type " + std::to_string(type) + ")";
        return out;
    }
    int listening = 0;
    length = sizeof listening;
    // SO_ACCEPTCONN is nonzero only for a socket on which listen() has been called.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening == 0) {
        out.refusal = what + " does not listen";
        return out;
    }
    const auto* un = reinterpret_cast<const sockaddr_un*>(&address);
    // The name length is the address length minus the offset of sun_path, and an unnamed socket
    // gives 0. strnlen bounds the copy, because the name need not end in a zero byte within that
    // length.
    const size_t pathBytes = addressLength > offsetof(sockaddr_un, sun_path)
                                 ? addressLength - offsetof(sockaddr_un, sun_path)
                                 : 0;
    // An abstract name starts with a zero byte and has no file to speak of.
    if (pathBytes > 0 && un->sun_path[0] != '\0')
        out.path.assign(un->sun_path, ::strnlen(un->sun_path, pathBytes));
    out.listeningUnixStream = true;
    return out;
}

std::vector<int> takePassedDescriptors() {
    // The variables are read and then cleared whatever they hold, so no process started later
    // inherits them.
    const auto pid = wholeNumber(std::getenv("LISTEN_PID"));
    const auto count = wholeNumber(std::getenv("LISTEN_FDS"));
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    std::vector<int> fds;
    // Variables meant for another process (a parent that did not remove them) are no
    // descriptors of ours.
    if (!pid || *pid != static_cast<long long>(::getpid()) || !count || *count < 1)
        return fds;
    // More than the descriptor table can hold is a damaged variable, not sockets.
    const long long limit = ::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 1024;
    // Leaves room in the descriptor table for the descriptors below kFirstPassedSocket.
    if (*count > limit - kFirstPassedSocket)
        return fds;
    // Descriptors that are not open (F_GETFD fails) are skipped. Every kept descriptor gets
    // close-on-exec, so it is not passed on to programs this process runs.
    for (int fd = kFirstPassedSocket; fd < kFirstPassedSocket + static_cast<int>(*count); ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags < 0)
            continue;
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        fds.push_back(fd);
    }
    return fds;
}

std::optional<platform::UniqueFd> takePassedUnixListener(std::vector<std::string>* refused) {
    std::optional<platform::UniqueFd> listener;
    for (const int fd : takePassedDescriptors()) {
        // Each descriptor is owned at once, so every one not moved into listener, whether an extra
        // one or a refused one, is closed when `owned` leaves scope. `refused` may be null, and
        // then no reasons are kept.
        platform::UniqueFd owned(fd);
        if (listener) {
            if (refused)
                refused->push_back(socketName(fd) + " is not used: the service takes one socket");
            continue;
        }
        const PassedSocket passed = describePassedSocket(fd);
        if (!passed.listeningUnixStream) {
            if (refused)
                refused->push_back(passed.refusal);
            continue;
        }
        listener = std::move(owned);
    }
    return listener;
}

}  // namespace ov::rpc
