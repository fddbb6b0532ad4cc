/*
 * Turns a writer spool into tab-separated text and back, and moves that text to and from a file.
 * spool_text writes the header, the spool id, the alarms, then each device group with its optional
 * unless line, and seals it with an end line counting alarms and rows and holding a SHA-256 of
 * every byte before it. parse_spool checks the header, the end line, the checksum and the counts
 * around parse_body, and any Damage thrown inside yields an empty spool with a problem.
 * WriterSpool caches each device's last group so add_row rarely searches, and keep_newest_rows
 * trims the oldest rows across groups.
 */
#include "sqlstore/writer_spool.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <queue>
#include <type_traits>
#include <utility>

#include "logstore/format/log_format.h"
#include "platform/error.h"
#include "platform/fd_write.h"
#include "platform/numbers.h"
#include "platform/unique_fd.h"
#include "sqlstore/pg_connection.h"

namespace ov::sqlstore {

namespace {

constexpr std::string_view header_line = "OVSQL spool 1\n";
constexpr std::string_view header_prefix = "OVSQL spool ";
// Both counts include the kind in field 0; alarm_of fills the row from field 1 on.
constexpr size_t raise_fields = 14;
constexpr size_t release_fields = 12;
// StartTime's text: "YYYY-MM-DD HH:MM:SS".
constexpr size_t timestamp_length = 19;

// Lowercase hex of the digest, two characters per byte, high nibble first; a digest failure throws
// Error rather than Damage.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw Error("The spool's checksum cannot be computed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The kind comes first so parse_body can dispatch on field 0; the values follow in
// for_each_alarm_value's order.
void add_alarm_line(CopyRows& lines, const AlarmListRow& row) {
    lines.add(row.release ? "release" : "raise");
    for_each_alarm_value(row, true, [&](const auto& value, AlarmValue) { lines.add(value); });
    lines.end_row();
}

// --- Reading ----------------------------------------------------------------------------

// Why the spool cannot be read; thrown inside the parser only.
struct Damage {
    std::string text;
};

// A field as COPY's text form escapes it, back to its text.
std::string unescaped(std::string_view field, size_t line) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        const char next = i + 1 < field.size() ? field[i + 1] : '\0';
        const char plain = next == '\\'  ? '\\'
                           : next == 't' ? '\t'
                           : next == 'n' ? '\n'
                           : next == 'r' ? '\r'
                                         : '\0';
        if (plain == '\0')
            throw Damage{"line " + std::to_string(line) + " holds an unknown escape"};
        out += plain;
        ++i;
    }
    return out;
}

// Always gives at least one field: an empty line is one empty field, and "a", tab, tab, "b" gives
// "a", "", "b".
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        // With no tab left, npos as the length takes the rest of the line.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// The fields of one line with its number, so every failure names the line; the views point into
// the line's text, which must outlive this object.
class LineFields {
  public:
    LineFields(std::string_view line, size_t number)
        : m_fields(split_tabs(line)), m_number(number) {}

