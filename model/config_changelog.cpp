/*
 * Appends one record to a change log file per configuration save, describing what differs between
 * the saved configuration and the one it replaces. log_changes_at compares against the previous
 * configuration, or against a default-constructed one on the first save, and walks settings,
 * alarms, access entries, control values and devices in that fixed order. Device items and measure
 * checks go through the configuration's own members log_device_item_changes and
 * log_control_changes. Every section formats its lines through a LineWriter into the
 * configuration's m_change_log_lines buffer, so the members append into the record already open.
 * When all sections are done, the whole record is moved out of the buffer and appended to the file
 * in one write.
 */
#include "model/config_changelog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "model/config.h"
#include "model/config_items.h"
#include "model/measure_types.h"
#include "platform/cp1251.h"
#include "platform/data_folder.h"
#include "platform/event_log.h"
#include "platform/fd_write.h"
#include "platform/numbers.h"
#include "platform/unique_fd.h"

namespace {

using ov::platform::c_format;
using ov::platform::without_control_characters;

// Secret values never reach the log: a changed secret is logged as "changed from *** to ***", and
// a new one as label=***.
constexpr std::string_view kSecret = "***";
// Wording of the access lines, appended after " is " or " is NOT ".
constexpr std::string_view kAccessible = "accessable";

// The configuration collects the lines of one save in its m_change_log_lines, where the
// device and check slots (which a derived configuration may replace) append theirs.
// log_changes_at, the one writer that starts and finishes a record, reaches the buffer
// through this accessor.
class ChangeLogBuffer : public qlm_snmp_config {
  public:
    // The pointer-to-member is formed inside the derived class, where the member can be named, and
    // its type is a member of qlm_snmp_config. It can therefore be applied to any configuration
    // object; no ChangeLogBuffer object is ever created.
    static std::string& of(qlm_snmp_config& config) {
        return config.*(&ChangeLogBuffer::m_change_log_lines);
    }
};

// Any non-zero value reads "true", so 1 and 2 both print as true.
std::string_view flag_text(int32_t value) {
    return value != 0 ? "true" : "false";
}

// Takes the text by value and shrinks it in place to the prefix utf8_prefix gives for
// change_log_text_limit, so every caption and joined list stays within that limit.
std::string cut(std::string text) {
    text.resize(ov::platform::utf8_prefix(text, change_log_text_limit).size());
    return text;
}

// "<prefix>\"<name>\" with ID=<id>", cut as the captions always were.
std::string named_caption(std::string_view prefix, std::string_view name, int32_t id) {
    // For prefix "Alarm ", name Fire and id 7 this builds `Alarm "Fire" with ID=7`, then cuts the
    // whole caption.
    std::string caption(prefix);
    caption += '"';
    caption += name;
    caption += "\" with ID=";
    caption += std::to_string(id);
    return cut(std::move(caption));
}

// Nests an item under its owner. Owner `Device "Router" with ID=3`, what "Sensor", item CPU with
// id 12 gives `Device "Router" with ID=3, Sensor "CPU" with ID=12`. The joined text is cut as one,
// so a long owner caption can leave little or none of the item part.
std::string item_caption(std::string_view owner_caption, std::string_view what,
                         const qlm_snmp_named_object& item) {
    std::string prefix(owner_caption);
    prefix += ", ";
    prefix += what;
    prefix += ' ';
    return named_caption(prefix, item.name(), item.id());
}

// An entry without a SID is captioned with "?". find_entry gives -1 for such entries, so they are
// never paired with an entry of the other configuration.
std::string access_caption(const qlm_snmp_access_entry& entry) {
    return cut("Access Enrty \"" + (entry.has_sid() ? entry.sid() : std::string("?")) + "\"");
}

// Appends the lines of one save: every piece of outside text goes through clean().
class LineWriter {
  public:
    // Keeps a reference to the buffer and a view of the time stamp, so both must outlive the
    // writer. Several writers may append to the same buffer one after another, because each one
    // only appends.
    LineWriter(std::string& lines, std::string_view time_stamp)
        : m_lines(lines), m_time_stamp(time_stamp) {}

