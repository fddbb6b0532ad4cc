/*
 * Implements the measure types: how each turns a polled SNMP value into the byte block a measure
 * stores, reads that block back as text, a double or an SNMP value, writes it to and reads it from
 * a config blob, and tests a value against a threshold block. The base and float types store a
 * scaled double, the array type an int32 index into a list of names, the Counter type an exact
 * int64, and the calc type a seven-field record that follows a counter across wrap-arounds. The
 * volume and speed types compute doubles from a calc measure's record, so data flows counter to
 * calc to volume and speed through set_from_source. A calc measure must therefore be updated
 * before the measures computed from it, or they see the previous delta. Most operations check a
 * block's size first, and storage_of replaces a block of the wrong size with the type's fresh one.
 */
#include "model/measure_type_items.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "model/config_references.h"
#include "model/list_reading.h"
#include "platform/numbers.h"

namespace {

// Byte sizes of the stored forms: the double blocks of the float family, the array's index block,
// and the Counter's int64 block.
constexpr size_t double_size = 8;
constexpr size_t int32_size = 4;
constexpr size_t int64_size = 8;
// The room of the text a value is read from, as the poller's text buffer has.
constexpr size_t value_text_room = 1408;

// Gives 1 when x relates to t as the comparer code says and 0 otherwise; an unknown code gives 0,
// so a malformed check never fires.
template <class T>
int relation_holds(T x, T t, int32_t comparer) {
    switch (comparer) {
        case comparer_equal:
            return x == t ? 1 : 0;
        case comparer_not_equal:
            return x != t ? 1 : 0;
        case comparer_greater:
            return x > t ? 1 : 0;
        case comparer_less:
            return x < t ? 1 : 0;
        case comparer_greater_or_equal:
            return x >= t ? 1 : 0;
        case comparer_less_or_equal:
            return x <= t ? 1 : 0;
        default:
            return 0;
    }
}

// An 8-byte block holding value, in the layout that stored_double and get_double read back.
std::vector<uint8_t> double_block(double value) {
    std::vector<uint8_t> block(double_size);
    blob_le::put_double(block.data(), value);
    return block;
}

// Decimal text of value; 24 chars hold the longest int64 text (20 chars for the minimum), so the
// empty fallback is not reached for any int64.
std::string int64_text(int64_t value) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Keeps a measure's storage at its type's size (a measure handed to another type's
// operation gets a fresh block rather than a misread one).
std::vector<uint8_t>& storage_of(qlm_snmp_measure_reading& measure,
                                 const qlm_snmp_measure_type& type) {
    // The block is replaced, not converted: a 4-byte array index handed to a float operation
    // becomes 8 zero bytes, and a wrong-sized calc block becomes an all-zero record, which update
    // treats as fresh.
    if (measure.value().size() != type.value_size())
        measure.value() = type.new_value();
    return measure.value();
}

// The calc record a volume or speed measure is computed from, when the source is a calc
// measure.
bool source_calc_record(const qlm_snmp_measure_reading& source,
                        qlm_snmp_counter_calc_value& record) {
    // Only a CounterCalc measure whose block has the record's exact size qualifies; otherwise
    // record is left as the caller made it and false stops the caller.
    const qlm_snmp_measure_type* type = source.scaling().measure_type();
    if (!type || type->kind() != kind_measure_type_CounterCalc ||
        source.value().size() != qlm_snmp_counter_calc_value::stored_size) {
        return false;
    }
    record = qlm_snmp_counter_calc_value::from_bytes(source.value());
    return true;
}

// Counted bytes of exactly the size of the storage.
int read_counted_value(config_blob& blob, qlm_snmp_measure_reading& measure, size_t size) {
    // On a read error or a block of the wrong size the measure keeps its old value, so a damaged
    // blob never leaves a block of a size the type does not expect.
    std::vector<uint8_t> stored;
    if (int rc = read_blob(blob, stored))
        return rc;
    if (stored.size() != size)
        return config_error_block_size;
    measure.value() = std::move(stored);
    return config_ok;
}

// Adds through uint64_t so that overflow wraps modulo 2^64 instead of being signed-overflow
// behaviour; wrapping_sub below does the same for subtraction.
int64_t wrapping_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t wrapping_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// True for 0 to 2^32 - 1, the range of a 32-bit counter; only readings in that range are taken to
// have wrapped.
bool fits_32_bits(int64_t value) {
    return value >= 0 && value <= int64_t{0xFFFFFFFF};
}

}  // namespace

// Display text of a comparer code; not-equal and any unknown code share the same text.
const char* comparer_name(int32_t code) {
    switch (code) {
        case comparer_equal:
            return "равно";
        case comparer_greater:
            return "больше";
        case comparer_less:
            return "меньше";
        case comparer_greater_or_equal:
            return "больше или равно";
        case comparer_less_or_equal:
            return "меньше или равно";
        case comparer_not_equal:
        default:
            return "неравно";
    }
}

// NaN, infinities and any value whose magnitude reaches missing_value all count as missing, so
// callers need only this one test.
bool is_missing_value(double value) {
    return !std::isfinite(value) || std::fabs(value) >= missing_value;
}

// Truncates toward zero with a 1e-7 tolerance so that values just under an integer reach it:
// 2.9999999 gives floor(3.0) = 3, 2.7 gives 2, -2.9999999 gives ceil(-3.0) = -3.
double array_round(double value) {
    return value > 0 ? std::floor(value + 0.0000001) : std::ceil(value - 0.0000001);
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_counter_calc_value

void qlm_snmp_counter_calc_value::update(int64_t reading, int64_t time) {
    // The range of a 32-bit counter, added to wrap_offset each time a 32-bit reading wraps.
    constexpr int64_t wrap = int64_t{1} << 32;
    // An all-zero record is the fresh one from new_value or from from_bytes on a wrong-sized
    // block; a record that truly reached all zeros is taken as fresh as well.
    const bool fresh = current_reading == 0 && previous_reading == 0 && current_time == 0 &&
                       previous_time == 0 && wrap_offset == 0 && total == 0 && previous_total == 0;
    // Example: reading 100 at time 10 sets both readings and both totals to 100, so delta() is 0
    // until a later reading arrives.
    if (fresh) {
        // Nothing to take a difference from: the whole counter content is no delta.
        current_reading = previous_reading = reading;
        total = previous_total = reading;
        current_time = previous_time = time;
        return;
    }
    // A reading no later than the last one recomputes total against the same previous_total;
    // current_reading and wrap_offset are kept, so the next later reading is still compared with
    // the earlier current_reading.
    if (time <= current_time) {
        // A second reading for the same time replaces the total only.
        if (reading >= current_reading) {
            total = wrapping_add(reading, wrap_offset);
        } else if (fits_32_bits(reading) && fits_32_bits(current_reading)) {
            total = wrapping_add(wrapping_add(reading, wrap_offset), wrap);
        }
        // current_time takes the new time even when it is earlier than the old one.
        current_time = time;
        return;
    }
    // Shifts current values into previous ones before wrap detection, which compares the new
    // reading with the one just moved to previous_reading.
    previous_reading = current_reading;
    current_reading = reading;
    previous_total = total;
    // Example of a wrap: previous 4294967000 and reading 200 both fit 32 bits, so wrap_offset
    // grows by 2^32 and total = 200 + 4294967296 = 4294967496, giving delta() = 496.
    if (reading < previous_reading) {
        if (fits_32_bits(reading) && fits_32_bits(previous_reading)) {
            wrap_offset = wrapping_add(wrap_offset, wrap);
        } else {
            // A reset (or a 64-bit counter going back): no delta for this reading, and the
            // next ones count from it.
            wrap_offset = wrapping_sub(total, reading);
        }
    }
    // The counter's accumulated value is the raw reading plus all offsets gathered so far.
    total = wrapping_add(current_reading, wrap_offset);
    // previous_time and current_time span the last interval, which the speed type divides by.
    previous_time = current_time;
    current_time = time;
}

// Bytes counted between the last two distinct readings; 0 on a fresh record or after a reset.
int64_t qlm_snmp_counter_calc_value::delta() const {
    return wrapping_sub(total, previous_total);
}

// Seven 8-byte fields in the order current_reading, previous_reading, current_time, previous_time,
// wrap_offset, total, previous_total at offsets 0 to 48; a block of the wrong size gives the
// all-zero, fresh record.
qlm_snmp_counter_calc_value qlm_snmp_counter_calc_value::from_bytes(
    const std::vector<uint8_t>& bytes) {
    qlm_snmp_counter_calc_value v;
    if (bytes.size() != stored_size)
        return v;
    const uint8_t* p = bytes.data();
    v.current_reading = blob_le::get_i64(p);
    v.previous_reading = blob_le::get_i64(p + 8);
    v.current_time = blob_le::get_i64(p + 16);
    v.previous_time = blob_le::get_i64(p + 24);
    v.wrap_offset = blob_le::get_i64(p + 32);
    v.total = blob_le::get_i64(p + 40);
    v.previous_total = blob_le::get_i64(p + 48);
    return v;
}

// Writes the same layout from_bytes reads; the two must change together or stored records are
// misread.
std::vector<uint8_t> qlm_snmp_counter_calc_value::to_bytes() const {
    std::vector<uint8_t> bytes(stored_size);
    uint8_t* p = bytes.data();
    blob_le::put_i64(p, current_reading);
    blob_le::put_i64(p + 8, previous_reading);
    blob_le::put_i64(p + 16, current_time);
    blob_le::put_i64(p + 24, previous_time);
    blob_le::put_i64(p + 32, wrap_offset);
    blob_le::put_i64(p + 40, total);
    blob_le::put_i64(p + 48, previous_total);
    return bytes;
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_type: the base of the double family

qlm_snmp_measure_type::qlm_snmp_measure_type() = default;

// Passes id, name and icon index to the named-object base; the base type adds no fields of its
// own.
qlm_snmp_measure_type::qlm_snmp_measure_type(int32_t id, std::string name, int32_t icon_index)
    : qlm_snmp_named_object(id, std::move(name), icon_index) {}

qlm_snmp_measure_type::~qlm_snmp_measure_type() = default;

// Each type answers its own kind code; source_calc_record and CounterCalc::set_from_source choose
// their path by it.
int32_t qlm_snmp_measure_type::kind() const {
    return kind_measure_type;
}

// The base type has nothing beyond the named object to store, so its blob form is the named
// object's.
int qlm_snmp_measure_type::serialize(config_blob& blob) const {
    return qlm_snmp_named_object::serialize(blob);
}

int qlm_snmp_measure_type::deserialize(config_blob& blob, config_references& config) {
    return qlm_snmp_named_object::deserialize(blob, config);
}

// A double from an 8-byte block, or missing_value for any other size.
double qlm_snmp_measure_type::stored_double(const std::vector<uint8_t>& value) {
    return value.size() == double_size ? blob_le::get_double(value.data()) : missing_value;
}

// Renders the kept SNMP value as text of at most value_text_room, takes the number leading_double
// gives for it, and applies multiplier and adder; a non-finite result, such as from an overflowing
// multiplier, becomes missing_value.
double qlm_snmp_measure_type::scaled_text_value(const qlm_snmp_measure_reading& measure) {
    const std::string text = snmp_value_text(measure.kept_snmp_value(), value_text_room);
    const double scaled = ov::platform::leading_double(text) * measure.scaling().multiplier() +
                          measure.scaling().adder();
    return std::isfinite(scaled) ? scaled : missing_value;
}

// The size test protects derived types that keep this method but store a block of another size;
// the value time is set even when nothing is written.
void qlm_snmp_measure_type::set_from_snmp(qlm_snmp_measure_reading& measure, int64_t time) const {
    std::vector<uint8_t>& storage = storage_of(measure, *this);
    if (storage.size() == double_size) {
        blob_le::put_double(storage.data(), scaled_text_value(measure));
    }
    measure.set_value_time(time);
}

// The base type computes from the measure's own kept SNMP value, taking only the time from the
// source.
void qlm_snmp_measure_type::set_from_source(qlm_snmp_measure_reading& measure,
                                            const qlm_snmp_measure_reading& source) const {
    set_from_snmp(measure, source.value_time());
}

// The base type answers the kept polled value, not its stored block; the counter types answer from
// their blocks.
snmp_value qlm_snmp_measure_type::get_snmp_value(const qlm_snmp_measure_reading& measure) const {
    return measure.kept_snmp_value();
}

// Reads the SNMP value as a double and scales it; a missing raw value stays missing rather than
// being scaled into a number.
double qlm_snmp_measure_type::get_scaled_value(const qlm_snmp_measure_reading& measure) const {
    const double raw = snmp_value_to_double(get_snmp_value(measure));
    if (is_missing_value(raw))
        return missing_value;
    const double scaled = raw * measure.scaling().multiplier() + measure.scaling().adder();
    return std::isfinite(scaled) ? scaled : missing_value;
}

snmp_value qlm_snmp_measure_type::get_scaled_snmp_value(
    const qlm_snmp_measure_reading& measure) const {
    return snmp_value::from_double(get_scaled_value(measure));
}

// Eight zero bytes, a double 0.0; storage_of and the write_value methods of the derived types use
// it as the fresh block.
std::vector<uint8_t> qlm_snmp_measure_type::new_value() const {
    return std::vector<uint8_t>(double_size, 0);
}

size_t qlm_snmp_measure_type::value_size() const {
    return double_size;
}

// Base types keep no per-check state; CounterVolume's state is a period record.
std::vector<uint8_t> qlm_snmp_measure_type::new_check_state() const {
    return {};
}

size_t qlm_snmp_measure_type::check_state_size() const {
    return 0;
}

// Unless a type overrides these, a threshold has the form and size of a value.
std::vector<uint8_t> qlm_snmp_measure_type::new_threshold() const {
    return new_value();
}

size_t qlm_snmp_measure_type::threshold_size() const {
    return value_size();
}

// The base type shows nothing and gives missing_value; the float and derived types give readings.
std::string qlm_snmp_measure_type::value_to_text(const std::vector<uint8_t>&) const {
    return {};
}

double qlm_snmp_measure_type::value_to_double(const std::vector<uint8_t>&) const {
    return missing_value;
}

// A malformed block is written as missing_value, so the blob always holds one double for this
// type.
int qlm_snmp_measure_type::write_value(config_blob& blob,
                                       const qlm_snmp_measure_reading& measure) const {
    return write_double(blob, stored_double(measure.value()));
}

// Whatever the measure held before is replaced by a fresh 8-byte block of the double read.
int qlm_snmp_measure_type::read_value(config_blob& blob, qlm_snmp_measure_reading& measure) const {
    double value = 0;
    if (int rc = read_double(blob, value))
        return rc;
    measure.value() = double_block(value);
    return config_ok;
}

int qlm_snmp_measure_type::compare(const qlm_snmp_named_object*,
                                   const std::vector<uint8_t>& threshold, int32_t comparer, int64_t,
                                   double value) const {
    // The threshold is a double in the first 8 bytes of the type's threshold block.
    if (threshold.size() != threshold_size() || threshold.size() < double_size)
        return 0;
    // With threshold_size() taken virtually, a CounterCalc threshold is a record-sized block and
    // its limit is this first double.
    const double limit = blob_le::get_double(threshold.data());
    // A missing value or NaN limit never satisfies a check, not even not-equal.
    if (is_missing_value(value) || std::isnan(limit))
        return 0;
    return relation_holds(value, limit, comparer);
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_type_float

qlm_snmp_measure_type_float::qlm_snmp_measure_type_float() = default;

// The unit is kept only to be serialized after the base fields.
qlm_snmp_measure_type_float::qlm_snmp_measure_type_float(int32_t id, std::string name,
                                                         int32_t icon_index, std::string unit)
    : qlm_snmp_measure_type(id, std::move(name), icon_index), m_unit(std::move(unit)) {}

qlm_snmp_measure_type_float::~qlm_snmp_measure_type_float() = default;

int32_t qlm_snmp_measure_type_float::kind() const {
    return kind_measure_type_float;
}

// The unit follows the named object in the blob; deserialize reads in the same order.
int qlm_snmp_measure_type_float::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_measure_type::serialize(blob))
        return rc;
    return write_string(blob, m_unit);
}

int qlm_snmp_measure_type_float::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_measure_type::deserialize(blob, config))
        return rc;
    return read_string(blob, m_unit);
}

