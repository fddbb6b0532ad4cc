#include "service/service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "file_text.h"
#include "platform/save_temporary.h"
#include "platform/settings.h"
#include "rpc/orvane3_client.h"
#include "rpc/rpc_server.h"
#include "rpc/tls.h"
#include "service_test_support.h"

extern char** environ;

namespace ov::service {
namespace {

using namespace std::chrono_literals;
using test::bin_folder;
using test::stub_folder;
using test::TempFolder;
using test::within;
namespace fs = std::filesystem;

// The service program with arguments and extra environment; the variables that would
// redirect it elsewhere are left out.
pid_t spawn_server(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::string& error_file = {}) {
    std::vector<std::string> strings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = true;
        for (const char* name : {"ORVANE3_", "NOTIFY_SOCKET=", "INVOCATION_ID=", "OV_STUB_"})
            if (entry.rfind(name, 0) == 0)
                keep = false;
        if (keep)
            strings.push_back(entry);
    }
    strings.insert(strings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& s : strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = bin_folder() + "Orvane3Server";
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // Standard error goes to error_file when one is named.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!error_file.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit status (128 + the signal for a killed one). A process that has not ended
// within the bound is killed and the test fails, saying so, instead of hanging.
int wait_exit(pid_t pid, std::chrono::seconds bound = 60s) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (ended == 0) {
        ADD_FAILURE() << "the service process " << pid << " did not end within " << bound.count()
                      << " s; it is killed";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

size_t count_lines(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        if (at == 0 || text[at - 1] == '\n')
            ++count;
    return count;
}

int run_server(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& error_file = {}) {
    const pid_t pid = spawn_server(args, env, error_file);
    return pid < 0 ? -1 : wait_exit(pid);
}

using ov::test::read_text;

TEST(ServiceProcess, CommandWordsIgnoreCaseAndTakeEitherPrefix) {
    EXPECT_EQ(parse_command_word("RegServer"), CommandWord::unknown);
    EXPECT_EQ(parse_command_word("/RegServer"), CommandWord::reg_server);
    EXPECT_EQ(parse_command_word("-regserver"), CommandWord::reg_server);
    EXPECT_EQ(parse_command_word("--UNREGSERVER"), CommandWord::unreg_server);
    EXPECT_EQ(parse_command_word("/Service"), CommandWord::service);
    EXPECT_EQ(parse_command_word("-Services"), CommandWord::unknown);
}

TEST(ServiceProcess, RegistrationWordsInstallAndRemoveUnits) {
    TempFolder data;
    TempFolder units;
    const std::vector<std::string> env{"ORVANE3_UNIT_DIR=" + units.path()};
    const std::string u = units.path();
    const std::string boot_link = u + "multi-user.target.wants/Orvane3Server.service";
    const std::string socket_link = u + "sockets.target.wants/Orvane3Server.socket";

    ASSERT_EQ(run_server({"--data-dir", data.path(), "-RegServer"}, env), 0);
    const std::string service = read_text(u + "Orvane3Server.service");
    EXPECT_NE(service.find("Type=notify"), std::string::npos);
    EXPECT_NE(service.find("Description=Сервис SNMP мониторинга Orvane 3 Server"),
              std::string::npos);
    EXPECT_NE(service.find("Orvane3Server\" --data-dir \"" + data.path() + "\""), std::string::npos)
        << service;
    EXPECT_NE(
        read_text(u + "Orvane3Server.socket").find("ListenStream=" + data.path() + "orvane3.sock"),
        std::string::npos);
    EXPECT_TRUE(fs::is_symlink(socket_link));
    EXPECT_FALSE(fs::exists(fs::symlink_status(boot_link)));

    // "Service" also starts it at boot; run twice it stays so.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(run_server({"/service", "--data-dir", data.path()}, env), 0);
        ASSERT_TRUE(fs::is_symlink(boot_link));
        EXPECT_EQ(fs::read_symlink(boot_link), "../Orvane3Server.service");
    }
    // RegServer takes a boot start back.
    ASSERT_EQ(run_server({"/REGSERVER", "--data-dir", data.path()}, env), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(boot_link)));

    ASSERT_EQ(run_server({"-UnregServer"}, env), 0);
    for (const auto& entry : fs::recursive_directory_iterator(u))
        EXPECT_TRUE(entry.is_directory()) << entry.path();

    EXPECT_EQ(run_server({"-Whatever"}, env), 2);
}

TEST(ServiceProcess, RegistrationGivesADataFolderTheDefaultIconListsItLacks) {
    TempFolder program;
    TempFolder data;
    std::ofstream(program.path() + "Orvane.icn") << "small";
    std::ofstream(program.path() + "Orvane.Bcn") << "big";
    std::ofstream(data.path() + "Orvane.Bcn") << "edited";

    EXPECT_TRUE(install_default_icon_lists(program.path(), data.path()).empty());
    EXPECT_EQ(read_text(data.path() + "Orvane.icn"), "small");
    EXPECT_EQ(read_text(data.path() + "Orvane.Bcn"), "edited");

    // Nothing to copy from: nothing happens; a folder it cannot write to is reported.
    TempFolder empty;
    EXPECT_TRUE(install_default_icon_lists(empty.path(), data.path() + "none/").empty());
    const auto problems = install_default_icon_lists(program.path(), data.path() + "none/");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find(data.path() + "none/Orvane.icn: "), std::string::npos);
}

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) : m_path(path) {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    ~NotifySocket() { close(m_fd); }
    // The next message, empty after the time-out.
    std::string receive(std::chrono::milliseconds timeout) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) != 1)
            return {};
        char buffer[256];
        const ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

  private:
    std::string m_path;
    int m_fd = -1;
};