    // The first line of every record, written even when nothing else differs.
    void saved() { begin() += "Config was saved"; }
    void added(std::string_view caption) { begin() += clean(caption) + " Was Added"; }
    void deleted(std::string_view caption) { begin() += clean(caption) + " Was Deleted"; }

    // Produces lines such as "Config: E-Mail Server Port changed from 25 to 587". Caption, label
    // and both values are all cleaned.
    void changed(std::string_view caption, std::string_view label, std::string_view old_text,
                 std::string_view new_text) {
        begin() += clean(caption) + ": " + clean(label) + " changed from " + clean(old_text) +
                   " to " + clean(new_text);
    }
    void field(std::string_view caption, std::string_view label, std::string_view value) {
        begin() += clean(caption) + ": " + clean(label) + "=" + clean(value);
    }
    // Produces lines such as `Access Enrty "S-1": Sensor Router -> CPU is accessable`; with
    // accessible false, "is" becomes "is NOT".
    void access(std::string_view caption, std::string_view device, std::string_view measure,
                bool accessible) {
        begin() += clean(caption) + ": Sensor " + clean(device) + " -> " + clean(measure) +
                   (accessible ? " is " : " is NOT ") + std::string(kAccessible);
    }

    // The values are compared before cleaning. Two texts that differ only in control characters
    // still log a line, and its two values then read the same.
    void changed_text(std::string_view caption, std::string_view label, std::string_view old_value,
                      std::string_view new_value) {
        if (old_value != new_value)
            changed(caption, label, old_value, new_value);
    }
    // Only whether the values differ is used; neither value is written.
    void changed_secret(std::string_view caption, std::string_view label,
                        std::string_view old_value, std::string_view new_value) {
        if (old_value != new_value)
            changed(caption, label, kSecret, kSecret);
    }
    void changed_int(std::string_view caption, std::string_view label, int64_t old_value,
                     int64_t new_value) {
        if (old_value != new_value) {
            changed(caption, label, std::to_string(old_value), std::to_string(new_value));
        }
    }
    // Compares exactly but prints with %f (six decimals), so 1.0 against 1.000000001 logs
    // "1.000000 to 1.000000".
    void changed_double(std::string_view caption, std::string_view label, double old_value,
                        double new_value) {
        if (old_value != new_value) {
            changed(caption, label, c_format("%f", old_value), c_format("%f", new_value));
        }
    }
    // Compares the raw integers, so a change from 1 to 2 logs "changed from true to true".
    void changed_bool(std::string_view caption, std::string_view label, int32_t old_value,
                      int32_t new_value) {
        if (old_value != new_value) {
            changed(caption, label, flag_text(old_value), flag_text(new_value));
        }
    }

    // The field_* writers serve new items: they log the current value with no comparison.
    void field_int(std::string_view caption, std::string_view label, int64_t value) {
        field(caption, label, std::to_string(value));
    }
    void field_double(std::string_view caption, std::string_view label, double value) {
        field(caption, label, c_format("%f", value));
    }
    void field_bool(std::string_view caption, std::string_view label, int32_t value) {
        field(caption, label, flag_text(value));
    }
    // A new item's secret shows as label=*** whatever its value.
    void field_secret(std::string_view caption, std::string_view label) {
        field(caption, label, kSecret);
    }

    std::string_view time_stamp() const { return m_time_stamp; }

  private:
    // Every line starts with CRLF, then the time stamp and "> ". A record therefore begins with a
    // line break and ends without one, which keeps successive records in the file on separate
    // lines.
    std::string& begin() {
        m_lines += "\r\n";
        m_lines += m_time_stamp;
        m_lines += "> ";
        return m_lines;
    }
    // Removes control characters from all outside text, so a name containing CR or LF cannot split
    // one log line into two.
    static std::string clean(std::string_view text) { return without_control_characters(text); }

