/*
 * Saves and restores the polling state: the current values of the measures, each reader's open
 * check alarms and the listed trap alarms, as one binary blob. write_counter_state lays out a tag,
 * a version, the trap alarms and then one block per device with its items and open alarms;
 * CounterStateFile::write_state builds this in a reused buffer, writes it to a temporary file and
 * renames that file over the path. On reading, read_state loads the whole file and
 * restore_counter_state parses it with StateParser, which throws Refusal at anything that does not
 * fit. Each device block is staged in full before its values and alarms are applied, so a refusal
 * keeps the blocks before it and leaves the rest untouched. The refusal then ends up as the
 * problem text of the warning that is reported.
 */
#include "poller/counter_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "model/config.h"
#include "model/event_log_helper.h"
#include "model/measure_types.h"
#include "platform/error.h"
#include "platform/fd_write.h"
#include "platform/numbers.h"
#include "platform/unique_fd.h"
#include "poller/device_reader.h"
#include "poller/engine_events.h"

namespace ov::poller {
namespace {

// Times and doubles are stored as 8-byte little-endian blobs, and read_stamp refuses a stamp of
// any other size.
constexpr size_t stamp_size = 8;
// The least bytes a device block, an item and an alarm record take: what a stored count
// is checked against before anything is read for it.
constexpr size_t least_device_block = 3 * 4;
// An item is at least its id and its tag; group and untyped items store nothing beyond that.
constexpr size_t least_item = 2 * 4;
// Matches write_alarm: four stamps at 4 + stamp_size bytes each plus three ints (device id, source
// id, written flag), so 4 × 12 + 12 = 60 bytes.
constexpr size_t alarm_record_size = 4 * (4 + stamp_size) + 3 * 4;
// A trap alarm: its raise time, four numbers and five texts.
constexpr size_t least_trap_alarm = 4 + stamp_size + 4 * 4 + 5 * 4;

// --- Writing ---------------------------------------------------------------------------

int write_stamp(config_blob& blob, int64_t value) {
    // The value goes into a fixed byte layout and out as a blob; a non-zero return is the blob's
    // error code, which callers pass on unchanged.
    uint8_t bytes[stamp_size];
    blob_le::put_i64(bytes, value);
    return write_blob(blob, bytes, sizeof bytes);
}

// Same layout as the integer stamp, for the raise and release values of check alarms.
int write_stamp(config_blob& blob, double value) {
    uint8_t bytes[stamp_size];
    blob_le::put_double(bytes, value);
    return write_blob(blob, bytes, sizeof bytes);
}

// Writes the id and then a tag: state_item_group for a non-measure, state_item_untyped for a
// measure without a type, otherwise the type's id followed by whatever the type writes as the
// value. stage_items reads the same fields and refuses the block when the tag differs from the
// current configuration.
int write_item(config_blob& blob, const qlm_snmp_named_item& item) {
    if (int rc = write_int(blob, item.id()))
        return rc;
    const auto* measure = dynamic_cast<const qlm_snmp_measure*>(&item);
    if (!measure)
        return write_int(blob, state_item_group);
    const qlm_snmp_measure_type* type = measure->measure_type();
    if (!type)
        return write_int(blob, state_item_untyped);
    if (int rc = write_int(blob, type->id()))
        return rc;
    return type->write_value(blob, *measure);
}

// The field order must stay in step with stage_alarms. Each write runs only while rc is still
// zero, so the first failure is the one returned.
int write_alarm(config_blob& blob, const qlm_snmp_alarm_record& record) {
    int rc = write_stamp(blob, record.raise_time());
    if (!rc)
        rc = write_stamp(blob, record.release_time());
    if (!rc)
        rc = write_int(blob, record.device_id());
    if (!rc)
        rc = write_int(blob, record.source_id());
    if (!rc)
        rc = write_stamp(blob, record.raise_value());
    if (!rc)
        rc = write_stamp(blob, record.release_value());
    if (!rc)
        rc = write_int(blob, record.written());
    return rc;
}

// read_text expects an int32 length followed by the bytes, and refuses lengths above
// state_text_limit, so longer texts cannot be read back.
int write_text(config_blob& blob, const std::string& text) {
    return write_blob(blob, text.data(), text.size());
}

// The origin is stored in full, ids and names alike, because read_trap_alarms rebuilds the record
// without looking anything up in the configuration. The field order here must match that reader.
int write_trap_alarm(config_blob& blob, const qlm_snmp_alarm_record& record) {
    const AlarmOrigin& origin = record.origin();
    int rc = write_stamp(blob, record.raise_time());
    if (!rc)
        rc = write_int(blob, record.written());
    if (!rc)
        rc = write_int(blob, origin.device_id);
    if (!rc)
        rc = write_text(blob, origin.device_name);
    if (!rc)
        rc = write_text(blob, origin.device_address);
    if (!rc)
        rc = write_int(blob, origin.source_id);
    if (!rc)
        rc = write_text(blob, origin.source_name);
    if (!rc)
        rc = write_int(blob, origin.alarm_id);
    if (!rc)
        rc = write_text(blob, origin.alarm_name);
    if (!rc)
        rc = write_text(blob, record.name());
    return rc;
}

// --- Reading ---------------------------------------------------------------------------

// Why a block cannot be applied; thrown inside the parser only.
struct Refusal {
    // Given a "device block n (device id): " prefix in restore_counter_state and stored as
    // StateRestore::problem.
    std::string text;
};

// The measure that receives the value once the whole device block has been read without a refusal.
struct StagedValue {
    qlm_snmp_measure* measure = nullptr;
    std::vector<uint8_t> value;
};

// check is resolved against the device's current checks; written is normalized to 0 or 1.
struct StagedAlarm {
    int64_t raise_time = 0;
    int64_t release_time = 0;
    const qlm_snmp_measure_control_value* check = nullptr;
    double raise_value = 0.0;
    double release_value = 0.0;
    int32_t written = 0;
};

// Wraps a reading blob. Every read either yields a value or throws Refusal, so parsing can leave
// from any depth straight to the catch in restore_counter_state.
class StateParser {
  public:
    explicit StateParser(const std::vector<uint8_t>& bytes)
        : m_blob(config_blob::for_reading(bytes)) {}

