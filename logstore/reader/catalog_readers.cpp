/*
 * Keeps one catalog per series of log files and reads those files a piece at a time. Scan and
 * AddFile add entries whose parsed names the subclass's Matches accepts. LoadFiles sorts the
 * entries and, for each wanted one, LoadFile reads from bytes_read to the current size in chunks
 * through a ReadBuffer that the catalogs may share. DecodeLines passes each complete line to the
 * entry's own decoder. Only bytes up to the last complete line count as read, so a partly written
 * line is read again next time. Failures go to report_once, keyed by path and cause, and are
 * counted rather than thrown.
 */
#include "logstore/reader/catalog_readers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "logstore/format/log_format.h"
#include "logstore/reader/reader_events.h"
#include "model/event_log_helper.h"
#include "platform/error.h"
#include "platform/unique_fd.h"

namespace ov::logstore {
namespace {

std::string plural_lines(int64_t n) {
    return std::to_string(n) + (n == 1 ? " line" : " lines");
}

}  // namespace

std::vector<std::string> listed_folder_names(const std::string& folder, int& error) {
    std::vector<std::string> names = folder_names(folder, error);
    if (error != 0 && error != ENOENT)
        report_once(event_log_file_unreadable, folder,
                    "Log folder '" + folder + "' cannot be listed: " + ov::errno_text(error));
    return names;
}

// --- ReadBuffer ----------------------------------------------------------------------------

char* ReadBuffer::room(size_t n) {
    // Grows to at least twice the old capacity, so repeated chunk reads copy linearly overall:
    // with 1 MiB held, room(1 MiB) gives max(2 MiB, 2 MiB).
    if (m_capacity - m_size < n) {
        const size_t capacity = std::max(m_size + n, m_capacity * 2);
        // new char[] leaves the bytes uninitialised: only the ones held are copied.
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }
    return m_data.get() + m_size;
}

void ReadBuffer::drop_front(size_t n) {
    // n is clamped to the bytes held; memmove is used because the source and destination overlap.
    n = std::min(n, m_size);
    if (n < m_size)
        std::memmove(m_data.get(), m_data.get() + n, m_size - n);
    m_size -= n;
}

// --- QLMCatalogReader ----------------------------------------------------------------------

QLMCatalogReader::QLMCatalogReader(std::string folder) : m_folder(std::move(folder)) {}

QLMCatalogReader::~QLMCatalogReader() = default;

std::vector<ListedFile> listed_log_files(const std::vector<std::string>& names) {
    std::vector<ListedFile> files;
    files.reserve(names.size());
    for (const std::string& name : names) {
        // Names of no series are dropped here, so each catalog sees only parsed log files.
        if (const auto parsed = parse_log_file_name(name))
            files.push_back(ListedFile{name, *parsed});
    }
    return files;
}

void QLMCatalogReader::AddFile(std::string_view name) {
    const auto parsed = parse_log_file_name(name);
    if (parsed && Matches(*parsed))
        AddEntry(name, *parsed);
}

void QLMCatalogReader::AddEntry(std::string_view name, const log_file_name& parsed) {
    std::string key(name);
    // A name already listed is ignored, so a rescan adds only new files and keeps the read
    // positions of known ones.
    if (m_names.contains(key))
        return;
    std::string path = m_folder + key;
    // The name is not recorded, so each scan tries it again; report_once keyed by the path reports
    // it once.
    if (!path_fits(path)) {
        report_once(event_log_file_unreadable, path,
                    "Log file '" + path + "' cannot be opened: the path is too long");
        return;
    }
    Entry entry;
    entry.name = key;
    entry.path = std::move(path);
    entry.start = parsed.start;
    entry.sequence = parsed.sequence;
    // Each file has its own decoder, so decoding state carries across partial reads of that file
    // only.
    entry.decoder = NewDecoder();
    m_entries.push_back(std::move(entry));
    m_names.insert(std::move(key));
    // Makes the next LoadFiles sort before reading, since IsWanted compares neighbouring entries.
    m_unsorted = true;
}

int32_t QLMCatalogReader::Scan() {
    int error = 0;
    // Names read before a listing error are still added; the error is returned.
    Scan(listed_folder_names(m_folder, error));
    return error;
}

void QLMCatalogReader::Scan(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        AddFile(name);
}

void QLMCatalogReader::Scan(const std::vector<ListedFile>& files) {
    for (const ListedFile& file : files) {
        if (Matches(file.parsed))
            AddEntry(file.name, file.parsed);
    }
}

void QLMCatalogReader::SortEntries() {
    // A folder listing has no order: the times in the names give it.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        // The name breaks ties, so the order never depends on the listing: "dev00A3_" and
        // "dev000A3_" both parse to id 163.
        return std::tie(a.start, a.sequence, a.name) < std::tie(b.start, b.sequence, b.name);
    });
    m_unsorted = false;
}