TEST(ServiceProcess, SigtermDrainsTheWriterAndKeepsTheRequestedState) {
    TempFolder data;
    ov::platform::Settings(data.settings()).set_number("ServiceState", 1);
    const std::string journal = data.path() + "journal";
    NotifySocket notify(data.path() + "notify");
    const std::vector<std::string> env{"ORVANE3_PLUGIN_DIR=" + stub_folder("log"),
                                       "OV_STUB_JOURNAL=" + journal,
                                       "NOTIFY_SOCKET=" + data.path() + "notify"};
    const pid_t pid = spawn_server({"--data-dir", data.path()}, env);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(notify.receive(20s), "READY=1");

    // Polling was requested: the first run starts without being asked.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (read_text(journal).find("Start\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(read_text(journal).find("Start\n"), std::string::npos);

    // One instance per data folder.
    EXPECT_EQ(run_server({"--data-dir", data.path()}, {"ORVANE3_PLUGIN_DIR=" + data.path()}), 1);

    kill(pid, SIGTERM);
    EXPECT_EQ(notify.receive(20s), "STOPPING=1");
    EXPECT_EQ(wait_exit(pid), 0);
    const std::string lines = read_text(journal);
    const auto stop = lines.find("Stop\n");
    const auto pass = lines.find("dllfExecute wrote 1\n", stop);
    const auto unprepare = lines.find("UnPrepare\n", pass);
    const auto writer = lines.find("dllfUnPrepareWriter", unprepare);
    EXPECT_NE(stop, std::string::npos) << lines;
    EXPECT_NE(pass, std::string::npos) << lines;
    EXPECT_NE(unprepare, std::string::npos) << lines;
    EXPECT_NE(writer, std::string::npos) << lines;
    EXPECT_EQ(ov::platform::Settings(data.settings()).number("ServiceState"), 1);
}

