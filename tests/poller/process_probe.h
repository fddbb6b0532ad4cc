#pragma once
// What a test can see of its own process: its threads by name and its open files.
#include <dirent.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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

// The kernel wakes a joiner before it drops the ended thread from /proc/self/task, so a
// count read just after a join may still see it. Reads until the count is `expected` or
// three seconds have passed, and returns the last count read.
inline int settled_poll_thread_count(int expected) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int count = poll_thread_count();
    while (count != expected && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = poll_thread_count();
    }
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
