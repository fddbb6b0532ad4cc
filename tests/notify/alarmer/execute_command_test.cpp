// Command lines through ExecuteCommand: results and their texts, the time limit, the
// account commands run as, descriptors and signals the command does not inherit, and
// values that reach the command as variables without ever being parsed by the shell.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/notify/alarmer/alarmer_test_support.h"

namespace ov::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Outcome {
    int32_t code;
    std::string message;
};

class Command : public AlarmerTest {
  protected:
    Outcome run(const std::string& line, std::vector<std::string> environment = {},
                int32_t debug = 0) {
        std::vector<const char*> entries;
        for (const std::string& e : environment)
            entries.push_back(e.c_str());
        entries.push_back(nullptr);
        char* message = nullptr;
        const int32_t code =
            alarmer().ExecuteCommand(&message, line.c_str(), debug, entries.data());
        return {code, message != nullptr ? message : "<null>"};
    }
    // A command line that works in the test's folder.
    std::string here(const std::string& line) const {
        return "cd '" + m_folder.path().string() + "' || exit 99\n" + line;
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(m_folder.path() / name);
    }
};

struct ResultCase {
    std::string name;
    std::string line;
    int32_t code;
    std::string message;
};

class CommandResults : public Command, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(CommandResults, CodeAndText) {
    const Outcome outcome = run(GetParam().line);
    EXPECT_EQ(outcome.code, GetParam().code);
    EXPECT_EQ(outcome.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandResults,
    ::testing::Values(ResultCase{"Success", "exit 0", 0, "OK"},
                      ResultCase{"ExitStatus", "exit 3", 3, "exit status 3"},
                      ResultCase{"HighestExitStatus", "exit 255", 255, "exit status 255"},
                      ResultCase{"NoSuchProgram", "/nonexistent/program", 127, "exit status 127"},
                      ResultCase{"Killed", "kill -9 $$", 128 + 9, "signal 9"},
                      ResultCase{"Terminated", "kill -TERM $$", 128 + 15, "signal 15"},
                      ResultCase{"Empty", "", OVALARMER_COMMAND_EMPTY, "Empty command line"}),
    [](const auto& p) { return p.param.name; });

TEST_F(Command, AFailureIsReportedWithTheCommandLineWhenAsked) {
    run("exit 4", {}, 1);
    EXPECT_THAT(event_texts(0x4000011A), ElementsAre("Выполнение команды > exit 4 (ErrorCode=4)"));
}

TEST_F(Command, IsKilledWithEverythingItStartedAtTheTimeLimit) {
    // Long enough for the shell to have written the child's number on a loaded machine.
    settings().set_number("CommandTimeLimit", 3);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = run(here("sleep 60 & echo $! > child; wait"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.code, OVALARMER_COMMAND_TIMED_OUT);
    EXPECT_THAT(outcome.message, HasSubstr("time limit"));
    EXPECT_LT(took, 20s);

    // The shell's own child went with it (gone, or a zombie waiting for its new parent).
    // SIGKILL is delivered asynchronously, so on a loaded machine the child may still be
    // seen running for a moment after the call returned: watch it for a bounded while.
    const std::string pid = read_text(m_folder.file("child"));
    ASSERT_FALSE(pid.empty());
    const std::string proc = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
    std::string stat;
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
        stat = read_text(proc);
        if (stat.empty() || stat[stat.rfind(')') + 2] == 'Z')
            break;
    }
    if (!stat.empty()) {
        EXPECT_EQ(stat[stat.rfind(')') + 2], 'Z') << stat;
    }
}

TEST_F(Command, ValuesReachTheCommandUnparsed) {
    const std::string hostile = "; $(touch dollar) `touch backtick` \"; touch quote; '";
    const Outcome outcome =
        run(here("printf '%s' \"${ORV_DEVICE}\" > value; printf '%s' \"${ORV_CV}\" > cv"),
            {"ORV_DEVICE=" + hostile, "ORV_CV=a=b"});
    EXPECT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(read_text(m_folder.file("value")), hostile);
    EXPECT_EQ(read_text(m_folder.file("cv")), "a=b");
    EXPECT_FALSE(exists("dollar"));
    EXPECT_FALSE(exists("backtick"));
    EXPECT_FALSE(exists("quote"));
}

struct VariableCase {
    std::string name;
    std::string entry;
};

class CommandVariables : public Command, public ::testing::WithParamInterface<VariableCase> {};

TEST_P(CommandVariables, OnlyOrvVariablesAreSetAndNothingRunsOtherwise) {
    const Outcome outcome = run(here("touch ran"), {"ORV_DEVICE=x", GetParam().entry});
    EXPECT_EQ(outcome.code, OVALARMER_COMMAND_BAD_VARIABLE);
    EXPECT_EQ(outcome.message, "A variable for the command is not of the form ORV_<NAME>=value");
    EXPECT_FALSE(exists("ran"));
}

INSTANTIATE_TEST_SUITE_P(Entries, CommandVariables,
                         ::testing::Values(VariableCase{"Preload", "LD_PRELOAD=/tmp/evil.so"},
                                           VariableCase{"Path", "PATH=/tmp"},
                                           VariableCase{"NoValue", "ORV_DEVICE"},
                                           VariableCase{"BarePrefix", "ORV_=x"},
                                           VariableCase{"OddName", "ORV_A-B=x"}),
                         [](const auto& p) { return p.param.name; });

TEST_F(Command, InheritsNoDescriptorBesidesTheStandardOnes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);  // deliberately without close-on-exec
    // The shell redirects only to one-digit descriptors: park the write end on a free one.
    int parked = -1;
    for (int fd = 9; fd >= 3 && parked < 0; --fd)
        if (fcntl(fd, F_GETFD) == -1 && dup2(fds[1], fd) == fd)
            parked = fd;
    ASSERT_GE(parked, 0);

