/*
 * Checks and reads the settings file, and expands the placeholders of alarm notification texts.
 * values_of first turns an alarm record into an optional value per placeholder. expand_alarm_text
 * then scans the template left to right, trying an escaped pair, then a placeholder that has a
 * value, then a plain character. It hands each piece to an Expansion, which shapes it for the
 * chosen sink; finish then post-processes and cuts the text to alarm_text_limit. The settings
 * helpers each take a Settings object, with overloads that use a default-constructed one.
 */
#include "model/service_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <optional>

#include "model/alarm_record.h"
#include "platform/cp1251.h"
#include "platform/error.h"
#include "platform/numbers.h"
#include "platform/unique_fd.h"

using ov::platform::Settings;

namespace {

// "a/b" gives "a", "/x" gives "/", and "x" gives ".", so the access check always has a folder to
// test.
std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Fills *message only when a pointer is given, and returns the error so a caller can return this
// call directly.
int settings_failure(int error, std::string text, std::string* message) {
    if (message)
        *message = std::move(text);
    return error;
}

void cut_to_limit(std::string& text) {
    text.resize(ov::platform::utf8_prefix(text, alarm_text_limit).size());
}

// The cast keeps bytes 0x80 and above, so UTF-8 multibyte characters are never dropped as control
// characters.
bool is_control(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// --- Placeholders, in the order the system has always expanded them ---------------------

enum placeholder_index : size_t {
    // placeholder_at tries these in enum order and takes the first match; ph_count sizes both
    // arrays below, so it must stay last.
    ph_rtime,
    ph_time,
    ph_device,
    ph_device_ip,
    ph_cv,
    ph_cval,
    ph_rval,
    ph_value,
    ph_alarm_type,
    ph_alarm,
    ph_measure,
    ph_count,
};

struct placeholder_def {
    std::string_view text;
    std::string_view variable;  // the child's environment variable on a command line
};

// Indexed by placeholder_index: an entry added here needs its enum value at the same position.
constexpr std::array<placeholder_def, ph_count> kPlaceholders = {{
    {"%RTIME%", "ORV_RTIME"},
    {"%TIME%", "ORV_TIME"},
    {"%DEVICE%", "ORV_DEVICE"},
    {"%DEVICE_IP%", "ORV_DEVICE_IP"},
    {"%CV%", "ORV_CV"},
    {"%CVAL%", "ORV_CVAL"},
    {"%RVAL%", "ORV_RVAL"},
    {"%VALUE%", "ORV_VALUE"},
    {"%ALARM_TYPE%", "ORV_ALARM_TYPE"},
    {"%ALARM%", "ORV_ALARM"},
    {"%MEASURE%", "ORV_MEASURE"},
}};

using placeholder_values = std::array<std::optional<std::string>, ph_count>;

// Width 12 and 4 decimals: 3.5 becomes "      3.5000".
std::string value_field(double value) {
    return ov::platform::c_format("%12.4f", value);
}

// Only placeholders that apply get a value; the rest stay empty, so placeholder_at skips them and
// they remain in the text.
placeholder_values values_of(const qlm_snmp_alarm_record& record) {
    placeholder_values v;
    const AlarmOrigin& origin = record.origin();
    // The release time and value are set together; the time is read first, so a record
    // seen as released always has its release value.
    const int64_t release_time = record.release_time();
    const bool released = release_time != 0;

    // %RTIME% uses the short form, while %TIME% of a released alarm uses the long form.
    v[ph_rtime] = russian_date_time(record.raise_time());
    v[ph_time] = released ? russian_date_time(release_time, true)
                           : v[ph_rtime];
    // A device id of -1 leaves both device placeholders empty.
    if (origin.device_id != -1) {
        v[ph_device] = origin.device_name;
        v[ph_device_ip] = origin.device_address;
    }
    // Without a source, only the time and device placeholders are filled.
    if (!record.has_source())
        return v;

    const char* alarm_type = released ? "Возврат в норму" : "Выход из нормы";
    if (record.type() == alarm_type_check) {
        v[ph_cv] = origin.source_name;
        v[ph_cval] = value_field(origin.border_value);
        v[ph_rval] = value_field(record.raise_value());
        v[ph_value] = value_field(released ? record.release_value() : record.raise_value());
        v[ph_alarm_type] = alarm_type;
        // A released check takes the release profile's name, an active one the raise profile's;
        // either is filled only when its id is not -1.
        if (released && origin.release_alarm_id != -1)
            v[ph_alarm] = origin.release_alarm_name;
        if (!released && origin.alarm_id != -1)
            v[ph_alarm] = origin.alarm_name;
        if (origin.measure_id != -1)
            v[ph_measure] = origin.measure_name;
    } else if (record.type() == alarm_type_trap) {
        v[ph_value] = value_field(record.raise_value());
        v[ph_alarm_type] = alarm_type;
        if (!released && origin.alarm_id != -1)
            v[ph_alarm] = origin.alarm_name;
        // For a trap, %MEASURE% carries the record's name, not a measure.
        v[ph_measure] = record.name();
    }
    return v;
}

// The placeholder with a value that starts the text, if any.
std::optional<size_t> placeholder_at(std::string_view text, const placeholder_values& values) {
    for (size_t k = 0; k < ph_count; ++k) {
        if (values[k] && text.starts_with(kPlaceholders[k].text))
            return k;
    }
    return std::nullopt;
}

// Copies every byte for which drop returns false, keeping their order.
std::string without(std::string_view text, bool (*drop)(char)) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!drop(c))
            out += c;
    }
    return out;
}