// Formatted by format_gcvt with 10; a block of another size shows as empty text.
std::string qlm_snmp_measure_type_float::value_to_text(const std::vector<uint8_t>& value) const {
    if (value.size() != double_size)
        return {};
    return ov::platform::format_gcvt(blob_le::get_double(value.data()), 10);
}

double qlm_snmp_measure_type_float::value_to_double(const std::vector<uint8_t>& value) const {
    return stored_double(value);
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_type_array

qlm_snmp_measure_type_array::qlm_snmp_measure_type_array() = default;

// m_value_names is filled by deserialize, not by this constructor.
qlm_snmp_measure_type_array::qlm_snmp_measure_type_array(int32_t id, std::string name,
                                                         int32_t icon_index)
    : qlm_snmp_measure_type(id, std::move(name), icon_index) {}

qlm_snmp_measure_type_array::~qlm_snmp_measure_type_array() = default;

int32_t qlm_snmp_measure_type_array::kind() const {
    return kind_measure_type_array;
}

// The names list follows the named object; deserialize reads it back as objects of
// kind_named_object.
int qlm_snmp_measure_type_array::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_measure_type::serialize(blob))
        return rc;
    return write_list(blob, m_value_names);
}

int qlm_snmp_measure_type_array::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_measure_type::deserialize(blob, config))
        return rc;
    return read_kind_list(blob, config, m_value_names, kind_named_object);
}

