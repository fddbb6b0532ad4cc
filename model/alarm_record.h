#pragma once
// An alarm as the polling engine raises it (qlm_snmp_alarm_record), and the flat 1120-byte
// form in which alarms are listed for clients (qlm_snmp_alarm_list_record).
//
// Records are shared: the engine's lists, the writer's queue and the alarm dispatcher each
// hold a reference, and the last one to let go frees the record. A record keeps copies of
// every id and name its receivers need (device, check or trap, measure, thresholds,
// notification profiles), never pointers into the configuration, so a receiver may keep it
// after the running configuration that raised it is gone.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

class qlm_snmp_device;
class qlm_snmp_measure_control_value;
class qlm_snmp_trap;
class qlm_snmp_alarm_record;

// The alarm type of a record and of a list record.
enum alarm_type_code : int32_t {
    alarm_type_unknown = 0,
    alarm_type_trap = 1,
    alarm_type_check = 2,
};

// How long a trap alarm stays raised before the cycle releases it.
inline constexpr int32_t trap_alarm_hold_seconds = 30;

// The name the list record gives a missing notification profile (and every caption of the
// unknown record), as the clients know it.
inline constexpr std::string_view unknown_alarm_caption = "Unknow";

// What raised an alarm, copied from the configuration when the record is made. Ids are -1
// and names empty where the alarm has no such item.
struct AlarmOrigin {
    int32_t device_id = -1;
    std::string device_name;
    std::string device_address;
    // The check (kind 21) of a check alarm, the trap (kind 14) of a trap alarm; kind 0 and id
    // -1 for a record without source.
    int32_t source_id = -1;
    int32_t source_kind = 0;
    std::string source_name;
    // The check's measure (a trap alarm has none).
    int32_t measure_id = -1;
    std::string measure_name;
    // The check's control value (a trap alarm has none).
    int32_t control_value_id = -1;
    int32_t comparer = 0;
    double border_value = 0.0;  // the alarm threshold as a double
    int32_t release_comparer = 0;
    double release_border_value = 0.0;
    // The notification profiles to raise and to release (a trap's own profile is the raise
    // profile); -1 and an empty name when none.
    int32_t alarm_id = -1;
    std::string alarm_name;
    int32_t release_alarm_id = -1;
    std::string release_alarm_name;

    bool has_source() const { return source_id != -1 && source_kind != 0; }
    bool operator==(const AlarmOrigin&) const = default;
};

// An owning reference to a record (like an intrusive pointer): copying adds a reference,
// destruction drops one. The callbacks hand receivers a raw pointer that is valid for the
// call; a receiver that keeps the record takes AlarmRecordPtr::hold(record).
class AlarmRecordPtr {
  public:
    AlarmRecordPtr() = default;
    ~AlarmRecordPtr();
    AlarmRecordPtr(const AlarmRecordPtr& other);
    AlarmRecordPtr(AlarmRecordPtr&& other) noexcept
        : m_record(std::exchange(other.m_record, nullptr)) {}
    AlarmRecordPtr& operator=(const AlarmRecordPtr& other);
    AlarmRecordPtr& operator=(AlarmRecordPtr&& other) noexcept;

    // Takes a new reference to a record someone else holds (null gives an empty pointer).
    static AlarmRecordPtr hold(qlm_snmp_alarm_record* record);

    qlm_snmp_alarm_record* get() const { return m_record; }
    qlm_snmp_alarm_record* operator->() const { return m_record; }
    qlm_snmp_alarm_record& operator*() const { return *m_record; }
    explicit operator bool() const { return m_record != nullptr; }
    void reset();

    friend bool operator==(const AlarmRecordPtr& a, const AlarmRecordPtr& b) {
        return a.m_record == b.m_record;
    }
    friend bool operator==(const AlarmRecordPtr& a, const qlm_snmp_alarm_record* b) {
        return a.m_record == b;
    }

  private:
    friend class qlm_snmp_alarm_record;
    // Adopts a reference that the caller already counted.
    explicit AlarmRecordPtr(qlm_snmp_alarm_record* adopted) : m_record(adopted) {}

