/*
 * Runs a real snmpd for a test. The constructor makes a temp folder, picks a free UDP port, writes
 * snmpd.conf (plus a pass script when a pass root is set) and starts snmpd in the foreground. It
 * then polls snmpd with GetRequests until one is answered. write_files must come after m_folder
 * and m_port are set, since both appear in the configuration. The destructor stops the process and
 * removes the folder.
 */
#include "fakes/snmp/snmpd_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fakes/snmp/snmp_ber.h"
#include "fakes/snmp/udp_port.h"

namespace ov::test {
namespace {

constexpr auto start_bound = std::chrono::seconds(5);

std::string make_temp_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ov-snmpd-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("No temp folder for snmpd under " + pattern);
    }
    return pattern;
}

// The stream is checked after the write, so a failed open and a failed write both throw.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("Cannot write '" + path + "'");
    }
}

// Single quotes for the shell; the values are the test's own.
std::string quoted(const std::string& text) {
    // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so it's turns
    // into 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

SnmpdFixture::SnmpdFixture(SnmpdOptions options) : m_options(std::move(options)) {
    m_folder = make_temp_folder();
    // free_udp_port closes its probe socket before returning, which leaves the port for snmpd to
    // bind.
    m_port = free_udp_port(m_options.address);
    write_files();
    m_process = std::make_unique<ChildProcess>(
        // Without SMUX, which would listen on TCP port 199 of every interface (snmpd.conf
        // has no line that turns it off).
        std::vector<std::string>{"/usr/sbin/snmpd", "-f", "-Lo", "-C", "-I", "-smux", "-c",
                                 m_folder + "/snmpd.conf", "-p", m_folder + "/snmpd.pid"},
        std::vector<std::string>{"SNMP_PERSISTENT_DIR=" + m_folder + "/persist",
                                 "MIBS=", "SNMPCONFPATH=" + m_folder},
        m_folder + "/snmpd.out");
    // Each answers() call waits up to 100 ms, so the loop polls about ten times a second. It gives
    // up early once snmpd has exited.
    const auto deadline = std::chrono::steady_clock::now() + start_bound;
    while (!answers()) {
        if (!m_process->running() || std::chrono::steady_clock::now() >= deadline) {
            // The output is read while the folder still exists. Cleanup happens here because a
            // throwing constructor means the destructor never runs.
            const std::string text = output();
            m_process.reset();
            std::filesystem::remove_all(m_folder);
            throw std::runtime_error("snmpd on " + endpoint() + " did not answer: " + text);
        }
    }
}

SnmpdFixture::~SnmpdFixture() {
    // m_process can be empty only if a failing constructor reset it, and then no destructor runs.
    if (m_process) {
        m_process->stop(std::chrono::milliseconds(3000));
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string SnmpdFixture::endpoint() const {
    return m_options.address + ":" + std::to_string(m_port);
}

std::string SnmpdFixture::output() const {
    std::ifstream in(m_folder + "/snmpd.out", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SnmpdFixture::write_files() const {
    std::ostringstream conf;
    // snmpd keeps its persistent state inside the temp folder, separate from the host's.
    conf << "[snmp] persistentDir " << m_folder << "/persist\n";
    conf << "agentaddress udp:" << m_options.address << ":" << m_port << "\n";
    conf << "rocommunity " << m_options.community << " 127.0.0.0/8\n";
    for (const auto& value : m_options.overrides) {
        conf << "override " << value.oid << " " << value.type << " " << value.value << "\n";
    }
    // With root R and values A then B, the script answers -g A and -n R with A, and -g B and -n A
    // with B. -n B prints nothing, which ends a walk. A walk therefore sees the values in the
    // listed order.
    if (!m_options.pass_root.empty()) {
        // snmpd asks "-g OID" (get) or "-n OID" (get next) and reads name, type and value.
        std::ostringstream script;
        script << "#!/bin/sh\ncase \"$1:$2\" in\n";
        const auto& values = m_options.pass_values;
        for (size_t i = 0; i < values.size(); ++i) {
            const auto answer = "printf '%s\\n%s\\n%s\\n' " + quoted(values[i].oid) + " " +
                                quoted(values[i].type) + " " + quoted(values[i].value) + ";;\n";
            script << "  -g:" << values[i].oid << ") " << answer;
            // Each GetNext key is the previous value's OID, or the root for the first value.
            const std::string& before = i == 0 ? m_options.pass_root : values[i - 1].oid;
            script << "  -n:" << before << ") " << answer;
        }
        script << "  *) ;;\nesac\n";
        write_file(m_folder + "/pass.sh", script.str());
        conf << "pass " << m_options.pass_root << " /bin/sh " << m_folder << "/pass.sh\n";
    }
    write_file(m_folder + "/snmpd.conf", conf.str());
}

// Any decodable GetResponse (0xA2) carrying the same request id counts. No reply within the wait,
// or an undecodable one, returns false so the constructor tries again.
bool SnmpdFixture::answers() const {
    // A GetRequest for sysUpTime.0 from a socket of our own; any GetResponse will do.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in agent{};
    agent.sin_family = AF_INET;
    agent.sin_port = htons(m_port);
    inet_pton(AF_INET, m_options.address.c_str(), &agent.sin_addr);
    BerMessage request;
    request.community = m_options.community;
    request.pdu_type = 0xA0;
    request.request_id = 4711;
    request.varbinds.push_back({{1, 3, 6, 1, 2, 1, 1, 3, 0}, {}});
    const auto bytes = ber_encode(request);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&agent), sizeof agent);
    pollfd ready{fd, POLLIN, 0};
    bool answered = false;
    // Waits at most 100 ms for a reply.
    if (::poll(&ready, 1, 100) > 0) {
        std::vector<uint8_t> buffer(4096);
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            buffer.resize(static_cast<size_t>(got));
            const auto response = ber_decode(buffer);
            answered = response && response->pdu_type == 0xA2 && response->request_id == 4711;
        }
    }
    ::close(fd);
    return answered;
}

}  // namespace ov::test