    size_t size() const { return m_fields.size(); }
    void expect(size_t count, const char* what) const {
        if (m_fields.size() != count) {
            fail(std::string(what) + " with " + std::to_string(m_fields.size()) + " fields, " +
                 std::to_string(count) + " expected");
        }
    }
    std::string text(size_t i) const { return unescaped(m_fields[i], m_number); }
    // Accepts only what parse_integer reads and what lies within [low, high]; anything else is
    // Damage naming the field counted from 1.
    int64_t integer(size_t i, int64_t low, int64_t high) const {
        const auto value = ov::platform::parse_integer(m_fields[i]);
        if (!value || *value < low || *value > high)
            fail("field " + std::to_string(i + 1) + " is not a number in its range");
        return *value;
    }
    int32_t int32(size_t i) const {
        return static_cast<int32_t>(
            integer(i, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }
    double real(size_t i) const {
        const auto value = ov::platform::parse_double(m_fields[i]);
        if (!value)
            fail("field " + std::to_string(i + 1) + " is not a number");
        return *value;
    }
    std::string timestamp(size_t i) const {
        const std::string_view field = m_fields[i];
        if (!is_timestamp(field))
            fail("field " + std::to_string(i + 1) + " is not a time");
        return std::string(field);
    }
    // Checks only the shape, a digit everywhere but the separators at 4, 7, 10, 13 and 16, not
    // whether the date exists.
    static bool is_timestamp(std::string_view field) {
        if (field.size() != timestamp_length)
            return false;
        for (size_t k = 0; k < field.size(); ++k) {
            const char expected = k == 4 || k == 7     ? '-'
                                  : k == 10            ? ' '
                                  : k == 13 || k == 16 ? ':'
                                                       : '0';
            if (expected == '0' ? (field[k] < '0' || field[k] > '9') : field[k] != expected)
                return false;
        }
        return true;
    }
    std::string_view raw(size_t i) const { return m_fields[i]; }
    [[noreturn]] void fail(const std::string& what) const {
        throw Damage{"line " + std::to_string(m_number) + ": " + what};
    }

  private:
    std::vector<std::string_view> m_fields;
    size_t m_number;
};

// Time strings are kept raw after the shape check, other strings are unescaped, doubles and ints
// parsed; i walks the fields in the order add_alarm_line wrote them.
AlarmListRow alarm_of(const LineFields& f, bool release) {
    f.expect(release ? release_fields : raise_fields, release ? "a release" : "a raise");
    AlarmListRow row;
    row.release = release;
    size_t i = 1;
    for_each_alarm_value(row, true, [&](auto& value, AlarmValue kind) {
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, std::string>)
            value = kind == AlarmValue::time ? f.timestamp(i) : f.text(i);
        else if constexpr (std::is_same_v<Value, double>)
            value = f.real(i);
        else
            value = f.int32(i);
        ++i;
    });
    return row;
}

// A row of a device table: its time, then a number or \N per column.
void check_row(std::string_view line, size_t number, size_t columns) {
    // Only checks the row; parse_body keeps its original bytes. A field of exactly \N is a null
    // and skips the number check.
    const LineFields f(line, number);
    f.expect(columns + 1, "a row");
    f.timestamp(0);
    for (size_t i = 1; i < f.size(); ++i) {
        if (f.raw(i) != "\\N")
            f.real(i);
    }
}

// Reads the lines after the header; number starts at 1 for the header, so the first body line is
// 2, the only place a spool line is accepted.
WriterSpool parse_body(std::string_view body, size_t& alarms, size_t& rows) {
    WriterSpool spool;
    size_t number = 1;  // the header
    size_t at = 0;
    // Every line, the last included, ends with a newline, since parse_spool cuts the body just
    // after one, so find does not return npos here.
    auto next_line = [&](std::string_view& line) {
        if (at >= body.size())
            return false;
        const size_t end = body.find('\n', at);  // the body ends with a newline
        line = body.substr(at, end - at);
        at = end + 1;
        ++number;
        return true;
    };
    std::string_view line;
    // The markers of an unless line, carried only to the next rows line; the check below makes a
    // second unless line in a row Damage.
    std::vector<BatchMarker> unless;  // for the next group
    while (next_line(line)) {
        const LineFields f(line, number);
        const std::string_view kind = f.raw(0);
        if (!unless.empty() && kind != "rows")
            f.fail("an unless line is not followed by its rows");
        if (kind == "spool" && number == 2) {
            f.expect(2, "a spool line");
            spool.id = f.integer(1, 1, std::numeric_limits<int64_t>::max());
            continue;
        }
        if (kind == "unless") {
            // The kind plus whole writer-batch pairs gives an odd count of at least 3: unless, 4,
            // 9 is three fields.
            if (f.size() < 3 || f.size() % 2 == 0)
                f.fail("an unless line without its markers");
            for (size_t i = 1; i + 1 < f.size(); i += 2)
                unless.push_back(
                    BatchMarker{f.integer(i, 1, std::numeric_limits<int64_t>::max()),
                                f.integer(i + 1, 1, std::numeric_limits<int64_t>::max())});
            continue;
        }
        if (kind == "raise" || kind == "release") {
            spool.alarms.push_back(alarm_of(f, kind == "release"));
            continue;
        }
        if (kind != "rows")
            f.fail("'" + std::string(kind.substr(0, 20)) + "' is not an item of a spool");
        if (f.size() < 3)
            f.fail("a rows line without its device and count");
        const int32_t device = f.int32(1);
        // A group holds at least one row, which is why spool_text leaves out empty groups.
        const auto count =
            static_cast<size_t>(f.integer(2, 1, std::numeric_limits<int32_t>::max()));
        std::vector<int32_t> columns;
        for (size_t i = 3; i < f.size(); ++i)
            columns.push_back(f.int32(i));
        SpoolRows group(device, std::move(columns), std::move(unless));
        unless.clear();
        // The next count lines belong to this group whatever their first field is.
        for (size_t r = 0; r < count; ++r) {
            if (!next_line(line))
                throw Damage{"line " + std::to_string(number) + ": " + std::to_string(count - r) +
                             " rows of device " + std::to_string(device) + " are missing"};
            check_row(line, number, group.columns().size());
            // The row's own bytes with their newline, found by its offset in body, so the text
            // kept is the text read.
            group.add(body.substr(line.data() - body.data(), line.size() + 1));
        }
        spool.data.push_back(std::move(group));
    }
    if (!unless.empty())
        throw Damage{"line " + std::to_string(number) + ": an unless line ends the spool"};
    // The counts go back to parse_spool, which compares them with the end line.
    alarms = spool.alarms.size();
    rows = spool.data_rows();
    return spool;
}

}  // namespace

