/*
 * Starts a program with fork and execve and tracks it by pid until its exit status is collected.
 * The constructor prepares argv and the environment before forking. The child points stdin at
 * /dev/null and stdout and stderr at the output file, and the parent keeps only the pid. wait_for
 * polls waitpid up to a deadline and caches the status, which running, stop and the destructor
 * rely on. run_program chains start, bounded wait and stop.
 */
#include "fakes/snmp/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ov::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extra_env,
                           const std::string& output_path) {
    if (argv.empty()) {
        throw std::runtime_error("No program to start");
    }
    // Everything the child needs is prepared before fork: after it, only calls that are
    // safe in a forked copy of a threaded process.
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // The extra entries replace inherited ones of the same name.
    std::vector<std::string> env_text(extra_env.begin(), extra_env.end());
    // Extra entries come first, and an inherited entry is dropped when any extra entry begins with
    // its NAME= prefix. Example: with extra PATH=/x, the inherited PATH=/usr/bin is skipped.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // The prefix includes the '=' so FOO does not match FOOBAR. An entry without '=' gives
        // npos + 1, which wraps to 0, and the resulting empty name matches every extra entry.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : extra_env) {
            replaced = replaced || extra.compare(0, name.size(), name) == 0;
        }
        if (!replaced) {
            env_text.push_back(text);
        }
    }
    std::vector<char*> env;
    // env points into env_text, so env_text must stay alive and unchanged until execve. Both live
    // until the constructor returns.
    for (auto& entry : env_text) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);

    // O_CLOEXEC keeps these descriptors out of the executed program except for the copies dup2
    // makes on 0, 1 and 2, which do not carry the flag.
    const int output = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0) {
        throw std::runtime_error("Output file '" + output_path + "' of " + argv[0] +
                                 " cannot be created: " + std::strerror(errno));
    }
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // In the child, the descriptors are redirected and execve runs. Exit code 127 is reached only
    // if execve fails, for instance when argv[0] is not a path execve can run, since execve does
    // not search PATH.
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // PR_SET_PDEATHSIG has the kernel kill the child when its parent ends. The getppid check
        // catches a parent that was already gone before prctl took effect.
        if (::getppid() != parent) {
            ::_exit(126);
        }
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(output, 2);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    // errno is saved before close can overwrite it.
    const int fork_error = errno;
    ::close(output);
    if (input >= 0) {
        ::close(input);
    }
    if (pid < 0) {
        throw std::runtime_error(std::string("Program ") + argv[0] +
                                 " cannot be started: " + std::strerror(fork_error));
    }
    m_pid = pid;
}

ChildProcess::~ChildProcess() {
    stop(std::chrono::milliseconds(2000));
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds wait) {
    if (m_status || m_pid <= 0) {
        return m_status;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // A death by signal maps to 128 plus the signal number, so SIGKILL (9) gives 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        // EINTR just retries. Any other waitpid error is stored as -1, so later calls return at
        // once instead of waiting.
        if (done < 0 && errno != EINTR) {
            m_status = -1;
            return m_status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        // Polls every 5 ms. A zero wait still checks once before giving up, which is what running
        // relies on.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ChildProcess::running() {
    return !wait_for(std::chrono::milliseconds(0));
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    // Does nothing when the program was never started or its status is already collected.
    if (m_pid <= 0 || m_status) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    if (!wait_for(grace)) {
        ::kill(m_pid, SIGKILL);
        // The wait after SIGKILL is bounded as well, so stop never blocks without limit.
        wait_for(std::chrono::milliseconds(2000));
    }
}

std::optional<int> run_program(const std::vector<std::string>& argv,
                               const std::vector<std::string>& extra_env,
                               const std::string& output_path, std::chrono::milliseconds bound) {
    ChildProcess child(argv, extra_env, output_path);
    auto status = child.wait_for(bound);
    if (!status) {
        child.stop(std::chrono::milliseconds(500));
    }
    return status;
}

}  // namespace ov::test