    std::string& m_lines;
    std::string_view m_time_stamp;
};

// A null item gives an empty name, which shows as "label=" or as an empty side of a change.
template <class T>
std::string name_or_empty(const T* item) {
    return item ? item->name() : std::string();
}

// Returns the first non-null item with the id, or null when there is none. The result has the type
// of the list's at(), so it keeps the list's element pointer type.
template <class List>
auto* find_by_id(const List& list, int32_t id) {
    decltype(list.at(0)) found = nullptr;
    for (auto* item : list) {
        if (item && item->id() == id) {
            found = item;
            break;
        }
    }
    return found;
}

// The name of the measure this one is computed from: the resolved pointer, else the id
// looked up in the device.
std::string source_name(const qlm_snmp_measure& measure, const qlm_snmp_device& device) {
    // The resolved source pointer wins. A negative source id means no source and gives an empty
    // name, as does an id that matches no measure of the device.
    if (measure.source())
        return measure.source()->name();
    if (measure.source_measure_id() < 0)
        return {};
    return name_or_empty(find_by_id(device.measures(), measure.source_measure_id()));
}

// Looks up the device holding the measure's id within the given configuration. It is empty when no
// device claims the measure.
std::string device_name_of(const qlm_snmp_config& config, const qlm_snmp_measure& measure) {
    return name_or_empty(config.find_device_of_item(measure.id()));
}

// Empty when the control value has no measure type. Otherwise the alarm or the release value is
// rendered as text by that type.
std::string alarm_value_text(const qlm_snmp_control_value& cv, bool release) {
    const qlm_snmp_measure_type* type = cv.measure_type();
    if (!type)
        return {};
    return type->value_to_text(release ? cv.release_value() : cv.alarm_value());
}

// Logs only differences. On a first save the old side is a fresh configuration, so every setting
// that differs from its default appears as a change from the default value.
void log_settings(LineWriter& log, const qlm_snmp_config& old, const qlm_snmp_config& now) {
    constexpr std::string_view c = "Config";
    log.changed_text(c, "E-Mail Address", old.email_address(), now.email_address());
    log.changed_text(c, "E-Mail Server", old.email_server(), now.email_server());
    log.changed_int(c, "E-Mail Server Port", old.email_server_port(), now.email_server_port());
    log.changed_bool(c, "E-Mail Server Authorization", old.email_server_authorization(),
                     now.email_server_authorization());
    log.changed_text(c, "E-Mail Server User Name", old.email_server_user_name(),
                     now.email_server_user_name());
    log.changed_secret(c, "E-Mail Server Password", old.email_server_password(),
                       now.email_server_password());
    // Shown as the COM port number the user picked; stored from 0.
    log.changed_int(c, "Modem COM port", int64_t{old.modem_com_port()} + 1,
                    int64_t{now.modem_com_port()} + 1);
    log.changed_int(c, "Modem Speed", old.modem_speed(), now.modem_speed());
    log.changed_bool(c, "Modem Pin Usage", old.modem_pin_usage(), now.modem_pin_usage());
    log.changed_secret(c, "Modem Pin Code", old.modem_pin_code(), now.modem_pin_code());
    // Logged as the stored code, not as a period length.
    log.changed_int(c, "Period for save data in storage", old.storage_period_code(),
                    now.storage_period_code());
    log.changed_bool(c, "Need delete obsolete data files", old.delete_obsolete_files(),
                     now.delete_obsolete_files());
    log.changed_text(c, "Path for save obsolete data files", old.obsolete_files_folder(),
                     now.obsolete_files_folder());
    log.changed_bool(c, "PostgreSQL storage", old.sql_storage(), now.sql_storage());
    log.changed_text(c, "PostgreSQL Server host", old.sql_server_host(), now.sql_server_host());
    log.changed_text(c, "PostgreSQL Database name", old.sql_database_name(),
                     now.sql_database_name());
    log.changed_bool(c, "PostgreSQL Computer account Authorization",
                     old.sql_windows_authentication(), now.sql_windows_authentication());
    log.changed_text(c, "PostgreSQL Server user name", old.sql_user_name(), now.sql_user_name());
    log.changed_secret(c, "PostgreSQL Server password", old.sql_password(), now.sql_password());
}

// Alarms are paired by id, so a renamed alarm logs a name change rather than a delete and an add.
// An alarm with no old counterpart of the same id logs "Was Added" followed by all its fields.
void log_alarms(LineWriter& log, const qlm_snmp_config& old, const qlm_snmp_config& now) {
    for (const qlm_snmp_alarm* a : now.alarms()) {
        // The caption uses the current name, so a rename line is already captioned with the new
        // name.
        const std::string caption = named_caption("Alarm ", a->name(), a->id());
        const qlm_snmp_alarm* p = old.alarm_at(old.index_of_alarm(a->id()));
        if (!p) {
            log.added(caption);
            log.field_int(caption, "Life Time", a->life_time());
            log.field(caption, "Mail address to", join_names(a->mail_recipients()));
            log.field(caption, "Mail subject", a->mail_subject());
            log.field(caption, "Mail text", a->mail_text());
            log.field(caption, "SMS subscribers", join_names(a->sms_recipients()));
            log.field(caption, "SMS text", a->sms_text());
            log.field(caption, "Voice Call subscribers", join_names(a->voice_call_recipients()));
            log.field(caption, "Sound file name", a->sound_file());
            log.field(caption, "Execute Command string", a->command_line());
            log.field_bool(caption, "Need send e-mail", a->need_email());
            log.field_bool(caption, "Need send SMS", a->need_sms());
            log.field_bool(caption, "Need perform voice call", a->need_voice_call());
            log.field_bool(caption, "Need play sound", a->need_sound());
            log.field_bool(caption, "Need execute Command string", a->need_command());
            continue;
        }
        log.changed_text(caption, "name", p->name(), a->name());
        log.changed_int(caption, "Life Time", p->life_time(), a->life_time());
        // Recipient lists are compared as their joined and cut texts, so a change past
        // change_log_text_limit goes unlogged.
        log.changed_text(caption, "Mail address to", join_names(p->mail_recipients()),
                         join_names(a->mail_recipients()));
        log.changed_text(caption, "Mail subject", p->mail_subject(), a->mail_subject());
        log.changed_text(caption, "Mail text", p->mail_text(), a->mail_text());
        log.changed_text(caption, "SMS subscribers", join_names(p->sms_recipients()),
                         join_names(a->sms_recipients()));
        log.changed_text(caption, "SMS text", p->sms_text(), a->sms_text());
        log.changed_text(caption, "Voice Call subscribers", join_names(p->voice_call_recipients()),
                         join_names(a->voice_call_recipients()));
        log.changed_text(caption, "Sound file name", p->sound_file(), a->sound_file());
        log.changed_text(caption, "Execute Command string", p->command_line(), a->command_line());
        log.changed_bool(caption, "Need send e-mail", p->need_email(), a->need_email());
        log.changed_bool(caption, "Need send SMS", p->need_sms(), a->need_sms());
        log.changed_bool(caption, "Need perform voice call", p->need_voice_call(),
                         a->need_voice_call());
        log.changed_bool(caption, "Need play sound", p->need_sound(), a->need_sound());
        log.changed_bool(caption, "Need execute Command string", p->need_command(),
                         a->need_command());
    }
    // Deletions are found in a second pass by id, so all deleted lines of a section follow its
    // added and changed lines.
    for (const qlm_snmp_alarm* p : old.alarms()) {
        if (now.index_of_alarm(p->id()) < 0) {
            log.deleted(named_caption("Alarm ", p->name(), p->id()));
        }
    }
}

// Access entries are paired by SID, not by id; an entry without a SID gives -1.
int find_entry(const qlm_snmp_config& config, const qlm_snmp_access_entry& entry) {
    return entry.has_sid() ? config.find_access_entry_by_sid(entry.sid()) : -1;
}

// For a paired entry, measures present only in the new entry log "is accessable" and those only in
// the old entry log "is NOT accessable"; membership is decided by measure id.
void log_access_entries(LineWriter& log, const qlm_snmp_config& old, const qlm_snmp_config& now) {
    for (const qlm_snmp_access_entry* e : now.access_entries()) {
        const std::string caption = access_caption(*e);
        const qlm_snmp_access_entry* p = old.access_entry_at(find_entry(old, *e));
        if (!p) {
            log.added(caption);
            log.field_bool(caption, "Admin access", e->admin());
            // A new entry logs each of its measures as accessible, skipping null slots.
            for (int i = 0; i < e->measure_count(); ++i) {
                const qlm_snmp_measure* m = e->measure_at(i);
                if (m)
                    log.access(caption, device_name_of(now, *m), m->name(), true);
            }
            continue;
        }
        log.changed_bool(caption, "Admin access", p->admin(), e->admin());
        for (int i = 0; i < e->measure_count(); ++i) {
            const qlm_snmp_measure* m = e->measure_at(i);
            if (m && p->index_of_measure(m->id()) < 0) {
                log.access(caption, device_name_of(now, *m), m->name(), true);
            }
        }
        for (int i = 0; i < p->measure_count(); ++i) {
            const qlm_snmp_measure* m = p->measure_at(i);
            if (m && e->index_of_measure(m->id()) < 0) {
                // A removed measure is named from the old configuration, where its device can
                // still be found.
                log.access(caption, device_name_of(old, *m), m->name(), false);
            }
        }
    }
    for (const qlm_snmp_access_entry* p : old.access_entries()) {
        if (find_entry(now, *p) < 0)
            log.deleted(access_caption(*p));
    }
}

// The new side's texts are built once and used for both the added and the changed case. Values are
// compared as rendered text, so a change of measure type also changes how both values are
// compared.
void log_control_values(LineWriter& log, const qlm_snmp_config& old, const qlm_snmp_config& now) {
    for (const qlm_snmp_control_value* cv : now.control_values()) {
        const std::string caption = named_caption("Control Value ", cv->name(), cv->id());
        const qlm_snmp_control_value* p =
            old.control_value_at(old.index_of_control_value(cv->id()));
        const std::string type = name_or_empty(cv->measure_type());
        const std::string comparer = comparer_name(cv->comparer());
        const std::string value = alarm_value_text(*cv, false);
        const std::string release_comparer = comparer_name(cv->release_comparer());
        const std::string release_value = alarm_value_text(*cv, true);
        const std::string alarm = name_or_empty(cv->alarm());
        const std::string release_alarm = name_or_empty(cv->release_alarm());
        if (!p) {
            log.added(caption);
            log.field(caption, "Type", type);
            log.field(caption, "comparer", comparer);
            log.field(caption, "alarm value", value);
            log.field(caption, "release comparer", release_comparer);
            log.field(caption, "release value", release_value);
            log.field(caption, "alarm", alarm);
            log.field(caption, "release alarm", release_alarm);
            continue;
        }
        log.changed_text(caption, "name", p->name(), cv->name());
        log.changed_text(caption, "Type", name_or_empty(p->measure_type()), type);
        log.changed_text(caption, "comparer", comparer_name(p->comparer()), comparer);
        // Both sides are rendered by their own measure type, so equal raw values under different
        // types can still log a change.
        log.changed_text(caption, "alarm value", alarm_value_text(*p, false), value);
        log.changed_text(caption, "release comparer", comparer_name(p->release_comparer()),
                         release_comparer);
        log.changed_text(caption, "release value", alarm_value_text(*p, true), release_value);
        log.changed_text(caption, "alarm", name_or_empty(p->alarm()), alarm);
        log.changed_text(caption, "release alarm", name_or_empty(p->release_alarm()),
                         release_alarm);
    }
    for (const qlm_snmp_control_value* p : old.control_values()) {
        if (now.index_of_control_value(p->id()) < 0) {
            log.deleted(named_caption("Control Value ", p->name(), p->id()));
        }
    }
}

// Each device's items are logged right after the device's own lines, for added and paired devices
// alike.
void log_devices(LineWriter& log, const qlm_snmp_config& old, qlm_snmp_config& now) {
    // Copied into a string because the device member takes a const std::string reference.
    const std::string time_stamp(log.time_stamp());
    for (const qlm_snmp_device* d : now.devices()) {
        const std::string caption = named_caption("Device ", d->name(), d->id());
        const qlm_snmp_device* p = old.device_at(old.index_of_device(d->id()));
        const std::string type = name_or_empty(d->device_type());
        if (!p) {
            log.added(caption);
            log.field(caption, "device type", type);
            log.field_int(caption, "read period", d->read_period());
            log.field(caption, "network address", d->network_address());
            log.field_secret(caption, "SNMP read community");
        } else {
            log.changed_text(caption, "name", p->name(), d->name());
            log.changed_text(caption, "device type", name_or_empty(p->device_type()), type);
            log.changed_int(caption, "read period", p->read_period(), d->read_period());
            log.changed_text(caption, "network address", p->network_address(),
                             d->network_address());
            log.changed_secret(caption, "SNMP read community", p->read_community(),
                               d->read_community());
        }
        // For a new device p is null, so each of its measures, traps and checks is logged as
        // added.
        now.log_device_item_changes(time_stamp, caption, d, p);
    }
    for (const qlm_snmp_device* p : old.devices()) {
        if (now.index_of_device(p->id()) < 0) {
            log.deleted(named_caption("Device ", p->name(), p->id()));
        }
    }
}

// Opens in append mode, creating the file with mode 0600 when it is missing, and writes the record
// with write_all. On an early return UniqueFd closes the descriptor. On success the descriptor is
// released first, so close's own result decides the outcome.
bool append_to_file(const std::string& path, std::string_view record) {
    ov::platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid())
        return false;
    if (!ov::platform::write_all(fd.get(), record.data(), record.size()))
        return false;
    return ::close(fd.release()) == 0;
}

