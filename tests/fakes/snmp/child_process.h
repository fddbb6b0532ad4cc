#pragma once
// A program started for a test: its output goes to a file, it dies with the test process,
// and every wait for it is bounded.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ov::test {

class ChildProcess {
  public:
    // Starts argv[0] (an absolute path) with the test's environment plus extra_env
    // ("NAME=value"), stdin from /dev/null, stdout and stderr into output_path.
    // Throws std::runtime_error when it cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                 const std::string& output_path);
    // Stops the program when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit status once the program has ended within the wait (128 + n for signal n).
    std::optional<int> wait_for(std::chrono::milliseconds wait);
    bool running();
    // SIGTERM, then SIGKILL when it has not ended within grace.
    void stop(std::chrono::milliseconds grace);

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Runs a program to its end and returns its exit status, or nothing when it did not end
// within the bound (it is then killed).
std::optional<int> run_program(const std::vector<std::string>& argv,
                               const std::vector<std::string>& extra_env,
                               const std::string& output_path, std::chrono::milliseconds bound);

}  // namespace ov::test
