// ov_starter_config: writes the starter set-up of the run command into the data folder (the
// local agent's snmpd.conf, and a first configuration with its settings when there is none).
//
//     ov_starter_config --data-dir DIR [--agent-port N] [--trap-port N]
//
// The ports (16161 and 16162 unless given) go into a new configuration's settings; with a
// kept configuration the agent listens on the port its settings poll.
#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/data_folder.h"
#include "platform/error.h"
#include "service/tools/starter_config.h"

namespace {

bool parse_port(std::string_view text, uint16_t& port) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

int usage(const char* program) {
    std::cerr << "usage: " << program << " --data-dir DIR [--agent-port N] [--trap-port N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    argc = ov::platform::take_data_dir_option(argc, argv);
    ov::service::starter::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        uint16_t* port = word == "--agent-port" ? &options.agent_port
                         : word == "--trap-port" ? &options.trap_port
                                                 : nullptr;
        if (!port || i + 1 >= argc)
            return usage(argv[0]);
        if (!parse_port(argv[++i], *port)) {
            std::cerr << argv[0] << ": " << word << " needs a port from 1 to 65535, not \""
                      << argv[i] << "\"\n";
            return 2;
        }
    }
    try {
        ov::service::starter::write_starter_files(options, std::cout);
    } catch (const ov::Error& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
