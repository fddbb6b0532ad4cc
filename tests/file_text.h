#pragma once
// What a test reads back from a file that it or the system wrote.
#include <fstream>
#include <iterator>
#include <string>

namespace ov::test {

// The whole file, bytes as they stand; empty when it cannot be opened.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ov::test