// Unlike the base type, a failed reading also leaves the value time unchanged. Example: raw 3 with
// multiplier 0.5 and adder 0 scales to 1.5, which is stored as index 1.
void qlm_snmp_measure_type_array::set_from_snmp(qlm_snmp_measure_reading& measure,
                                                int64_t time) const {
    // An index has no missing form: a value that cannot be read keeps the last index.
    const double raw = snmp_value_to_double(measure.kept_snmp_value());
    if (is_missing_value(raw))
        return;
    const double scaled = raw * measure.scaling().multiplier() + measure.scaling().adder();
    if (!std::isfinite(scaled))
        return;
    std::vector<uint8_t>& storage = storage_of(measure, *this);
    blob_le::put_i32(storage.data(), saturate_to_int32(array_round(scaled)));
    measure.set_value_time(time);
}

// The base's scaled double rounded as a stored index would be, so a shown value matches the index
// kept.
double qlm_snmp_measure_type_array::get_scaled_value(
    const qlm_snmp_measure_reading& measure) const {
    const double scaled = qlm_snmp_measure_type::get_scaled_value(measure);
    return is_missing_value(scaled) ? missing_value : array_round(scaled);
}

snmp_value qlm_snmp_measure_type_array::get_scaled_snmp_value(
    const qlm_snmp_measure_reading& measure) const {
    return snmp_value::from_double(get_scaled_value(measure));
}

