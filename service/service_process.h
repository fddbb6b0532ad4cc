#pragma once
// The service process: its command-line words, its systemd units, the single-instance lock,
// readiness and the orderly stop on SIGTERM.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"
#include "rpc/rpc_server.h"

namespace ov::service {

inline constexpr const char* service_name = "Orvane3Server";
inline constexpr const char* service_description = "Сервис SNMP мониторинга Orvane 3 Server";
// The single-instance lock, as a file of the data folder.
inline constexpr const char* instance_lock_name = "QLM_Orvane3_service";
// The unit folder, unless the environment or the settings name another.
inline constexpr const char* default_unit_folder = "/etc/systemd/system/";
inline constexpr const char* unit_folder_variable = "ORVANE3_UNIT_DIR";
inline constexpr const char* unit_folder_setting = "SystemdUnitDir";
// Where the plug-ins lie when not beside the executable (tests).
inline constexpr const char* plugin_folder_variable = "ORVANE3_PLUGIN_DIR";

// Temporary files of a save that was cut short were found at the start (category 4).
inline constexpr uint32_t event_save_leftovers = 0x8000010E;

enum class CommandWord { none, reg_server, unreg_server, service, unknown };

// A word starts with "-" or "/" and is compared without regard to case. The first argument
// that is not the data folder option decides.
CommandWord parse_command_word(std::string_view argument);

// The unit folder, ending with "/": ORVANE3_UNIT_DIR, else the SystemdUnitDir setting, else
// /etc/systemd/system/.
std::string unit_folder(const std::string& settings_path);

// The texts of the two units. The socket unit opens the clients' socket where the service
// itself would (the socket path, mode and group of the RPC options; an empty path is
// "<data folder>orvane3.sock") and hands it to the service.
std::string service_unit_text(const std::string& executable, const std::string& data_folder);
std::string socket_unit_text(const std::string& data_folder,
                             const ov::rpc::RpcServerOptions& rpc = {});

// "RegServer": installs both units and removes a start at boot. "Service": installs them and
// starts the service at boot. "UnregServer": removes units and links. Throw ov::Error naming
// the file and the cause.
void register_server(const std::string& folder, const std::string& executable,
                     const std::string& data_folder, bool start_at_boot,
                     const ov::rpc::RpcServerOptions& rpc = {});
void unregister_server(const std::string& folder);

// Gives a data folder without icon lists the default "Orvane.icn" and "Orvane.Bcn" of the
// program folder, so the desktop programs show icons from the start; lists already there are
// kept. Returns what could not be copied (file and cause), nothing when all went well.
std::vector<std::string> install_default_icon_lists(const std::string& program_folder,
                                                    const std::string& data_folder);

// What a save killed half-way leaves in the data folder: the temporary files of
// "Orvane.cfg", of its pending checksum "Orvane.cfg.sha256.new" and of "settings.conf" (the
// name, ".~ov-save-" and six letters or digits, as make_save_temporary names them), each a
// regular file of this account with mode 0600, as the savers make them; nothing else is
// touched, an operator's "Orvane.cfg.backup" no more than the like-named leftovers of older
// versions.
struct LeftoverRemoval {
    std::vector<std::string> removed;   // file names
    std::vector<std::string> problems;  // a file that could not be removed, and why
};
// Removes them; run under the instance lock, before anything could be saving.
LeftoverRemoval remove_interrupted_save_files(const std::string& data_folder);

// The lock on "<data folder>QLM_Orvane3_service.lock"; empty when another process holds it.
// Throws ov::Error when the file cannot be opened.
std::optional<ov::platform::UniqueFd> take_instance_lock(const std::string& data_folder);

// Tells systemd (NOTIFY_SOCKET) the state text, e.g. "READY=1"; false when not under systemd
// or when it cannot be sent.
bool notify_service_manager(std::string_view state);

// The whole process after the data folder option was taken; the exit code.
int run_service_process(int argc, char** argv);

}  // namespace ov::service