    // Refuses a count before any loop runs for it. For example, 1000 items at least 8 bytes each
    // need 8000 bytes, so with 500 bytes left the count is refused. The product is taken in
    // uint64, so a large int32 count cannot overflow it.
    int32_t read_count(const char* what, size_t least_each) {
        const int32_t count = read_int32(what);
        if (count < 0 || static_cast<uint64_t>(count) * least_each > m_blob.remaining()) {
            throw Refusal{platform::c_format("%s %d does not fit in the %zu bytes left", what,
                                             count, m_blob.remaining())};
        }
        return count;
    }

    // A short read becomes a Refusal naming the field that was expected.
    int32_t read_int32(const char* what) {
        int32_t value = 0;
        if (read_int(m_blob, value) != config_ok)
            throw Refusal{std::string("the file ends before the ") + what};
        return value;
    }

    // Any blob length other than stamp_size is refused, so get_i64 and get_double always read
    // exactly 8 bytes.
    std::vector<uint8_t> read_stamp(const char* what) {
        std::vector<uint8_t> bytes;
        if (read_blob(m_blob, bytes) != config_ok)
            throw Refusal{std::string("the file ends in the ") + what};
        if (bytes.size() != stamp_size) {
            throw Refusal{platform::c_format("the %s has %zu bytes instead of %zu", what,
                                             bytes.size(), stamp_size)};
        }
        return bytes;
    }

    // The length is checked against the limit and the bytes left before the string is allocated. A
    // zero length yields an empty string without a get.
    std::string read_text(const char* what) {
        std::vector<uint8_t> bytes;
        const int32_t length = read_int32(what);
        if (length < 0 || static_cast<size_t>(length) > state_text_limit ||
            static_cast<size_t>(length) > m_blob.remaining()) {
            throw Refusal{
                platform::c_format("the %s's length %d does not fit in the %zu bytes "
                                   "left",
                                   what, length, m_blob.remaining())};
        }
        std::string text(static_cast<size_t>(length), '\0');
        if (length > 0)
            m_blob.get(text.data(), text.size());
        return text;
    }