    qlm_snmp_alarm_record* m_record = nullptr;
};

// One raised alarm. The raise part and the origin are set by the engine before the record
// is first handed out and do not change afterwards. The release part, the name and the
// written flag change while receivers hold the record: they are read and written under the
// record's lock (the written flag is atomic), so the writer, the dispatcher and the poll
// thread may use one record at once.
class qlm_snmp_alarm_record {
  public:
    // A new record with one reference, owned by the result.
    static AlarmRecordPtr create();
    // A check alarm: type 2, hold 0, the check's name, copies of the device, the check, its
    // measure, its control value's comparers and thresholds (as doubles through the control
    // value's measure type) and notification profiles.
    static AlarmRecordPtr for_check(const qlm_snmp_device& device,
                                    const qlm_snmp_measure_control_value& check, int64_t raise_time,
                                    double raise_value);
    // A trap alarm: type 1, hold 0 (the trap path sets 30 when it announces it), raise value
    // 0, the trap's name, copies of the device, the trap and the trap's notification profile.
    static AlarmRecordPtr for_trap(const qlm_snmp_device& device, const qlm_snmp_trap& trap,
                                   int64_t raise_time);
    // The copies a check alarm takes (also used when a record is restored from the state
    // file).
    static AlarmOrigin origin_of_check(const qlm_snmp_device& device,
                                       const qlm_snmp_measure_control_value& check);
    static AlarmOrigin origin_of_trap(const qlm_snmp_device& device, const qlm_snmp_trap& trap);

    qlm_snmp_alarm_record(const qlm_snmp_alarm_record&) = delete;
    qlm_snmp_alarm_record& operator=(const qlm_snmp_alarm_record&) = delete;

    // --- Reference count (any thread).
    void add_reference() const noexcept;
    // Frees the record when this was the last reference.
    void drop_reference() const noexcept;
    int32_t reference_count() const noexcept {
        return m_references.load(std::memory_order_acquire);
    }

    // --- Raise part (set before the record is handed out).
    int64_t raise_time() const { return m_raise_time; }
    void set_raise_time(int64_t time) { m_raise_time = time; }
    double raise_value() const { return m_raise_value; }
    void set_raise_value(double value) { m_raise_value = value; }
    int32_t hold_seconds() const { return m_hold_seconds; }
    void set_hold_seconds(int32_t seconds) { m_hold_seconds = seconds; }
    int32_t type() const { return m_type; }
    void set_type(int32_t type) { m_type = type; }
    const AlarmOrigin& origin() const { return m_origin; }
    void set_origin(AlarmOrigin origin) { m_origin = std::move(origin); }
    // Shorthands of the origin.
    int32_t device_id() const { return m_origin.device_id; }
    int32_t source_id() const { return m_origin.source_id; }
    bool has_source() const { return m_origin.has_source(); }

    // --- Release part (any thread).
    int64_t release_time() const;
    double release_value() const;
    void set_release_time(int64_t time);
    void set_release_value(double value);
    bool is_released() const { return release_time() != 0; }
    // Sets the release value and time together and clears the written flag, so the writer
    // stores the release (and the announced-before flag, so it is announced). Only the first
    // release counts: false (nothing changed) when the record is already released.
    bool release(int64_t time, double value);

    // Set by the writer when it has stored the record's current state.
    int32_t written() const { return m_written.load(std::memory_order_acquire); }
    void set_written(int32_t flag) { m_written.store(flag, std::memory_order_release); }
    // Sets the written flag only while the record is still in the state that was stored:
    // its release time is the given one (0 for the raise). A raise stored after the record
    // was released does not count as storing the release. True when the flag was set.
    bool set_written_for(int64_t stored_release_time);

    // Set on a record the engine restored after a restart: the run that raised it announced
    // it (and its release, when it comes released), so receivers store it but tell nobody
    // of it again. Cleared by release(): a release after the restart is news.
    bool announced_before() const { return m_announced_before.load(std::memory_order_acquire); }
    void set_announced_before(bool flag) {
        m_announced_before.store(flag, std::memory_order_release);
    }

