/*
 * Decides what happens to data files older than the retention and does it: a scan, at most once
 * per scan_interval of monotonic time, lists the folder, takes the regular data files modified
 * before now minus the retention that no device writer has open, and deletes them or moves them
 * into the folder for old files. A problem is reported to the event log once, and again only after
 * a scan in which it was not seen.
 */
#include "logstore/writer/retention.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "logstore/format/log_format.h"
#include "logstore/writer/writer_events.h"
#include "model/event_log_helper.h"
#include "platform/error.h"
#include "platform/file_copy.h"


int32_t retention_seconds(int32_t storage_period_code) {
    static constexpr int32_t seconds[] = {
        7200,    10800,   21600,    43200,    86400,    172800,   259200,    604800,    1209600,
        2678400, 8035200, 16070400, 31622400, 63244800, 94867200, 158112000, 316224000,
    };
    // Codes 1 to 17 index the table, so code 1 gives seconds[0] = 7200; 0, negative codes and 18
    // or more give 3600.
    if (storage_period_code < 1 || storage_period_code > 17)
        return 3600;
    return seconds[storage_period_code - 1];
}

namespace ov::logstore {
namespace {

std::string joined(const std::string& folder, const std::string& name) {
    // A slash is added only when missing; an empty folder never gets here, since archive_problem
    // rejects it.
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

int copy_file(const std::string& from, const std::string& to) {
    return platform::copy_to_new_file(from, to, 0640);
}

}  // namespace

ObsoleteFileRetirer::ObsoleteFileRetirer(std::string folder, const WriterClock& clock)
    : m_folder(std::move(folder)), m_clock(clock) {}

std::string ObsoleteFileRetirer::archive_problem(const std::string& archive_folder) {
    // An empty result means the folder can be used; stat follows links, so a link to a folder
    // passes.
    if (archive_folder.empty() || archive_folder.front() != '/')
        return "the folder for old files '" + archive_folder + "' is not an absolute path";
    if (!path_fits(archive_folder))
        return "the folder for old files '" + archive_folder + "' is too long";
    struct stat st {};
    if (::stat(archive_folder.c_str(), &st) != 0)
        return "the folder for old files '" + archive_folder +
               "' cannot be used: " + ov::errno_text(errno);
    if (!S_ISDIR(st.st_mode))
        return "'" + archive_folder + "' is not a folder";
    return {};
}

int ObsoleteFileRetirer::move_file(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE an existing target makes the call fail with EEXIST instead of being
    // replaced; run reports that code with its own text.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err == EINVAL) {
        // A file system without the no-replace rename: a link cannot replace a file either.
        if (::link(from.c_str(), to.c_str()) == 0)
            return ::unlink(from.c_str()) == 0 ? 0 : errno;
        err = errno;
    }
    // EXDEV means another file system: the file is copied, then the original is removed.
    if (err != EXDEV)
        return err;
    if (int rc = copy_file(from, to))
        return rc;
    return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

void ObsoleteFileRetirer::report(const std::string& problem) {
    // m_seen lists this scan's problems; m_reported holds those already reported, so each is
    // reported once.
    m_seen.push_back(problem);
    if (std::ranges::find(m_reported, problem) != m_reported.end())
        return;
    m_reported.push_back(problem);
    report_event(event_log_retention_failed, event_type_error, log_event_category,
                 "Old data files in '" + m_folder + "' are kept: " + problem, log_event_level);
}

std::optional<int> ObsoleteFileRetirer::run(
    const RetentionSettings& settings, const std::function<bool(const std::string&)>& is_open) {
    const auto now = m_clock.monotonic();
    // The first call always scans; std::nullopt tells a skipped scan apart from one that retired 0
    // files.
    if (m_last_scan && now - *m_last_scan < scan_interval)
        return std::nullopt;
    m_last_scan = now;
    m_seen.clear();

    // Example: wall time 100000 and a retention of 7200 give 92800; only files modified before it
    // are taken.
    const int64_t cutoff = m_clock.wall_seconds() - settings.retention_seconds;
    int retired = 0;
    std::string archive_reason;
    bool archive_checked = false;

    // An unreadable folder retires nothing: the next scan tries again.
    int list_error = 0;
    // A listing error leaves the list empty, so nothing is retired.
    for (const std::string& name : folder_names(m_folder, list_error)) {
        if (!is_data_file_name(name))
            continue;
        const std::string path = m_folder + name;
        struct stat st {};
        // lstat does not follow links, so a link is skipped like any other non-regular entry.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_mtim.tv_sec >= cutoff)
            continue;
        if (is_open && is_open(path))
            continue;

        if (settings.delete_files) {
            if (::unlink(path.c_str()) == 0)
                ++retired;
            else
                report("deleting them fails: " + ov::errno_text(errno));
            continue;
        }
        // The folder is checked at most once per scan, and only when an old file is found.
        if (!archive_checked) {
            archive_reason = archive_problem(settings.archive_folder);
            archive_checked = true;
        }
        if (!archive_reason.empty()) {
            report(archive_reason);
            continue;
        }
        const std::string target = joined(settings.archive_folder, name);
        if (!path_fits(target)) {
            report("the path '" + target + "' is too long");
            continue;
        }
        if (int rc = move_file(path, target)) {
            report("moving them into '" + settings.archive_folder + "' fails: " +
                   (rc == EEXIST ? std::string("a file of the same name is there")
                                 : ov::errno_text(rc)));
            continue;
        }
        ++retired;
    }
    // A problem no longer seen may be reported again when it comes back.
    std::erase_if(m_reported, [&](const std::string& p) {
        return std::ranges::find(m_seen, p) == m_seen.end();
    });
    // Files deleted and moved together.
    return retired;
}

}  // namespace ov::logstore
