#include "service/file_watch.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace ov::service {
namespace {

// Everything that can give a name in the folder other bytes or another file; IN_ONLYDIR
// refuses a "folder" that is none.
constexpr uint32_t folder_events = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_ONLYDIR;
// The watch is gone or no longer watches the folder the paths name.
constexpr uint32_t watch_lost = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

std::pair<std::string, std::string> folder_and_name(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

file_watch::file_watch(const std::vector<std::string>& paths, std::function<void()> raised)
    : m_paths(paths),
      m_on_raise(std::move(raised)),
      m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!m_fd.valid()) {
        m_blind = true;
        return;
    }
    for (const std::string& path : m_paths) {
        const auto [folder, name] = folder_and_name(path);
        const int watch = ::inotify_add_watch(m_fd.get(), folder.c_str(), folder_events);
        if (watch < 0 || name.empty()) {
            m_blind = true;
            m_fd.reset();
            return;
        }
        // A folder named twice gives the same watch.
        m_names[watch].insert(name);
    }
    m_blind = any_link();
    m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_blind && m_wake.valid())
        m_thread = std::jthread([this](std::stop_token stop) { wait_for_events(stop); });
    else
        m_blind = true;
}

file_watch::~file_watch() {
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
    m_thread.join();
}

void file_watch::wait_for_events(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "cfg-watch");
    while (!stop.stop_requested()) {
        {
            // The events already flagged are read by changed() first; until then the kernel
            // keeps the descriptor readable and a wait would end at once.
            std::unique_lock lock(m_mutex);
            if (!m_lowered.wait(lock, stop, [this] { return !m_raised.load(); }))
                return;
        }
        pollfd fds[2] = {{m_fd.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (fds[1].revents != 0)
            return;
        // An error of the wait counts as an event: changed() then finds out what it means.
        m_raised.store(true, std::memory_order_release);
        if (m_on_raise)
            m_on_raise();
    }
}

bool file_watch::any_link() const {
    for (const std::string& path : m_paths) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

bool file_watch::changed() {
    if (m_blind)
        return true;
    const bool events = drain();
    if (events && !m_blind)
        m_blind = any_link();
    if (m_blind) {
        // Every look says "changed" from now on; the thread has nothing more to tell.
        m_raised.store(true, std::memory_order_release);
    } else {
        // Read until the kernel had nothing more: lowered after the read, so an event that
        // came meanwhile raises the flag again.
        std::lock_guard lock(m_mutex);
        m_raised.store(false, std::memory_order_release);
        m_lowered.notify_all();
    }
    if (m_first) {
        m_first = false;
        return true;
    }
    return events;
}

bool file_watch::drain() {
    alignas(inotify_event) char buffer[4096 + sizeof(inotify_event) + NAME_MAX + 1];
    bool relevant = false;
    while (true) {
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN) {
                // The kernel can no longer say what changed.
                m_blind = true;
                return true;
            }
            return relevant;
        }
        for (const char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                relevant = true;  // events were lost: any name may have changed
                continue;
            }
            if (event->mask & watch_lost) {
                m_blind = true;
                relevant = true;
                continue;
            }
            const auto names = m_names.find(event->wd);
            if (names != m_names.end() && event->len > 0 && names->second.count(event->name) != 0)
                relevant = true;
        }
    }
}

}  // namespace ov::service