int64_t wall_clock_seconds() {
    using namespace std::chrono;
    // Seconds since the Unix epoch, as the save time of log_changes.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string change_log_path() {
    // The file name is appended directly to data_folder's text; no separator is added here.
    return ov::platform::data_folder() + change_log_file_name;
}

// Formats local time as day name, month name, zero-padded day, hh:mm:ss and the year. The day and
// month indexes are range-checked before the tables are indexed, and a failed conversion gives a
// placeholder of the same shape. The year is widened to long long before 1900 is added.
std::string change_log_time_stamp(int64_t utc_seconds) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto t = static_cast<std::time_t>(utc_seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 ||
        tm.tm_mon > 11) {
        return "??? ??? ?? ??:??:?? ????";
    }
    return c_format("%s %s %02d %02d:%02d:%02d %04lld", kDays[tm.tm_wday], kMonths[tm.tm_mon],
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                    static_cast<long long>(tm.tm_year) + 1900);
}

// Joins with ';', so {"a", "b"} gives "a;b". Joining stops once the text is past
// change_log_text_limit, and the result is then cut to the limit.
std::string join_names(const std::vector<std::string>& names) {
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            joined += ';';
        joined += names[i];
        if (joined.size() > change_log_text_limit)
            break;
    }
    return cut(std::move(joined));
}

