/*
 * Holds alarm records behind an intrusive reference count: AlarmRecordPtr handles add and drop
 * references, and the last drop deletes the record. A record gets its origin (ids, names,
 * comparers and thresholds) from a device's check or trap when it is made. Its release time,
 * release value and name are read and changed under its mutex, so the release and the written flag
 * stay consistent across threads. The record can also be turned into a listed alarm, a fixed byte
 * layout written field by field at offsets, with placeholder captions where the origin lacks a
 * source or profile.
 */
#include "model/alarm_record.h"

#include <cstring>

#include "model/config_blob.h"
#include "model/config_items.h"
#include "model/measure_types.h"
#include "platform/cp1251.h"

// --- AlarmRecordPtr -------------------------------------------------------------------

AlarmRecordPtr::~AlarmRecordPtr() {
    // Gives back the reference this handle held, if any.
    reset();
}

// The copy shares the record and counts one more reference for itself.
AlarmRecordPtr::AlarmRecordPtr(const AlarmRecordPtr& other) : m_record(other.m_record) {
    if (m_record)
        m_record->add_reference();
}

// The new reference is taken before the old one is dropped, so self-assignment cannot delete the
// record. For example, a count of 1 goes to 2 and then back to 1.
AlarmRecordPtr& AlarmRecordPtr::operator=(const AlarmRecordPtr& other) {
    if (other.m_record)
        other.m_record->add_reference();
    reset();
    m_record = other.m_record;
    return *this;
}

// Takes over other's reference without counting and leaves other empty. Only the reference this
// handle held before is dropped.
AlarmRecordPtr& AlarmRecordPtr::operator=(AlarmRecordPtr&& other) noexcept {
    if (this != &other) {
        reset();
        m_record = std::exchange(other.m_record, nullptr);
    }
    return *this;
}

// Counts a reference for the new handle, so a pointer that already has owners keeps theirs.
// create, by contrast, hands its fresh record over without adding one.
AlarmRecordPtr AlarmRecordPtr::hold(qlm_snmp_alarm_record* record) {
    if (record)
        record->add_reference();
    return AlarmRecordPtr(record);
}

void AlarmRecordPtr::reset() {
    // The handle is emptied before the drop, so it never points at a record that the drop deleted.
    if (auto* record = std::exchange(m_record, nullptr))
        record->drop_reference();
}

// --- qlm_snmp_alarm_record --------------------------------------------------------------

AlarmRecordPtr qlm_snmp_alarm_record::create() {
    return AlarmRecordPtr(new qlm_snmp_alarm_record());
}

// Any part the check lacks (measure, control value, alarm or release alarm) leaves those origin
// fields at their defaults.
AlarmOrigin qlm_snmp_alarm_record::origin_of_check(const qlm_snmp_device& device,
                                                   const qlm_snmp_measure_control_value& check) {
    AlarmOrigin origin;
    origin.device_id = device.id();
    origin.device_name = device.name();
    origin.device_address = device.network_address();
    origin.source_id = check.id();
    origin.source_kind = kind_measure_control_value;
    origin.source_name = check.name();
    if (const qlm_snmp_measure* measure = check.measure()) {
        origin.measure_id = measure->id();
        origin.measure_name = measure->name();
    }
    if (const qlm_snmp_control_value* control = check.control_value()) {
        origin.control_value_id = control->id();
        origin.comparer = control->comparer();
        origin.release_comparer = control->release_comparer();
        if (const qlm_snmp_measure_type* type = control->measure_type()) {
            // The thresholds are converted through the control value's measure type. Without a
            // type, both thresholds get the missing value.
            origin.border_value = type->value_to_double(control->alarm_value());
            origin.release_border_value = type->value_to_double(control->release_value());
        } else {
            origin.border_value = missing_value;
            origin.release_border_value = missing_value;
        }
        if (const qlm_snmp_alarm* alarm = control->alarm()) {
            origin.alarm_id = alarm->id();
            origin.alarm_name = alarm->name();
        }
        if (const qlm_snmp_alarm* alarm = control->release_alarm()) {
            origin.release_alarm_id = alarm->id();
            origin.release_alarm_name = alarm->name();
        }
    }
    return origin;
}

