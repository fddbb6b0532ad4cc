/*
 * Appends the marker and six X's to path for mkostemp, which replaces the X's and creates the
 * file. *temp_path is written only when that succeeds. is_save_temporary_of accepts a name only in
 * exactly that shape.
 */
#include "platform/save_temporary.h"

#include <fcntl.h>
#include <stdlib.h>

namespace ov::platform {
namespace {

constexpr size_t random_letters = 6;  // what mkostemp puts in place of "XXXXXX"

}  // namespace

UniqueFd make_save_temporary(const std::string& path, std::string* temp_path) {
    std::string temp = path;
    temp += save_temporary_marker;
    temp.append(random_letters, 'X');
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.valid())
        *temp_path = std::move(temp);
    return fd;
}

bool is_save_temporary_of(std::string_view name, std::string_view base) {
    const size_t prefix = base.size() + save_temporary_marker.size();
    if (name.size() != prefix + random_letters || name.substr(0, base.size()) != base ||
        name.substr(base.size(), save_temporary_marker.size()) != save_temporary_marker)
        return false;
    // For base "a.cfg", "a.cfg.~ov-save-Ab3xYz" matches, while "a.cfg.~ov-save-Ab3x" fails on
    // length and "a.cfg.~ov-save-Ab3x.z" fails on '.'.
    for (const char c : name.substr(prefix))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

}  // namespace ov::platform