// ---------------------------------------------------------------------------------------

size_t WriterSpool::data_rows() const {
    size_t rows = 0;
    for (const auto& group : data)
        rows += group.rows();
    return rows;
}

void WriterSpool::add_row(int32_t device_id, const std::vector<int32_t>& columns,
                          std::string_view row, const std::vector<BatchMarker>& unless) {
    // A cached index is used only while it still points at a group of this device, since data is
    // public and may be filled or reordered elsewhere.
    auto known = m_last_group.find(device_id);
    if (known == m_last_group.end() || known->second >= data.size() ||
        data[known->second].device_id() != device_id) {
        // Groups read from a file or kept from before: the device's last one, if any.
        size_t last = data.size();
        // Scans from the back; last stays data.size() when the device has no group, which the test
        // below reads as a miss.
        for (size_t g = data.size(); g-- > 0;) {
            if (data[g].device_id() == device_id) {
                last = g;
                break;
            }
        }
        known = m_last_group.insert_or_assign(device_id, last).first;
    }
    // Only the device's last group is compared: columns {1,2}, then {1,3}, then {1,2} make three
    // groups, keeping the rows in the order taken.
    if (known->second >= data.size() || data[known->second].columns() != columns ||
        data[known->second].unless() != unless) {
        data.emplace_back(device_id, columns, unless);
        known->second = data.size() - 1;
    }
    data[known->second].add(row);
}