// Remote access that was asked for and cannot start (here its key is readable by others, so
// it is refused) leaves no service that polls unreached: the start stops with status 1 before
// polling, naming the key file and what to do.
TEST(ServiceProcess, ARemoteListenerThatCannotStartStopsTheStart) {
    TempFolder data;
    const std::string key = data.path() + "orvane3-rpc-key.pem";
    ASSERT_TRUE(ov::rpc::makeSelfSignedCertificate(data.path() + "orvane3-rpc-cert.pem", key,
                                                   {"localhost"}));
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    {
        ov::platform::Settings settings(data.settings());
        settings.set_number("ServiceState", 1);
        settings.set_number("RpcTcpPort", 27364);
    }
    const std::string journal = data.path() + "journal";
    const std::string errors = data.path() + "stderr";
    const pid_t pid = spawn_server(
        {"--data-dir", data.path()},
        {"ORVANE3_PLUGIN_DIR=" + stub_folder("log"), "OV_STUB_JOURNAL=" + journal}, errors);
    ASSERT_GT(pid, 0);
    // A service that runs on is stopped, so the test ends either way.
    ASSERT_EQ(wait_exit(pid, 30s), 1) << "the service ran on without remote access";
    const std::string told = read_text(errors);
    EXPECT_NE(told.find("TLS key file '" + key + "': its mode 0644"), std::string::npos) << told;
    EXPECT_NE(told.find("chmod 600"), std::string::npos) << told;
    EXPECT_NE(told.find("the service does not start"), std::string::npos) << told;
    EXPECT_FALSE(fs::exists(data.path() + "orvane3.sock"));
    EXPECT_EQ(read_text(journal).find("Start\n"), std::string::npos) << read_text(journal);
}

// A service killed (kill -9, a power loss) in the middle of a client's save: the pause of
// polling around the save is never stored, so the service polls again when it starts, and
// the temporary files of the save that was cut short are removed then. The operator's own
// files beside them stay, whatever they are named and however they were copied, and so do
// files that only look alike.
TEST(ServiceProcess, AServiceKilledDuringASavePollsAgainAtItsNextStart) {
    TempFolder data;
    ov::platform::Settings(data.settings()).set_number("ServiceState", 1);
    const std::string journal = data.path() + "journal";
    const std::vector<std::string> env{"ORVANE3_PLUGIN_DIR=" + stub_folder("clients"),
                                       "OV_STUB_JOURNAL=" + journal};
    const auto starts = [&] { return count_lines(read_text(journal), "Start\n"); };
    std::vector<std::string> with_hold = env;
    with_hold.push_back("OV_STUB_SAVE_HOLD=1");
    const pid_t pid = spawn_server({"--data-dir", data.path()}, with_hold);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(within(20s, [&] {
        return starts() == 1 && fs::exists(data.path() + ov::rpc::kSocketFileName);
    })) << read_text(journal);

    // The save stops polling and then never ends; the client's call ends with the process.
    auto save = std::async(std::launch::async, [&] {
        ov::rpc::ClientOptions options;
        options.transport = ov::rpc::Transport::unixSocket;
        options.socketPath = data.path() + ov::rpc::kSocketFileName;
        try {
            ov::rpc::Orvane3Client client(options);
            ov::rpc::Bytes config, icn, bcn;
            int32_t id = 0;
            if (client.GetConfig("desk", 2, config, icn, bcn, id) != ov::rpc::S_OK)
                return;
            client.SetConfig(config, icn, bcn);
        } catch (const ov::Error&) {
        }
    });
    const bool held = within(
        20s, [&] { return read_text(journal).find("dllfSaveConfig held\n") != std::string::npos; });
    kill(pid, SIGKILL);
    EXPECT_EQ(wait_exit(pid), 128 + SIGKILL);
    save.wait();
    ASSERT_TRUE(held) << read_text(journal);
    ASSERT_NE(read_text(journal).find("Stop\n"), std::string::npos) << read_text(journal);
    EXPECT_EQ(ov::platform::Settings(data.settings()).number("ServiceState"), 1);

    // What the killed save left, and what the savers of the checksum and the settings would
    // have left.
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(data.path()))
        if (entry.path().filename().string().rfind("Orvane.cfg.", 0) == 0)
            leftovers.push_back(entry.path().filename().string());
    ASSERT_EQ(leftovers.size(), 1u);
    for (const char* saved : {"Orvane.cfg.sha256.new", "settings.conf"}) {
        std::string temp;
        ASSERT_TRUE(ov::platform::make_save_temporary(data.path() + saved, &temp).valid());
        leftovers.push_back(fs::path(temp).filename().string());
    }
    const auto plant = [&](const std::string& name, mode_t mode) {
        std::ofstream(data.path() + name) << "x";
        ::chmod((data.path() + name).c_str(), mode);
    };
    // The operator's copies, private as the originals (cp -p), named as people name them,
    // the names older versions gave their temporary files among them.
    const std::vector<std::string> operators = {"Orvane.cfg.backup",
                                                "Orvane.cfg.2026v1",
                                                "settings.conf.before",
                                                "Orvane.cfg.a1B2c3",
                                                "Orvane.cfg.sha256.new.Zz9yY8",
                                                "settings.conf.kept12"};
    for (const std::string& name : operators)
        plant(name, 0600);
    const std::vector<std::string> alike = {
        "Orvane.cfg.sha256", "Orvane.cfg.sha256.new", "Orvane.cfg.~ov-save-1234567",
        "settings.conf.~ov-save-a-b_c1", "other.conf.~ov-save-a1B2c3"};
    for (const std::string& name : alike)
        plant(name, 0600);
    // The saver's name, but not its mode: not a file the service made.
    plant("settings.conf.~ov-save-Mode44", 0644);

    const std::string errors = data.path() + "stderr";
    const pid_t again = spawn_server({"--data-dir", data.path()}, env, errors);
    ASSERT_GT(again, 0);
    EXPECT_TRUE(within(20s, [&] { return starts() == 2; })) << read_text(journal);
    kill(again, SIGTERM);
    EXPECT_EQ(wait_exit(again), 0);
    const std::string told = read_text(errors);
    EXPECT_NE(told.find("A save was cut short before this start"), std::string::npos) << told;
    for (const std::string& gone : leftovers) {
        EXPECT_NE(told.find(gone), std::string::npos) << told;
        EXPECT_FALSE(fs::exists(data.path() + gone)) << gone;
    }
    for (const auto* kept : {&operators, &alike})
        for (const std::string& name : *kept)
            EXPECT_TRUE(fs::exists(data.path() + name)) << name;
    EXPECT_TRUE(fs::exists(data.path() + "settings.conf.~ov-save-Mode44"));
}

