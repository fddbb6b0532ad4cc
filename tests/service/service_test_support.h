#pragma once
// Shared pieces of the service tests: stub folders, a temporary data folder with its
// settings file, the events the service wrote and the threads it runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_log.h"
#include "stubs/stub_journal.h"

namespace ov::service::test {

inline std::string stub_folder(const std::string& set) {
    return std::string(OV_SERVICE_STUB_DIR) + set + "/";
}

inline std::string bin_folder() {
    const char* dir = std::getenv("OV_TEST_BIN_DIR");
    return dir ? std::string(dir) + "/" : std::string();
}

// A data folder of its own, removed at the end.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ov-service-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
        m_path += "/";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string settings() const { return m_path + "settings.conf"; }

  private:
    std::string m_path;
};

// Captures the events written while it lives.
class CapturedEvents {
  public:
    CapturedEvents() : m_sink(std::make_shared<ov::platform::CapturingSink>()), m_scope(m_sink) {}
    std::vector<ov::platform::LogEvent> events() const { return m_sink->events(); }
    std::vector<uint32_t> ids() const {
        std::vector<uint32_t> out;
        for (const auto& e : m_sink->events())
            out.push_back(e.event_id);
        return out;
    }
    void clear() { m_sink->clear(); }

  private:
    std::shared_ptr<ov::platform::CapturingSink> m_sink;
    ov::platform::ScopedLogSink m_scope;
};

// Polls the condition every 10 ms until it holds or the bound passes.
template <class Condition>
bool within(std::chrono::milliseconds bound, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The threads of this process that carry the name now.
inline size_t threads_named(const std::string& name) {
    size_t count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

// The journal lines that start with prefix, in order.
inline std::vector<std::string> journal_lines(const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const auto& line : stub_journal())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

}  // namespace ov::service::test