    config_blob& blob() { return m_blob; }

  private:
    config_blob m_blob;
};

// Indexes the currently configured items by id. Null entries are skipped, and with duplicate ids
// emplace keeps the first.
std::unordered_map<int32_t, qlm_snmp_named_item*> items_by_id(const qlm_snmp_device& device) {
    std::unordered_map<int32_t, qlm_snmp_named_item*> items;
    for (int i = 0; i < device.measure_count(); ++i) {
        if (qlm_snmp_named_item* item = device.measure_at(i))
            items.emplace(item->id(), item);
    }
    return items;
}

// Refuses the block when a stored item is no longer configured, when a group and a measure have
// swapped kinds, when the measure type changed or when the value cannot be read. Configured items
// that the file lacks keep their current values.
void stage_items(StateParser& parser, const qlm_snmp_device& device,
                 std::vector<StagedValue>& staged) {
    const auto items = items_by_id(device);
    const int32_t count = parser.read_count("item count", least_item);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t id = parser.read_int32("item id");
        const int32_t tag = parser.read_int32("item tag");
        const auto found = items.find(id);
        if (found == items.end())
            throw Refusal{platform::c_format("item %d is no longer configured", id)};
        auto* measure = dynamic_cast<qlm_snmp_measure*>(found->second);
        if (!measure) {
            if (tag != state_item_group)
                throw Refusal{platform::c_format("item %d is now a group", id)};
            continue;
        }
        const qlm_snmp_measure_type* type = measure->measure_type();
        const int32_t now_tag = type ? type->id() : state_item_untyped;
        if (tag != now_tag) {
            throw Refusal{
                platform::c_format("measure %d had measure type %d, now %d", id, tag, now_tag)};
        }
        if (!type)
            continue;
        // Read into a scratch measure of the same type, so nothing is applied before the
        // whole block has been read.
        qlm_snmp_measure scratch;
        scratch.set_measure_type(const_cast<qlm_snmp_measure_type*>(type));
        if (const int rc = type->read_value(parser.blob(), scratch); rc != config_ok) {
            throw Refusal{platform::c_format("the value of measure %d cannot be read: %s", id,
                                             config_error_text(rc).c_str())};
        }
        staged.push_back(StagedValue{measure, std::move(scratch.value())});
    }
}

// Alarms of checks that no longer exist are counted in skipped instead of refusing the block, so
// the counter values of that block are still restored.
void stage_alarms(StateParser& parser, const qlm_snmp_device& device,
                  std::vector<StagedAlarm>& staged, int32_t& skipped) {
    const int32_t count = parser.read_count("alarm count", alarm_record_size);
    for (int32_t n = 0; n < count; ++n) {
        StagedAlarm alarm;
        alarm.raise_time = blob_le::get_i64(parser.read_stamp("raise time").data());
        alarm.release_time = blob_le::get_i64(parser.read_stamp("release time").data());
        parser.read_int32("alarm's device id");  // the block's device is the alarm's
        const int32_t check_id = parser.read_int32("alarm's check id");
        alarm.raise_value = blob_le::get_double(parser.read_stamp("raise value").data());
        alarm.release_value = blob_le::get_double(parser.read_stamp("release value").data());
        alarm.written = parser.read_int32("written flag") != 0 ? 1 : 0;
        // An alarm of a check that is gone would have nothing to describe it.
        alarm.check = device.find_check(check_id);
        if (!alarm.check) {
            ++skipped;
            continue;
        }
        staged.push_back(alarm);
    }
}

// Without a reader at the device's position the staged alarms are dropped. A release time of 0
// means the alarm is still raised.
void apply_alarms(const std::vector<StagedAlarm>& alarms, qlm_snmp_device& device,
                  qlm_snmp_device_reader* reader, StateRestore& result) {
    if (!reader)
        return;
    for (const StagedAlarm& alarm : alarms) {
        // An open alarm the reader already holds wins; the stored one is dropped and not counted
        // as skipped.
        if (reader->find_open_alarm(alarm.check->id()))
            continue;  // one open alarm per check
        AlarmRecordPtr record = qlm_snmp_alarm_record::for_check(
            device, *alarm.check, alarm.raise_time, alarm.raise_value);
        if (alarm.release_time != 0)
            record->release(alarm.release_time, alarm.release_value);
        record->set_written(alarm.written);
        // Only alarms already handed to the receivers reach the file: the run that wrote
        // it raised (and released) this one and told whom it concerns.
        record->set_announced_before(true);
        reader->append_open_alarm(std::move(record));
        ++result.restored_alarms;
    }
}

// The trap alarms of the file, whole in themselves: read all before any is kept.
std::vector<AlarmRecordPtr> read_trap_alarms(StateParser& parser) {
    // The records are collected locally and handed to the engine only by the caller, so a refusal
    // inside this block keeps no trap alarm at all.
    std::vector<AlarmRecordPtr> alarms;
    const int32_t count = parser.read_count("trap alarm count", least_trap_alarm);
    for (int32_t n = 0; n < count; ++n) {
        AlarmRecordPtr record = qlm_snmp_alarm_record::create();
        record->set_raise_time(
            blob_le::get_i64(parser.read_stamp("trap alarm's raise time").data()));
        const int32_t written = parser.read_int32("trap alarm's written flag") != 0 ? 1 : 0;
        AlarmOrigin origin;
        origin.device_id = parser.read_int32("trap alarm's device id");
        origin.device_name = parser.read_text("trap alarm's device name");
        origin.device_address = parser.read_text("trap alarm's device address");
        origin.source_id = parser.read_int32("trap alarm's trap id");
        origin.source_kind = kind_trap;
        origin.source_name = parser.read_text("trap alarm's trap name");
        origin.alarm_id = parser.read_int32("trap alarm's notification profile id");
        origin.alarm_name = parser.read_text("trap alarm's notification profile name");
        record->set_name(parser.read_text("trap alarm's text"));
        record->set_origin(std::move(origin));
        record->set_type(alarm_type_trap);
        // Restored trap alarms get the same hold time as newly raised ones.
        record->set_hold_seconds(trap_alarm_hold_seconds);
        record->set_written(written);
        record->set_announced_before(true);
        alarms.push_back(std::move(record));
    }
    return alarms;
}

}  // namespace