// The log_change_* helpers each build a throwaway LineWriter over the given buffer and log one
// line, only when the values differ.
void log_change_text(std::string& lines, std::string_view time_stamp, std::string_view caption,
                     std::string_view label, std::string_view old_value,
                     std::string_view new_value) {
    LineWriter(lines, time_stamp).changed_text(caption, label, old_value, new_value);
}

void log_change_int(std::string& lines, std::string_view time_stamp, std::string_view caption,
                    std::string_view label, int64_t old_value, int64_t new_value) {
    LineWriter(lines, time_stamp).changed_int(caption, label, old_value, new_value);
}

void log_change_double(std::string& lines, std::string_view time_stamp, std::string_view caption,
                       std::string_view label, double old_value, double new_value) {
    LineWriter(lines, time_stamp).changed_double(caption, label, old_value, new_value);
}

void log_change_bool(std::string& lines, std::string_view time_stamp, std::string_view caption,
                     std::string_view label, int32_t old_value, int32_t new_value) {
    LineWriter(lines, time_stamp).changed_bool(caption, label, old_value, new_value);
}

void log_change_secret(std::string& lines, std::string_view time_stamp, std::string_view caption,
                       std::string_view label, std::string_view old_value,
                       std::string_view new_value) {
    LineWriter(lines, time_stamp).changed_secret(caption, label, old_value, new_value);
}

