/*
 * Writes the log files of one series each: a writer keeps one file open for appending and names it
 * by its start second and a sequence number, and the trap and data writers change only the name
 * and the header. open_file either creates a name exclusively and writes the header, or reuses an
 * existing file whose first bytes are exactly that header. write_text tracks m_size so that a
 * failed write can be cut back to the last whole line. Every item path calls needs_new_file, then
 * open_file when it is due, then write_text. add_record also starts a new file when the column set
 * changes.
 */
#include "logstore/writer/file_writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "model/snmp_value.h"
#include "platform/error.h"
#include "platform/fd_write.h"

using ov::platform::UniqueFd;

namespace {

// Sequence numbers tried for one second before giving up.
constexpr int32_t max_sequence = 1000;

// Callers read errno immediately after a false result to name the cause.
bool write_all(int fd, std::string_view text) {
    return ov::platform::write_all(fd, text.data(), text.size());
}

}  // namespace

// --- qlm_snmp_file_writer --------------------------------------------------------------

qlm_snmp_file_writer::qlm_snmp_file_writer(std::string folder, int32_t period)
    : m_folder(std::move(folder)), m_period(period) {}

qlm_snmp_file_writer::~qlm_snmp_file_writer() = default;

std::string qlm_snmp_file_writer::make_file_name(int64_t start_time, int32_t sequence) const {
    return m_folder + ov::logstore::alarm_file_name(start_time, sequence);
}

std::string qlm_snmp_file_writer::header_text() const {
    return std::string(ov::logstore::alarm_file_header);
}

// Keeps the message for last_error() and returns the code, so a caller can finish with a single
// return fail(...).
int qlm_snmp_file_writer::fail(int code, std::string message) {
    m_last_error = std::move(message);
    return code;
}

bool qlm_snmp_file_writer::has_header(const std::string& path, const std::string& header) const {
    // A file that cannot be opened counts as having no header, so open_file goes on to the next
    // sequence number.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    std::string first(header.size(), '\0');
    size_t got = 0;
    // Reads until header.size() bytes have arrived and retries on EINTR. A shorter file stops
    // early: with a 40-byte header and a 30-byte file, got is 30 and the result is false.
    while (got < first.size()) {
        const ssize_t n = ::read(fd.get(), first.data() + got, first.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Only the first header.size() bytes are compared; the rest of the file is not examined.
    return got == header.size() && first == header;
}

int qlm_snmp_file_writer::open_file(int64_t start_time) {
    // The previous file is closed first, so after any failure no file is open and needs_new_file
    // is true for the next item.
    close_file();
    const std::string header = header_text();
    for (int32_t sequence = 0; sequence < max_sequence; ++sequence) {
        std::string path = make_file_name(start_time, sequence);
        // A path that is too long ends the whole search instead of trying the next number.
        if (!ov::logstore::path_fits(path))
            return fail(file_write_open_failed,
                        "Cannot open log file '" + path + "': the path is too long");
        // O_EXCL merges the existence check and the creation into one step: a taken name fails
        // with EEXIST.
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0640));
        if (fd.valid()) {
            if (!write_all(fd.get(), header)) {
                // errno is saved before unlink can change it; removing the new file keeps a
                // headerless file from staying under that name.
                const int err = errno;
                ::unlink(path.c_str());
                return fail(file_write_open_failed, "Cannot write the header of log file '" + path +
                                                        "': " + ov::errno_text(err));
            }
            m_file = std::move(fd);
            m_path = std::move(path);
            // m_size starts at the header length, which is the point write_text cuts a failed
            // write back to.
            m_size = static_cast<int64_t>(header.size());
            m_start_time = start_time;
            return 0;
        }
        // Any error other than EEXIST, such as a denied permission, stops the search.
        if (errno != EEXIST)
            return fail(file_write_open_failed,
                        "Cannot open log file '" + path + "': " + ov::errno_text(errno));
        // A file with another header is never appended to; the loop tries the next sequence
        // number.
        if (!has_header(path, header))
            continue;
        // The file is reopened without O_CREAT, and fstat supplies its current size, so a later
        // truncation lands at its real end.
        fd.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
            return fail(file_write_open_failed,
                        "Cannot open log file '" + path + "': " + ov::errno_text(errno));
        m_file = std::move(fd);
        m_path = std::move(path);
        m_size = st.st_size;
        m_start_time = start_time;
        return 0;
    }
    // All 1000 names of that second are taken; the message names the sequence-0 path.
    return fail(file_write_open_failed, "Cannot open a log file for " +
                                            make_file_name(start_time, 0) +
                                            ": every name of that second is taken");
}

int qlm_snmp_file_writer::write_text(std::string_view text) {
    // This happens, for instance, after a failed cut-back closed the file; the next item's
    // needs_new_file then reopens one.
    if (!m_file.valid())
        return fail(file_write_open_failed, "No log file is open in '" + m_folder + "'");
    if (write_all(m_file.get(), text)) {
        m_size += static_cast<int64_t>(text.size());
        return 0;
    }
    // errno is saved before ftruncate can overwrite it.
    const int err = errno;
    // Whatever part of the text reached the file goes again, so the next line starts clean.
    if (::ftruncate(m_file.get(), m_size) != 0) {
        // The file now ends inside a line; a new file keeps the next lines readable.
        close_file();
    }
    return fail(file_write_failed,
                "Cannot write to log file '" + m_path + "': " + ov::errno_text(err));
}

