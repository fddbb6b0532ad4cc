#pragma once
// Runs one command line with /bin/sh -c under posix_spawn and waits for it within a time
// limit. The command gets /dev/null as input, the caller's output and error streams and no
// other descriptor, a process group of its own (the whole group is killed at the limit),
// default signal dispositions, and the caller's environment with the given variables set.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::notify::alarmer {

// The account a command runs as, when it is not the caller's own.
struct CommandAccount {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
};

// The account of that name; nothing when there is none. Throws nothing.
std::optional<CommandAccount> find_command_account(const std::string& name);

struct CommandSpec {
    std::string command_line;
    std::vector<std::pair<std::string, std::string>> environment;  // set in the child
    std::chrono::milliseconds time_limit{60'000};
    // Set: the command drops to this account (setpriv) before the shell starts.
    std::optional<CommandAccount> account;
};

enum class CommandEnd {
    exited,       // value: the exit status
    signalled,    // value: the signal
    timed_out,    // killed at the time limit; value: 0
    not_started,  // value: the errno of posix_spawn
    lost,         // the end could not be observed; value: the errno of waitpid
};

struct CommandOutcome {
    CommandEnd end = CommandEnd::not_started;
    int value = 0;
};

// Blocks until the command ends or its time limit passes. Throws nothing but bad_alloc.
CommandOutcome run_command(const CommandSpec& spec);

// The environment entries for the child: the caller's own entries (except those the
// CommandSpec sets, and, with an account, HOME, USER and LOGNAME, which name that account),
// then the CommandSpec's variables in their order.
std::vector<std::string> child_environment(const char* const* parent, const CommandSpec& spec);

}  // namespace ov::notify::alarmer