// Returns 0 when the record reached the file, else 1, not a config_error code. The buffer is
// cleared first so no earlier lines leak into this record. It then receives the lines of every
// section, device items and checks included, in the order called below.
int log_changes_at(qlm_snmp_config& config, const qlm_snmp_config* previous,
                   const std::string& path, int64_t save_time) {
    // Stands in as the old side when there is no previous configuration, so every item is logged
    // as added.
    const qlm_snmp_config fresh;
    const qlm_snmp_config& old = previous ? *previous : fresh;
    const std::string time_stamp = change_log_time_stamp(save_time);

    std::string& lines = ChangeLogBuffer::of(config);
    lines.clear();
    LineWriter log(lines, time_stamp);
    log.saved();
    log_settings(log, old, config);
    log_alarms(log, old, config);
    log_access_entries(log, old, config);
    log_control_values(log, old, config);
    log_devices(log, old, config);

    // Moving leaves the buffer in an unspecified state; the clear that follows leaves it empty
    // until the next save.
    const std::string record = std::move(lines);
    lines.clear();
    return append_to_file(path, record) ? 0 : 1;
}

int qlm_snmp_config::log_changes(const qlm_snmp_config* previous, const std::string& path) {
    // Stamps the record with the current wall-clock time; log_changes_at takes the time as an
    // argument instead.
    return log_changes_at(*this, previous, path, wall_clock_seconds());
}

