#include "service/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "model/event_log_helper.h"
#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/event_log.h"
#include "platform/file_copy.h"
#include "platform/save_temporary.h"
#include "platform/settings.h"
#include "rpc/rpc_server.h"
#include "rpc/socket_activation.h"
#include "rpc/tls.h"
#include "service/client_interface.h"
#include "service/server_object.h"
#include "service/service_settings.h"

namespace ov::service {
namespace {

namespace fs = std::filesystem;

constexpr const char* service_unit_name = "Orvane3Server.service";
constexpr const char* socket_unit_name = "Orvane3Server.socket";
constexpr const char* boot_target_wants = "multi-user.target.wants/";
constexpr const char* socket_target_wants = "sockets.target.wants/";
// How long SIGTERM waits for the run to end before the process goes anyway.
constexpr auto stop_bound = std::chrono::seconds(50);

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string with_slash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// systemd splits ExecStart at blanks and treats "%" and "\" specially; quoting keeps a path
// one word.
std::string unit_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// A value systemd reads as it stands: "%" starts a specifier, so it is doubled.
std::string unit_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += '%';
        out += c;
    }
    return out;
}

void write_file_atomically(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
            throw ov::Error(ov::errno_text(errno) + ": " + temp);
    }
    ::chmod(temp.c_str(), 0644);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw ov::Error("Cannot install " + path + ": " + std::strerror(err));
    }
}

void remove_file(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec)
        throw ov::Error("Cannot remove " + path + ": " + ec.message());
}

void link_unit(const std::string& folder, const std::string& wants, const std::string& unit) {
    std::error_code ec;
    fs::create_directories(folder + wants, ec);
    if (ec)
        throw ov::Error("Cannot create " + folder + wants + ": " + ec.message());
    const std::string link = folder + wants + unit;
    fs::remove(link, ec);
    fs::create_symlink("../" + unit, link, ec);
    if (ec)
        throw ov::Error("Cannot link " + link + ": " + ec.message());
}

std::string plugin_folder() {
    if (const char* folder = std::getenv(plugin_folder_variable); folder && *folder)
        return with_slash(folder);
    return ov::platform::executable_folder();
}

}  // namespace

CommandWord parse_command_word(std::string_view argument) {
    if (argument.empty())
        return CommandWord::none;
    if (argument.front() != '-' && argument.front() != '/')
        return CommandWord::unknown;
    argument.remove_prefix(1);
    if (!argument.empty() && argument.front() == '-')
        argument.remove_prefix(1);
    const std::string word = lower(argument);
    if (word == "regserver")
        return CommandWord::reg_server;
    if (word == "unregserver")
        return CommandWord::unreg_server;
    if (word == "service")
        return CommandWord::service;
    return CommandWord::unknown;
}

std::string unit_folder(const std::string& settings_path) {
    if (const char* folder = std::getenv(unit_folder_variable); folder && *folder)
        return with_slash(folder);
    try {
        ov::platform::Settings settings(settings_path);
        if (auto folder = settings.text(unit_folder_setting); folder && !folder->empty())
            return with_slash(*folder);
    } catch (const ov::Error&) {
        // A settings file that cannot be read does not stop a registration.
    }
    return default_unit_folder;
}

std::string service_unit_text(const std::string& executable, const std::string& data_folder) {
    return std::string("[Unit]\n") + "Description=" + service_description + "\n" +
           "After=network-online.target " + socket_unit_name +
           "\n"
           "Wants=network-online.target " +
           socket_unit_name +
           "\n"
           "\n[Service]\n"
           "Type=notify\n"
           "ExecStart=" +
           unit_quoted(executable) + " --data-dir " + unit_quoted(data_folder) +
           "\n"
           "KillSignal=SIGTERM\n"
           "TimeoutStopSec=60\n"
           "Restart=on-failure\n"
           "\n[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::string socket_unit_text(const std::string& data_folder, const ov::rpc::RpcServerOptions& rpc) {
    const std::string path =
        rpc.socketPath.empty() ? data_folder + ov::rpc::kSocketFileName : rpc.socketPath;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(rpc.socketMode & 07777));
    // Started on demand: the first client connection starts the service, which takes this
    // socket over (LISTEN_FDS) instead of making its own.
    std::string text = std::string("[Unit]\n") + "Description=" + service_description +
                       " (clients)\n" +
                       "\n[Socket]\n"
                       "ListenStream=" +
                       unit_escaped(path) + "\nSocketMode=" + mode + "\n";
    if (!rpc.socketGroup.empty())
        text += "SocketGroup=" + unit_escaped(rpc.socketGroup) + "\n";
    return text + "Service=" + service_unit_name +
           "\n"
           "\n[Install]\n"
           "WantedBy=sockets.target\n";
}

