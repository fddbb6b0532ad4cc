#include "fakes/snmp/snmp_trap_sender.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ov::test {
namespace {

// snmptrap keeps state files; they go to a folder of this test process, not the host's.
class StateFolder {
  public:
    StateFolder() {
        const char* base = std::getenv("TMPDIR");
        m_path = std::string(base && *base ? base : "/tmp") + "/ov-snmptrap-XXXXXX";
        if (!::mkdtemp(m_path.data())) {
            throw std::runtime_error("No temp folder for snmptrap under " + m_path);
        }
    }
    ~StateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

const std::vector<std::string>& trap_environment() {
    static const StateFolder state;
    static const std::vector<std::string> env{"MIBS=", "SNMPCONFPATH=/nonexistent",
                                              "SNMP_PERSISTENT_DIR=" + state.path()};
    return env;
}

}  // namespace

std::vector<std::string> snmptrap_command(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/snmptrap", "-m", "", "-On"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

std::optional<int> send_trap(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds bound) {
    return run_program(snmptrap_command(arguments), trap_environment(), "/dev/null", bound);
}

std::unique_ptr<ChildProcess> start_trap(const std::vector<std::string>& arguments) {
    return std::make_unique<ChildProcess>(snmptrap_command(arguments), trap_environment(),
                                          "/dev/null");
}

}  // namespace ov::test
