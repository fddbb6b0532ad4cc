#pragma once
// Whether any of a few files may have changed since the last look, learned from the kernel
// (inotify) instead of reading or stating the files each time. The folders are watched, not
// the files: a save renames a new file over the old one, and an editor may write the file in
// place, delete it or copy another over it; each of these is an event of the folder under
// the file's name. A look costs one read that finds nothing while nothing changed.
//
// Where the kernel cannot tell (no watch could be set up, a watched folder went away, a file
// is reached through a symbolic link, whose target may lie elsewhere) every look says
// "changed", so the caller checks the files as it would without a watch.
//
// A thread of its own ("cfg-watch") waits for the kernel's events and raises a flag, so
// the callers that look at every request learn that nothing happened from the flag alone,
// without a system call (may_have_changed); changed() reads the events only once the flag
// is up.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace ov::service {

class file_watch {
  public:
    // raised: called on the watch's thread each time it raises the flag (may_have_changed).
    explicit file_watch(const std::vector<std::string>& paths, std::function<void()> raised = {});
    // Ends the thread.
    ~file_watch();
    file_watch(const file_watch&) = delete;
    file_watch& operator=(const file_watch&) = delete;

    // True when a watched file may have changed since the last call, and at the first call.
    // Used by one thread at a time.
    bool changed();

    // False while the kernel has queued nothing since changed() last read its events, and
    // changed() would then say false: no system call. True lags the kernel's event by the
    // thread's wake-up. Any thread.
    bool may_have_changed() const { return m_raised.load(std::memory_order_acquire); }

    // False when every look says "changed" (see above).
    bool watching() const { return !m_blind.load(std::memory_order_relaxed); }

  private:
    // Reads what the kernel queued: true when an event concerns a watched name or the
    // watch itself.
    bool drain();
    // A watched path that is a symbolic link cannot be watched through its folder.
    bool any_link() const;
    // The thread: waits for events, raises the flag and waits until changed() has read them.
    void wait_for_events(std::stop_token stop);

    std::vector<std::string> m_paths;
    const std::function<void()> m_on_raise;
    ov::platform::UniqueFd m_fd;
    ov::platform::UniqueFd m_wake;                 // an eventfd that ends the thread's wait
    std::map<int, std::set<std::string>> m_names;  // by watch descriptor: the file names
    std::atomic<bool> m_blind{false};              // set by changed() only
    bool m_first = true;                           // changed() only
    // Raised by the thread when the kernel has events, or when there is no watch; lowered
    // by changed() after it read them.
    std::atomic<bool> m_raised{true};
    std::mutex m_mutex;
    std::condition_variable_any m_lowered;  // m_raised went down; under m_mutex
    std::jthread m_thread;                  // last: starts once everything above is ready
};

}  // namespace ov::service