// Four zero bytes, index 0.
std::vector<uint8_t> qlm_snmp_measure_type_array::new_value() const {
    return std::vector<uint8_t>(int32_size, 0);
}

size_t qlm_snmp_measure_type_array::value_size() const {
    return int32_size;
}

// The stored int32 indexes m_value_names through at(); a null entry gives empty text.
std::string qlm_snmp_measure_type_array::value_to_text(const std::vector<uint8_t>& value) const {
    if (value.size() != int32_size)
        return {};
    const qlm_snmp_named_object* name = m_value_names.at(blob_le::get_i32(value.data()));
    return name ? name->name() : std::string();
}

double qlm_snmp_measure_type_array::value_to_double(const std::vector<uint8_t>& value) const {
    if (value.size() != int32_size)
        return missing_value;
    return blob_le::get_i32(value.data());
}

// A malformed block is written as index 0 rather than failing the write.
int qlm_snmp_measure_type_array::write_value(config_blob& blob,
                                             const qlm_snmp_measure_reading& measure) const {
    const std::vector<uint8_t>& value = measure.value();
    return write_int(blob, value.size() == int32_size ? blob_le::get_i32(value.data()) : 0);
}

// read_int gives the index, which replaces any block of another size with a 4-byte one.
int qlm_snmp_measure_type_array::read_value(config_blob& blob,
                                            qlm_snmp_measure_reading& measure) const {
    int32_t index = 0;
    if (int rc = read_int(blob, index))
        return rc;
    std::vector<uint8_t> block(int32_size);
    blob_le::put_i32(block.data(), index);
    measure.value() = std::move(block);
    return config_ok;
}

