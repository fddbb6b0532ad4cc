/*
 * Reads and writes the service's configuration and answers lookups over its lists. serialize_plain
 * and deserialize_plain walk the same fixed order: the mail, messenger, modem and storage
 * settings, then the measure types, device types, alarms, control values, devices and access
 * entries, then the SQL settings and the SSL flag. serialize enciphers the plain bytes in place
 * under blob_pass_phrase(), and deserialize deciphers them before parsing. write_file saves
 * through a temporary file that is renamed over the target. read_file loads the whole file into
 * one blob and hands it to deserialize.
 */
#include "model/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "model/blob_cipher.h"
#include "model/list_reading.h"
#include "platform/fd_write.h"
#include "platform/save_temporary.h"
#include "platform/unique_fd.h"

namespace {

using ov::platform::UniqueFd;

// A temporary file beside the target that is removed unless it was renamed into place.
class TempFile {
  public:
    // Owns the temporary path. The destructor unlinks the file on every early return of
    // write_file, unless keep() has cleared the path.
    explicit TempFile(std::string path) : m_path(std::move(path)) {}
    ~TempFile() {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Called once the rename has moved the file into place, so the destructor no longer unlinks
    // the temporary name.
    void keep() { m_path.clear(); }

  private:
    std::string m_path;
};

// The folder part of a path. For example, "/etc/q.cfg" gives "/etc", "/q.cfg" gives "/", and
// "q.cfg", which has no slash, gives ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

// The config_references part is bound to five of the lists. The access entries are not among them.
qlm_snmp_config::qlm_snmp_config()
    : config_references(m_measure_types, m_device_types, m_alarms, m_control_values, m_devices) {}

qlm_snmp_config::~qlm_snmp_config() = default;

// ---------------------------------------------------------------------------------------
// Lists

qlm_snmp_measure_type* qlm_snmp_config::find_measure_type(int32_t id) const {
    // Looks the id up through index_of_id and returns the entry at that index of m_measure_types.
    return m_measure_types.at(index_of_id(m_measure_types, id));
}

void qlm_snmp_config::sort_device_types() {
    // A stable sort, so device types with equal names keep their listed order.
    m_device_types.stable_sort(name_less);
}

// Before the control value leaves the list, every check that uses it is removed from every measure
// of every device. Checks are matched by id, not by pointer. Items that are not qlm_snmp_measure
// are skipped. Returns false when there is no entry at i.
bool qlm_snmp_config::remove_control_value(int i) {
    const qlm_snmp_control_value* removed = m_control_values.at(i);
    if (!removed)
        return false;
    for (const auto* device : m_devices) {
        for (auto* item : device->measures()) {
            auto* measure = dynamic_cast<qlm_snmp_measure*>(item);
            if (!measure)
                continue;
            // Walks the checks backwards, so removing check c does not shift the checks still to
            // be visited.
            for (int c = measure->check_count() - 1; c >= 0; --c) {
                const qlm_snmp_control_value* cv = measure->check_at(c)->control_value();
                if (cv && cv->id() == removed->id())
                    measure->remove_check_at(c);
            }
        }
    }
    return m_control_values.remove_at(i);
}

// Returns the index of the first access entry whose SID equals the canonical form of sid_text, or
// -1. Entries without a SID never match. Text with no canonical form, which gives an empty string,
// finds nothing.
int qlm_snmp_config::find_access_entry_by_sid(const std::string& sid_text) const {
    const std::string wanted = canonical_sid_text(sid_text);
    if (wanted.empty())
        return -1;
    int index = 0;
    for (const auto* entry : m_access_entries) {
        if (entry->has_sid() && entry->sid() == wanted)
            return index;
        ++index;
    }
    return -1;
}

qlm_snmp_measure* qlm_snmp_config::find_measure(int32_t id) const {
    return find_listed_measure(*this, id);
}

// Returns the first device whose measures list holds an item with this id, or nullptr when no
// device does.
qlm_snmp_device* qlm_snmp_config::find_device_of_item(int32_t id) const {
    for (auto* device : m_devices) {
        if (index_of_id(device->measures(), id) >= 0)
            return device;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// The blob

namespace {

// Picks the measure type class from a record's kind word. An unknown kind gives nullptr, which
// deserialize_plain reports as config_error_unknown_kind.
std::unique_ptr<qlm_snmp_measure_type> new_measure_type(int32_t kind) {
    switch (kind) {
        case kind_measure_type:
            return std::make_unique<qlm_snmp_measure_type>();
        case kind_measure_type_float:
            return std::make_unique<qlm_snmp_measure_type_float>();
        case kind_measure_type_array:
            return std::make_unique<qlm_snmp_measure_type_array>();
        case kind_measure_type_Counter:
            return std::make_unique<qlm_snmp_measure_type_Counter>();
        case kind_measure_type_CounterCalc:
            return std::make_unique<qlm_snmp_measure_type_CounterCalc>();
        case kind_measure_type_CounterVolume:
            return std::make_unique<qlm_snmp_measure_type_CounterVolume>();
        case kind_measure_type_CounterSpeed:
            return std::make_unique<qlm_snmp_measure_type_CounterSpeed>();
        default:
            return nullptr;
    }
}

}  // namespace

// The order here must match deserialize_plain field for field. The first non-zero code from a
// write is returned at once, and the blob then holds only the fields written so far.
int qlm_snmp_config::serialize_plain(config_blob& blob) const {
    for (int32_t v : {m_format_number, m_next_id}) {
        if (int rc = write_int(blob, v))
            return rc;
    }
    if (int rc = write_string(blob, m_email_address))
        return rc;
    if (int rc = write_string(blob, m_email_server))
        return rc;
    if (int rc = write_int(blob, m_email_server_port))
        return rc;
    if (int rc = write_int(blob, m_email_server_authorization))
        return rc;
    if (int rc = write_string(blob, m_email_server_user_name))
        return rc;
    if (int rc = write_string(blob, m_email_server_password))
        return rc;
    if (int rc = write_string(blob, m_icq_number))
        return rc;
    if (int rc = write_string(blob, m_icq_password))
        return rc;
    if (int rc = write_int(blob, m_icq_proxy_usage))
        return rc;
    if (int rc = write_int(blob, m_icq_proxy_type))
        return rc;
    if (int rc = write_string(blob, m_icq_proxy_address))
        return rc;
    if (int rc = write_int(blob, m_icq_proxy_port))
        return rc;
    if (int rc = write_int(blob, m_icq_proxy_authorization))
        return rc;
    if (int rc = write_string(blob, m_icq_proxy_user_name))
        return rc;
    if (int rc = write_string(blob, m_icq_proxy_password))
        return rc;
    if (int rc = write_int(blob, m_modem_com_port))
        return rc;
    if (int rc = write_int(blob, m_modem_speed))
        return rc;
    if (int rc = write_int(blob, m_modem_pin_usage))
        return rc;
    if (int rc = write_string(blob, m_modem_pin_code))
        return rc;
    if (int rc = write_int(blob, m_storage_period_code))
        return rc;
    if (int rc = write_int(blob, m_delete_obsolete_files))
        return rc;
    if (int rc = write_string(blob, m_obsolete_files_folder))
        return rc;

    if (int rc = write_list(blob, m_measure_types))
        return rc;
    if (int rc = write_list(blob, m_device_types))
        return rc;
    if (int rc = write_list(blob, m_alarms))
        return rc;
    if (int rc = write_list(blob, m_control_values))
        return rc;
    if (int rc = write_list(blob, m_devices))
        return rc;
    if (int rc = write_list(blob, m_access_entries))
        return rc;

    if (int rc = write_int(blob, m_administrator_flag))
        return rc;
    if (int rc = write_string(blob, m_sql_server_host))
        return rc;
    if (int rc = write_string(blob, m_sql_database_name))
        return rc;
    if (int rc = write_int(blob, m_sql_windows_authentication))
        return rc;
    if (int rc = write_string(blob, m_sql_user_name))
        return rc;
    if (int rc = write_string(blob, m_sql_password))
        return rc;
    if (int rc = write_int(blob, m_sql_storage))
        return rc;
    return write_int(blob, m_email_ssl ? 1 : 0);
}

// Only the bytes this call wrote, from start to the new position, are enciphered. Anything already
// in the blob before start stays as it was.
int qlm_snmp_config::serialize(config_blob& blob) const {
    const size_t start = blob.position();
    if (int rc = serialize_plain(blob))
        return rc;
    const std::string pass_phrase = blob_pass_phrase();
    return encrypt_buffer(blob.position() - start, blob.data() + start, pass_phrase.c_str());
}

// Every list is emptied first, so a failed read leaves only what was read before the failure.
int qlm_snmp_config::deserialize_plain(config_blob& blob) {
    // A configuration is read into once; anything listed before goes.
    m_measure_types.clear();
    m_device_types.clear();
    m_alarms.clear();
    m_control_values.clear();
    m_devices.clear();
    m_access_entries.clear();

    if (int rc = read_int(blob, m_format_number))
        return rc;
    // The format number is checked right after it is read. Any value other than
    // current_format_number stops the read before the other fields are touched.
    if (m_format_number != current_format_number)
        return config_error_format;
    if (int rc = read_int(blob, m_next_id))
        return rc;
    if (int rc = read_string(blob, m_email_address))
        return rc;
    if (int rc = read_string(blob, m_email_server))
        return rc;
    if (int rc = read_int(blob, m_email_server_port))
        return rc;
    if (int rc = read_int(blob, m_email_server_authorization))
        return rc;
    if (int rc = read_string(blob, m_email_server_user_name))
        return rc;
    if (int rc = read_string(blob, m_email_server_password))
        return rc;
    if (int rc = read_string(blob, m_icq_number))
        return rc;
    if (int rc = read_string(blob, m_icq_password))
        return rc;
    if (int rc = read_int(blob, m_icq_proxy_usage))
        return rc;
    if (int rc = read_int(blob, m_icq_proxy_type))
        return rc;
    if (int rc = read_string(blob, m_icq_proxy_address))
        return rc;
    if (int rc = read_int(blob, m_icq_proxy_port))
        return rc;
    if (int rc = read_int(blob, m_icq_proxy_authorization))
        return rc;
    if (int rc = read_string(blob, m_icq_proxy_user_name))
        return rc;
    if (int rc = read_string(blob, m_icq_proxy_password))
        return rc;
    if (int rc = read_int(blob, m_modem_com_port))
        return rc;
    if (int rc = read_int(blob, m_modem_speed))
        return rc;
    if (int rc = read_int(blob, m_modem_pin_usage))
        return rc;
    if (int rc = read_string(blob, m_modem_pin_code))
        return rc;
    if (int rc = read_int(blob, m_storage_period_code))
        return rc;
    if (int rc = read_int(blob, m_delete_obsolete_files))
        return rc;
    if (int rc = read_string(blob, m_obsolete_files_folder))
        return rc;

    int32_t count = 0;
    if (int rc = read_record_count(blob, count))
        return rc;
    // Each measure type record must have at least 4 bytes left. Its kind word is peeked without
    // being consumed to choose the class, and the type's own deserialize reads the record from
    // there. The type is appended before it is read, so a type that fails halfway stays in the
    // list.
    for (int32_t i = 0; i < count; ++i) {
        if (blob.remaining() < 4)
            return config_error_truncated;
        std::unique_ptr<qlm_snmp_measure_type> type = new_measure_type(peek_int(blob));
        if (!type)
            return config_error_unknown_kind;
        auto* listed = m_measure_types.append(std::move(type));
        if (int rc = listed->deserialize(blob, *this))
            return rc;
    }
    // The next three lists each hold records of a single kind.
    if (int rc = read_kind_list(blob, *this, m_device_types, kind_device_type))
        return rc;
    if (int rc = read_kind_list(blob, *this, m_alarms, kind_alarm))
        return rc;
    if (int rc = read_kind_list(blob, *this, m_control_values, kind_control_value))
        return rc;

    // References to measures resolve through an index of the devices read so far, which
    // goes when the read ends, however it ends.
    measure_index index;
    // While devices are read, m_loading_index points at the index of devices read so far. The
    // destructor clears it and m_loading_device on every return path, error returns included, so
    // neither pointer outlives the local index.
    struct loading_scope {
        qlm_snmp_config& config;
        loading_scope(qlm_snmp_config& c, measure_index& devices_read) : config(c) {
            config.m_loading_index = &devices_read;
        }
        ~loading_scope() {
            config.m_loading_index = nullptr;
            config.m_loading_device = nullptr;
        }
    } loading(*this, index);

    if (int rc = read_record_count(blob, count))
        return rc;
    for (int32_t i = 0; i < count; ++i) {
        if (int rc = expect_kind(blob, kind_device))
            return rc;
        auto* device = m_devices.append(std::make_unique<qlm_snmp_device>());
        // Set only while this device reads its own content, then reset once the read succeeds.
        m_loading_device = device;
        if (int rc = device->deserialize(blob, *this))
            return rc;
        // A device whose device type did not resolve is dropped. Only a kept device enters the
        // index that later devices resolve measure references through.
        m_loading_device = nullptr;
        // A device whose type is gone cannot be polled.
        if (!device->device_type())
            m_devices.remove(device);
        else
            m_loading_index->add_device(*device);
    }

    if (int rc = read_record_count(blob, count))
        return rc;
    // Access entries are read without a kind check and appended only after a successful read.
    for (int32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<qlm_snmp_access_entry>();
        if (int rc = entry->deserialize(blob, *this))
            return rc;
        m_access_entries.append(std::move(entry));
    }

    if (int rc = read_int(blob, m_administrator_flag))
        return rc;
    if (int rc = read_string(blob, m_sql_server_host))
        return rc;
    if (int rc = read_string(blob, m_sql_database_name))
        return rc;
    if (int rc = read_int(blob, m_sql_windows_authentication))
        return rc;
    if (int rc = read_string(blob, m_sql_user_name))
        return rc;
    if (int rc = read_string(blob, m_sql_password))
        return rc;
    if (int rc = read_int(blob, m_sql_storage))
        return rc;
    int32_t ssl = 0;
    if (int rc = read_int(blob, ssl))
        return rc;
    // Any non-zero value on file is stored as 1.
    m_email_ssl = ssl != 0 ? 1 : 0;
    return config_ok;
}

// Deciphers the blob's whole capacity in place, then rewinds to offset 0 and parses. The cipher's
// key stream restarts at the first byte of each call, so the blob must hold exactly the enciphered
// configuration from offset 0.
int qlm_snmp_config::deserialize(config_blob& blob) {
    const std::string pass_phrase = blob_pass_phrase();
    if (int rc = decrypt_buffer(blob.capacity(), blob.data(), pass_phrase.c_str()))
        return rc;
    blob.set_position(0);
    return deserialize_plain(blob);
}

// ---------------------------------------------------------------------------------------
// Files

int qlm_snmp_config::write_file(const std::string& path) const {
    config_blob blob(initial_blob_capacity);
    if (int rc = serialize(blob))
        return rc;

    std::string temp_path;
    // Creates the temporary file beside the target and returns its path. A negative descriptor
    // returns errno.
    UniqueFd fd = ov::platform::make_save_temporary(path, &temp_path);
    if (fd.get() < 0)
        return errno;
    // From here on, every failing return removes the temporary file.
    TempFile temp(temp_path);
    // The file carries passwords: only the service's account may read it.
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
        return errno;
    // Writes only the serialized bytes, blob.position(), not the blob's capacity.
    if (!ov::platform::write_all(fd.get(), blob.data(), blob.position()))
        return config_error_write;
    // The content must reach the disk before the rename, or a crash could leave the new name on an
    // empty or partial file.
    if (::fsync(fd.get()) != 0)
        return config_error_write;
    // release() hands the descriptor to close, so UniqueFd does not close it a second time. A
    // failing close counts as a write error.
    if (::close(fd.release()) != 0)
        return config_error_write;
    // On failure the original file is untouched and the temporary file is removed.
    if (::rename(temp_path.c_str(), path.c_str()) != 0)
        return errno;
    temp.keep();
    // The rename itself reaches the disk with the folder.
    UniqueFd folder(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened or synced does not fail the save. The file is already in
    // place.
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return config_ok;
}

// Failures to open, stat or read return errno. An empty file returns config_error_truncated.
// Otherwise the result of deserialize is returned.
int qlm_snmp_config::read_file(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    std::vector<uint8_t> bytes;
    // The size from fstat is only a reserve hint. The loop reads until end of file, whatever the
    // size was.
    if (st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            // A read cut short by a signal is retried. Other read errors stop the load.
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (bytes.empty())
        return config_error_truncated;
    // The blob takes over the bytes. deserialize deciphers them in place before parsing.
    config_blob blob = config_blob::for_reading(std::move(bytes));
    return deserialize(blob);
}