bool qlm_snmp_file_writer::needs_new_file(int64_t item_time) const {
    // With m_start_time 1000 and a period of 86400, an item at 87400 stays in the file and one at
    // 87401 starts a new file; earlier times stay in the file.
    return !m_file.valid() || item_time > m_start_time + m_period;
}

void qlm_snmp_file_writer::close_file() {
    // m_start_time is kept, but needs_new_file checks m_file first.
    m_file.reset();
    m_path.clear();
    m_size = 0;
}

int qlm_snmp_file_writer::write_alarm_line(const ov::logstore::alarm_line& line) {
    const int64_t time = line.line_time();
    // The line's own time becomes the start time of any new file.
    if (needs_new_file(time)) {
        if (int rc = open_file(time))
            return rc;
    }
    return write_text(ov::logstore::alarm_line_text(line));
}

// --- qlm_snmp_alarm_writer -------------------------------------------------------------

qlm_snmp_alarm_writer::~qlm_snmp_alarm_writer() = default;

// --- qlm_snmp_trap_writer --------------------------------------------------------------

qlm_snmp_trap_writer::~qlm_snmp_trap_writer() = default;

std::string qlm_snmp_trap_writer::make_file_name(int64_t start_time, int32_t sequence) const {
    return folder() + ov::logstore::trap_file_name(start_time, sequence);
}

std::string qlm_snmp_trap_writer::header_text() const {
    return std::string(ov::logstore::trap_file_header);
}

int qlm_snmp_trap_writer::write_trap(int64_t time, int32_t a, int32_t b,
                                     std::span<const std::string> oids,
                                     std::span<const std::string> values) {
    if (needs_new_file(time)) {
        if (int rc = open_file(time))
            return rc;
    }
    return write_text(ov::logstore::trap_lines_text(time, a, b, oids, values));
}

// --- qlm_snmp_data_writer --------------------------------------------------------------

qlm_snmp_data_writer::qlm_snmp_data_writer(std::string folder, int32_t period, int32_t device_id)
    : qlm_snmp_file_writer(std::move(folder), period),
      m_device_id(device_id),
      m_zone(ov::platform::current_zone_shift()) {}

qlm_snmp_data_writer::~qlm_snmp_data_writer() = default;

std::string qlm_snmp_data_writer::make_file_name(int64_t start_time, int32_t sequence) const {
    // The start time is shifted to data-file time before naming, as the line times are.
    return folder() + ov::logstore::data_file_name(m_device_id,
                                                   m_zone.to_data_file_time(start_time), sequence);
}

std::string qlm_snmp_data_writer::header_text() const {
    // The header follows the current columns, so a column change needs a new file, which
    // add_record opens.
    return ov::logstore::data_file_header(m_columns);
}

int qlm_snmp_data_writer::add_record(int64_t time, std::span<const int32_t> measure_ids,
                                     std::span<const snmp_value> values) {
    // Ids and values are cut to the shorter span; the extra entries are ignored.
    const size_t count = std::min(measure_ids.size(), values.size());
    measure_ids = measure_ids.first(count);
    // The usual record holds exactly the columns, in their order.
    const bool same_columns = std::ranges::equal(measure_ids, m_columns);
    bool new_columns = false;
    if (!same_columns) {
        // Only a nonnegative id that is not already a column counts. With columns {3,5}, the
        // record {5} keeps the file and writes the missing value for 3.
        for (int32_t id : measure_ids) {
            if (id >= 0 && std::ranges::find(m_columns, id) == m_columns.end()) {
                new_columns = true;
                break;
            }
        }
    }
    if (new_columns) {
        // The record's nonnegative ids in order, without duplicates: {7,-1,3,7} becomes {7,3}, and
        // old columns absent from the record are dropped.
        std::vector<int32_t> columns;
        columns.reserve(count);
        for (int32_t id : measure_ids)
            if (id >= 0 && std::ranges::find(columns, id) == columns.end())
                columns.push_back(id);
        m_columns = std::move(columns);
    }
    // When the record falls in the same second as the current file, that name now carries another
    // header, so open_file moves on to the next sequence number.
    if (new_columns || needs_new_file(time)) {
        if (int rc = open_file(time))
            return rc;
    }

    m_line.clear();
    ov::logstore::append_time_text(m_line, m_zone.to_data_file_time(time));
    // Valid only because the ids equal the columns one for one.
    if (same_columns) {
        for (size_t i = 0; i < count; ++i)
            ov::logstore::append_data_value(m_line, data_file_value(values[i]));
    } else {
        for (int32_t column : m_columns) {
            // find takes the first match, so a duplicated id writes its first value.
            const auto at = std::ranges::find(measure_ids, column);
            const double value =
                at == measure_ids.end()
                    ? missing_value
                    : data_file_value(values[static_cast<size_t>(at - measure_ids.begin())]);
            ov::logstore::append_data_value(m_line, value);
        }
    }
    m_line += '\n';
    // The whole line goes in one write_text, so a failure cuts all of it back.
    return write_text(m_line);
}

double data_file_value(const snmp_value& value) {
    switch (value.syntax) {
        // These syntaxes carry no number.
        case SNMP_SYNTAX_NULL:
        case SNMP_SYNTAX_NOSUCHOBJECT:
        case SNMP_SYNTAX_NOSUCHINSTANCE:
        case SNMP_SYNTAX_ENDOFMIBVIEW:
            return missing_value;
        case snmp_syntax_double:
            // The double itself: its "%.15E" text is the one its conversion through text
            // would give, without the round trip.
            return std::isfinite(value.dNumber) ? value.dNumber : missing_value;
        default:
            return snmp_value_to_double(value);
    }
}