AlarmOrigin qlm_snmp_alarm_record::origin_of_trap(const qlm_snmp_device& device,
                                                  const qlm_snmp_trap& trap) {
    // Fills only the device, the trap and the trap's alarm. The measure and control-value fields
    // keep their defaults, which the trap branches of the line and list builders never read.
    AlarmOrigin origin;
    origin.device_id = device.id();
    origin.device_name = device.name();
    origin.device_address = device.network_address();
    origin.source_id = trap.id();
    origin.source_kind = kind_trap;
    origin.source_name = trap.name();
    if (const qlm_snmp_alarm* alarm = trap.alarm()) {
        origin.alarm_id = alarm->id();
        origin.alarm_name = alarm->name();
    }
    return origin;
}

AlarmRecordPtr qlm_snmp_alarm_record::for_check(const qlm_snmp_device& device,
                                                const qlm_snmp_measure_control_value& check,
                                                int64_t raise_time, double raise_value) {
    AlarmRecordPtr record = create();
    record->m_raise_time = raise_time;
    record->m_raise_value = raise_value;
    record->m_hold_seconds = 0;
    record->m_type = alarm_type_check;
    record->m_origin = origin_of_check(device, check);
    record->m_name = check.name();
    return record;
}

AlarmRecordPtr qlm_snmp_alarm_record::for_trap(const qlm_snmp_device& device,
                                               const qlm_snmp_trap& trap, int64_t raise_time) {
    AlarmRecordPtr record = create();
    record->m_raise_time = raise_time;
    // A trap carries no measured value, so its raise value is 0.
    record->m_raise_value = 0.0;
    record->m_hold_seconds = 0;
    record->m_type = alarm_type_trap;
    record->m_origin = origin_of_trap(device, trap);
    record->m_name = trap.name();
    return record;
}

void qlm_snmp_alarm_record::add_reference() const noexcept {
    // Incrementing needs no ordering with other memory. Only the final decrement must see every
    // earlier use of the record.
    m_references.fetch_add(1, std::memory_order_relaxed);
}

void qlm_snmp_alarm_record::drop_reference() const noexcept {
    // acq_rel makes each thread's use of the record happen before the delete. The delete runs in
    // whichever thread moves the count from 1 to 0.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int64_t qlm_snmp_alarm_record::release_time() const {
    std::lock_guard lock(m_mutex);
    return m_release_time;
}

double qlm_snmp_alarm_record::release_value() const {
    std::lock_guard lock(m_mutex);
    return m_release_value;
}

void qlm_snmp_alarm_record::set_release_time(int64_t time) {
    std::lock_guard lock(m_mutex);
    m_release_time = time;
}

void qlm_snmp_alarm_record::set_release_value(double value) {
    std::lock_guard lock(m_mutex);
    m_release_value = value;
}

bool qlm_snmp_alarm_record::release(int64_t time, double value) {
    {
        std::lock_guard lock(m_mutex);
        // A release time of 0 means not yet released. Only the first release takes effect, and
        // later calls return false and change nothing.
        if (m_release_time != 0)
            return false;
        m_release_value = value;
        m_release_time = time;
    }
    // The written flag goes back to 0 so that the release state is stored in turn. This happens
    // outside the lock that guards the release time.
    set_written(0);
    set_announced_before(false);
    return true;
}

bool qlm_snmp_alarm_record::set_written_for(int64_t stored_release_time) {
    // Under the lock that release() changes the release time under, so a release cannot
    // slip between the comparison and the flag.
    std::lock_guard lock(m_mutex);
    // Marks the record written only when the state that was stored is still the current one. For
    // example, a writer that stored the raise (release time 0) after a release at 500 gets false,
    // and written stays 0 for the release.
    if (m_release_time != stored_release_time)
        return false;
    set_written(1);
    return true;
}

std::string qlm_snmp_alarm_record::name() const {
    std::lock_guard lock(m_mutex);
    return m_name;
}

void qlm_snmp_alarm_record::set_name(std::string name) {
    std::lock_guard lock(m_mutex);
    m_name = std::move(name);
}

// --- qlm_snmp_alarm_list_record ---------------------------------------------------------

int32_t qlm_snmp_alarm_list_record::get_int32(size_t offset) const {
    // The offset must lie inside the record's byte layout.
    return blob_le::get_i32(m_bytes.data() + offset);
}

void qlm_snmp_alarm_list_record::put_int32(size_t offset, int32_t value) {
    blob_le::put_i32(m_bytes.data() + offset, value);
}

int64_t qlm_snmp_alarm_list_record::get_int64(size_t offset) const {
    return blob_le::get_i64(m_bytes.data() + offset);
}