bool QLMCatalogReader::IsWanted(size_t) {
    return true;
}

void QLMCatalogReader::Entry::restart() {
    bytes_read = 0;
    lines_read = 0;
    header_read = false;
    skipping_line = false;
    // The decoder is reset too, so the reread file's lines are decoded from a fresh state.
    decoder->Restart();
}

// Entries and known names stay; only read positions and decoder states are cleared.
void QLMCatalogReader::Forget() {
    for (Entry& entry : m_entries)
        entry.restart();
}

int32_t QLMCatalogReader::LoadFiles() {
    if (m_unsorted)
        SortEntries();
    int32_t failures = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!IsWanted(i))
            continue;
        Entry& entry = m_entries[i];
        int64_t damaged = 0;
        int32_t result = 0;
        try {
            // bytes_read is only updated at the end of LoadFile, so a throw leaves the entry's
            // position unchanged. Bytes left in the shared buffer are cleared by the next
            // LoadFile.
            result = LoadFile(entry, damaged);
        } catch (...) {
            // Skipped for this read; the next read starts again where this one began.
            report_event_text(event_log_file_unreadable, event_type_error, reader_event_category,
                              entry.path.c_str(), reader_event_level);
            result = -1;
        }
        // A file counts once, however many of its lines were damaged.
        if (result != 0 || damaged > 0)
            ++failures;
    }
    return failures;
}

int32_t QLMCatalogReader::LoadFile(Entry& entry, int64_t& damaged) {
    ov::platform::UniqueFd fd(::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        // A file that retention moved away since the listing is simply gone.
        if (error != ENOENT)
            report_once(event_log_file_unreadable, entry.path + "|open|" + std::to_string(error),
                        "Log file '" + entry.path + "' cannot be opened: " + ov::errno_text(error));
        return error;
    }
    struct stat st {};
    // An fstat failure returns its errno without a report.
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode)) {
        report_once(event_log_file_unreadable, entry.path + "|type",
                    "Log file '" + entry.path + "' cannot be read: it is not a file");
        return EINVAL;
    }
    const int64_t size = st.st_size;
    // For example, if 5000 bytes were read and the file now has 300, the file is decoded again
    // from byte 0.
    if (size < entry.bytes_read) {
        // Shorter than what was read: another file under the same name. Read it anew.
        entry.restart();
    }
    // Nothing new means the decoder is not touched.
    if (size == entry.bytes_read)
        return 0;

    int32_t result = 0;
    int64_t first_damaged_line = 0;
    std::string first_cause;
    m_buffer->clear();
    int64_t position = entry.bytes_read;
    while (position < size) {
        // Each read asks for at most 1 MiB, or less for what remains.
        const size_t want =
            static_cast<size_t>(std::min<int64_t>(read_chunk_bytes, size - position));
        char* room = m_buffer->room(want);
        const ssize_t got = ::pread(fd.get(), room, want, position);
        if (got < 0) {
            // An interrupted read is retried at the same position.
            if (errno == EINTR)
                continue;
            result = errno;
            report_once(event_log_file_unreadable, entry.path + "|read|" + std::to_string(result),
                        "Log file '" + entry.path + "' cannot be read: " + ov::errno_text(result));
            break;
        }
        if (got == 0)
            break;  // cut short since it was measured
        m_buffer->commit(static_cast<size_t>(got));
        position += got;
        // The buffer starts with any unfinished line left from the previous chunk, so a line split
        // across two reads is decoded whole.
        const size_t taken =
            DecodeLines(entry, m_buffer->view(), damaged, first_damaged_line, first_cause);
        m_buffer->drop_front(taken);
        // Only bytes without a LF remain here. Past 4 MiB they are discarded and counted as one
        // damaged line, and the line's rest is skipped up to its LF. That line is not counted yet,
        // hence lines_read + 1.
        if (m_buffer->size() > max_line_bytes) {
            ++damaged;
            if (first_damaged_line == 0) {
                first_damaged_line = entry.lines_read + 1;
                first_cause = "a line longer than " + std::to_string(max_line_bytes) + " bytes";
            }
            entry.skipping_line = true;
            m_buffer->clear();
        }
    }
    // An unfinished last line stays unread until the writer has finished it.
    entry.bytes_read = position - static_cast<int64_t>(m_buffer->size());
    m_buffer->clear();
    if (damaged > 0)
        report_once(event_log_line_damaged, entry.path + "|" + std::to_string(first_damaged_line),
                    "Log file '" + entry.path + "': " + plural_lines(damaged) +
                        " could not be read in full, the first is line " +
                        std::to_string(first_damaged_line) + ": " + first_cause);
    return result;
}