// Pairs the device's measures, then its traps, with those of the previous device by id; a null
// device logs nothing. Group items are not measures or traps, so for them only "Was Added" or a
// name change is logged.
int qlm_snmp_config::log_device_item_changes(const std::string& time_stamp,
                                             const std::string& device_caption,
                                             const qlm_snmp_device* device,
                                             const qlm_snmp_device* previous) {
    if (!device)
        return 0;
    LineWriter log(m_change_log_lines, time_stamp);

    for (const qlm_snmp_named_item* item : device->measures()) {
        const bool group = item->kind() == kind_group_item;
        const std::string caption = item_caption(device_caption, group ? "Group" : "Sensor", *item);
        // Null for a group item, which then gets no field lines.
        const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item);
        const qlm_snmp_named_item* old_item =
            previous ? find_by_id(previous->measures(), item->id()) : nullptr;
        if (!old_item) {
            log.added(caption);
            if (!measure)
                continue;
            log.field(caption, "OID", oid_to_text(measure->oid()));
            log.field(caption, "type", name_or_empty(measure->measure_type()));
            log.field_double(caption, "multyplexor", measure->multiplier());
            log.field_double(caption, "adder", measure->adder());
            log.field_bool(caption, "active", measure->active());
            log.field_bool(caption, "readable", measure->readable());
            log.field_bool(caption, "visible", measure->visible());
            log.field(caption, "up to measure", source_name(*measure, *device));
            // The measure is new, so all its checks are logged as added.
            log_control_changes(time_stamp, caption, measure, nullptr);
            continue;
        }
        log.changed_text(caption, "name", old_item->name(), item->name());
        if (!measure)
            continue;
        // When the old item was a group and is now a measure, old_measure is null: no field
        // changes are logged, and every check is logged as added.
        const auto* old_measure = dynamic_cast<const qlm_snmp_measure*>(old_item);
        if (old_measure) {
            log.changed_text(caption, "OID", oid_to_text(old_measure->oid()),
                             oid_to_text(measure->oid()));
            log.changed_text(caption, "type", name_or_empty(old_measure->measure_type()),
                             name_or_empty(measure->measure_type()));
            log.changed_double(caption, "multyplexor", old_measure->multiplier(),
                               measure->multiplier());
            log.changed_double(caption, "adder", old_measure->adder(), measure->adder());
            log.changed_bool(caption, "active", old_measure->active(), measure->active());
            log.changed_bool(caption, "visible", old_measure->visible(), measure->visible());
            // Each side's source is resolved in its own device, so a source id that stays the same
            // but points to a renamed measure logs a change.
            log.changed_text(caption, "up to measure", source_name(*old_measure, *previous),
                             source_name(*measure, *device));
        }
        log_control_changes(time_stamp, caption, measure, old_measure);
    }
    if (previous) {
        // Captioned by the deleted item's own kind, whatever now stands at its place.
        for (const qlm_snmp_named_item* old_item : previous->measures()) {
            if (index_of_id(device->measures(), old_item->id()) >= 0)
                continue;
            const bool group = old_item->kind() == kind_group_item;
            log.deleted(item_caption(device_caption, group ? "Group" : "Sensor", *old_item));
        }
    }

    // Traps follow the same pattern as measures, with "Trap" in place of "Sensor" in the captions.
    for (const qlm_snmp_named_item* item : device->traps()) {
        const bool group = item->kind() == kind_group_item;
        const std::string caption = item_caption(device_caption, group ? "Group" : "Trap", *item);
        const auto* trap = dynamic_cast<const qlm_snmp_trap*>(item);
        const qlm_snmp_named_item* old_item =
            previous ? find_by_id(previous->traps(), item->id()) : nullptr;
        if (!old_item) {
            log.added(caption);
            if (!trap)
                continue;
            log.field(caption, "OID", oid_to_text(trap->oid()));
            log.field_bool(caption, "is generic", trap->is_generic());
            log.field_int(caption, "generic", trap->generic());
            log.field_bool(caption, "is specific", trap->is_specific());
            log.field_int(caption, "specific", trap->specific());
            log.field_bool(caption, "active", trap->active());
            log.field(caption, "alarm", name_or_empty(trap->alarm()));
            continue;
        }
        log.changed_text(caption, "name", old_item->name(), item->name());
        const auto* old_trap = dynamic_cast<const qlm_snmp_trap*>(old_item);
        // A group on either side leaves the name as the only compared field.
        if (!trap || !old_trap)
            continue;
        log.changed_text(caption, "OID", oid_to_text(old_trap->oid()), oid_to_text(trap->oid()));
        log.changed_bool(caption, "is generic", old_trap->is_generic(), trap->is_generic());
        log.changed_int(caption, "generic", old_trap->generic(), trap->generic());
        log.changed_bool(caption, "is specific", old_trap->is_specific(), trap->is_specific());
        log.changed_int(caption, "specific", old_trap->specific(), trap->specific());
        log.changed_bool(caption, "active", old_trap->active(), trap->active());
        log.changed_text(caption, "alarm", name_or_empty(old_trap->alarm()),
                         name_or_empty(trap->alarm()));
    }
    if (previous) {
        for (const qlm_snmp_named_item* old_item : previous->traps()) {
            if (index_of_id(device->traps(), old_item->id()) >= 0)
                continue;
            const bool group = old_item->kind() == kind_group_item;
            log.deleted(item_caption(device_caption, group ? "Group" : "Trap", *old_item));
        }
    }
    return 0;
}

