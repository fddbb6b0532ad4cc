/*
 * Locates the service's file folder and words errno values. data_folder fixes the folder once
 * under a mutex, taking set_data_folder, then ORVANE3_HOME, then the executable's folder.
 * take_data_dir_option strips the command-line option from argv and passes it to set_data_folder.
 */
#include "platform/data_folder.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/error.h"

namespace ov {

std::string errno_text(int err) {
    char buf[256];
    // GNU strerror_r may return a static text instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return text ? std::string(text) : std::string("error ") + std::to_string(err);
}

}  // namespace ov

namespace ov::platform {
namespace {

std::string with_slash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

struct DataFolderState {
    std::mutex mutex;
    std::optional<std::string> folder;  // guarded by mutex
};

DataFolderState& state() {
    static DataFolderState s;
    return s;
}

}  // namespace

std::string executable_folder() {
    std::string path(PATH_MAX, '\0');
    // readlink adds no terminating NUL, so n sizes the string. If it fails, "./" stands in.
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return "./";
    path.resize(static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string data_folder() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.folder) {
        // An empty ORVANE3_HOME counts as unset.
        const char* home = std::getenv("ORVANE3_HOME");
        s.folder = with_slash(home && *home ? std::string(home) : executable_folder());
    }
    return *s.folder;
}

void set_data_folder(const std::string& folder) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.folder = with_slash(folder);
}

int take_data_dir_option(int argc, char** argv) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A trailing "--data-dir" with no value stays in argv. If the option repeats, the last one
        // wins.
        if (arg == "--data-dir" && i + 1 < argc) {
            set_data_folder(argv[++i]);
        } else if (arg.starts_with("--data-dir=")) {
            set_data_folder(std::string(arg.substr(11)));
        } else {
            argv[out++] = argv[i];
        }
    }
    // argv has argc+1 slots and out never exceeds argc, so the null fits. For example,
    // {"prog","--data-dir","/x","-v"} becomes {"prog","-v"} and the call returns 2.
    argv[out] = nullptr;
    return out;
}

}  // namespace ov::platform
