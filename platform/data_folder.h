#pragma once
#include <string>

namespace ov::platform {

// The folder where every file of the service lives (configuration, counter state, icon
// lists, change log, LOG/). Chosen in this order: set_data_folder() (the --data-dir
// option), the ORVANE3_HOME environment variable, the folder of the running executable.
// Always ends with "/". Computed once and kept for the life of the process.
std::string data_folder();

// Fixes the data folder before its first use; a host calls it from main() for --data-dir.
// Later calls replace it (tests use this; nothing else should).
void set_data_folder(const std::string& folder);

// The folder of the running executable, ending with "/"; plug-ins are loaded from here.
std::string executable_folder();

// Takes "--data-dir DIR" or "--data-dir=DIR" out of argv (shifting the rest down) and
// applies it; returns the new argc.
int take_data_dir_option(int argc, char** argv);

}  // namespace ov::platform
