#pragma once
// Small helpers of the log-file storage tests: a temporary folder, file contents, a clock
// the test moves, and the files' times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_text.h"
#include "logstore/writer/writer_clock.h"
#include "platform/chart_time.h"
#include "scoped_time_zone.h"

namespace ov::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object. path()
// ends with "/".
class TempFolder {
  public:
    explicit TempFolder(const std::string& tag) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "ov_" + tag + "_" + std::to_string(::getpid());
        if (info)
            name += std::string("_") + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_path = fs::temp_directory_path() / name;
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
        fs::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return m_path.string() + "/"; }
    std::string sub(const std::string& name) const {
        fs::create_directories(m_path / name);
        return (m_path / name).string() + "/";
    }

  private:
    fs::path m_path;
};

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The names of the files in the folder, sorted.
inline std::vector<std::string> file_names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline void set_modified(const std::string& path, int64_t utc_seconds) {
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(utc_seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The lines of a text, without their LF.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

class FakeWriterClock final : public ov::logstore::WriterClock {
  public:
    std::chrono::steady_clock::time_point monotonic() const override { return m_monotonic; }
    int64_t wall_seconds() const override { return m_wall; }

    void advance(std::chrono::seconds by) {
        m_monotonic += by;
        m_wall += by.count();
    }
    void set_wall(int64_t wall) { m_wall = wall; }

  private:
    std::chrono::steady_clock::time_point m_monotonic{std::chrono::hours(1000)};
    int64_t m_wall = 1718000000;  // 2024-06-10
};

// Sets TZ for the life of the object, and puts back the TZ there was (or none).
using ov::test::ScopedTimeZone;

}  // namespace ov::test
