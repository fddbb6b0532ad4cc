// The whole service as the run command starts it: the real Orvane3Server with the real
// polling engine and log-file plug-ins, the starter configuration written by
// ov_starter_config, and a real snmpd answering the starter agent's values.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/snmp/child_process.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "fakes/snmp/udp_port.h"
#include "file_text.h"
#include "model/config.h"
#include "model/config_items.h"
#include "platform/numbers.h"
#include "platform/settings.h"
#include "service/tools/starter_config.h"
#include "service_test_support.h"
#include "starter_agent.h"

namespace ov::service {
namespace {

using namespace std::chrono_literals;
using test::bin_folder;
using test::TempFolder;
namespace fs = std::filesystem;
namespace starter = ov::service::starter;

// The first poll follows the start at once; the check raises its alarm on the third poll
// (two read periods later).
constexpr auto poll_bound = std::chrono::seconds(4 * starter::read_period + 20);

using ov::test::read_text;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, separator))
        out.push_back(field);
    if (!text.empty() && text.back() == separator)
        out.emplace_back();
    return out;
}

// The finished lines (ending with LF) of the files in folder whose names start with prefix.
std::vector<std::string> finished_lines(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        const std::string text = read_text(entry.path());
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Waits until the files with the prefix hold at least count finished lines.
std::vector<std::string> wait_for_lines(const fs::path& folder, const std::string& prefix,
                                        size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + poll_bound;
    auto lines = finished_lines(folder, prefix);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        lines = finished_lines(folder, prefix);
    }
    return lines;
}

// A value as a data line holds it: quoted, 15 decimals, a three-digit exponent.
std::string data_field(double value) {
    return "\"" + ov::platform::format_exponent3(value, 15) + "\"";
}

class ServiceEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        // Nothing from the caller's environment may send the service elsewhere.
        for (const char* name : {"ORVANE3_HOME", "ORVANE3_SETTINGS", "ORVANE3_PLUGIN_DIR",
                                 "NOTIFY_SOCKET", "INVOCATION_ID"})
            ::unsetenv(name);
        m_agent = std::make_unique<ov::test::SnmpdFixture>(test::starter_agent_options());
        m_trap_port = ov::test::free_udp_port(starter::agent_address);
        // The configuration the program writes, built here as well for its ids and names.
        starter::fill_config(m_config);
    }

    std::optional<int> run_starter() {
        return ov::test::run_program(
            {bin_folder() + "ov_starter_config", "--data-dir", m_data.path(), "--agent-port",
             std::to_string(m_agent->port()), "--trap-port", std::to_string(m_trap_port)},
            {}, m_data.path() + "starter.out", 10s);
    }

    // The device's measures by name.
    const qlm_snmp_measure& measure(const std::string& name) const {
        const qlm_snmp_device* device = m_config.device_at(0);
        for (int i = 0; i < device->measure_count(); ++i)
            if (device->is_measure_at(i) && device->measure_at(i)->name() == name)
                return *static_cast<const qlm_snmp_measure*>(device->measure_at(i));
        throw std::runtime_error("no measure " + name);
    }

    TempFolder m_data;
    std::unique_ptr<ov::test::SnmpdFixture> m_agent;
    uint16_t m_trap_port = 0;
    qlm_snmp_config m_config;
};

