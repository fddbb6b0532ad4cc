/*
 * Runs test bodies in forked children and reports back through the exit code. runInChild waits on
 * a pidfd for at most the bound and kills a child that overruns. runAsNobody drops the child to
 * the nobody account before its body runs. runAsNobodyForBytes carries a byte answer back through
 * a pipe, which the parent reads only after the child has been reaped.
 */
#include "tests/rpc/child_account.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace ov::rpc::test {

namespace {
// Kept apart from 0 (success) and the header's 5 and 6, so the parent can tell each failure apart.
constexpr int kChildNoAnswer = 3;
constexpr int kChildShortWrite = 4;
}  // namespace

int runInChild(const std::function<int()>& body, int thrown_code, std::chrono::milliseconds bound) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int code = thrown_code;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    // The pidfd becomes readable when the child ends; a failed open, a poll error or a timeout (0)
    // all kill it.
    platform::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    pollfd p{pidfd.get(), POLLIN, 0};
    if (!pidfd.valid() || ::poll(&p, 1, static_cast<int>(bound.count())) != 1)
        ::kill(pid, SIGKILL);
    // The child is reaped in every case; a killed child yields -1.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runAsNobody(const std::vector<gid_t>& groups, const std::function<int()>& body) {
    return runInChild(
        [&] {
            // Groups and gid are set before the uid, since once the uid is nobody the child can no
            // longer change them.
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kNobodyGroup) != 0 ||
                ::setuid(kNobodyUid) != 0 || ::getuid() != kNobodyUid)
                return kChildSwitchFailed;
            return body();
        },
        kChildThrew, std::chrono::milliseconds(20000));
}

std::optional<std::vector<uint8_t>> runAsNobodyForBytes(
    const std::vector<gid_t>& groups,
    const std::function<std::optional<std::vector<uint8_t>>()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return std::nullopt;
    platform::UniqueFd read_end(pipe_fds[0]);
    platform::UniqueFd write_end(pipe_fds[1]);
    const int code = runAsNobody(groups, [&] {
        const std::optional<std::vector<uint8_t>> result = body();
        if (!result)
            return kChildNoAnswer;
        const ssize_t written = ::write(write_end.get(), result->data(), result->size());
        return written == static_cast<ssize_t>(result->size()) ? 0 : kChildShortWrite;
    });
    // Dropping the parent's write end lets the read loop reach end of file instead of blocking.
    write_end = platform::UniqueFd();
    if (code != 0)
        return std::nullopt;
    std::vector<uint8_t> out;
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

}  // namespace ov::rpc::test
