#pragma once
// What a test can see of its own process: its threads by name and its open files.
#include <dirent.h>

#include <fstream>
#include <string>

namespace ov::test {

// Threads of this process named "poll".
inline int poll_thread_count() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "poll")
            ++count;
    }
    closedir(tasks);
    return count;
}

inline int open_file_count() {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(fds);
    return count;
}

}  // namespace ov::test
