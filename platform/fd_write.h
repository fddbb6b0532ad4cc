#pragma once
// Writing a whole buffer to a file descriptor.
#include <cstddef>

namespace ov::platform {

// Writes all size bytes, resuming after short writes and interrupted calls. False on
// failure with errno set; a write that takes nothing counts as a full device (ENOSPC), so a
// caller never spins on it.
bool write_all(int fd, const void* data, size_t size);

}  // namespace ov::platform
