#pragma once
// Sockets that the service manager opens for the service (systemd's socket activation): the
// manager binds and listens before the service runs, and hands the sockets over as
// descriptors 3, 4, ... with LISTEN_PID and LISTEN_FDS in the environment. A service that
// takes its socket this way keeps the manager's file mode and group, and callers that come
// while it starts wait in the socket's queue instead of finding no socket.
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace ov::rpc {

// The first descriptor the manager passes.
inline constexpr int kFirstPassedSocket = 3;

// What a descriptor is, for the checks below.
struct PassedSocket {
    int fd = -1;
    bool listeningUnixStream = false;
    // The bound path; empty for an unbound or abstract socket.
    std::string path;
    // Why the descriptor is no listening Unix stream socket; empty when it is one.
    std::string refusal;
};

// Looks at one descriptor: a Unix-domain stream socket that listens (SO_ACCEPTCONN).
PassedSocket describePassedSocket(int fd);

// The descriptors passed to this process: none unless LISTEN_PID names this process and
// LISTEN_FDS a count of at least 1. The variables (LISTEN_PID, LISTEN_FDS, LISTEN_FDNAMES)
// are removed in every case, so programs the service starts do not take the sockets for
// theirs, and every passed descriptor is marked close-on-exec.
std::vector<int> takePassedDescriptors();

// The listener the service adopts: the first passed descriptor that is a listening Unix
// stream socket, owned by the result. Every other passed descriptor is closed, and the
// refusals are added to `refused` (one text per descriptor) for the caller to report.
// Empty when nothing usable was passed.
std::optional<platform::UniqueFd> takePassedUnixListener(std::vector<std::string>* refused);

}  // namespace ov::rpc
