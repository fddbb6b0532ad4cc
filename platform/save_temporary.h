#pragma once
// The temporary file a save writes beside the file it replaces and renames over it once
// whole. Its name is the file's, then ".~ov-save-" and six random letters or digits: a name
// nobody gives a copy made by hand, so the service's start can tell what a save cut short
// left from the operator's own files beside it ("Orvane.cfg.backup", "settings.conf.before").
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace ov::platform {

inline constexpr std::string_view save_temporary_marker = ".~ov-save-";

// Creates the temporary file of path (mode 0600, closed on exec). Its descriptor, and
// *temp_path its path; an invalid descriptor with errno set when it cannot be made.
UniqueFd make_save_temporary(const std::string& path, std::string* temp_path);

// Whether name (without its folder) is a temporary file make_save_temporary makes for the
// file named base.
bool is_save_temporary_of(std::string_view name, std::string_view base);

}  // namespace ov::platform