// Writing starts at position 0 so the buffer can be reused; the length of the state is
// blob.position() afterwards. Devices follow configuration order and take the reader at the same
// index, and a device with no reader there writes an alarm count of 0.
int write_counter_state(config_blob& blob, const EngineState& engine) {
    blob.set_position(0);
    const auto& readers = engine.readers;
    const qlm_snmp_config& devices = engine.devices;
    int rc = write_int(blob, state_file_tag);
    if (!rc)
        rc = write_int(blob, state_file_version);
    // With no trap alarm list a count of 0 is written, so the block is still present for the
    // current version.
    const size_t trap_alarms = engine.trap_alarms ? engine.trap_alarms->size() : 0;
    if (!rc)
        rc = write_int(blob, static_cast<int32_t>(trap_alarms));
    for (size_t k = 0; !rc && k < trap_alarms; ++k)
        rc = write_trap_alarm(blob, *(*engine.trap_alarms)[k]);
    if (!rc)
        rc = write_int(blob, devices.device_count());
    for (int i = 0; !rc && i < devices.device_count(); ++i) {
        const qlm_snmp_device& device = *devices.device_at(i);
        const auto index = static_cast<size_t>(i);
        const qlm_snmp_device_reader* reader =
            index < readers.size() ? readers[index].get() : nullptr;
        rc = write_int(blob, device.id());
        if (!rc)
            rc = write_int(blob, device.measure_count());
        for (int j = 0; !rc && j < device.measure_count(); ++j)
            rc = write_item(blob, *device.measure_at(j));
        const size_t alarms = reader ? reader->open_alarms().size() : 0;
        if (!rc)
            rc = write_int(blob, static_cast<int32_t>(alarms));
        for (size_t k = 0; !rc && k < alarms; ++k)
            rc = write_alarm(blob, *reader->open_alarms()[k]);
    }
    return rc;
}