// The value is rounded and saturated as set_from_snmp rounds it, so 2.9999999 equals a threshold
// of 3.
int qlm_snmp_measure_type_array::compare(const qlm_snmp_named_object*,
                                         const std::vector<uint8_t>& threshold, int32_t comparer,
                                         int64_t, double value) const {
    if (threshold.size() != int32_size || is_missing_value(value))
        return 0;
    return relation_holds(saturate_to_int32(array_round(value)), blob_le::get_i32(threshold.data()),
                          comparer);
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_type_Counter

qlm_snmp_measure_type_Counter::qlm_snmp_measure_type_Counter() = default;

// Besides the float fields, keeps the ids of the calc, volume and speed measure types tied to this
// counter.
qlm_snmp_measure_type_Counter::qlm_snmp_measure_type_Counter(int32_t id, std::string name,
                                                             int32_t icon_index, std::string unit,
                                                             int32_t calc_measure_type_id,
                                                             int32_t volume_measure_type_id,
                                                             int32_t speed_measure_type_id)
    : qlm_snmp_measure_type_float(id, std::move(name), icon_index, std::move(unit)),
      m_calc_measure_type_id(calc_measure_type_id),
      m_volume_measure_type_id(volume_measure_type_id),
      m_speed_measure_type_id(speed_measure_type_id) {}

qlm_snmp_measure_type_Counter::~qlm_snmp_measure_type_Counter() = default;

int32_t qlm_snmp_measure_type_Counter::kind() const {
    return kind_measure_type_Counter;
}

// The three ids follow the unit in this order; deserialize must read them the same way.
int qlm_snmp_measure_type_Counter::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_measure_type_float::serialize(blob))
        return rc;
    if (int rc = write_int(blob, m_calc_measure_type_id))
        return rc;
    if (int rc = write_int(blob, m_volume_measure_type_id))
        return rc;
    return write_int(blob, m_speed_measure_type_id);
}

int qlm_snmp_measure_type_Counter::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_measure_type_float::deserialize(blob, config))
        return rc;
    if (int rc = read_int(blob, m_calc_measure_type_id))
        return rc;
    if (int rc = read_int(blob, m_volume_measure_type_id))
        return rc;
    return read_int(blob, m_speed_measure_type_id);
}

// Example: an unscaled Counter64 reading of 2^53 + 1 is stored exactly, while a scaled one passes
// through a double and is saturated; a NaN result leaves both value and time unchanged.
void qlm_snmp_measure_type_Counter::set_from_snmp(qlm_snmp_measure_reading& measure,
                                                  int64_t time) const {
    const int64_t raw = snmp_value_to_int64(measure.kept_snmp_value());
    int64_t value = raw;
    // Unscaled readings stay exact; a double would lose a Counter64 above 2^53.
    if (measure.scaling().multiplier() != 1.0 || measure.scaling().adder() != 0.0) {
        const double scaled =
            static_cast<double>(raw) * measure.scaling().multiplier() + measure.scaling().adder();
        if (std::isnan(scaled))
            return;
        value = saturate_to_int64(scaled);
    }
    // Base value_size is 8, the same as int64_size, so the block is sized for the int64 written.
    std::vector<uint8_t>& storage = storage_of(measure, *this);
    blob_le::put_i64(storage.data(), value);
    measure.set_value_time(time);
}

// The stored int64 reinterpreted as an unsigned counter64; a malformed block gives 0, and a
// negative stored value becomes a large unsigned one.
snmp_value qlm_snmp_measure_type_Counter::get_snmp_value(
    const qlm_snmp_measure_reading& measure) const {
    const std::vector<uint8_t>& value = measure.value();
    const int64_t stored = value.size() == int64_size ? blob_le::get_i64(value.data()) : 0;
    return snmp_value::counter64(static_cast<uint64_t>(stored));
}

