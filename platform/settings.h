#pragma once
// The settings file: typed values (number or text) under the system's value names, in the
// data folder ("settings.conf", or the path in ORVANE3_SETTINGS). A missing value is told
// apart from 0. Every write re-reads the file under an exclusive flock, then replaces it
// atomically (temporary file + rename), mode 0600.
//
// File format (UTF-8, one value per line):
//
//     # a comment; blank lines are allowed
//     StorageType=number:1
//     DBHost=text:db.example.org
//     AlarmText=text:line one\nline two
//
// A value line is `Name=number:<int64>` or `Name=text:<text>`. The name has no "=", no
// control characters and does not start with "#"; blanks around the name, before the type
// and around a number are allowed (a text keeps its blanks). In a text, "\\" is a
// backslash, "\n", "\r" and "\t" are LF, CR and TAB, "\xHH" any other control character;
// everything else stands as it is, so a value never spans lines. When a name appears twice
// the last line counts. Any other line makes the file damaged: it is
// refused (reads and writes throw ov::Error naming the file and the line), never rewritten.
// A write keeps comments and the order of the other lines. Writers serialise on an flock of
// "<file>.lock" beside it; readers need no lock, as the file is only ever replaced whole.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace ov::platform {

class Settings {
  public:
    using Value = std::variant<int64_t, std::string>;

    // The settings file of this process (ORVANE3_SETTINGS, else data_folder() + "settings.conf").
    static std::string default_path();

    explicit Settings(std::string path = default_path());

    const std::string& path() const { return m_path; }

    // Read the file afresh on every call: another process may have written it.
    // A value of the other type counts as missing. Throws ov::Error when the file exists
    // but cannot be read or is damaged (the message names the file and the line).
    std::optional<int64_t> number(const std::string& name) const;
    std::optional<std::string> text(const std::string& name) const;
    std::map<std::string, Value> all() const;
    // Every value with the number of the line that sets it (counted from 1; the last line
    // when a name appears twice), so a check can say where a value stands.
    struct Entry {
        Value value;
        size_t line = 0;
    };
    std::map<std::string, Entry> entries() const;

    // Throw ov::Error naming the file when it cannot be written, is damaged, or the name
    // cannot be stored.
    void set_number(const std::string& name, int64_t value);
    void set_text(const std::string& name, const std::string& value);
    void remove(const std::string& name);

  private:
    void update(const std::string& name, const std::optional<Value>& value);

    std::string m_path;
};

}  // namespace ov::platform
