#pragma once
// What the editor's end-to-end tests read of the service's data files: how many records the
// files of one device hold, to see that the service polls the configuration the editor saved.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ov::editor::testing {

// The finished record lines (not the header lines) of the data files in `folder` whose names
// begin with `prefix` ("dev0064_").
inline size_t dataRecords(const std::filesystem::path& folder, const std::string& prefix) {
    size_t records = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // A line still being written has no end yet and is not counted.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            if (text.compare(start, 13, "StartDateTime") != 0)
                ++records;
        }
    }
    return records;
}

// "devXXXX_": the beginning of the names of a device's data files.
inline std::string dataFilePrefix(int32_t deviceId) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "dev%4.4X_", static_cast<unsigned>(deviceId));
    return prefix;
}

}  // namespace ov::editor::testing