void register_server(const std::string& folder, const std::string& executable,
                     const std::string& data_folder, bool start_at_boot,
                     const ov::rpc::RpcServerOptions& rpc) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw ov::Error("Cannot create the unit folder " + folder + ": " + ec.message());
    // A service installed before is taken back to a start on demand first.
    remove_file(folder + boot_target_wants + service_unit_name);
    write_file_atomically(folder + service_unit_name, service_unit_text(executable, data_folder));
    write_file_atomically(folder + socket_unit_name, socket_unit_text(data_folder, rpc));
    link_unit(folder, socket_target_wants, socket_unit_name);
    if (start_at_boot)
        link_unit(folder, boot_target_wants, service_unit_name);
}

void unregister_server(const std::string& folder) {
    remove_file(folder + boot_target_wants + service_unit_name);
    remove_file(folder + socket_target_wants + socket_unit_name);
    remove_file(folder + service_unit_name);
    remove_file(folder + socket_unit_name);
}

std::vector<std::string> install_default_icon_lists(const std::string& program_folder,
                                                    const std::string& data_folder) {
    std::vector<std::string> problems;
    for (const char* name : {icon_file_name, big_icon_file_name}) {
        const std::string from = program_folder + name;
        const std::string to = data_folder + name;
        std::error_code ec;
        if (fs::exists(to, ec) || !fs::exists(from, ec))
            continue;
        if (const int err = ov::platform::copy_to_new_file(from, to, 0644);
            err != 0 && err != EEXIST)
            problems.push_back(to + ": " + std::strerror(err));
    }
    return problems;
}

namespace {

// Only the names the savers give their temporary files now. An older version named them
// "<base>." and six letters or digits, which an operator's own copy may be named too
// ("Orvane.cfg.backup"): those are left alone, whatever their mode.
bool interrupted_save_file(std::string_view name) {
    using ov::platform::is_save_temporary_of;
    return is_save_temporary_of(name, "Orvane.cfg") ||
           is_save_temporary_of(name, "Orvane.cfg.sha256.new") ||
           is_save_temporary_of(name, "settings.conf");
}

}  // namespace

LeftoverRemoval remove_interrupted_save_files(const std::string& data_folder) {
    LeftoverRemoval result;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!interrupted_save_file(name))
            continue;
        const std::string path = data_folder + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            (st.st_mode & 07777) != 0600)
            continue;
        if (::unlink(path.c_str()) == 0)
            result.removed.push_back(name);
        else
            result.problems.push_back(path + ": " + std::strerror(errno));
    }
    if (ec)
        result.problems.push_back(data_folder + ": " + ec.message());
    std::sort(result.removed.begin(), result.removed.end());
    return result;
}

std::optional<ov::platform::UniqueFd> take_instance_lock(const std::string& data_folder) {
    const std::string path = data_folder + instance_lock_name + ".lock";
    ov::platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid())
        throw ov::Error("Cannot open the lock file " + path + ": " + std::strerror(errno));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        throw ov::Error("Cannot lock " + path + ": " + std::strerror(errno));
    }
    return fd;
}

bool notify_service_manager(std::string_view state) {
    const char* socket_path = std::getenv("NOTIFY_SOCKET");
    if (!socket_path || !*socket_path)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(socket_path);
    if (length >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socket_path, length);
    // An abstract socket is named with a leading "@".
    if (address.sun_path[0] == '@')
        address.sun_path[0] = '\0';
    ov::platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return false;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    return ::sendto(fd.get(), state.data(), state.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address),
                    size) == static_cast<ssize_t>(state.size());
}

