#include "notify/alarmer/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"

extern char** environ;

namespace ov::notify::alarmer {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kShell[] = "/bin/sh";
// util-linux's setpriv changes the real and effective ids and the groups, then executes the
// shell: posix_spawn itself cannot change the account.
constexpr char kSetpriv[] = "/usr/bin/setpriv";

class SpawnFileActions {
  public:
    SpawnFileActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnFileActions() {
        if (m_ok)
            posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes() {
        if (m_ok)
            posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attributes; }

  private:
    posix_spawnattr_t m_attributes{};
    bool m_ok = false;
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

std::string_view entry_name(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

// Input from /dev/null; 0 to 2 stay; every other descriptor is closed in the child,
// whether or not its owner asked for close-on-exec.
int prepare_file_actions(SpawnFileActions& actions) {
    if (!actions.ok())
        return ENOMEM;
    if (int rc =
            posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        rc != 0)
        return rc;
    return posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
}

// A process group of its own, no blocked signals, and every signal the host ignores or
// handles back at its default.
int prepare_attributes(SpawnAttributes& attributes) {
    if (!attributes.ok())
        return ENOMEM;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (int rc = posix_spawnattr_setflags(attributes.get(), flags); rc != 0)
        return rc;
    if (int rc = posix_spawnattr_setpgroup(attributes.get(), 0); rc != 0)
        return rc;
    if (int rc = posix_spawnattr_setsigmask(attributes.get(), &none); rc != 0)
        return rc;
    return posix_spawnattr_setsigdefault(attributes.get(), &all);
}

CommandOutcome outcome_of(int status) {
    if (WIFEXITED(status))
        return {CommandEnd::exited, WEXITSTATUS(status)};
    if (WIFSIGNALED(status))
        return {CommandEnd::signalled, WTERMSIG(status)};
    return {CommandEnd::lost, 0};
}

// waitpid without WNOHANG, through interruptions.
CommandOutcome reap(pid_t pid) {
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) == pid)
            return outcome_of(status);
        if (errno != EINTR)
            return {CommandEnd::lost, errno};
    }
}

// A descriptor that becomes readable when the process ends (glibc's own wrapper is not
// declared for C++ in every release).
int open_pidfd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u));
}

// True when the child has ended (ready to be reaped) before the deadline.
bool wait_until(pid_t pid, Clock::time_point deadline) {
    platform::UniqueFd pidfd(open_pidfd(pid));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (pidfd.valid()) {
            pollfd p{pidfd.get(), POLLIN, 0};
            const int wait_ms = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
            const int rc = poll(&p, 1, wait_ms);
            if (rc > 0)
                return true;
            if (rc < 0 && errno != EINTR)
                pidfd.reset();  // go on by polling the status instead
            continue;
        }
        // Without a process descriptor (an old kernel): look at the status now and then.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
}

}  // namespace

std::optional<CommandAccount> find_command_account(const std::string& name) {
    if (name.empty())
        return std::nullopt;
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr)
            return std::nullopt;
        return CommandAccount{entry.pw_uid, entry.pw_gid, entry.pw_name,
                              entry.pw_dir != nullptr ? entry.pw_dir : "/"};
    }
}

std::vector<std::string> child_environment(const char* const* parent, const CommandSpec& spec) {
    std::vector<std::string> replaced;
    for (const auto& variable : spec.environment)
        replaced.push_back(variable.first);
    if (spec.account)
        replaced.insert(replaced.end(), {"HOME", "USER", "LOGNAME"});

    std::vector<std::string> out;
    for (const char* const* entry = parent; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view name = entry_name(*entry);
        if (std::find(replaced.begin(), replaced.end(), name) == replaced.end())
            out.emplace_back(*entry);
    }
    if (spec.account) {
        out.push_back("HOME=" + spec.account->home);
        out.push_back("USER=" + spec.account->name);
        out.push_back("LOGNAME=" + spec.account->name);
    }
    for (const auto& [name, value] : spec.environment)
        out.push_back(name + "=" + value);
    return out;
}

CommandOutcome run_command(const CommandSpec& spec) {
    std::vector<std::string> arguments;
    if (spec.account) {
        arguments = {kSetpriv,
                     "--reuid=" + std::to_string(spec.account->uid),
                     "--regid=" + std::to_string(spec.account->gid),
                     "--init-groups",
                     "--",
                     kShell};
    } else {
        arguments = {kShell};
    }
    arguments.insert(arguments.end(), {"-c", spec.command_line});
    std::vector<std::string> environment = child_environment(environ, spec);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    SpawnFileActions actions;
    if (int rc = prepare_file_actions(actions); rc != 0)
        return {CommandEnd::not_started, rc};
    SpawnAttributes attributes;
    if (int rc = prepare_attributes(attributes); rc != 0)
        return {CommandEnd::not_started, rc};

    const auto deadline = Clock::now() + spec.time_limit;
    pid_t pid = -1;
    if (int rc =
            posix_spawn(&pid, argv[0], actions.get(), attributes.get(), argv.data(), envp.data());
        rc != 0)
        return {CommandEnd::not_started, rc};

    if (wait_until(pid, deadline))
        return reap(pid);
    // The group goes with the shell: nothing it started outlives the limit. The shell is
    // not reaped yet, so its process group id cannot have been reused.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // should the group be gone already, the shell still goes
    reap(pid);
    return {CommandEnd::timed_out, 0};
}

}  // namespace ov::notify::alarmer
