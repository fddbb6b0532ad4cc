#include "fakes/snmp/snmp_trap_sender.h"

namespace ov::test {
namespace {

const std::vector<std::string>& trap_environment() {
    static const std::vector<std::string> env{"MIBS=", "SNMPCONFPATH=/nonexistent"};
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