// A service whose stored ServiceState is 0 starts without polling and says so, and how to
// start it.
TEST(ServiceProcess, AStartWithPollingOffSaysHowToStartIt) {
    TempFolder data;
    ov::platform::Settings(data.settings()).set_number("ServiceState", 0);
    const std::string journal = data.path() + "journal";
    const std::string errors = data.path() + "stderr";
    const pid_t pid = spawn_server(
        {"--data-dir", data.path()},
        {"ORVANE3_PLUGIN_DIR=" + stub_folder("clients"), "OV_STUB_JOURNAL=" + journal}, errors);
    ASSERT_GT(pid, 0);
    const bool told_in_time =
        within(20s, [&] { return read_text(errors).find("Polling is off") != std::string::npos; });
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(pid), 0);
    ASSERT_TRUE(told_in_time) << read_text(errors);
    const std::string told = read_text(errors);
    EXPECT_NE(told.find("ServiceState is 0 in '" + data.settings() + "'"), std::string::npos)
        << told;
    EXPECT_NE(told.find("Запустить службу"), std::string::npos) << told;
    EXPECT_NE(told.find("ServiceState=number:1"), std::string::npos) << told;
    EXPECT_EQ(count_lines(read_text(journal), "Start\n"), 0u);
}

// A damaged certificate stops the start with OpenSSL's reading and with what to do about it.
TEST(ServiceProcess, ADamagedCertificateStopsTheStartSayingWhatToDo) {
    TempFolder data;
    const std::string cert = data.path() + "orvane3-rpc-cert.pem";
    const std::string key = data.path() + "orvane3-rpc-key.pem";
    ASSERT_TRUE(ov::rpc::makeSelfSignedCertificate(cert, key, {"localhost"}));
    std::ofstream(cert, std::ios::trunc) << "-----BEGIN CERTIFICATE-----\nAAAA\n";
    {
        ov::platform::Settings settings(data.settings());
        settings.set_number("ServiceState", 1);
        settings.set_number("RpcTcpPort", 27364);  // never bound: the start stops before
    }
    const std::string errors = data.path() + "stderr";
    EXPECT_EQ(run_server({"--data-dir", data.path()}, {"ORVANE3_PLUGIN_DIR=" + stub_folder("log")},
                         errors),
              1);
    const std::string told = read_text(errors);
    for (const std::string& part :
         {"TLS file '" + cert + "': certificate cannot be used",
          "replace both files ('" + cert + "' and '" + key + "')",
          std::string("or remove both and the service makes a new pair at its next start"),
          std::string("trust its fingerprint"), std::string("the service does not start")})
        EXPECT_NE(told.find(part), std::string::npos) << "\"" << part << "\" in: " << told;
}