    // 1 once the release callback has been called (poll thread only).
    int32_t release_reported() const { return m_release_reported; }
    void set_release_reported(int32_t flag) { m_release_reported = flag; }

    // Check alarm: a copy of the check's name; trap alarm: the trap text. A copy is
    // returned, since the trap path may replace the text while receivers read it.
    std::string name() const;
    void set_name(std::string name);

  private:
    qlm_snmp_alarm_record() = default;
    ~qlm_snmp_alarm_record() = default;

    mutable std::atomic<int32_t> m_references{1};

    int64_t m_raise_time = 0;
    int32_t m_hold_seconds = 0;
    double m_raise_value = 0.0;
    int32_t m_type = alarm_type_unknown;
    AlarmOrigin m_origin;

    mutable std::mutex m_mutex;
    int64_t m_release_time = 0;    // guarded by m_mutex
    double m_release_value = 0.0;  // guarded by m_mutex
    std::string m_name;            // guarded by m_mutex
    std::atomic<int32_t> m_written{0};
    std::atomic<bool> m_announced_before{false};
    int32_t m_release_reported = 0;
};

// ---------------------------------------------------------------------------------------

// The byte offsets of the list record (little-endian). The words marked "not set" in the
// layout are zero in every record made here.
namespace alarm_list_offset {
inline constexpr size_t raise_time = 0;
inline constexpr size_t release_time = 8;
inline constexpr size_t device_id = 16;
inline constexpr size_t measure_id = 20;
inline constexpr size_t check_id = 24;
inline constexpr size_t comparer = 28;
inline constexpr size_t border_value = 32;
inline constexpr size_t alarm_id = 40;
inline constexpr size_t value = 48;
inline constexpr size_t device_caption = 56;
inline constexpr size_t measure_caption = 312;
inline constexpr size_t alarm_name = 568;
inline constexpr size_t release_comparer = 824;
inline constexpr size_t release_border_value = 832;
inline constexpr size_t release_alarm_id = 840;
inline constexpr size_t release_value = 848;
inline constexpr size_t release_alarm_name = 856;
inline constexpr size_t alarm_type = 1112;
inline constexpr size_t caption_size = 256;
inline constexpr size_t record_size = 1120;
}  // namespace alarm_list_offset

// One alarm as clients list it: 1120 bytes in their exchanged little-endian form, every
// byte initialised (zero until set). Field access encodes and decodes explicitly, so the
// bytes are the same on every host. Texts are UTF-8, NUL-terminated, at most 255 bytes,
// cut at a character boundary.
class qlm_snmp_alarm_list_record {
  public:
    static constexpr size_t size = alarm_list_offset::record_size;
    using Bytes = std::array<uint8_t, size>;

    qlm_snmp_alarm_list_record() = default;
    explicit qlm_snmp_alarm_list_record(const Bytes& bytes) : m_bytes(bytes) {}

    // The record for an alarm that is not known: times 0, ids -1, comparer 0, border and
    // value 1.7E+308, the three captions "Unknow", type 0.
    static qlm_snmp_alarm_list_record unknown();

    const Bytes& bytes() const { return m_bytes; }