// Builds the expanded text for one sink.
class Expansion {
  public:
    // Writes straight into the caller's result, which must outlive this object.
    Expansion(alarm_text_sink sink, alarm_text_expansion& result)
        : m_sink(sink), m_result(result) {}

    // Quotes are tracked only in template characters; values never reach track_quotes, so a quote
    // inside a value cannot shift the state.
    void template_char(char c) {
        if (m_sink == alarm_text_sink::command_line)
            track_quotes(c);
        // Ctrl-Z sends the message and ESC cancels it.
        if (m_sink == alarm_text_sink::sms_text && (c == 0x1A || c == 0x1B))
            return;
        append(c, false);
    }

    // A backslash and the character it escapes, on a command line.
    bool escaped_pair(std::string_view rest) {
        // Inside single quotes /bin/sh treats a backslash literally, so no pair is taken there.
        // For "\%DEVICE%", "\%" is copied as is and the scan goes on at "DEVICE%", which starts no
        // placeholder. The pair also bypasses track_quotes, so an escaped quote does not toggle
        // the state.
        if (m_sink != alarm_text_sink::command_line || m_quote == quote_single || rest.size() < 2 ||
            rest[0] != '\\') {
            return false;
        }
        append(rest[0], false);
        append(rest[1], false);
        return true;
    }

    void value(size_t k, const std::string& text) {
        switch (m_sink) {
            case alarm_text_sink::command_line:
                reference(k, text);
                return;
            case alarm_text_sink::sms_text:
            case alarm_text_sink::file_path:
                for (char c : text) {
                    if (is_control(c))
                        continue;
                    // Applied before append, so the replacement "_" is still marked as coming from
                    // a value.
                    if (m_sink == alarm_text_sink::file_path && c == '/')
                        c = '_';
                    append(c, true);
                }
                return;
            case alarm_text_sink::plain_text:
            case alarm_text_sink::mail_subject:
                for (char c : text)
                    append(c, true);
                return;
        }
    }

    // CR and LF are stripped and ".." is broken up before the cut, so the limit counts the final
    // bytes.
    void finish() {
        std::string& text = m_result.text;
        if (m_sink == alarm_text_sink::mail_subject) {
            text = without(text, [](char c) { return c == '\r' || c == '\n'; });
        }
        if (m_sink == alarm_text_sink::file_path) {
            // A ".." that a value took part in is broken up, whatever the template holds.
            for (size_t i = 0; i + 1 < text.size(); ++i) {
                if (text[i] != '.' || text[i + 1] != '.')
                    continue;
                // m_from_value has one entry per byte, because in this sink every byte goes
                // through append. For template "a." and value ".b", only the second dot is
                // replaced, giving "a._b".
                if (m_from_value[i])
                    text[i] = '_';
                if (m_from_value[i + 1])
                    text[i + 1] = '_';
            }
        }
        cut_to_limit(text);
    }