// Merges the groups' fronts in a min-heap by start text and drops the smallest total minus keep
// times: with 10 rows and keep 7, three fronts are popped.
size_t WriterSpool::keep_newest_rows(size_t keep) {
    const size_t total = data_rows();
    if (total <= keep)
        return 0;
    // Each group's rows are in the order they were taken: the oldest of all is the front
    // row of some group. A row's text begins with its start time, which sorts as text.
    const auto stamp = [this](size_t group, size_t row) {
        return data[group].text(row, row + 1).substr(0, timestamp_length);
    };
    using Front = std::pair<std::string_view, size_t>;  // a group's oldest row left, the group
    // std::greater puts the earliest stamp on top; equal stamps go to the lower group index.
    std::priority_queue<Front, std::vector<Front>, std::greater<>> fronts;
    std::vector<size_t> drop(data.size(), 0);
    for (size_t g = 0; g < data.size(); ++g) {
        if (!data[g].empty())
            fronts.emplace(stamp(g, 0), g);
    }
    for (size_t left = total - keep; left > 0; --left) {
        const size_t g = fronts.top().second;
        fronts.pop();
        // A group's next row enters the heap only once its front is popped, so each group has at
        // most one entry at a time.
        if (++drop[g] < data[g].rows())
            fronts.emplace(stamp(g, drop[g]), g);
    }
    for (size_t g = 0; g < data.size(); ++g)
        data[g].drop_front(drop[g]);
    // Emptied groups are removed and the cache cleared, since removing shifts the indices it
    // holds.
    std::erase_if(data, [](const SpoolRows& group) { return group.empty(); });
    m_last_group.clear();
    return total - keep;
}

// Alarm lines are built first but written after the spool line; the checksum covers every byte
// before the end line, header included.
std::string spool_text(const WriterSpool& spool) {
    CopyRows lines;
    for (const AlarmListRow& row : spool.alarms)
        add_alarm_line(lines, row);
    std::string text(header_line);
    if (spool.id != 0) {
        CopyRows id;
        id.add("spool").add(spool.id);
        id.end_row();
        text += id.text(0, 1);
    }
    text += lines.text(0, lines.rows());
    for (const SpoolRows& group : spool.data) {
        // Empty groups are left out because parse_body refuses a rows line counting 0.
        if (group.empty())
            continue;
        CopyRows head;
        if (!group.unless().empty()) {
            head.add("unless");
            for (const BatchMarker& marker : group.unless())
                head.add(marker.writer).add(marker.batch);
            head.end_row();
        }
        head.add("rows").add(group.device_id()).add(static_cast<int64_t>(group.rows()));
        for (int32_t column : group.columns())
            head.add(column);
        head.end_row();
        text += head.text(0, head.rows());
        text += group.text(0, group.rows());
    }
    CopyRows end;
    end.add("end")
        .add(static_cast<int64_t>(spool.alarms.size()))
        .add(static_cast<int64_t>(spool.data_rows()))
        .add(sha256_hex(text));
    end.end_row();
    text += end.text(0, 1);
    return text;
}

// The prefix test tells a file that is no spool from one with another header line.
SpoolParse parse_spool(std::string_view text) {
    SpoolParse out;
    try {
        if (text.substr(0, header_prefix.size()) != header_prefix)
            throw Damage{"it does not begin as a spool does"};
        if (text.substr(0, header_line.size()) != header_line)
            throw Damage{"it is of a form this writer does not read"};
        // An empty text fails the prefix test first, so back() is reached only with text.
        if (text.back() != '\n')
            throw Damage{"it is cut short: its last line is not whole"};
        // The header's newline is found at the latest.
        const size_t last = text.rfind('\n', text.size() - 2);
        const std::string_view end_line = text.substr(last + 1, text.size() - last - 2);
        // With only the header in text, rfind finds no newline, last plus 1 wraps to 0 and this
        // reports no end line; otherwise the last line must start with end and a tab.
        if (last + 1 < header_line.size() || end_line.substr(0, 4) != "end\t")
            throw Damage{"it is cut short: it has no end line"};
        const LineFields end(end_line, 0);
        if (end.size() != 4)
            throw Damage{"its end line is damaged"};
        const std::string_view body = text.substr(0, last + 1);
        // The checksum is checked before any line is parsed, so a changed file is refused as a
        // whole.
        if (end.raw(3) != sha256_hex(body))
            throw Damage{"its content does not match its checksum"};
        size_t alarms = 0;
        size_t rows = 0;
        out.spool = parse_body(body.substr(header_line.size()), alarms, rows);
        // Counts are compared as decimal text, so the end line must hold them as to_string writes
        // them: 007 does not match 7.
        if (std::to_string(alarms) != end.raw(1) || std::to_string(rows) != end.raw(2))
            throw Damage{"it holds " + std::to_string(alarms) + " alarms and " +
                         std::to_string(rows) + " rows, its end line counts " +
                         std::string(end.raw(1)) + " and " + std::string(end.raw(2))};
    } catch (const Damage& damage) {
        // The spool is reset so no part of a damaged file is returned.
        out.spool = WriterSpool();
        out.problem = damage.text;
    }
    return out;
}