// Pairs the measure's checks with the previous measure's checks by id. Each check is shown by its
// control value's name and id.
int qlm_snmp_config::log_control_changes(const std::string& time_stamp,
                                         const std::string& measure_caption,
                                         const qlm_snmp_measure* measure,
                                         const qlm_snmp_measure* previous) {
    if (!measure)
        return 0;
    LineWriter log(m_change_log_lines, time_stamp);
    for (const qlm_snmp_measure_control_value* check : measure->checks()) {
        // The trailing blank is part of the caption as the log has always shown it.
        const std::string caption =
            cut(item_caption(measure_caption, "Sensor Control", *check) + " ");
        const qlm_snmp_control_value* cv = check->control_value();
        const std::string cv_name = name_or_empty(cv);
        // -1 stands for a check with no control value, on both sides of the comparison.
        const int32_t cv_id = cv ? cv->id() : -1;
        const qlm_snmp_measure_control_value* old =
            previous ? find_by_id(previous->checks(), check->id()) : nullptr;
        if (!old) {
            log.added(caption);
            log.field(caption, "Control value", cv_name);
            log.field_int(caption, "control value ID", cv_id);
            log.field_bool(caption, "enabled", check->enabled());
            log.field_bool(caption, "release enabled", check->release_enabled());
            continue;
        }
        const qlm_snmp_control_value* old_cv = old->control_value();
        log.changed_text(caption, "name", old->name(), check->name());
        log.changed_text(caption, "Control value", name_or_empty(old_cv), cv_name);
        log.changed_int(caption, "control value ID", old_cv ? old_cv->id() : -1, cv_id);
        log.changed_bool(caption, "enabled", old->enabled(), check->enabled());
        log.changed_bool(caption, "release enabled", old->release_enabled(),
                         check->release_enabled());
    }
    if (previous) {
        for (const qlm_snmp_measure_control_value* old : previous->checks()) {
            if (index_of_id(measure->checks(), old->id()) >= 0)
                continue;
            // Deleted checks are captioned "check", not "Sensor Control", and have no trailing
            // blank.
            log.deleted(item_caption(measure_caption, "check", *old));
        }
    }
    return 0;
}