  private:
    enum quote_state { quote_none, quote_single, quote_double };

    // The flag list grows only for file_path, the only sink that reads it.
    void append(char c, bool from_value) {
        m_result.text += c;
        if (m_sink == alarm_text_sink::file_path)
            m_from_value.push_back(from_value);
    }

    // A double quote inside single quotes, or the other way round, changes nothing, as in sh.
    void track_quotes(char c) {
        if (m_quote == quote_none && c == '\'') {
            m_quote = quote_single;
        } else if (m_quote == quote_none && c == '"') {
            m_quote = quote_double;
        } else if ((m_quote == quote_single && c == '\'') ||
                   (m_quote == quote_double && c == '"')) {
            m_quote = quote_none;
        }
    }

    // Outside quotes, %DEVICE% becomes "${ORV_DEVICE}". Inside single quotes the output closes the
    // single quote, adds the double-quoted reference and reopens it: '"${ORV_DEVICE}"'.
    void reference(size_t k, const std::string& text) {
        const std::string variable(kPlaceholders[k].variable);
        const std::string ref = "${" + variable + "}";
        switch (m_quote) {
            case quote_none:
                m_result.text += "\"" + ref + "\"";
                break;
            case quote_double:
                m_result.text += ref;
                break;
            case quote_single:
                m_result.text += "'\"" + ref + "\"'";
                break;
        }
        // One record gives each placeholder a single value, so a repeated placeholder only needs
        // its variable once.
        for (const auto& [name, unused] : m_result.environment) {
            if (name == variable)
                return;
        }
        // An environment value ends at a NUL.
        m_result.environment.emplace_back(variable, text.substr(0, text.find('\0')));
    }

    alarm_text_sink m_sink;
    alarm_text_expansion& m_result;
    quote_state m_quote = quote_none;
    std::vector<bool> m_from_value;  // file_path: which bytes a value brought
};

}  // namespace

// --- Settings --------------------------------------------------------------------------

int open_settings_key(const Settings& settings, std::string* message) {
    const std::string& path = settings.path();
    // O_CREAT makes a missing file empty, with mode 0600, before it is parsed.
    ov::platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        int err = errno;
        return settings_failure(
            err, "Cannot open settings file '" + path + "': " + ov::errno_text(err), message);
    }
    try {
        // Parsing the whole file is what detects damage; any ov::Error is reported as EBADMSG.
        settings.all();
    } catch (const ov::Error& e) {
        return settings_failure(EBADMSG, e.what(), message);
    }
    // Writes replace the file through a temporary file and a lock file beside it.
    const std::string folder = folder_of(path);
    // Replacing the file needs both write and search rights on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        int err = errno;
        return settings_failure(err,
                                "Cannot write settings file '" + path + "': folder '" + folder +
                                    "': " + ov::errno_text(err),
                                message);
    }
    return 0;
}

int open_settings_key(std::string* message) {
    return open_settings_key(Settings(), message);
}

uint32_t get_storage_type(const Settings& settings) {
    // As the registry key was, the file is created on first use; a file that cannot be
    // created reads as missing all the same.
    open_settings_key(settings);
    std::optional<int64_t> value = settings.number(storage_type_value_name);
    if (!value)
        return 0;
    // Negative values, or values above 4294967295, are refused rather than truncated.
    if (*value < 0 || *value > int64_t{UINT32_MAX}) {
        throw ov::Error("Settings file '" + settings.path() + "': " + storage_type_value_name +
                        " = " + std::to_string(*value) + " is not a 32-bit unsigned value");
    }
    return static_cast<uint32_t>(*value);
}

