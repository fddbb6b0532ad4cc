/*
 * Splits a schema script into batches at lines that hold only the word go, with blanks, tabs or a
 * trailing CR around it. Each other line joins its batch after one blank, and text after the last
 * such line is dropped.
 */
#include "sqlstore/schema_script.h"

#include <cctype>

namespace ov::sqlstore {

namespace {

bool is_go_line(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    // A script written on Windows ends its lines with CR LF.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    // Exactly two letters remain, compared case-blind, so "GO", "Go" and " go\r" end a batch while
    // "gone" or "go;" do not.
    return line.size() == 2 && std::tolower(static_cast<unsigned char>(line[0])) == 'g' &&
           std::tolower(static_cast<unsigned char>(line[1])) == 'o';
}

}  // namespace

std::vector<std::string> script_batches(std::string_view script) {
    std::vector<std::string> batches;
    std::string batch;
    while (!script.empty()) {
        const size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        if (is_go_line(line)) {
            batches.push_back(batch);
            batch.clear();
        } else {
            // The blank comes before every line, so "create x\ngo\n" yields the single batch "
            // create x", and lines stay apart once the newlines are gone.
            batch += ' ';
            batch += line;
        }
        if (end == std::string_view::npos)
            break;
        script.remove_prefix(end + 1);
    }
    return batches;
}

}  // namespace ov::sqlstore