std::string qlm_snmp_measure_type_Counter::value_to_text(const std::vector<uint8_t>& value) const {
    if (value.size() != int64_size)
        return {};
    return int64_text(blob_le::get_i64(value.data()));
}

// Values above 2^53 lose precision in the double.
double qlm_snmp_measure_type_Counter::value_to_double(const std::vector<uint8_t>& value) const {
    if (value.size() != int64_size)
        return missing_value;
    return static_cast<double>(blob_le::get_i64(value.data()));
}

// A malformed block is written as the fresh 8 zero bytes, so read_value always finds exactly 8.
int qlm_snmp_measure_type_Counter::write_value(config_blob& blob,
                                               const qlm_snmp_measure_reading& measure) const {
    if (measure.value().size() != int64_size)
        return write_blob(blob, new_value());
    return write_blob(blob, measure.value());
}

int qlm_snmp_measure_type_Counter::read_value(config_blob& blob,
                                              qlm_snmp_measure_reading& measure) const {
    return read_counted_value(blob, measure, int64_size);
}

// The value is floored before comparing, so 9.7 compared greater-or-equal with a threshold of 10
// is false.
int qlm_snmp_measure_type_Counter::compare(const qlm_snmp_named_object*,
                                           const std::vector<uint8_t>& threshold, int32_t comparer,
                                           int64_t, double value) const {
    if (threshold.size() != int64_size || is_missing_value(value))
        return 0;
    return relation_holds(std::floor(value),
                          static_cast<double>(blob_le::get_i64(threshold.data())), comparer);
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_type_CounterCalc

qlm_snmp_measure_type_CounterCalc::qlm_snmp_measure_type_CounterCalc() = default;

// A calc type adds no fields; its record lives in each measure's block.
qlm_snmp_measure_type_CounterCalc::qlm_snmp_measure_type_CounterCalc(int32_t id, std::string name,
                                                                     int32_t icon_index,
                                                                     std::string unit)
    : qlm_snmp_measure_type_float(id, std::move(name), icon_index, std::move(unit)) {}

qlm_snmp_measure_type_CounterCalc::~qlm_snmp_measure_type_CounterCalc() = default;

int32_t qlm_snmp_measure_type_CounterCalc::kind() const {
    return kind_measure_type_CounterCalc;
}

void qlm_snmp_measure_type_CounterCalc::set_from_snmp(qlm_snmp_measure_reading& measure,
                                                      int64_t time) const {
    // A calc measure is only ever computed from its counter; a double written over the
    // record would corrupt it, so only the time is taken.
    measure.set_value_time(time);
}

// A Counter source with an 8-byte block gives its exact int64; any other source goes through its
// type's value_to_double and is saturated, and a missing value leaves the record untouched.
void qlm_snmp_measure_type_CounterCalc::set_from_source(
    qlm_snmp_measure_reading& measure, const qlm_snmp_measure_reading& source) const {
    const qlm_snmp_measure_type* source_type = source.scaling().measure_type();
    if (!source_type)
        return;
    int64_t reading = 0;
    if (source_type->kind() == kind_measure_type_Counter && source.value().size() == int64_size) {
        reading = blob_le::get_i64(source.value().data());
    } else {
        const double value = source_type->value_to_double(source.value());
        if (is_missing_value(value))
            return;
        reading = saturate_to_int64(value);
    }
    // A wrong-sized block becomes a fresh record, so the first reading after it gives no delta.
    std::vector<uint8_t>& storage = storage_of(measure, *this);
    qlm_snmp_counter_calc_value record = qlm_snmp_counter_calc_value::from_bytes(storage);
    // The source's value time drives update: a time no later than the last one only replaces
    // total.
    record.update(reading, source.value_time());
    storage = record.to_bytes();
    measure.set_value_time(source.value_time());
}

// The record's total as a counter64; a malformed block reads as the zero record and gives 0.
snmp_value qlm_snmp_measure_type_CounterCalc::get_snmp_value(
    const qlm_snmp_measure_reading& measure) const {
    const auto record = qlm_snmp_counter_calc_value::from_bytes(measure.value());
    return snmp_value::counter64(static_cast<uint64_t>(record.total));
}

// All-zero bytes of the record's size, which update treats as fresh.
std::vector<uint8_t> qlm_snmp_measure_type_CounterCalc::new_value() const {
    return std::vector<uint8_t>(qlm_snmp_counter_calc_value::stored_size, 0);
}

size_t qlm_snmp_measure_type_CounterCalc::value_size() const {
    return qlm_snmp_counter_calc_value::stored_size;
}

std::string qlm_snmp_measure_type_CounterCalc::value_to_text(
    const std::vector<uint8_t>& value) const {
    if (value.size() != qlm_snmp_counter_calc_value::stored_size)
        return {};
    return int64_text(qlm_snmp_counter_calc_value::from_bytes(value).total);
}

double qlm_snmp_measure_type_CounterCalc::value_to_double(const std::vector<uint8_t>& value) const {
    if (value.size() != qlm_snmp_counter_calc_value::stored_size)
        return missing_value;
    return static_cast<double>(qlm_snmp_counter_calc_value::from_bytes(value).total);
}

// Writes the whole record, or a fresh one when the block is malformed, so wrap state survives a
// save.
int qlm_snmp_measure_type_CounterCalc::write_value(config_blob& blob,
                                                   const qlm_snmp_measure_reading& measure) const {
    if (measure.value().size() != value_size())
        return write_blob(blob, new_value());
    return write_blob(blob, measure.value());
}

// Only a block of exactly the record's size is accepted.
int qlm_snmp_measure_type_CounterCalc::read_value(config_blob& blob,
                                                  qlm_snmp_measure_reading& measure) const {
    return read_counted_value(blob, measure, value_size());
}

// Defers to the base, whose virtual threshold_size() here is the record's size.
int qlm_snmp_measure_type_CounterCalc::compare(const qlm_snmp_named_object* check,
                                               const std::vector<uint8_t>& threshold,
                                               int32_t comparer, int64_t time, double value) const {
    return qlm_snmp_measure_type::compare(check, threshold, comparer, time, value);
}

// Always 0: an accumulated check on a calc measure never fires.
int qlm_snmp_measure_type_CounterCalc::compare_accumulated(const qlm_snmp_named_object*,
                                                           const std::vector<uint8_t>&, int32_t,
                                                           int64_t, double) const {
    return 0;
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_type_CounterVolume

qlm_snmp_measure_type_CounterVolume::qlm_snmp_measure_type_CounterVolume() = default;

// The value is a double of megabytes; checks keep a period record as threshold and state.
qlm_snmp_measure_type_CounterVolume::qlm_snmp_measure_type_CounterVolume(int32_t id,
                                                                         std::string name,
                                                                         int32_t icon_index,
                                                                         std::string unit)
    : qlm_snmp_measure_type_float(id, std::move(name), icon_index, std::move(unit)) {}

qlm_snmp_measure_type_CounterVolume::~qlm_snmp_measure_type_CounterVolume() = default;

int32_t qlm_snmp_measure_type_CounterVolume::kind() const {
    return kind_measure_type_CounterVolume;
}

// Layout: int32 unit_code at 0, int32 reserved at 4, int64 period_start at 8, int64 amount at 16;
// a wrong-sized block gives the default record.
qlm_snmp_measure_type_CounterVolume::period_record
qlm_snmp_measure_type_CounterVolume::period_record::from_bytes(const std::vector<uint8_t>& bytes) {
    period_record r;
    if (bytes.size() != period_record_size)
        return r;
    r.unit_code = blob_le::get_i32(bytes.data());
    r.reserved = blob_le::get_i32(bytes.data() + 4);
    r.period_start = blob_le::get_i64(bytes.data() + 8);
    r.amount = blob_le::get_i64(bytes.data() + 16);
    return r;
}

// Writes the same layout from_bytes reads, so the two must change together.
std::vector<uint8_t> qlm_snmp_measure_type_CounterVolume::period_record::to_bytes() const {
    std::vector<uint8_t> bytes(period_record_size);
    blob_le::put_i32(bytes.data(), unit_code);
    blob_le::put_i32(bytes.data() + 4, reserved);
    blob_le::put_i64(bytes.data() + 8, period_start);
    blob_le::put_i64(bytes.data() + 16, amount);
    return bytes;
}

// Example: a delta of 3,500,000 bytes gives 3 megabytes (3 x 1,048,576 = 3,145,728), since integer
// division truncates toward zero; a source that is not a calc measure leaves the value and time as
// they were.
void qlm_snmp_measure_type_CounterVolume::set_from_source(
    qlm_snmp_measure_reading& measure, const qlm_snmp_measure_reading& source) const {
    qlm_snmp_counter_calc_value record;
    if (!source_calc_record(source, record))
        return;
    constexpr int64_t megabyte = 1024 * 1024;
    const int64_t megabytes = record.delta() / megabyte;
    std::vector<uint8_t>& storage = storage_of(measure, *this);
    blob_le::put_double(storage.data(), static_cast<double>(megabytes));
    measure.set_value_time(source.value_time());
}

// Missing gives a null SNMP value; otherwise the double is saturated to int64 and reinterpreted as
// an unsigned counter64.
snmp_value qlm_snmp_measure_type_CounterVolume::get_snmp_value(
    const qlm_snmp_measure_reading& measure) const {
    const double value = stored_double(measure.value());
    if (is_missing_value(value))
        return snmp_value::null();
    return snmp_value::counter64(static_cast<uint64_t>(saturate_to_int64(value)));
}

// The check state starts as a default period record rather than an empty block.
std::vector<uint8_t> qlm_snmp_measure_type_CounterVolume::new_check_state() const {
    return period_record{}.to_bytes();
}

size_t qlm_snmp_measure_type_CounterVolume::check_state_size() const {
    return period_record_size;
}

// Thresholds are period records, whose amount compare reads, not value-shaped doubles.
std::vector<uint8_t> qlm_snmp_measure_type_CounterVolume::new_threshold() const {
    return period_record{}.to_bytes();
}

size_t qlm_snmp_measure_type_CounterVolume::threshold_size() const {
    return period_record_size;
}

// A period-record-sized block, such as a threshold, shows its amount; any other block is formatted
// as a float value.
std::string qlm_snmp_measure_type_CounterVolume::value_to_text(
    const std::vector<uint8_t>& value) const {
    if (value.size() == period_record_size)
        return int64_text(period_record::from_bytes(value).amount);
    return qlm_snmp_measure_type_float::value_to_text(value);
}

// The amount of a period-record-sized block, otherwise the stored double.
double qlm_snmp_measure_type_CounterVolume::value_to_double(
    const std::vector<uint8_t>& value) const {
    if (value.size() == period_record_size) {
        return static_cast<double>(period_record::from_bytes(value).amount);
    }
    return stored_double(value);
}

// A malformed block is written as new_value, 8 zero bytes, matching what read_value accepts.
int qlm_snmp_measure_type_CounterVolume::write_value(
    config_blob& blob, const qlm_snmp_measure_reading& measure) const {
    if (measure.value().size() != double_size)
        return write_blob(blob, new_value());
    return write_blob(blob, measure.value());
}

int qlm_snmp_measure_type_CounterVolume::read_value(config_blob& blob,
                                                    qlm_snmp_measure_reading& measure) const {
    return read_counted_value(blob, measure, double_size);
}

// Example: a value of 120.0 with comparer greater and a threshold amount of 100 gives 1.
int qlm_snmp_measure_type_CounterVolume::compare(const qlm_snmp_named_object*,
                                                 const std::vector<uint8_t>& threshold,
                                                 int32_t comparer, int64_t, double value) const {
    // The threshold is the amount of the period record, not its first 8 bytes (those hold
    // the unit code).
    if (threshold.size() != period_record_size || is_missing_value(value))
        return 0;
    return relation_holds(value, static_cast<double>(period_record::from_bytes(threshold).amount),
                          comparer);
}

// Always 0: an accumulated check on a volume measure never fires.
int qlm_snmp_measure_type_CounterVolume::compare_accumulated(const qlm_snmp_named_object*,
                                                             const std::vector<uint8_t>&, int32_t,
                                                             int64_t, double) const {
    return 0;
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_type_CounterSpeed

qlm_snmp_measure_type_CounterSpeed::qlm_snmp_measure_type_CounterSpeed() = default;

// The value is a double speed computed from a calc measure's record.
qlm_snmp_measure_type_CounterSpeed::qlm_snmp_measure_type_CounterSpeed(int32_t id, std::string name,
                                                                       int32_t icon_index,
                                                                       std::string unit)
    : qlm_snmp_measure_type_float(id, std::move(name), icon_index, std::move(unit)) {}

qlm_snmp_measure_type_CounterSpeed::~qlm_snmp_measure_type_CounterSpeed() = default;

int32_t qlm_snmp_measure_type_CounterSpeed::kind() const {
    return kind_measure_type_CounterSpeed;
}

// Example: 26,214,400 bytes over 10 seconds gives 2,621,440 bytes per second, then / 131,072 (128
// x 1024) = 20 megabits per second. A fresh record has equal times, so the speed is 0.
void qlm_snmp_measure_type_CounterSpeed::set_from_source(
    qlm_snmp_measure_reading& measure, const qlm_snmp_measure_reading& source) const {
    qlm_snmp_counter_calc_value record;
    if (!source_calc_record(source, record))
        return;
    const int64_t seconds = wrapping_sub(record.current_time, record.previous_time);
    // Bytes per second, then megabits per second.
    const double speed =
        seconds > 0 ? static_cast<double>(record.delta() / seconds) / 128.0 / 1024.0 : 0.0;
    std::vector<uint8_t>& storage = storage_of(measure, *this);
    blob_le::put_double(storage.data(), speed);
    measure.set_value_time(source.value_time());
}

// The speed times 10000 as a counter64, so four decimal places survive as an integer: 20.5 gives
// 205000.
snmp_value qlm_snmp_measure_type_CounterSpeed::get_snmp_value(
    const qlm_snmp_measure_reading& measure) const {
    const double value = stored_double(measure.value());
    if (is_missing_value(value))
        return snmp_value::null();
    return snmp_value::counter64(static_cast<uint64_t>(saturate_to_int64(value * 10000.0)));
}

// A malformed block is written as the fresh 8 zero bytes, matching what read_value accepts.
int qlm_snmp_measure_type_CounterSpeed::write_value(config_blob& blob,
                                                    const qlm_snmp_measure_reading& measure) const {
    if (measure.value().size() != double_size)
        return write_blob(blob, new_value());
    return write_blob(blob, measure.value());
}

// Only an 8-byte block is taken; any other size leaves the measure's value unchanged.
int qlm_snmp_measure_type_CounterSpeed::read_value(config_blob& blob,
                                                   qlm_snmp_measure_reading& measure) const {
    return read_counted_value(blob, measure, double_size);
}