uint32_t get_storage_type() {
    return get_storage_type(Settings());
}

void set_storage_type(Settings& settings, uint32_t value) {
    settings.set_number(storage_type_value_name, value);
}

void set_storage_type(uint32_t value) {
    Settings settings;
    set_storage_type(settings, value);
}

// --- Lists -----------------------------------------------------------------------------

int index_of_value(const std::vector<int32_t>& list, int32_t value) {
    // Returns the first match, so a duplicate value reports its earliest position.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value)
            return static_cast<int>(i);
    }
    return -1;
}

// --- Notification texts ----------------------------------------------------------------

void replace_placeholder(std::string& output, std::string_view source, std::string_view placeholder,
                         std::string_view value) {
    // The result is built in work and moved into output at the end, so output may view the same
    // storage as source.
    std::string work;
    // An empty needle would match at every position without advancing, so the source is copied
    // unchanged instead.
    if (placeholder.empty()) {
        work.assign(source);
    } else {
        size_t from = 0;
        // Source "a%X%b%X%" with placeholder "%X%" and value "1" gives "a1b1".
        for (size_t at = source.find(placeholder); at != std::string_view::npos;
             at = source.find(placeholder, from)) {
            work.append(source.substr(from, at - from));
            work.append(value);
            from = at + placeholder.size();
            // Nothing past the limit survives the cut.
            if (work.size() > alarm_text_limit)
                break;
        }
        // Once work has passed the limit, the tail would be cut anyway, so it is not appended.
        if (work.size() <= alarm_text_limit)
            work.append(source.substr(from));
    }
    cut_to_limit(work);
    output = std::move(work);
}

std::string russian_date_time(int64_t utc_seconds, bool long_date) {
    // Genitive month names, as the long Russian date writes them.
    static constexpr const char* kMonths[12] = {
        "января", "февраля", "марта",    "апреля",  "мая",    "июня",
        "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    const auto t = static_cast<std::time_t>(utc_seconds);
    std::tm tm{};
    // A time that localtime_r cannot convert gives a fixed text of question marks instead of a
    // date.
    if (!localtime_r(&t, &tm))
        return "??.??.???? ??:??:??";
    // Adding 1900 in long long keeps a tm_year near INT_MAX from overflowing.
    const long long year = static_cast<long long>(tm.tm_year) + 1900;
    // The Russian time form has no leading zero in the hour ("H:mm:ss").
    const std::string time =
        ov::platform::c_format("%d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (long_date)
        return ov::platform::c_format("%d %s %lld г. ", tm.tm_mday, kMonths[tm.tm_mon], year) +
               time;
    // Short form: day and month with two digits, the year with at least four: "13.12.2026
    // 5:16:44".
    return ov::platform::c_format("%02d.%02d.%04lld ", tm.tm_mday, tm.tm_mon + 1, year) + time;
}

alarm_text_expansion expand_alarm_text(const qlm_snmp_alarm_record& record,
                                       std::string_view template_text, alarm_text_sink sink) {
    const placeholder_values values = values_of(record);
    alarm_text_expansion result;
    Expansion expansion(sink, result);
    size_t i = 0;
    while (i < template_text.size()) {
        std::string_view rest = template_text.substr(i);
        // The escape is tried first, so a backslash before "%" starts no placeholder.
        if (expansion.escaped_pair(rest)) {
            i += 2;
            continue;
        }
        if (auto k = placeholder_at(rest, values)) {
            expansion.value(*k, *values[*k]);
            // The scan resumes after the placeholder text, so the inserted value is never searched
            // for placeholders.
            i += kPlaceholders[*k].text.size();
            continue;
        }
        expansion.template_char(rest[0]);
        ++i;
    }
    expansion.finish();
    return result;
}

void expand_alarm_text(const qlm_snmp_alarm_record& record, std::string& output,
                       std::string_view template_text) {
    // The result is complete before output is assigned, so a template that views output is fully
    // read before it changes.
    output = expand_alarm_text(record, template_text, alarm_text_sink::plain_text).text;
}
