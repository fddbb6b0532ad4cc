/*
 * Calls write(2) until every byte is taken, moving past short writes and retrying calls
 * interrupted by signals.
 */
#include "platform/fd_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace ov::platform {

bool write_all(int fd, const void* data, size_t size) {
    const auto* at = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A zero-byte return would otherwise repeat forever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace ov::platform
