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
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace ov::service {

class file_watch {
  public:
    explicit file_watch(const std::vector<std::string>& paths);
    file_watch(const file_watch&) = delete;
    file_watch& operator=(const file_watch&) = delete;

    // True when a watched file may have changed since the last call, and at the first call.
    // Used by one thread at a time.
    bool changed();

    // False when every look says "changed" (see above).
    bool watching() const { return !m_blind; }

  private:
    // Reads what the kernel queued: true when an event concerns a watched name or the
    // watch itself.
    bool drain();
    // A watched path that is a symbolic link cannot be watched through its folder.
    bool any_link() const;

    std::vector<std::string> m_paths;
    ov::platform::UniqueFd m_fd;
    std::map<int, std::set<std::string>> m_names;  // by watch descriptor: the file names
    bool m_blind = false;
    bool m_first = true;
};

}  // namespace ov::service
