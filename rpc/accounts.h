#pragma once
// Who is calling, in Unix accounts: the uid and groups of a local peer as the kernel reports
// them for its socket, or those of a named account from the name service.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "rpc/orvane3_srv.h"

namespace ov::rpc {

// This machine's host name ("localhost" when it has none).
std::string localHostName();

// The peer of a Unix-domain socket: uid from SO_PEERCRED, groups from SO_PEERGROUPS (both as
// they were when the peer connected), the account name from the name service (empty when it
// knows none) and this machine's host name. Throws ov::Error when the socket cannot tell.
CallerContext localCaller(int fd);

// uid, groups (getgrouplist) and name of an account; nothing when the name service knows no
// such account.
std::optional<CallerContext> accountCaller(const std::string& userName);

// A group given by name or number; nothing when there is no such group.
std::optional<gid_t> findGroup(const std::string& nameOrNumber);

}  // namespace ov::rpc