struct DamagedSettingsCase {
    const char* label;
    const char* content;
    // What the message must hold besides the file's path.
    std::vector<std::string> told;
};

class DamagedSettings : public ::testing::TestWithParam<DamagedSettingsCase> {};

// A service that cannot read its settings does not run on without its socket and its
// polling: it ends with status 1 and says which file, which line and what is wrong, so
// that its service manager acts (Restart=on-failure).
TEST_P(DamagedSettings, StopTheStartWithStatusOneAndSayWhere) {
    const auto& c = GetParam();
    TempFolder data;
    std::ofstream(data.settings()) << c.content;
    const std::string errors = data.path() + "stderr";
    EXPECT_EQ(run_server({"--data-dir", data.path()}, {"ORVANE3_PLUGIN_DIR=" + stub_folder("log")},
                         errors),
              1);
    const std::string told = read_text(errors);
    EXPECT_NE(told.find(data.settings()), std::string::npos) << told;
    for (const auto& part : c.told)
        EXPECT_NE(told.find(part), std::string::npos) << "\"" << part << "\" in: " << told;
    EXPECT_FALSE(fs::exists(data.path() + "orvane3.sock"));
    // The file is left as it was, for its owner to mend.
    EXPECT_EQ(read_text(data.settings()), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    ServiceProcess, DamagedSettings,
    ::testing::Values(
        DamagedSettingsCase{"DamagedLine",
                            "ServiceState=number:1\nthis is no setting\n",
                            {"line 2", "no \"=\" in the line"}},
        DamagedSettingsCase{"NumberAsText",
                            "ServiceState=number:1\nRpcTcpPort=text:27363\n",
                            {"line 2: RpcTcpPort=text:27363 is a text, it must be number:"}},
        DamagedSettingsCase{"TimeoutAsText",
                            "ServiceState=number:1\nRpcRequestTimeout=text:5\n",
                            {"line 2: RpcRequestTimeout=text:5 is a text"}},
        DamagedSettingsCase{"OutOfRange",
                            "RpcRequestBudget=number:1024\nSnmpTrapPort=number:0\n",
                            {"line 1: RpcRequestBudget=number:1024 is outside",
                             "line 2: SnmpTrapPort=number:0 is outside 1 to 65535"}},
        DamagedSettingsCase{"TextAsNumber",
                            "# ports\n\nSnmpTrapAddress=number:127\n",
                            {"line 3: SnmpTrapAddress=number:127 is a number, it must be text:"}},
        DamagedSettingsCase{"ImpossibleValue",
                            "RpcSocketMode=text:999\n",
                            {"line 1: RpcSocketMode=text:999 is no octal file mode"}},
        DamagedSettingsCase{"BudgetBelowFrameSize",
                            "ServiceState=number:1\nRpcMaxFrameSize=number:134217728\n"
                            "RpcRequestBudgetPerCaller=number:67108864\n",
                            {"line 3: RpcRequestBudgetPerCaller=number:67108864 is less than "
                             "RpcMaxFrameSize 134217728 (line 2)"}}),
    [](const ::testing::TestParamInfo<DamagedSettingsCase>& param_info) {
        return param_info.param.label;
    });

}  // namespace
}  // namespace ov::service