// A file of state_file_version_without_traps has no trap alarm block. Device blocks are matched by
// id rather than position, so reordered devices still restore. An unknown device id refuses that
// block and every block after it.
StateRestore restore_counter_state(const std::vector<uint8_t>& bytes, const EngineState& engine) {
    StateRestore result;
    StateParser parser(bytes);
    try {
        if (parser.read_int32("format tag") != state_file_tag)
            throw Refusal{"it is not a counter state file of this system"};
        const int32_t version = parser.read_int32("format version");
        if (version != state_file_version && version != state_file_version_without_traps)
            throw Refusal{platform::c_format("its format version %d is not known", version)};
        if (version == state_file_version) {
            std::vector<AlarmRecordPtr> trap_alarms = read_trap_alarms(parser);
            result.restored_trap_alarms = static_cast<int32_t>(trap_alarms.size());
            // Without a list to take them, the trap alarms are only counted.
            if (engine.trap_alarms) {
                for (AlarmRecordPtr& record : trap_alarms)
                    engine.trap_alarms->push_back(std::move(record));
            }
        }
        // Set before the loop so that a refusal can still be reported as, for example, "2 of 5
        // device blocks restored".
        result.stored_devices = parser.read_count("device count", least_device_block);
        const auto& readers = engine.readers;
        for (int32_t n = 0; n < result.stored_devices; ++n) {
            const int32_t id = parser.read_int32("device id");
            const int index = engine.devices.index_of_device(id);
            if (index < 0) {
                throw Refusal{
                    platform::c_format("device block %d: device %d is no longer "
                                       "configured",
                                       n + 1, id)};
            }
            qlm_snmp_device& device = *engine.devices.device_at(index);
            std::vector<StagedValue> values;
            std::vector<StagedAlarm> alarms;
            int32_t skipped = 0;
            try {
                stage_items(parser, device, values);
                stage_alarms(parser, device, alarms, skipped);
            } catch (Refusal& refusal) {
                refusal.text =
                    platform::c_format("device block %d (device %d): ", n + 1, id) + refusal.text;
                throw;
            }
            // Values are applied only after both staging steps have succeeded for this block.
            for (StagedValue& staged : values)
                staged.measure->value() = std::move(staged.value);
            // Readers line up with device positions; the vector may be empty or shorter before
            // readers exist.
            const auto position = static_cast<size_t>(index);
            apply_alarms(alarms, device,
                         position < readers.size() ? readers[position].get() : nullptr, result);
            result.skipped_alarms += skipped;
            ++result.restored_devices;
        }
    } catch (const Refusal& refusal) {
        result.problem = refusal.text;
    }
    return result;
}

// --- The file --------------------------------------------------------------------------

CounterStateFile::CounterStateFile(std::string path)
    : m_path(std::move(path)), m_temporary_path(m_path + ".tmp"), m_buffer(10240) {}

// Reports are backed off by m_write_complaint; when one gets through, it says how many failures
// were swallowed since the last report.
void CounterStateFile::complain(const std::string& text) {
    if (!m_write_complaint.complain())
        return;
    std::string message = text;
    if (m_write_complaint.suppressed() > 0)
        message +=
            platform::c_format(" (%u failures not reported)", m_write_complaint.suppressed());
    report_event(event_poll_failed, event_type_error, 0, message, 1);
}

