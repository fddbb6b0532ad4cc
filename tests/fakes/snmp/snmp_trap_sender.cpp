/*
 * Sends traps in two ways. One runs the snmptrap program with a fixed argument prefix and an
 * environment that keeps it away from the host's MIBs and configuration. The other encodes SNMPv2c
 * trap PDUs itself and writes them to a bound UDP socket. All snmptrap runs share one environment,
 * built on first use, whose state folder stays until the test process exits.
 */
#include "fakes/snmp/snmp_trap_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "fakes/snmp/snmp_ber.h"

namespace ov::test {
namespace {

// snmptrap keeps state files; they go to a folder of this test process, not the host's.
class StateFolder {
  public:
    // mkdtemp replaces the trailing XXXXXX inside the string's own buffer. An empty TMPDIR counts
    // as unset.
    StateFolder() {
        const char* base = std::getenv("TMPDIR");
        m_path = std::string(base && *base ? base : "/tmp") + "/ov-snmptrap-XXXXXX";
        if (!::mkdtemp(m_path.data())) {
            throw std::runtime_error("No temp folder for snmptrap under " + m_path);
        }
    }
    // Removal errors are swallowed, since a destructor must not throw.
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

// The function-local statics are built once, on the first snmptrap call, and the folder is removed
// at exit. If mkdtemp throws, the static stays unbuilt and the next call tries again.
const std::vector<std::string>& trap_environment() {
    static const StateFolder state;
    static const std::vector<std::string> env{"MIBS=", "SNMPCONFPATH=/nonexistent",
                                              "SNMP_PERSISTENT_DIR=" + state.path()};
    return env;
}

}  // namespace

std::vector<std::string> snmptrap_command(const std::vector<std::string>& arguments) {
    // The caller's arguments follow the fixed prefix, which loads no MIB modules and prints OIDs
    // numerically.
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

namespace ov::test {

// Each trap's request id and sequence value are first + i, so first 10 and count 3 send 10, 11 and
// 12. sysUpTime stays 1234 for every trap.
size_t send_trap_burst(const std::string& source, const std::string& address, uint16_t port,
                       const snmp_oid& trap_oid, size_t count, int32_t first) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("No UDP socket for a trap burst");
    sockaddr_in from{};
    from.sin_family = AF_INET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // Binding to source makes every datagram come from that address, so a receiver sees one sender
    // per burst.
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd);
        throw std::runtime_error("Trap burst from '" + source + "' cannot be sent");
    }
    BerMessage message;
    // 0xA7 is the SNMPv2-Trap PDU tag.
    message.pdu_type = 0xA7;
    message.varbinds = {
        {snmp_oid{1, 3, 6, 1, 2, 1, 1, 3, 0}, snmp_value::unsigned32(SNMP_SYNTAX_TIMETICKS, 1234)},
        {snmp_oid{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}, snmp_value::object_id(trap_oid)},
        {trap_sequence_oid, snmp_value::integer(0)}};
    size_t sent = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto number = first + static_cast<int32_t>(i);
        message.request_id = number;
        message.varbinds[2].value = snmp_value::integer(number);
        const std::vector<uint8_t> bytes = ber_encode(message);
        // A datagram sendto does not take whole goes uncounted, and the loop keeps sending the
        // rest.
        if (::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) == static_cast<ssize_t>(bytes.size()))
            ++sent;
    }
    ::close(fd);
    return sent;
}

}  // namespace ov::test