    int64_t raise_time() const { return get_int64(alarm_list_offset::raise_time); }
    void set_raise_time(int64_t v) { put_int64(alarm_list_offset::raise_time, v); }
    int64_t release_time() const { return get_int64(alarm_list_offset::release_time); }
    void set_release_time(int64_t v) { put_int64(alarm_list_offset::release_time, v); }
    int32_t device_id() const { return get_int32(alarm_list_offset::device_id); }
    void set_device_id(int32_t v) { put_int32(alarm_list_offset::device_id, v); }
    int32_t measure_id() const { return get_int32(alarm_list_offset::measure_id); }
    void set_measure_id(int32_t v) { put_int32(alarm_list_offset::measure_id, v); }
    int32_t check_id() const { return get_int32(alarm_list_offset::check_id); }
    void set_check_id(int32_t v) { put_int32(alarm_list_offset::check_id, v); }
    int32_t comparer() const { return get_int32(alarm_list_offset::comparer); }
    void set_comparer(int32_t v) { put_int32(alarm_list_offset::comparer, v); }
    double border_value() const { return get_double(alarm_list_offset::border_value); }
    void set_border_value(double v) { put_double(alarm_list_offset::border_value, v); }
    int32_t alarm_id() const { return get_int32(alarm_list_offset::alarm_id); }
    void set_alarm_id(int32_t v) { put_int32(alarm_list_offset::alarm_id, v); }
    double value() const { return get_double(alarm_list_offset::value); }
    void set_value(double v) { put_double(alarm_list_offset::value, v); }
    std::string device_caption() const { return get_text(alarm_list_offset::device_caption); }
    void set_device_caption(std::string_view v) { put_text(alarm_list_offset::device_caption, v); }
    std::string measure_caption() const { return get_text(alarm_list_offset::measure_caption); }
    void set_measure_caption(std::string_view v) {
        put_text(alarm_list_offset::measure_caption, v);
    }
    std::string alarm_name() const { return get_text(alarm_list_offset::alarm_name); }
    void set_alarm_name(std::string_view v) { put_text(alarm_list_offset::alarm_name, v); }

    int32_t release_comparer() const { return get_int32(alarm_list_offset::release_comparer); }
    void set_release_comparer(int32_t v) { put_int32(alarm_list_offset::release_comparer, v); }
    double release_border_value() const {
        return get_double(alarm_list_offset::release_border_value);
    }
    void set_release_border_value(double v) {
        put_double(alarm_list_offset::release_border_value, v);
    }
    int32_t release_alarm_id() const { return get_int32(alarm_list_offset::release_alarm_id); }
    void set_release_alarm_id(int32_t v) { put_int32(alarm_list_offset::release_alarm_id, v); }
    double release_value() const { return get_double(alarm_list_offset::release_value); }
    void set_release_value(double v) { put_double(alarm_list_offset::release_value, v); }
    std::string release_alarm_name() const {
        return get_text(alarm_list_offset::release_alarm_name);
    }
    void set_release_alarm_name(std::string_view v) {
        put_text(alarm_list_offset::release_alarm_name, v);
    }

    int32_t alarm_type() const { return get_int32(alarm_list_offset::alarm_type); }
    void set_alarm_type(int32_t v) { put_int32(alarm_list_offset::alarm_type, v); }

    bool operator==(const qlm_snmp_alarm_list_record&) const = default;

  private:
    int32_t get_int32(size_t offset) const;
    void put_int32(size_t offset, int32_t value);
    int64_t get_int64(size_t offset) const;
    void put_int64(size_t offset, int64_t value);
    double get_double(size_t offset) const;
    void put_double(size_t offset, double value);
    std::string get_text(size_t offset) const;
    // Copies at most 255 bytes, cut at a UTF-8 character boundary, and zero-fills the rest
    // of the 256-byte field.
    void put_text(size_t offset, std::string_view text);

    Bytes m_bytes{};
};
static_assert(sizeof(qlm_snmp_alarm_list_record) == qlm_snmp_alarm_list_record::size);

// Writes the raise part of a list record, sets its release time to 0 and its alarm type,
// and leaves the release part and the unset words as they are. Each caption is cut to the
// 256-byte field (terminator included) at a character boundary. The log and SQL alarm
// readers fill their records through it as well.
void fill_alarm_list_record(int64_t raise_time, int32_t device_id, int32_t measure_id,
                            int32_t check_id, int32_t comparer, double border_value,
                            int32_t alarm_id, double value, std::string_view device_caption,
                            std::string_view measure_caption, std::string_view alarm_name,
                            int32_t alarm_type, qlm_snmp_alarm_list_record& record);

// The list record of a running alarm, from the record's own copies: the unknown record for
// a record without source; for a trap alarm the trap's id as measure and check id and the
// record's name as measure caption; for a check alarm the check's measure, the check's id
// and the control value's comparer and threshold. A missing notification profile gives
// alarm id -1 and the name "Unknow".
qlm_snmp_alarm_list_record alarm_list_record_of(const qlm_snmp_alarm_record& record);