namespace {

// After units in the system's own folder changed, systemd reads them again; elsewhere (a
// folder of the settings, a test's) or without a running systemd there is nothing to tell.
void reload_service_manager(const std::string& folder) {
    if (folder != default_unit_folder || ::access("/run/systemd/system", F_OK) != 0)
        return;
    char program[] = "systemctl";
    char verb[] = "daemon-reload";
    char* arguments[] = {program, verb, nullptr};
    pid_t pid = -1;
    int status = 0;
    const int rc = ::posix_spawnp(&pid, program, nullptr, nullptr, arguments, environ);
    if (rc == 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::cerr << service_name
                  << ": the units are written, but systemd did not read them again; run "
                     "\"systemctl daemon-reload\"\n";
}

}  // namespace

int run_service_process(int argc, char** argv) {
    set_event_source_strings();
    auto& log = ov::platform::EventLog::instance();
    log.set_identity(service_name);
    install_event_source();

    const std::string data = ov::platform::data_folder();
    const std::string settings_path = ov::platform::Settings::default_path();
    const CommandWord word = argc > 1 ? parse_command_word(argv[1]) : CommandWord::none;
    try {
        switch (word) {
            case CommandWord::reg_server:
            case CommandWord::service:
                for (const auto& problem :
                     install_default_icon_lists(ov::platform::executable_folder(), data))
                    std::cerr << service_name << ": default icon list not installed: " << problem
                              << "\n";
                register_server(
                    unit_folder(settings_path), ov::platform::executable_folder() + service_name,
                    data, word == CommandWord::service,
                    ov::rpc::RpcServerOptions::fromSettings(ov::platform::Settings(settings_path)));
                reload_service_manager(unit_folder(settings_path));
                return 0;
            case CommandWord::unreg_server:
                unregister_server(unit_folder(settings_path));
                reload_service_manager(unit_folder(settings_path));
                return 0;
            case CommandWord::unknown:
                std::cerr << service_name << ": unknown argument " << argv[1]
                          << " (RegServer, UnregServer, Service, --data-dir DIR)\n";
                return 2;
            case CommandWord::none:
                break;
        }
    } catch (const ov::Error& e) {
        std::cerr << service_name << ": " << e.what() << "\n";
        return 1;
    }

    // Run by hand, the events also show on the console.
    if (!std::getenv("INVOCATION_ID")) {
        log.add_sink(std::make_shared<ov::platform::SyslogSink>());
        log.add_sink(std::make_shared<ov::platform::ConsoleSink>());
    }

    // A service that cannot read its settings would run without its socket or its polling;
    // it stops here instead, so that its service manager sees the failure.
    ov::rpc::RpcServerOptions rpc_options;
    try {
        check_settings_file(settings_path);
        rpc_options =
            ov::rpc::RpcServerOptions::fromSettings(ov::platform::Settings(settings_path));
    } catch (const ov::Error& e) {
        std::string text = e.what();
        if (text.find(settings_path) == std::string::npos)
            text = "Settings file '" + settings_path + "': " + text;
        report_event(event_settings_trouble, event_type_error, 4,
                     text + "; the service does not start", 7);
        return 1;
    }

    // Blocked before any thread starts, so only the wait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Started by the socket unit, the service listens on the socket systemd passes. The
    // variables go before any thread starts (unsetenv is not safe beside other threads), so
    // the programs the service starts never see them.
    std::vector<std::string> refused;
    std::optional<ov::platform::UniqueFd> passed = ov::rpc::takePassedUnixListener(&refused);
    for (const auto& text : refused)
        report_event(ov::rpc::kRpcWarningEvent, event_type_warning, 4,
                     "Socket from the service manager: " + text, 7);

    std::optional<ov::platform::UniqueFd> lock;
    try {
        lock = take_instance_lock(data);
    } catch (const ov::Error& e) {
        std::cerr << service_name << ": " << e.what() << "\n";
        return 1;
    }
    if (!lock) {
        std::cerr << service_name << ": another instance runs with the data folder " << data
                  << "\n";
        return 1;
    }

    // A save that was cut short (a kill, a power loss) left its temporary files: nothing
    // else may be saving now, under the lock.
    const LeftoverRemoval leftovers = remove_interrupted_save_files(data);
    if (!leftovers.removed.empty()) {
        std::string names;
        for (const auto& name : leftovers.removed)
            names += (names.empty() ? "" : ", ") + name;
        report_event(event_save_leftovers, event_type_warning, 4,
                     "A save was cut short before this start; its temporary files in " + data +
                         " are removed: " + names,
                     7);
    }
    for (const auto& problem : leftovers.problems)
        report_event(event_save_leftovers, event_type_warning, 4,
                     "A temporary file of a save that was cut short cannot be removed: " + problem,
                     7);

    // Remote access that was asked for and cannot start (a key refused for its mode, a
    // damaged certificate) would leave a service that polls but that nobody can reach: the
    // start stops here, before polling, as it does for damaged settings.
    const bool remote_asked = rpc_options.tcpPort.has_value();
    try {
        ov::rpc::checkTlsListener(rpc_options);
    } catch (const ov::rpc::TlsFileError& e) {
        const bool own_files = rpc_options.certificateFile.empty() && rpc_options.keyFile.empty();
        const std::string advice = ov::rpc::tlsRepairAdvice(e, own_files);
        report_event(ov::rpc::kRpcErrorEvent, event_type_error, 4,
                     std::string("Remote clients cannot connect: ") + e.what() +
                         (advice.empty() ? "" : "; " + advice) + "; the service does not start",
                     7);
        return 1;
    } catch (const ov::Error& e) {
        report_event(ov::rpc::kRpcErrorEvent, event_type_error, 4,
                     std::string("Remote clients cannot connect: ") + e.what() +
                         "; the service does not start",
                     7);
        return 1;
    }

    ServerOptions options;
    options.plugin_folder = plugin_folder();
    options.settings_path = settings_path;
    auto server = std::make_unique<server_object>(options);

    // The clients' way in. Without the socket alone polling still runs; the cause is in the
    // event log.
    ClientInterfaceOptions client_options;
    client_options.data_folder = data;
    client_options.settings_path = settings_path;
    auto clients = std::make_unique<COrvane3Srv>(*server, client_options);
    std::unique_ptr<ov::rpc::RpcServer> rpc;
    try {
        if (passed)
            rpc_options.adoptedListener = passed->get();
        rpc_options.administrator = [&clients](const ov::rpc::CallerContext& caller) {
            return clients->named_administrator(caller);
        };
        rpc = std::make_unique<ov::rpc::RpcServer>(
            *clients, std::move(rpc_options),
            [&clients](uint32_t id) { clients->final_release(id); });
        clients->set_disconnect([&rpc](uint32_t id) { return rpc->disconnect(id); });
        rpc->start();
    } catch (const ov::Error& e) {
        report_event(ov::rpc::kRpcErrorEvent, event_type_error, 4,
                     std::string("Clients cannot connect: ") + e.what() +
                         (remote_asked ? "; the service does not start" : ""),
                     7);
        rpc.reset();
        // Without remote access that was asked for (its port taken, say) the service ends
        // too; without the socket alone, polling runs on and the cause is in the event log.
        if (remote_asked) {
            if (!server->shutdown(stop_bound))
                std::_Exit(1);
            clients.reset();
            server.reset();
            return 1;
        }
    }
    notify_service_manager("READY=1");

    int received = 0;
    do {
        if (sigwait(&signals, &received) != 0)
            received = SIGTERM;
    } while (received == SIGHUP);

    notify_service_manager("STOPPING=1");
    if (rpc)
        rpc->stop();
    if (!server->shutdown(stop_bound)) {
        report_event(event_stop_program, event_type_information, 4,
                     "The polling program did not stop in time; the service ends without it", 2);
        std::_Exit(1);
    }
    rpc.reset();
    clients.reset();
    server.reset();
    return 0;
}

}  // namespace ov::service