void qlm_snmp_alarm_list_record::put_int64(size_t offset, int64_t value) {
    blob_le::put_i64(m_bytes.data() + offset, value);
}

double qlm_snmp_alarm_list_record::get_double(size_t offset) const {
    return blob_le::get_double(m_bytes.data() + offset);
}

void qlm_snmp_alarm_list_record::put_double(size_t offset, double value) {
    blob_le::put_double(m_bytes.data() + offset, value);
}

std::string qlm_snmp_alarm_list_record::get_text(size_t offset) const {
    const auto* begin = reinterpret_cast<const char*>(m_bytes.data() + offset);
    // strnlen is bounded by the field size, so a field with no terminator still yields at most
    // caption_size bytes.
    return std::string(begin, strnlen(begin, alarm_list_offset::caption_size));
}

void qlm_snmp_alarm_list_record::put_text(size_t offset, std::string_view text) {
    // A NUL inside the text would end it early for every reader; cut there as they would.
    text = text.substr(0, text.find('\0'));
    // The text is cut to caption_size - 1 bytes at a character boundary, leaving room for the
    // terminator. For a 256-byte field, a two-byte character at bytes 254 and 255 is dropped whole
    // rather than split.
    const std::string_view cut =
        ov::platform::utf8_prefix(text, alarm_list_offset::caption_size - 1);
    // The whole field is zeroed first, so a shorter text leaves no tail of the old one and always
    // ends in a terminator.
    std::memset(m_bytes.data() + offset, 0, alarm_list_offset::caption_size);
    if (!cut.empty())  // an empty view may carry no address at all
        std::memcpy(m_bytes.data() + offset, cut.data(), cut.size());
}

// The listing for a record without source: raise time 0, ids -1, comparer 0, missing values, the
// unknown caption everywhere and the unknown alarm type.
qlm_snmp_alarm_list_record qlm_snmp_alarm_list_record::unknown() {
    qlm_snmp_alarm_list_record record;
    fill_alarm_list_record(0, -1, -1, -1, 0, missing_value, -1, missing_value,
                           unknown_alarm_caption, unknown_alarm_caption, unknown_alarm_caption,
                           alarm_type_unknown, record);
    return record;
}

// This also sets the release time to 0, so any release part must be written afterwards.
void fill_alarm_list_record(int64_t raise_time, int32_t device_id, int32_t measure_id,
                            int32_t check_id, int32_t comparer, double border_value,
                            int32_t alarm_id, double value, std::string_view device_caption,
                            std::string_view measure_caption, std::string_view alarm_name,
                            int32_t alarm_type, qlm_snmp_alarm_list_record& record) {
    record.set_raise_time(raise_time);
    record.set_release_time(0);
    record.set_device_id(device_id);
    record.set_measure_id(measure_id);
    record.set_check_id(check_id);
    record.set_comparer(comparer);
    record.set_border_value(border_value);
    record.set_alarm_id(alarm_id);
    record.set_value(value);
    record.set_device_caption(device_caption);
    record.set_measure_caption(measure_caption);
    record.set_alarm_name(alarm_name);
    record.set_alarm_type(alarm_type);
}

qlm_snmp_alarm_list_record alarm_list_record_of(const qlm_snmp_alarm_record& alarm) {
    const AlarmOrigin& origin = alarm.origin();
    // A record without source is listed as unknown(), whatever its own times and values are.
    if (!origin.has_source())
        return qlm_snmp_alarm_list_record::unknown();

    // Only the raise profile is listed here. Its name becomes the unknown caption when the origin
    // has no profile id.
    const std::string alarm_name =
        origin.alarm_id == -1 ? std::string(unknown_alarm_caption) : origin.alarm_name;
    qlm_snmp_alarm_list_record record;
    // For a trap, the trap's id stands as both the measure id and the check id, with comparer 0,
    // threshold 0 and the record's name as measure caption.
    if (origin.source_kind == kind_trap) {
        fill_alarm_list_record(alarm.raise_time(), origin.device_id, origin.source_id,
                               origin.source_id, 0, 0.0, origin.alarm_id, alarm.raise_value(),
                               origin.device_name, alarm.name(), alarm_name, alarm.type(), record);
    } else {
        fill_alarm_list_record(alarm.raise_time(), origin.device_id, origin.measure_id,
                               origin.source_id, origin.comparer, origin.border_value,
                               origin.alarm_id, alarm.raise_value(), origin.device_name,
                               origin.measure_name, alarm_name, alarm.type(), record);
    }
    return record;
}