void write_spool_file(const std::string& path, const WriterSpool& spool) {
    const std::string text = spool_text(spool);
    // A unique name beside the file, in the same folder, so the rename stays within one file
    // system.
    std::string temp = path + ".XXXXXX";
    ov::platform::UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600
    if (!fd.valid())
        throw Error("Cannot write the spool '" + path + "': " + ov::errno_text(errno));
    int err = 0;
    // Each step runs only if the one before succeeded, and errno is read right after; release
    // hands the descriptor to close so UniqueFd does not close it again.
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0 ||
        !ov::platform::write_all(fd.get(), text.data(), text.size()) || ::fsync(fd.get()) != 0 ||
        ::close(fd.release()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    // On any failure the temporary file is removed and the file at path is left as it was.
    if (err != 0) {
        ::unlink(temp.c_str());
        throw Error("Cannot write the spool '" + path + "': " + ov::errno_text(err));
    }
    // The rename itself reaches the disk with the folder.
    const size_t slash = path.rfind('/');
    // The folder keeps its trailing slash; a folder that cannot be opened or synced is not
    // reported.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    ov::platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

SpoolRead read_spool_file(const std::string& path) {
    SpoolRead out;
    ov::platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A missing file leaves the state absent with no problem; any other open error is unreadable.
    if (!fd.valid()) {
        if (errno != ENOENT) {
            out.state = SpoolRead::State::unreadable;
            out.problem = ov::errno_text(errno);
        }
        return out;
    }
    std::string text;
    // Reads in 64 KiB pieces until end of file, retrying reads cut short by a signal.
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.state = SpoolRead::State::unreadable;
            out.problem = ov::errno_text(errno);
            return out;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    SpoolParse parsed = parse_spool(text);
    // A parse problem marks the file damaged and leaves the spool empty.
    if (!parsed.problem.empty()) {
        out.state = SpoolRead::State::damaged;
        out.problem = std::move(parsed.problem);
        return out;
    }
    out.state = SpoolRead::State::read;
    out.spool = std::move(parsed.spool);
    return out;
}

std::string set_spool_aside(const std::string& path, int64_t wall_seconds) {
    const std::string base = path + ".damaged-" + ov::logstore::time_text(wall_seconds);
    int err = EEXIST;
    // Tries base, then base-1 to base-99, moving on only while the name is taken; any other error
    // ends the loop and is thrown.
    for (int sequence = 0; sequence < 100 && err == EEXIST; ++sequence) {
        const std::string aside = sequence == 0 ? base : base + "-" + std::to_string(sequence);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        err = errno;
        // When the no-replace rename is unsupported, link makes the new name and fails with EEXIST
        // if it is taken, so the loop goes on; on success the old name is unlinked.
        if (err == EINVAL) {
            // A file system without the no-replace rename: a link cannot replace a file
            // either.
            if (::link(path.c_str(), aside.c_str()) == 0) {
                ::unlink(path.c_str());
                return aside;
            }
            err = errno;
        }
    }
    throw Error("The damaged spool '" + path + "' cannot be set aside as '" + base +
                "': " + ov::errno_text(err));
}

}  // namespace ov::sqlstore
