/*
 * Creates the target with O_EXCL, so an existing file fails with EEXIST and is left alone. It
 * copies in 64 KiB reads through write_all and fsyncs before reporting success. A read, write or
 * sync failure unlinks the new file, and UniqueFd closes both descriptors on every return.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_write.h"
#include "platform/unique_fd.h"

namespace ov::platform {

int copy_to_new_file(const std::string& from, const std::string& to, mode_t mode) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return errno;
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out.valid())
        return errno;
    char buffer[65536];
    int err = 0;
    while (err == 0) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        // A read of zero bytes is end of file and ends the copy with err still 0.
        if (n <= 0)
            break;
        if (!write_all(out.get(), buffer, static_cast<size_t>(n)))
            err = errno;
    }
    if (err == 0 && ::fsync(out.get()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(to.c_str());
    return err;
}

}  // namespace ov::platform