TEST_F(ServiceEndToEnd, StarterProgramWritesTheConfigurationOnceAndTheAgentEveryTime) {
    ASSERT_EQ(run_starter(), 0) << read_text(m_data.path() + "starter.out");
    const std::string config = read_text(m_data.path() + "Orvane.cfg");
    ASSERT_FALSE(config.empty());
    ov::platform::Settings settings(m_data.settings());
    EXPECT_EQ(settings.number("SnmpAgentPort"), m_agent->port());
    EXPECT_EQ(settings.number("SnmpTrapPort"), m_trap_port);
    EXPECT_EQ(settings.text("SnmpTrapAddress"), "127.0.0.1");
    EXPECT_EQ(settings.number("ServiceState"), 1);
    EXPECT_EQ(fs::status(m_data.path() + "Orvane.cfg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string agent = read_text(m_data.path() + "snmpd/snmpd.conf");
    EXPECT_NE(agent.find("agentaddress udp:127.0.0.1:" + std::to_string(m_agent->port())),
              std::string::npos)
        << agent;

    // A second run keeps the configuration and its settings, even with another port, and
    // the agent stays where the settings poll it.
    settings.set_number("ServiceState", 0);
    ASSERT_EQ(ov::test::run_program({bin_folder() + "ov_starter_config", "--data-dir",
                                     m_data.path(), "--agent-port", "17000"},
                                    {}, m_data.path() + "starter.out", 10s),
              0);
    EXPECT_EQ(read_text(m_data.path() + "Orvane.cfg"), config);
    EXPECT_EQ(settings.number("SnmpAgentPort"), m_agent->port());
    EXPECT_EQ(settings.number("ServiceState"), 0);
    EXPECT_EQ(read_text(m_data.path() + "snmpd/snmpd.conf"), agent);

    EXPECT_EQ(ov::test::run_program({bin_folder() + "ov_starter_config", "--data-dir",
                                     m_data.path(), "--agent-port", "0"},
                                    {}, m_data.path() + "starter.out", 10s),
              2);
}

TEST_F(ServiceEndToEnd, PolledValuesReachTheDataFileAndTheFiredCheckTheAlarmFile) {
    ASSERT_EQ(run_starter(), 0) << read_text(m_data.path() + "starter.out");
    const std::string console = m_data.path() + "server.out";
    ov::test::ChildProcess server({bin_folder() + "Orvane3Server", "--data-dir", m_data.path()}, {},
                                  console);
    const fs::path log = m_data.path() + "LOG";
    char device_prefix[32];
    std::snprintf(device_prefix, sizeof device_prefix, "dev%4.4X_", starter::device_id);

    // The data file: the header names the polled measures, and a record line carries the
    // agent's values, scaled.
    const auto data_lines = wait_for_lines(log, device_prefix, 2);
    ASSERT_GE(data_lines.size(), 2u) << "console:\n"
                                     << read_text(console) << "agent:\n"
                                     << m_agent->output();
    const auto columns = split(data_lines[0], '\t');
    ASSERT_EQ(columns.at(0), "StartDateTime");
    std::map<int32_t, size_t> column_of;
    for (size_t i = 1; i < columns.size(); ++i)
        column_of[std::stoi(columns[i].substr(std::string("MVal_").size()))] = i;
    const auto record = split(data_lines[1], '\t');
    ASSERT_EQ(record.size(), columns.size()) << data_lines[1];
    EXPECT_EQ(record[0].size(), 14u);
    const std::vector<std::pair<std::string, double>> expected{
        {"Службы", 72.0},
        {"Состояние", 1.0},
        {"Принято", 1234567.0},
        {"Передано", 7654321.0},
        {"Температура", starter::agent_temperature},
    };
    for (const auto& [name, value] : expected) {
        const int32_t id = measure(name).id();
        ASSERT_TRUE(column_of.count(id)) << name << " has no column: " << data_lines[0];
        EXPECT_EQ(record[column_of[id]], data_field(value)) << name;
    }
    const int32_t up_time = measure("Время работы").id();
    ASSERT_TRUE(column_of.count(up_time)) << data_lines[0];
    EXPECT_NE(record[column_of[up_time]], data_field(0.0));

    // The check fired: one alarm line, not yet released.
    const auto alarm_lines = wait_for_lines(log, "Alarms", 2);
    ASSERT_GE(alarm_lines.size(), 2u) << "console:\n" << read_text(console);
    ASSERT_EQ(alarm_lines[0],
              "StartDateTime\tReleaseTime\tDevice.ID\tMeasureID\tControlValueID\tComparer\t"
              "BorderValue\tAlarmID\tValue\tDeviceCaption\tMeasureCaption\tAlarmName\tAlarmType");
    const auto alarm = split(alarm_lines[1], '\t');
    ASSERT_EQ(alarm.size(), 13u) << alarm_lines[1];
    EXPECT_EQ(alarm[1], "19700101000000");
    const std::vector<std::string> fields(alarm.begin() + 2, alarm.end());
    EXPECT_EQ(fields,
              (std::vector<std::string>{
                  std::to_string(starter::device_id), std::to_string(measure("Температура").id()),
                  std::to_string(starter::overheat_control_id), "2", "40.000000",
                  std::to_string(starter::profile_id), "45.000000", "Этот компьютер", "Температура",
                  "Дежурный", "2"}));

    // The console showed the service's events while it ran; SIGTERM ends it cleanly.
    server.stop(30s);
    EXPECT_EQ(server.wait_for(1s), 0) << read_text(console);
    EXPECT_FALSE(read_text(console).empty());
}

TEST_F(ServiceEndToEnd, AnAlarmStillOpenAfterARestartIsNeitherLoggedNorNotifiedAgain) {
    ASSERT_EQ(run_starter(), 0) << read_text(m_data.path() + "starter.out");
    // The check's profile also runs a command, which leaves a line for each notification in
    // a folder the command's account may write to.
    TempFolder exchange;
    ASSERT_EQ(::chmod(exchange.path().c_str(), 0777), 0);
    const std::string notified = exchange.path() + "notified";
    {
        qlm_snmp_config config;
        ASSERT_EQ(config.read_file(m_data.path() + "Orvane.cfg"), 0);
        const int index = config.index_of_alarm(starter::profile_id);
        ASSERT_GE(index, 0);
        config.alarm_at(index)->set_need_command(1);
        config.alarm_at(index)->set_command_line("echo notified >> '" + notified + "'");
        ASSERT_EQ(config.write_file(m_data.path() + "Orvane.cfg"), 0);
    }
    const fs::path log = m_data.path() + "LOG";
    char device_prefix[32];
    std::snprintf(device_prefix, sizeof device_prefix, "dev%4.4X_", starter::device_id);
    const std::string console = m_data.path() + "server.out";
    auto lines_of = [](const std::string& path) {
        const std::string text = read_text(path);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    };

    // Wait until later polls (and so many cycles, each saving the counter state) have
    // followed the stored raise and the command has run.
    auto run_until_polled_twice_more = [&](bool raise_expected) {
        ov::test::ChildProcess server({bin_folder() + "Orvane3Server", "--data-dir", m_data.path()},
                                      {}, console);
        if (raise_expected) {
            const auto alarm_lines = wait_for_lines(log, "Alarms", 2);
            EXPECT_EQ(alarm_lines.size(), 2u) << "console:\n" << read_text(console);
        }
        const size_t data = finished_lines(log, device_prefix).size();
        EXPECT_GE(wait_for_lines(log, device_prefix, data + 2).size(), data + 2)
            << "console:\n"
            << read_text(console);
        server.stop(30s);
        EXPECT_EQ(server.wait_for(1s), 0) << read_text(console);
    };
    run_until_polled_twice_more(true);
    const auto deadline = std::chrono::steady_clock::now() + poll_bound;
    while (lines_of(notified) < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(lines_of(notified), 1u) << read_text(console);

    // The restarted engine announces the alarm again from its counter state: the alarm file
    // keeps its one raise line and nobody is told twice.
    run_until_polled_twice_more(false);
    EXPECT_EQ(finished_lines(log, "Alarms").size(), 2u) << read_text(console);
    EXPECT_EQ(lines_of(notified), 1u) << read_text(console);
}

// A service stopped (SIGSTOP, a suspended machine) for several read periods polls once when
// it goes on, and then at the periods of its schedule: the periods it missed are not polled
// in a burst, each reading stamped with the second it resumed in.
TEST_F(ServiceEndToEnd, AServiceStoppedForSeveralReadPeriodsLeavesTheirHole) {
    ASSERT_EQ(run_starter(), 0) << read_text(m_data.path() + "starter.out");
    const std::string console = m_data.path() + "server.out";
    ov::test::ChildProcess server({bin_folder() + "Orvane3Server", "--data-dir", m_data.path()}, {},
                                  console);
    const fs::path log = m_data.path() + "LOG";
    char device_prefix[32];
    std::snprintf(device_prefix, sizeof device_prefix, "dev%4.4X_", starter::device_id);
    // The header and two readings: the schedule runs.
    ASSERT_GE(wait_for_lines(log, device_prefix, 3).size(), 3u) << read_text(console);

    const size_t before = finished_lines(log, device_prefix).size();
    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    // Three read periods and a half pass while it stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(starter::read_period * 3500));
    ASSERT_EQ(::kill(server.pid(), SIGCONT), 0);
    const auto lines = wait_for_lines(log, device_prefix, before + 3);
    ASSERT_GE(lines.size(), before + 3) << read_text(console);
    std::vector<std::string> stamps;
    for (size_t i = before; i < lines.size(); ++i)
        stamps.push_back(split(lines[i], '\t').at(0));
    // Readings a read period apart, never two in one second.
    const std::set<std::string> distinct(stamps.begin(), stamps.end());
    EXPECT_EQ(distinct.size(), stamps.size()) << ::testing::PrintToString(stamps);
    server.stop(30s);
    EXPECT_EQ(server.wait_for(1s), 0) << read_text(console);
}

// The socket inodes of a process's descriptors.
std::set<std::string> socket_inodes(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

// The local addresses ("hex address:hex port") of listening TCP sockets among the inodes.
std::vector<std::string> tcp_listeners(const std::set<std::string>& inodes) {
    std::vector<std::string> listening;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream in(read_text(table));
        std::string line;
        std::getline(in, line);  // heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "0A" && inodes.count(inode) != 0)
                listening.push_back(local);
        }
    }
    return listening;
}

// The agent of the tests listens on its loopback UDP port alone: no SMUX on TCP port 199 of
// every interface.
TEST(StarterAgent, ListensOnNoTcpPort) {
    ov::test::SnmpdFixture agent(test::starter_agent_options());
    const std::set<std::string> inodes = socket_inodes(agent.pid());
    ASSERT_FALSE(inodes.empty());
    EXPECT_EQ(tcp_listeners(inodes), std::vector<std::string>{}) << agent.output();
}

}  // namespace
}  // namespace ov::service