size_t QLMCatalogReader::DecodeLines(Entry& entry, std::string_view buffer, int64_t& damaged,
                                     int64_t& first_damaged_line, std::string& first_cause) {
    // Only the text that complete_lines returns is decoded and counted as taken; the bytes after
    // it stay in the buffer.
    std::string_view text = ov::logline::complete_lines(buffer);
    const size_t taken = text.size();
    std::string_view line;
    if (entry.skipping_line) {
        // The first complete line after a too-long one is that line's tail: it is dropped but
        // still counted.
        if (!ov::logline::take_line(text, line))
            return taken;
        entry.skipping_line = false;
        ++entry.lines_read;
    }
    if (!entry.header_read) {
        if (!ov::logline::take_line(text, line))
            return taken;
        // The header counts as read even when its decoding throws, so the lines after it are still
        // decoded.
        entry.header_read = true;
        ++entry.lines_read;
        try {
            entry.decoder->DecodeHeader(line);
        } catch (...) {
            report_exception(event_log_line_damaged);
        }
    }
    while (ov::logline::take_line(text, line)) {
        ++entry.lines_read;
        // Empty lines keep the line numbering but are not decoded.
        if (line.empty())
            continue;
        int32_t result = 0;
        try {
            result = entry.decoder->DecodeLine(line);
        } catch (...) {
            // A throwing line is reported as an exception but not counted in damaged.
            report_exception(event_log_line_damaged);
            continue;
        }
        // A nonzero result that the decoder does not call damage is ignored; the cause is kept
        // only for the first damaged line.
        if (result != 0 && entry.decoder->IsDamage(result)) {
            if (++damaged == 1) {
                first_damaged_line = entry.lines_read;
                first_cause = entry.decoder->DescribeDamage(result);
            }
        }
    }
    return taken;
}

// --- QLMAlarmCatalogReader -------------------------------------------------------------------

bool QLMAlarmCatalogReader::Matches(const log_file_name& name) const {
    return name.kind == log_file_kind::alarm;
}

std::unique_ptr<CQLMFileDecoder> QLMAlarmCatalogReader::NewDecoder() {
    // Every alarm file's decoder fills the one m_records list.
    return std::make_unique<CQLMAlarmFileDecoder>(m_records);
}

// --- QLMDataCatalogReader --------------------------------------------------------------------

QLMDataCatalogReader::QLMDataCatalogReader(std::string folder, int32_t device_id,
                                           DeviceTable& table, const DataGrid& grid,
                                           DataFileTimes& times)
    : QLMCatalogReader(std::move(folder)),
      m_device_id(device_id),
      m_table(table),
      m_grid(grid),
      m_times(times) {}

bool QLMDataCatalogReader::Matches(const log_file_name& name) const {
    // The id is the hex text between "dev" and the "_" before the time, of any length, so
    // ids above 0xFFFF find their files as well.
    return name.kind == log_file_kind::data && name.device_id == m_device_id;
}

std::unique_ptr<CQLMFileDecoder> QLMDataCatalogReader::NewDecoder() {
    // Every data file's decoder writes into the same device table, grid and times.
    return std::make_unique<CQLMDataFileDecoder>(m_table, m_grid, m_times);
}

bool QLMDataCatalogReader::IsWanted(size_t index) {
    // Without rows no line can be kept.
    if (m_grid.rows() == 0)
        return false;
    // A file that starts after the window's stop cannot hold lines inside the window.
    if (m_times.chart_time(entry(index).start) > m_grid.stop)
        return false;
    // The last file has no next file to bound it, so it is always read.
    if (index + 1 == entry_count())
        return true;
    // A file ends where the next one starts. With starts at 100, 200 and 300 and a window of 250
    // to 280, only the file starting at 200 is read.
    return m_times.chart_time(entry(index + 1).start) >= m_grid.start;
}

}  // namespace ov::logstore
