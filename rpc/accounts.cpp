/*
 * Works out who a caller is in Unix account terms. localCaller asks the kernel for a Unix-domain
 * peer's uid and groups, while accountCaller looks an account up by name and expands its groups
 * with getgrouplist. In both, gids starts with the primary group and addGroup adds each further
 * group once. Every reentrant lookup follows one pattern: start at the size sysconf suggests,
 * double the buffer on ERANGE up to 1 MiB, and give nothing on any other failure.
 */
#include "rpc/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/error.h"

namespace ov::rpc {

namespace {

// The buffer size the name service asks for, or a sane one when it does not say.
size_t lookupBufferSize(int name) {
    // sysconf gives -1 when the limit is indeterminate, so any non-positive answer falls back to
    // 16384 bytes.
    const long size = ::sysconf(name);
    return size > 0 ? static_cast<size_t>(size) : 16384;
}

std::optional<std::string> userNameOf(uid_t uid) {
    std::vector<char> buf(lookupBufferSize(_SC_GETPW_R_SIZE_MAX));
    for (;;) {
        passwd pw{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
        // ERANGE means the entry did not fit. From 16384 the buffer doubles six times to 1048576;
        // an ERANGE at that size falls through to nullopt.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // rc 0 with found null means the name service has no entry for this uid.
        if (rc != 0 || found == nullptr)
            return std::nullopt;
        return std::string(pw.pw_name);
    }
}

// A linear search keeps first-seen order, so the primary group pushed first stays at index 0.
void addGroup(std::vector<gid_t>& gids, gid_t gid) {
    if (std::find(gids.begin(), gids.end(), gid) == gids.end())
        gids.push_back(gid);
}

std::vector<gid_t> groupList(const std::string& userName, gid_t primary) {
    std::vector<gid_t> groups(32);
    for (;;) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(userName.c_str(), primary, groups.data(), &count) >= 0) {
            groups.resize(static_cast<size_t>(count));
            return groups;
        }
        // count now holds the number needed.
        if (count <= static_cast<int>(groups.size()) || count > 65536)
            return {primary};
        groups.resize(static_cast<size_t>(count));
    }
}

}  // namespace

std::string localHostName() {
    char name[256] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating NUL even if a long name is
    // cut.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

CallerContext localCaller(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        throw Error("Local RPC connection: the peer's credentials are unknown: " +
                    errno_text(errno));

    CallerContext caller;
    caller.uid = cred.uid;
    caller.gids.push_back(cred.gid);

    std::vector<gid_t> groups(64);
    for (;;) {
        socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        // When the buffer is too small, the call fails with ERANGE and writes the needed byte size
        // back into size.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
            groups.resize(size / sizeof(gid_t));
            break;
        }
        // Growing only when the reported size exceeds the current one stops an endless retry; any
        // other error throws.
        if (errno == ERANGE && size / sizeof(gid_t) > groups.size()) {
            groups.resize(size / sizeof(gid_t));
            continue;
        }
        throw Error("Local RPC connection of uid " + std::to_string(cred.uid) +
                    ": the peer's groups are unknown: " + errno_text(errno));
    }
    // The kernel's list may repeat cred.gid, and addGroup drops it.
    for (const gid_t gid : groups)
        addGroup(caller.gids, gid);

    // A uid unknown to the name service still yields a caller, with an empty name.
    caller.userName = userNameOf(cred.uid).value_or(std::string());
    caller.host = localHostName();
    caller.local = true;
    return caller;
}

std::optional<CallerContext> accountCaller(const std::string& userName) {
    std::vector<char> buf(lookupBufferSize(_SC_GETPW_R_SIZE_MAX));
    // pw sits outside the loop because its strings point into buf, which must outlive the use of
    // pw_name below.
    passwd pw{};
    passwd* found = nullptr;
    for (;;) {
        const int rc = ::getpwnam_r(userName.c_str(), &pw, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr)
            return std::nullopt;
        break;
    }
    CallerContext caller;
    caller.uid = pw.pw_uid;
    caller.gids.push_back(pw.pw_gid);
    for (const gid_t gid : groupList(pw.pw_name, pw.pw_gid))
        addGroup(caller.gids, gid);
    caller.userName = pw.pw_name;
    caller.local = false;
    return caller;
}

// A string that parses completely as a gid is taken as a number without a lookup: "100" gives 100.
// "100a", a sign or a value too large for gid_t falls through to a name lookup, as does an empty
// string.
std::optional<gid_t> findGroup(const std::string& nameOrNumber) {
    gid_t number = 0;
    const char* end = nameOrNumber.data() + nameOrNumber.size();
    if (!nameOrNumber.empty()) {
        const auto [ptr, ec] = std::from_chars(nameOrNumber.data(), end, number);
        if (ec == std::errc() && ptr == end)
            return number;
    }
    std::vector<char> buf(lookupBufferSize(_SC_GETGR_R_SIZE_MAX));
    for (;;) {
        group gr{};
        group* found = nullptr;
        const int rc = ::getgrnam_r(nameOrNumber.c_str(), &gr, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr)
            return std::nullopt;
        return gr.gr_gid;
    }
}

}  // namespace ov::rpc
