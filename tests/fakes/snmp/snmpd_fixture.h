#pragma once
// A real snmpd on a loopback address and a free high port, with values from override lines
// and a pass script written into a temp folder. It answers before the constructor returns
// and is stopped by the destructor.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes/snmp/child_process.h"

namespace ov::test {

struct SnmpdOverride {
    std::string oid;   // numeric, ".1.3.6..."
    std::string type;  // override types: integer, uinteger, octet_str, object_id, counter
    std::string value;
};

struct SnmpdPassValue {
    std::string oid;   // numeric, under the pass root
    std::string type;  // pass types: integer, gauge, counter, counter64, timeticks, string,
                       // objectid, ipaddress
    std::string value;
};

struct SnmpdOptions {
    std::string address = "127.0.0.1";
    std::string community = "public";
    std::vector<SnmpdOverride> overrides;
    // Values served by a pass script for the subtree pass_root; a GetNext finds the next
    // value from the root or from any of the listed names.
    std::string pass_root;
    std::vector<SnmpdPassValue> pass_values;
};

class SnmpdFixture {
  public:
    // Throws std::runtime_error (with snmpd's output) when it does not answer within 5 s.
    explicit SnmpdFixture(SnmpdOptions options);
    ~SnmpdFixture();
    SnmpdFixture(const SnmpdFixture&) = delete;
    SnmpdFixture& operator=(const SnmpdFixture&) = delete;

    const std::string& address() const { return m_options.address; }
    uint16_t port() const { return m_port; }
    // "address:port", as a device address.
    std::string endpoint() const;
    const std::string& community() const { return m_options.community; }
    // What snmpd wrote, for failure messages.
    std::string output() const;
    // The agent's process.
    pid_t pid() const { return m_process ? m_process->pid() : -1; }

  private:
    void write_files() const;
    bool answers() const;

    SnmpdOptions m_options;
    std::string m_folder;
    uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace ov::test