    const Outcome outcome = run("echo leaked >&" + std::to_string(parked));
    EXPECT_NE(outcome.code, 0) << "the command could write to descriptor " << parked;

    close(parked);
    close(fds[1]);
    char buffer[16];
    EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 0);  // end of data: nothing was written
    close(fds[0]);
}

TEST_F(Command, SignalsTheHostIgnoresAreBackAtTheirDefault) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &previous);
    const Outcome outcome = run("kill -INT $$; exit 0");
    sigaction(SIGINT, &previous, nullptr);
    EXPECT_EQ(outcome.code, 128 + SIGINT);
    EXPECT_EQ(outcome.message, "signal 2");
}

TEST_F(Command, InputIsEmpty) {
    EXPECT_EQ(run("if read line; then exit 1; fi; exit 0").code, 0);
}

class CommandAccount : public Command {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "the account change happens only when running as root";
    }
    static uid_t uid_of(const char* name) {
        const passwd* entry = getpwnam(name);
        return entry != nullptr ? entry->pw_uid : 0;
    }
};

TEST_F(CommandAccount, RootRunsCommandsAsNobodyByDefault) {
    const Outcome outcome = run(here("id -u > uid; id -G > groups; printf '%s' \"$HOME\" > home"));
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(read_text(m_folder.file("uid")), std::to_string(uid_of("nobody")) + "\n");
    EXPECT_THAT(" " + read_text(m_folder.file("groups")), ::testing::Not(HasSubstr(" 0")));
    EXPECT_EQ(read_text(m_folder.file("home")), getpwnam("nobody")->pw_dir);
}

TEST_F(CommandAccount, TheAccountSettingIsUsed) {
    settings().set_text("CommandUser", "daemon");
    ASSERT_EQ(run(here("id -u > uid")).code, 0);
    EXPECT_EQ(read_text(m_folder.file("uid")), std::to_string(uid_of("daemon")) + "\n");
}

TEST_F(CommandAccount, RootAndUnknownAccountsAreRefused) {
    for (const char* account : {"root", "no-such-account-here"}) {
        settings().set_text("CommandUser", account);
        const Outcome outcome = run(here("touch ran"));
        EXPECT_EQ(outcome.code, OVALARMER_COMMAND_BAD_ACCOUNT) << account;
        EXPECT_THAT(outcome.message, HasSubstr("CommandUser"));
    }
    EXPECT_FALSE(exists("ran"));
}

TEST_F(Command, ADamagedSettingsFileRunsNothing) {
    std::ofstream(settings().path()) << "this line is no setting\n";
    const Outcome outcome = run(here("touch ran"), {}, 1);
    EXPECT_EQ(outcome.code, OVALARMER_COMMAND_NO_SETTINGS);
    EXPECT_EQ(outcome.message, "The settings file cannot be read");
    EXPECT_FALSE(exists("ran"));
    // The report names the file.
    ASSERT_EQ(event_texts(0x4000011A).size(), 1u);
    EXPECT_THAT(event_texts(0x4000011A)[0], HasSubstr(settings().path()));
}

// Whether the thread waits in a futex: a lock it cannot take, here the one commands take.
bool waitsOnALock(pid_t thread) {
    const std::string call = read_text("/proc/self/task/" + std::to_string(thread) + "/syscall");
    return call.rfind(std::to_string(SYS_futex) + " ", 0) == 0;
}

TEST_F(Command, CommandsRunOneAtATime) {
    // The first command holds a directory as a token until the test lets it go; a second
    // command that ran beside it would find the token taken. The token is let go only once
    // the second call waits on the lock (or, were there none, has run its command).
    const std::string holder = here(
        "mkdir token || exit 9\n"
        "i=0; while [ ! -e go ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i + 1)); done\n"
        "rmdir token");
    Outcome first{}, second{};
    std::thread a([&] { first = run(holder); });
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         !exists("token") && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(exists("token")) << "the first command did not start";

    std::atomic<pid_t> secondThread{0};
    std::atomic<bool> secondReturned{false};
    std::thread b([&] {
        secondThread = gettid();
        second = run(here("mkdir token || exit 9; rmdir token"));
        secondReturned = true;
    });
    bool waited = false;
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         !secondReturned && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms)) {
        if (secondThread != 0 && waitsOnALock(secondThread)) {
            waited = true;
            break;
        }
    }
    std::ofstream(m_folder.file("go")).flush();
    a.join();
    b.join();
    EXPECT_TRUE(waited) << "the second call did not wait for the first command";
    EXPECT_EQ(first.code, 0) << first.message;
    EXPECT_EQ(second.code, 0) << second.message;
}

}  // namespace
}  // namespace ov::test
