#pragma once
// Retention of the data log files: files older than the storage period are deleted or moved
// into an archive folder. Alarm and trap files are kept.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logstore/writer/writer_clock.h"

// The storage period code of the configuration as seconds: 1 to 17 give 2, 3, 6 and 12
// hours, 1, 2, 3, 7 and 14 days, then 31, 93, 186, 366, 2 x 366, 3 x 366, 5 x 366 and
// 10 x 366 days; any other code one hour. The SQL writer purges by the same table.
int32_t retention_seconds(int32_t storage_period_code);

// The retention until the configuration gives one: ten years of 366 days.
inline constexpr int32_t default_retention_seconds = 316224000;

namespace ov::logstore {

struct RetentionSettings {
    int64_t retention_seconds = default_retention_seconds;
    bool delete_files = true;
    // Where old files are moved when delete_files is false: an absolute path of an existing
    // folder, else they stay.
    std::string archive_folder;
    bool operator==(const RetentionSettings&) const = default;
};

// Retires the data files ("dev*.log") of one folder whose last change is older than the
// retention. Used by the program thread only.
class ObsoleteFileRetirer {
  public:
    // Scans are at least this far apart.
    static constexpr std::chrono::seconds scan_interval{60};

    ObsoleteFileRetirer(std::string folder, const WriterClock& clock);

    // Scans when none has run yet or scan_interval has passed since the last one. A file
    // for which is_open holds (a writer has it open) is never retired. Each problem (a
    // folder to move into that is not absolute or does not exist, a path too long, a file
    // that cannot be deleted or moved) is reported once, while it lasts. Returns the number
    // of files retired, or nothing when no scan was due.
    std::optional<int> run(const RetentionSettings& settings,
                           const std::function<bool(const std::string& path)>& is_open);

  private:
    // Moves a file without replacing one of the same name; across file systems by copy.
    // 0, or an errno value.
    static int move_file(const std::string& from, const std::string& to);
    // The reason the archive folder cannot take files, empty when it can.
    static std::string archive_problem(const std::string& archive_folder);
    void report(const std::string& problem);

    std::string m_folder;
    const WriterClock& m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_last_scan;
    // Problems reported while they last: a problem is reported when it first shows in a
    // scan, and again only after a scan without it.
    std::vector<std::string> m_reported;
    std::vector<std::string> m_seen;  // in the current scan
};

}  // namespace ov::logstore