// Returns errno when the file cannot be opened (ENOENT is expected and silent), -2 when the size
// or a read fails, and 0 otherwise, even for an empty file or a partial restore. m_last_restore is
// reset first, so a failed read leaves no stale result behind.
int32_t CounterStateFile::read_state(const EngineState& engine) {
    m_last_restore = StateRestore{};
    ov::platform::UniqueFd file(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        const int error = errno;
        // No file yet: the first start restores nothing.
        if (error != ENOENT) {
            report_event(event_poll_failed, event_type_warning, 0,
                         "Counter state '" + m_path + "' cannot be opened: " + errno_text(error) +
                             "; polling starts without it",
                         1);
        }
        return error;
    }
    // The size limit is checked before the buffer is allocated; a negative st_size is refused as
    // well.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || status.st_size < 0 ||
        static_cast<uint64_t>(status.st_size) > state_file_size_limit) {
        report_event(event_poll_failed, event_type_warning, 0,
                     "Counter state '" + m_path +
                         "' cannot be read: it is no regular file of a readable size; polling "
                         "starts without it",
                     1);
        return -2;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t have = 0;
    // Reads until the buffer is full or end of file, retrying on EINTR; a file that shrank
    // meanwhile is cut to what was read.
    while (have < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            report_event(event_poll_failed, event_type_warning, 0,
                         "Counter state '" + m_path + "' cannot be read: " + errno_text(errno) +
                             "; polling starts without it",
                         1);
            return -2;
        }
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    if (bytes.empty()) {
        // The service never writes an empty state (it replaces the file whole), so one is
        // damaged, and the first cycle replaces it: what it held is gone, which is told.
        m_last_restore.problem = "the file is empty";
        report_event(event_poll_failed, event_type_warning, 0,
                     "Counter state '" + m_path +
                         "' is empty: no counter reading and no open alarm is restored; "
                         "polling starts without them",
                     1);
        return 0;
    }

    m_last_restore = restore_counter_state(bytes, engine);
    if (!m_last_restore.problem.empty()) {
        report_event(
            event_poll_failed, event_type_warning, 0,
            platform::c_format("Counter state '%s' restored in part: %s; %d of %d device "
                               "blocks restored",
                               m_path.c_str(), m_last_restore.problem.c_str(),
                               m_last_restore.restored_devices, m_last_restore.stored_devices),
            1);
    }
    if (m_last_restore.skipped_alarms > 0) {
        report_event(event_poll_failed, event_type_warning, 0,
                     platform::c_format("Counter state '%s': %d open alarms of checks that no "
                                        "longer exist are not restored",
                                        m_path.c_str(), m_last_restore.skipped_alarms),
                     1);
    }
    return 0;
}

// Returns -3 when the state cannot be built, written or put in place, and errno when the temporary
// file cannot be created. Because the new content replaces the path by rename, readers of the path
// see either the old file or the new one.
int32_t CounterStateFile::write_state(const EngineState& engine) {
    if (const int rc = write_counter_state(m_buffer, engine); rc != config_ok) {
        complain("Counter state '" + m_path + "' cannot be built: " + config_error_text(rc));
        return -3;
    }
    ov::platform::UniqueFd file(
        ::open(m_temporary_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file.valid()) {
        const int error = errno;
        complain("Counter state '" + m_temporary_path +
                 "' cannot be created: " + errno_text(error));
        return error;
    }
    // A failed write removes the partial temporary file so that it is never renamed into place.
    if (!ov::platform::write_all(file.get(), m_buffer.data(), m_buffer.position())) {
        complain("Counter state '" + m_temporary_path +
                 "' cannot be written: " + errno_text(errno));
        ::unlink(m_temporary_path.c_str());
        return -3;
    }
    // close is checked before the rename, because a failed close can mean the data did not reach
    // the file.
    if (::close(file.release()) != 0 || ::rename(m_temporary_path.c_str(), m_path.c_str()) != 0) {
        complain("Counter state '" + m_path + "' cannot be replaced: " + errno_text(errno));
        ::unlink(m_temporary_path.c_str());
        return -3;
    }
    // A successful write after failures lets the complaint report one recovery event.
    if (m_write_complaint.release()) {
        report_event(event_poll_recovered, event_type_information, 0,
                     "Counter state '" + m_path + "' is written again", 7);
    }
    return 0;
}

}  // namespace ov::poller
