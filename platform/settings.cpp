/*
 * Reads and writes the settings file by parsing it whole into a list of raw lines plus a
 * name-to-value map, and rebuilding the file from those lines. Every getter calls load, which
 * reads and parses the file afresh, so nothing is cached between calls. A write goes through
 * update: it checks the name, locks the lock file, reloads the file, rewrites or drops the lines
 * that carry that name, and hands the joined text to replace_file. parse throws on the first bad
 * line, so a damaged file stops both reads and writes before anything is replaced.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/fd_write.h"
#include "platform/numbers.h"
#include "platform/save_temporary.h"
#include "platform/unique_fd.h"

namespace ov::platform {
namespace {

// The tags are matched with starts_with after the blanks that follow "=" are skipped, so "number:
// 5" is a number, but "number :5" matches neither tag and the file counts as damaged.
constexpr std::string_view kNumberTag = "number:";
constexpr std::string_view kTextTag = "text:";

// Keeps each line as read, with its LF and any trailing CR removed, so update can write untouched
// lines back unchanged; name marks the lines that update may replace.
struct Line {
    std::string raw;   // without the line end
    std::string name;  // empty for a comment or a blank line
};

// values and value_lines are filled by assignment in file order, so a name that appears twice ends
// with the value and line number of its last occurrence, while lines still holds both lines.
struct ParsedFile {
    std::vector<Line> lines;
    std::map<std::string, Settings::Value> values;
    std::map<std::string, size_t> value_lines;
};

// Strips only spaces and tabs; any other byte, such as a CR, stays part of the text.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool is_control(char c) {
    // The unsigned cast keeps bytes from 0x80 upward (UTF-8) out of the range below 0x20, so only
    // 0x00 to 0x1F and DEL count.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Produces text that unescape_text reads back to the same bytes. Backslash, LF, CR and TAB get
// their short escapes, and any other control byte becomes \x with two uppercase hex digits; for
// example, byte 0x01 becomes \x01. Every other byte, UTF-8 included, is copied as it is.
std::string escape_text(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (is_control(c)) {
                    auto b = static_cast<unsigned char>(c);
                    out += "\\x";
                    out += kHex[b >> 4];
                    out += kHex[b & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Returns the value of one hex digit in either case, and -1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Empty optional when the escapes are broken.
std::optional<std::string> unescape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A raw TAB is taken as itself. Any other raw control byte, a lone backslash at the end, an
    // unknown escape letter or a \x without two hex digits rejects the whole text.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (is_control(c) && c != '\t')
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // The digits sit at i+1 and i+2, so i+2 must be below the size: in "\x4" (size 3,
                // x at index 1), i+2 is 3 and the text is refused.
                if (i + 2 >= text.size())
                    return std::nullopt;
                int hi = hex_digit(text[i + 1]);
                int lo = hex_digit(text[i + 2]);
                if (hi < 0 || lo < 0)
                    return std::nullopt;
                // The pair gives 0 to 255 and is not limited to control bytes on reading; for
                // example, \x41 yields 'A'.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

// A name must read back unchanged through parse: no blanks at either end (parse trims them), no
// leading # (parse would take the line as a comment), and no = or control bytes.
bool valid_name(std::string_view name) {
    if (name.empty() || name != trim_blanks(name) || name.front() == '#')
        return false;
    for (char c : name) {
        if (c == '=' || is_control(c))
            return false;
    }
    return true;
}

// Neither form has blanks, and texts go through escape_text, so the line parses back to the same
// name and value.
std::string value_line(const std::string& name, const Settings::Value& value) {
    if (auto n = std::get_if<int64_t>(&value)) {
        return name + "=" + std::string(kNumberTag) + std::to_string(*n);
    }
    return name + "=" + std::string(kTextTag) + escape_text(std::get<std::string>(value));
}

// line_number counts from 1, because parse increments it before it handles a line.
[[noreturn]] void damaged(const std::string& path, size_t line_number, const std::string& cause) {
    throw Error("Settings file '" + path + "' is damaged at line " + std::to_string(line_number) +
                ": " + cause);
}

ParsedFile parse(const std::string& path, std::string_view content) {
    ParsedFile file;
    size_t line_number = 0;
    // Splits on LF and also reads a final line that has no line end. Dropping a trailing CR lets
    // CRLF files parse. Empty content yields no lines and no values.
    while (!content.empty()) {
        ++line_number;
        auto eol = content.find('\n');
        std::string_view raw = content.substr(0, eol);
        // eol is npos on an unterminated last line, so the whole rest is consumed; otherwise the
        // LF is skipped as well.
        content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);

        Line line{std::string(raw), {}};
        std::string_view body = trim_blanks(raw);
        // Blank and comment lines, including a # after leading blanks, are kept with an empty
        // name, so update writes them back as they were.
        if (body.empty() || body.front() == '#') {
            file.lines.push_back(std::move(line));
            continue;
        }
        // The first "=" splits the line, so a text may itself contain "=", since a name never
        // does.
        auto eq = raw.find('=');
        if (eq == std::string_view::npos)
            damaged(path, line_number, "no \"=\" in the line");
        std::string_view name = trim_blanks(raw.substr(0, eq));
        if (!valid_name(name))
            damaged(path, line_number, "no valid value name before \"=\"");
        // Only the leading blanks are skipped here: a text keeps its trailing blanks, while a
        // number is trimmed on both sides below.
        std::string_view rest = raw.substr(eq + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        Settings::Value value;
        if (rest.starts_with(kNumberTag)) {
            std::string_view digits = trim_blanks(rest.substr(kNumberTag.size()));
            auto n = parse_integer(digits);
            if (!n)
                damaged(path, line_number,
                        "the number of '" + std::string(name) + "' is not a 64-bit integer");
            value = static_cast<int64_t>(*n);
        } else if (rest.starts_with(kTextTag)) {
            auto text = unescape_text(rest.substr(kTextTag.size()));
            if (!text)
                damaged(path, line_number,
                        "the text of '" + std::string(name) +
                            "' has a broken escape or a control character");
            value = std::move(*text);
        } else {
            damaged(
                path, line_number,
                "the value of '" + std::string(name) + "' is neither \"number:\" nor \"text:\"");
        }
        // The maps are filled only after the value has been checked, so a damaged line never
        // reaches them.
        line.name = std::string(name);
        file.values[line.name] = std::move(value);
        file.value_lines[line.name] = line_number;
        file.lines.push_back(std::move(line));
    }
    return file;
}

// The whole file; empty when it does not exist.
std::string read_content(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // Only ENOENT gives empty content, which parse turns into no values; any other failure to
        // open throws.
        if (errno == ENOENT)
            return {};
        throw Error("Cannot read settings file '" + path + "': " + errno_text(errno));
    }
    std::string content;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Error("Cannot read settings file '" + path + "': " + errno_text(errno));
        if (n == 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    return content;
}

// Every read and every update goes through here, so a damaged file throws before any value is
// returned or written.
ParsedFile load(const std::string& path) {
    return parse(path, read_content(path));
}

// Returns the folder to fsync after the rename: "settings.conf" gives ".", "/settings.conf" gives
// "/", and "/var/x/settings.conf" gives "/var/x".
std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the content to a new file beside the target and renames it over the target, so a
// reader sees either the old file or the new one, and a crash leaves one of them whole.
void replace_file(const std::string& path, std::string_view content) {
    std::string temp;
    UniqueFd fd = make_save_temporary(path, &temp);  // mode 0600
    if (!fd.valid()) {
        throw Error("Cannot write settings file '" + path + "': " + errno_text(errno));
    }
    // The && chain stops at the first failing step, so errno still holds that step's cause.
    // fd.release hands the descriptor to close, so UniqueFd does not close it a second time.
    bool written = ::fchmod(fd.get(), 0600) == 0 &&
                   write_all(fd.get(), content.data(), content.size()) && ::fsync(fd.get()) == 0 &&
                   ::close(fd.release()) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!written) {
        // errno is saved first because the unlink below may overwrite it.
        int err = errno;
        ::unlink(temp.c_str());
        throw Error("Cannot write settings file '" + path + "': " + errno_text(err));
    }
    // Make the rename itself durable.
    UniqueFd dir(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Failing to open or sync the folder is not reported, because the new file is already in
    // place.
    if (dir.valid())
        ::fsync(dir.get());
}

UniqueFd lock_exclusive(const std::string& path) {
    std::string lock_path = path + ".lock";
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        throw Error("Cannot lock settings file '" + path + "' (" + lock_path +
                    "): " + errno_text(errno));
    }
    // flock waits until other writers release the lock; a wait cut short by a signal is retried.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw Error("Cannot lock settings file '" + path + "' (" + lock_path +
                        "): " + errno_text(errno));
        }
    }
    return fd;
}

}  // namespace

std::string Settings::default_path() {
    const char* env = std::getenv("ORVANE3_SETTINGS");
    // An empty ORVANE3_SETTINGS counts as unset.
    if (env && *env)
        return env;
    return data_folder() + "settings.conf";
}

Settings::Settings(std::string path) : m_path(std::move(path)) {}

std::optional<int64_t> Settings::number(const std::string& name) const {
    // Parses the whole file on each call; a name that holds a text yields no value here, just as
    // text yields none for a number.
    auto values = load(m_path).values;
    auto it = values.find(name);
    if (it == values.end())
        return std::nullopt;
    if (auto n = std::get_if<int64_t>(&it->second))
        return *n;
    return std::nullopt;
}

std::optional<std::string> Settings::text(const std::string& name) const {
    auto values = load(m_path).values;
    auto it = values.find(name);
    if (it == values.end())
        return std::nullopt;
    if (auto s = std::get_if<std::string>(&it->second))
        return std::move(*s);
    return std::nullopt;
}

std::map<std::string, Settings::Value> Settings::all() const {
    return load(m_path).values;
}

std::map<std::string, Settings::Entry> Settings::entries() const {
    ParsedFile file = load(m_path);
    std::map<std::string, Entry> out;
    for (auto& [name, value] : file.values)
        out[name] = Entry{std::move(value), file.value_lines[name]};
    return out;
}

void Settings::set_number(const std::string& name, int64_t value) {
    update(name, Value(value));
}

void Settings::set_text(const std::string& name, const std::string& value) {
    update(name, Value(value));
}

void Settings::remove(const std::string& name) {
    // Passing no value makes update drop every line of the name and add none.
    update(name, std::nullopt);
}

void Settings::update(const std::string& name, const std::optional<Value>& value) {
    // The name is checked before locking, so a bad name throws without touching the lock file or
    // the settings file.
    if (!valid_name(name)) {
        throw Error("Cannot write settings file '" + m_path + "': '" + escape_text(name) +
                    "' is not a valid value name");
    }
    // Held until the function returns, so that replace_file renames while the lock is still held.
    UniqueFd lock = lock_exclusive(m_path);
    // Re-read under the lock: another process may have changed other values meanwhile.
    ParsedFile file = load(m_path);

    std::vector<Line> lines;
    lines.reserve(file.lines.size() + 1);
    // last starts one past the end, which means the name is absent; the loop leaves it at the
    // index of the last line that has the name.
    size_t last = file.lines.size();
    for (size_t i = 0; i < file.lines.size(); ++i) {
        if (file.lines[i].name == name)
            last = i;
    }
    for (size_t i = 0; i < file.lines.size(); ++i) {
        if (file.lines[i].name != name) {
            lines.push_back(std::move(file.lines[i]));
        } else if (i == last && value) {
            lines.push_back({value_line(name, *value), name});
        }
    }
    // A name that is not in the file yet is appended at the end.
    if (last == file.lines.size() && value)
        lines.push_back({value_line(name, *value), name});

    // Every line, the last included, ends with LF, and CRs dropped by parse are not restored, so a
    // rewrite turns CRLF line ends into LF.
    std::string content;
    for (const auto& line : lines) {
        content += line.raw;
        content += '\n';
    }
    replace_file(m_path, content);
}

}  // namespace ov::platform
