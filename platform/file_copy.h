#pragma once
#include <sys/types.h>

#include <string>

namespace ov::platform {

// Copies a file's bytes into a new file (it must not exist yet) with the given mode, synced
// to disk. Returns 0, or the errno of the step that failed; a half-written copy is removed.
int copy_to_new_file(const std::string& from, const std::string& to, mode_t mode);

}  // namespace ov::platform
