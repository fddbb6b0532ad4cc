#include "logstore/cfgfile/config_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <utility>

#include "logstore/format/log_format.h"
#include "model/config.h"
#include "model/config_blob.h"
#include "model/event_log_helper.h"
#include "platform/error.h"
#include "platform/fd_write.h"
#include "platform/file_copy.h"
#include "platform/save_temporary.h"
#include "platform/unique_fd.h"

namespace ov::cfgfile {
namespace {

// Names tried for a kept copy within one second.
constexpr int32_t max_copies = 100;

int64_t system_wall_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Why the file does not load: damaged (a negative code) or unreadable (an errno value).
std::string load_failure(const std::string& path, int rc) {
    const std::string checksum = checksum_path_of(path);
    if (rc == config_file_checksum_mismatch)
        return "The configuration file '" + path +
               "' is damaged: its bytes do not match the SHA-256 in '" + checksum +
               "' written with its last save";
    if (rc == config_file_checksum_damaged)
        return "The configuration file '" + path + "' cannot be trusted: its checksum file '" +
               checksum + "' is damaged (it holds no SHA-256)";
    if (rc < 0)
        return "The configuration file '" + path + "' is damaged: " + config_error_text(rc);
    return "The configuration file '" + path + "' cannot be read: " + config_error_text(rc);
}

// The whole file: 0, or the errno of the step that failed.
int read_bytes(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    ov::platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

// What parsing the bytes gives (0 or a negative code), into a configuration of our own so
// that nothing else is touched.
int parse_result(const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return config_error_truncated;
    qlm_snmp_config probe;
    config_blob blob = config_blob::for_reading(bytes);
    return probe.deserialize(blob);
}

// The digest a checksum file holds: its first 64 characters, hexadecimal, followed by
// nothing or by blanks and a file name (as sha256sum writes it). Empty when it holds none.
std::string stored_digest(const std::vector<uint8_t>& bytes) {
    constexpr size_t digits = 64;
    if (bytes.size() < digits)
        return {};
    std::string digest;
    for (size_t i = 0; i < digits; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (!std::isxdigit(c))
            return {};
        digest += static_cast<char>(std::tolower(c));
    }
    if (bytes.size() > digits && !std::isspace(static_cast<unsigned char>(bytes[digits])))
        return {};
    return digest;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

void sync_folder(const std::string& path) {
    ov::platform::UniqueFd folder(
        ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
}

// Replaces the file with the bytes at once: a temporary file beside it, synced, renamed
// over it. 0, or the errno (config_error_write when a write fails).
int write_atomically(const std::string& path, const void* data, size_t size) {
    std::string temp;
    ov::platform::UniqueFd fd = ov::platform::make_save_temporary(path, &temp);
    if (!fd.valid())
        return errno;
    int rc = 0;
    // The configuration carries passwords: only the service's account may read it.
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
        rc = errno;
    else if (!ov::platform::write_all(fd.get(), data, size) || ::fsync(fd.get()) != 0 ||
             ::close(fd.release()) != 0)
        rc = config_error_write;
    else if (::rename(temp.c_str(), path.c_str()) != 0)
        rc = errno;
    if (rc != 0) {
        ::unlink(temp.c_str());
        return rc;
    }
    sync_folder(path);
    return 0;
}

// Copies the bytes into a new file (mode 0600: the file carries passwords).
int copy_bytes(const std::string& from, const std::string& to) {
    return ov::platform::copy_to_new_file(from, to, 0600);
}

}  // namespace

std::string sha256_hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw ov::Error("SHA-256 cannot be computed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

ConfigFileStore::ConfigFileStore(std::string path, std::function<int64_t()> wall_seconds,
                                 ov::platform::Complaint::Clock clock)
    : m_path(std::move(path)),
      m_wall_seconds(wall_seconds ? std::move(wall_seconds) : system_wall_seconds),
      m_load_complaint(std::move(clock)) {}

int32_t ConfigFileStore::check_stored(const std::vector<uint8_t>& bytes, std::string* why) const {
    if (const int rc = parse_result(bytes); rc != 0) {
        *why = load_failure(m_path, rc);
        return rc;
    }
    return check_checksum(bytes, why);
}

int32_t ConfigFileStore::check_checksum(const std::vector<uint8_t>& bytes, std::string* why) const {
    const std::string actual = sha256_hex(bytes);
    std::vector<uint8_t> checksum;
    const int read = read_bytes(checksum_path_of(m_path), checksum);
    if (read == 0 && stored_digest(checksum) == actual)
        return 0;
    // A save cut short after the configuration's rename left the checksum it meant to put
    // beside it: the save is finished here.
    std::vector<uint8_t> pending;
    if (read_bytes(pending_checksum_path_of(m_path), pending) == 0 &&
        stored_digest(pending) == actual) {
        if (::rename(pending_checksum_path_of(m_path).c_str(), checksum_path_of(m_path).c_str()) ==
            0)
            sync_folder(m_path);
        return 0;
    }
    // Placed by hand, or saved before the service kept checksums: loaded as it is, and the
    // next save writes one.
    if (read == ENOENT)
        return 0;
    int32_t rc = config_file_checksum_mismatch;
    if (read != 0)
        rc = read;
    else if (stored_digest(checksum).empty())
        rc = config_file_checksum_damaged;
    *why = read != 0 ? "The configuration file '" + m_path +
                           "' cannot be checked: its checksum "
                           "file '" +
                           checksum_path_of(m_path) + "' cannot be read: " + ov::errno_text(read)
                     : load_failure(m_path, rc);
    return rc;
}

void ConfigFileStore::report_load_failure(const std::string& text) const {
    // Another failure is reported at once; the same one again (every client asking for the
    // configuration) only after a while, with how often it came.
    if (text != m_load_failure) {
        m_load_complaint.release();
        m_load_failure = text;
    }
    if (!m_load_complaint.complain())
        return;
    std::string message = text + "; it was not loaded";
    if (const uint32_t more = m_load_complaint.suppressed(); more > 0)
        message += " (" + std::to_string(more) + " more times since the last report)";
    report_event(event_config_file_damaged, event_type_error, config_event_category, message,
                 config_event_level);
}

int32_t ConfigFileStore::load(qlm_snmp_config& config) const {
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> bytes;
    std::string why;
    int rc = read_bytes(m_path, bytes);
    if (rc == ENOENT) {
        m_load_complaint.release();
        m_load_failure.clear();
        return 0;
    }
    if (rc != 0)
        why = load_failure(m_path, rc);
    else if (bytes.empty())
        rc = config_error_truncated;
    if (rc == 0) {
        // The checksum is checked before anything is parsed; a file that fails it is parsed
        // only to tell a damaged file from a mismatched one.
        rc = check_checksum(bytes, &why);
        if (rc != 0) {
            if (const int parsed = parse_result(bytes); parsed != 0) {
                rc = parsed;
                why = load_failure(m_path, parsed);
            }
        }
    } else if (why.empty()) {
        why = load_failure(m_path, rc);
    }
    if (rc == 0)
        rc = parse_into(bytes, config, &why);
    if (rc == 0) {
        m_load_complaint.release();
        m_load_failure.clear();
        return 0;
    }
    report_load_failure(why);
    return rc;
}

int32_t ConfigFileStore::parse_into(std::vector<uint8_t>& bytes, qlm_snmp_config& config,
                                    std::string* why) const {
    // Parsed once, straight into the caller's object; a file that still fails (one whose
    // checksum vouches for bytes that are no configuration) must not leave half a
    // configuration in it, which would then run and be saved as it is, so the object is
    // put back as it was from its own written form, which costs next to nothing for the
    // empty object a load is normally given.
    config_blob before(qlm_snmp_config::initial_blob_capacity);
    if (const int rc = config.serialize(before); rc != 0) {
        *why = load_failure(m_path, rc);
        return rc;
    }
    config_blob blob = config_blob::for_reading(std::move(bytes));
    const int rc = config.deserialize(blob);
    if (rc == 0)
        return 0;
    *why = load_failure(m_path, rc);
    config_blob restore = config_blob::for_reading(before.written());
    config.deserialize(restore);
    return rc;
}

std::string ConfigFileStore::damaged_copy_path(int32_t sequence) const {
    std::string copy = m_path + ".damaged-" + ov::logstore::time_text(m_wall_seconds());
    if (sequence > 0)
        copy += "-" + std::to_string(sequence);
    return copy;
}

int ConfigFileStore::keep_copy(std::string& copy_path) const {
    int err = EEXIST;
    for (int32_t sequence = 0; sequence < max_copies && err == EEXIST; ++sequence) {
        copy_path = damaged_copy_path(sequence);
        if (!ov::logstore::path_fits(copy_path))
            return ENAMETOOLONG;
        // A second name for the same bytes: the save then renames the new file over the
        // old name only.
        if (::link(m_path.c_str(), copy_path.c_str()) == 0)
            return 0;
        err = errno;
        if (err != EEXIST)
            err = copy_bytes(m_path, copy_path);
    }
    return err;
}

int32_t ConfigFileStore::save(const qlm_snmp_config& config) const {
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> stored;
    if (const int read = read_bytes(m_path, stored); read != ENOENT) {
        std::string why = read != 0 ? load_failure(m_path, read) : std::string();
        const int verdict = read != 0 ? read : check_stored(stored, &why);
        if (verdict != 0) {
            std::string copy;
            if (int err = keep_copy(copy)) {
                report_event(event_config_save_failed, event_type_error, config_event_category,
                             why +
                                 "; the configuration was not saved, since no copy of the file "
                                 "can be kept: " +
                                 ov::errno_text(err),
                             config_event_level);
                return err;
            }
            report_event(event_config_copy_kept, event_type_information, config_event_category,
                         why + "; it is kept as '" + copy + "'", config_event_level);
        }
    }
    const auto failed = [this](int rc, const std::string& what) {
        report_event(event_config_save_failed, event_type_error, config_event_category,
                     "The configuration could not be saved to '" + m_path + "': " + what +
                         config_error_text(rc),
                     config_event_level);
        return rc;
    };
    config_blob blob(qlm_snmp_config::initial_blob_capacity);
    if (const int rc = config.serialize(blob))
        return failed(rc, "");
    const std::vector<uint8_t> bytes = blob.written();
    // The checksum goes to disk first under a name of its own: a save cut short between the
    // two renames below leaves it, and the next load finishes the save with it instead of
    // refusing the new file.
    const std::string base = m_path.substr(m_path.rfind('/') + 1);
    const std::string line = sha256_hex(bytes) + "  " + base + "\n";
    const std::string pending = pending_checksum_path_of(m_path);
    if (const int rc = write_atomically(pending, line.data(), line.size()))
        return failed(rc, "its checksum file '" + pending + "': ");
    if (const int rc = write_atomically(m_path, bytes.data(), bytes.size())) {
        ::unlink(pending.c_str());
        return failed(rc, "");
    }
    if (::rename(pending.c_str(), checksum_path_of(m_path).c_str()) != 0) {
        const int rc = errno;
        return failed(rc, "its checksum file '" + checksum_path_of(m_path) + "': ");
    }
    sync_folder(m_path);
    return 0;
}

}  // namespace ov::cfgfile
