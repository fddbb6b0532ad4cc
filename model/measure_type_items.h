#pragma once
// Measure types: the value model of a measure. A type says how a measure's value is stored,
// computed from the SNMP value last read (or from the source measure), shown, written to
// and read from a blob, what a threshold of a control value looks like, and how a measured
// value compares with a threshold.
//
// Value storage, thresholds and check states are byte blocks in their stored little-endian
// form, so that write_value/read_value move them unchanged. Doubles that are not finite and
// the missing value (missing_value of snmp_value.h) never reach an integer conversion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/named_object.h"
#include "model/owned_list.h"
#include "model/snmp_value.h"

class qlm_snmp_measure_type;

// The scaling a measure or a measure template applies to a raw value (raw value x
// multiplier + adder), and the type of its value.
class qlm_snmp_measure_scaling {
  public:
    double multiplier() const { return m_multiplier; }
    void set_multiplier(double multiplier) { m_multiplier = multiplier; }
    qlm_snmp_measure_type* measure_type() const { return m_measure_type; }
    double adder() const { return m_adder; }
    void set_adder(double adder) { m_adder = adder; }

  protected:
    qlm_snmp_measure_scaling() = default;
    qlm_snmp_measure_scaling(double multiplier, qlm_snmp_measure_type* measure_type, double adder)
        : m_multiplier(multiplier), m_measure_type(measure_type), m_adder(adder) {}
    ~qlm_snmp_measure_scaling() = default;
    qlm_snmp_measure_scaling(const qlm_snmp_measure_scaling&) = default;
    qlm_snmp_measure_scaling& operator=(const qlm_snmp_measure_scaling&) = default;

    double m_multiplier = 1.0;
    qlm_snmp_measure_type* m_measure_type = nullptr;
    double m_adder = 0.0;
};

// The running value of a measure beside the measure's scaling: what a measure type reads
// and writes of a measure.
class qlm_snmp_measure_reading {
  public:
    qlm_snmp_measure_reading(const qlm_snmp_measure_reading&) = delete;
    qlm_snmp_measure_reading& operator=(const qlm_snmp_measure_reading&) = delete;

    const qlm_snmp_measure_scaling& scaling() const { return m_scaling; }

    // The SNMP value last read, never stored in the configuration blob.
    const snmp_value& kept_snmp_value() const { return m_kept_value; }
    void set_kept_snmp_value(snmp_value value) { m_kept_value = std::move(value); }
    // The value storage: a block of the measure type's value_size, in the little-endian
    // form that write_value stores; empty without a measure type.
    const std::vector<uint8_t>& value() const { return m_value; }
    std::vector<uint8_t>& value() { return m_value; }
    int64_t value_time() const { return m_value_time; }
    void set_value_time(int64_t time) { m_value_time = time; }

  protected:
    // The scaling belongs to the same measure and lives as long as this part of it.
    explicit qlm_snmp_measure_reading(const qlm_snmp_measure_scaling& scaling)
        : m_scaling(scaling) {}
    ~qlm_snmp_measure_reading() = default;

  private:
    const qlm_snmp_measure_scaling& m_scaling;
    snmp_value m_kept_value;
    std::vector<uint8_t> m_value;
    int64_t m_value_time = 0;
};

// The display name of a comparer code ("больше"; "неравно" for unknown codes).
const char* comparer_name(int32_t code);

// The running state of a calc measure: the last two readings of its counter and the totals
// that survive a 32-bit wrap. Stored as seven little-endian int64 in this order.
struct qlm_snmp_counter_calc_value {
    int64_t current_reading = 0;
    int64_t previous_reading = 0;
    int64_t current_time = 0;
    int64_t previous_time = 0;
    int64_t wrap_offset = 0;
    int64_t total = 0;  // current reading + wrap offset
    int64_t previous_total = 0;

    static constexpr size_t stored_size = 56;

    // Takes a new reading of the counter at a time (the time of the counter's value).
    // A drop between two readings that both fit in 32 bits is one Counter32 wrap; any other
    // drop is a reset: that reading gives no delta and becomes the new base. The first
    // reading of a fresh record is the base as well.
    void update(int64_t reading, int64_t time);
    // total - previous total.
    int64_t delta() const;

    static qlm_snmp_counter_calc_value from_bytes(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> to_bytes() const;
};
static_assert(sizeof(qlm_snmp_counter_calc_value) == qlm_snmp_counter_calc_value::stored_size);

// The array rounding: floor(x + 1e-7) when x > 0, else ceil(x - 1e-7).
double array_round(double value);
// True for NaN, infinities and the missing value.
bool is_missing_value(double value);

// The plain type: a double value, no text, and no value for the data tables.
class qlm_snmp_measure_type : public qlm_snmp_named_object {
  public:
    qlm_snmp_measure_type();
    qlm_snmp_measure_type(int32_t id, std::string name, int32_t icon_index);
    ~qlm_snmp_measure_type() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

    // Computes the measure's value from its kept SNMP value; stores it and the time.
    virtual void set_from_snmp(qlm_snmp_measure_reading& measure, int64_t time) const;
    // Computes the measure's value from its source measure.
    virtual void set_from_source(qlm_snmp_measure_reading& measure,
                                 const qlm_snmp_measure_reading& source) const;
    virtual snmp_value get_snmp_value(const qlm_snmp_measure_reading& measure) const;
    // snmp_syntax_double holding the scaled value.
    virtual snmp_value get_scaled_snmp_value(const qlm_snmp_measure_reading& measure) const;
    virtual double get_scaled_value(const qlm_snmp_measure_reading& measure) const;
    virtual std::vector<uint8_t> new_value() const;
    virtual size_t value_size() const;
    // An empty block when the type keeps no check state.
    virtual std::vector<uint8_t> new_check_state() const;
    virtual size_t check_state_size() const;
    // The value storage form, unless the type says otherwise.
    virtual std::vector<uint8_t> new_threshold() const;
    virtual size_t threshold_size() const;
    // The text of a value storage or threshold block (UTF-8); empty for a block of
    // another size.
    virtual std::string value_to_text(const std::vector<uint8_t>& value) const;
    // missing_value means no value (also for a block of another size).
    virtual double value_to_double(const std::vector<uint8_t>& value) const;
    virtual int write_value(config_blob& blob, const qlm_snmp_measure_reading& measure) const;
    // Refuses (config_error_block_size) a stored block of another size.
    virtual int read_value(config_blob& blob, qlm_snmp_measure_reading& measure) const;
    // 1 when "value <comparer> threshold" holds, else 0. A missing value, a threshold
    // block of another size and an unknown comparer never hold. check is the check or the
    // control value asking; time is the time of the value.
    virtual int compare(const qlm_snmp_named_object* check, const std::vector<uint8_t>& threshold,
                        int32_t comparer, int64_t time, double value) const;

  protected:
    // The double of value storage, missing_value for a block of another size.
    static double stored_double(const std::vector<uint8_t>& value);
    // The scaling rule of the base family: atof of the value's text x m + a.
    static double scaled_text_value(const qlm_snmp_measure_reading& measure);
};

// A double with a unit of measurement.
class qlm_snmp_measure_type_float : public qlm_snmp_measure_type {
  public:
    qlm_snmp_measure_type_float();
    qlm_snmp_measure_type_float(int32_t id, std::string name, int32_t icon_index, std::string unit);
    ~qlm_snmp_measure_type_float() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

    std::string value_to_text(const std::vector<uint8_t>& value) const override;
    double value_to_double(const std::vector<uint8_t>& value) const override;

    const std::string& unit() const { return m_unit; }
    void set_unit(std::string unit) { m_unit = std::move(unit); }

  private:
    std::string m_unit;
};

// An index into a list of value names ("Замкнуто", "Разомкнуто").
class qlm_snmp_measure_type_array : public qlm_snmp_measure_type {
  public:
    qlm_snmp_measure_type_array();
    qlm_snmp_measure_type_array(int32_t id, std::string name, int32_t icon_index);
    ~qlm_snmp_measure_type_array() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

    void set_from_snmp(qlm_snmp_measure_reading& measure, int64_t time) const override;
    snmp_value get_scaled_snmp_value(const qlm_snmp_measure_reading& measure) const override;
    double get_scaled_value(const qlm_snmp_measure_reading& measure) const override;
    std::vector<uint8_t> new_value() const override;
    size_t value_size() const override;
    std::string value_to_text(const std::vector<uint8_t>& value) const override;
    double value_to_double(const std::vector<uint8_t>& value) const override;
    int write_value(config_blob& blob, const qlm_snmp_measure_reading& measure) const override;
    int read_value(config_blob& blob, qlm_snmp_measure_reading& measure) const override;
    int compare(const qlm_snmp_named_object* check, const std::vector<uint8_t>& threshold,
                int32_t comparer, int64_t time, double value) const override;

    int value_name_count() const { return m_value_names.count(); }
    qlm_snmp_named_object* value_name_at(int index) const { return m_value_names.at(index); }
    qlm_snmp_named_object* append_value_name(std::unique_ptr<qlm_snmp_named_object> name) {
        return m_value_names.append(std::move(name));
    }
    bool remove_value_name_at(int index) { return m_value_names.remove_at(index); }

  private:
    OwnedList<qlm_snmp_named_object> m_value_names;
};

// A raw counter reading as int64; its measures bring a calc, a volume and a speed measure.
class qlm_snmp_measure_type_Counter : public qlm_snmp_measure_type_float {
  public:
    qlm_snmp_measure_type_Counter();
    qlm_snmp_measure_type_Counter(int32_t id, std::string name, int32_t icon_index,
                                  std::string unit, int32_t calc_measure_type_id,
                                  int32_t volume_measure_type_id, int32_t speed_measure_type_id);
    ~qlm_snmp_measure_type_Counter() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

    void set_from_snmp(qlm_snmp_measure_reading& measure, int64_t time) const override;
    snmp_value get_snmp_value(const qlm_snmp_measure_reading& measure) const override;
    std::string value_to_text(const std::vector<uint8_t>& value) const override;
    double value_to_double(const std::vector<uint8_t>& value) const override;
    int write_value(config_blob& blob, const qlm_snmp_measure_reading& measure) const override;
    int read_value(config_blob& blob, qlm_snmp_measure_reading& measure) const override;
    int compare(const qlm_snmp_named_object* check, const std::vector<uint8_t>& threshold,
                int32_t comparer, int64_t time, double value) const override;

    // -1 when none. The volume and speed fields are treated alike: each gives a visible
    // derived measure fed by the calc measure.
    int32_t calc_measure_type_id() const { return m_calc_measure_type_id; }
    void set_calc_measure_type_id(int32_t id) { m_calc_measure_type_id = id; }
    int32_t volume_measure_type_id() const { return m_volume_measure_type_id; }
    void set_volume_measure_type_id(int32_t id) { m_volume_measure_type_id = id; }
    int32_t speed_measure_type_id() const { return m_speed_measure_type_id; }
    void set_speed_measure_type_id(int32_t id) { m_speed_measure_type_id = id; }

  private:
    int32_t m_calc_measure_type_id = -1;
    int32_t m_volume_measure_type_id = -1;
    int32_t m_speed_measure_type_id = -1;
};

// The calc record of a counter: readings, times and wrap-safe totals.
class qlm_snmp_measure_type_CounterCalc : public qlm_snmp_measure_type_float {
  public:
    qlm_snmp_measure_type_CounterCalc();
    qlm_snmp_measure_type_CounterCalc(int32_t id, std::string name, int32_t icon_index,
                                      std::string unit);
    ~qlm_snmp_measure_type_CounterCalc() override;

    int32_t kind() const override;

    void set_from_snmp(qlm_snmp_measure_reading& measure, int64_t time) const override;
    void set_from_source(qlm_snmp_measure_reading& measure,
                         const qlm_snmp_measure_reading& source) const override;
    snmp_value get_snmp_value(const qlm_snmp_measure_reading& measure) const override;
    std::vector<uint8_t> new_value() const override;
    size_t value_size() const override;
    std::string value_to_text(const std::vector<uint8_t>& value) const override;
    double value_to_double(const std::vector<uint8_t>& value) const override;
    int write_value(config_blob& blob, const qlm_snmp_measure_reading& measure) const override;
    int read_value(config_blob& blob, qlm_snmp_measure_reading& measure) const override;
    int compare(const qlm_snmp_named_object* check, const std::vector<uint8_t>& threshold,
                int32_t comparer, int64_t time, double value) const override;
    // Kept for the slot order; nothing calls it.
    virtual int compare_accumulated(const qlm_snmp_named_object* check,
                                    const std::vector<uint8_t>& threshold, int32_t comparer,
                                    int64_t time, double value) const;
};

// The volume of a counter between two readings, in whole megabytes.
//
// Its thresholds and check states are 24-byte period records: int32 period unit code,
// int32 reserved, int64 period start, int64 amount (whole megabytes). A check compares the
// measured volume with the amount.
class qlm_snmp_measure_type_CounterVolume : public qlm_snmp_measure_type_float {
  public:
    qlm_snmp_measure_type_CounterVolume();
    qlm_snmp_measure_type_CounterVolume(int32_t id, std::string name, int32_t icon_index,
                                        std::string unit);
    ~qlm_snmp_measure_type_CounterVolume() override;

    int32_t kind() const override;

    void set_from_source(qlm_snmp_measure_reading& measure,
                         const qlm_snmp_measure_reading& source) const override;
    snmp_value get_snmp_value(const qlm_snmp_measure_reading& measure) const override;
    std::vector<uint8_t> new_check_state() const override;
    size_t check_state_size() const override;
    std::vector<uint8_t> new_threshold() const override;
    size_t threshold_size() const override;
    // Also reads a 24-byte threshold block (its amount).
    std::string value_to_text(const std::vector<uint8_t>& value) const override;
    double value_to_double(const std::vector<uint8_t>& value) const override;
    int write_value(config_blob& blob, const qlm_snmp_measure_reading& measure) const override;
    int read_value(config_blob& blob, qlm_snmp_measure_reading& measure) const override;
    int compare(const qlm_snmp_named_object* check, const std::vector<uint8_t>& threshold,
                int32_t comparer, int64_t time, double value) const override;
    // Kept for the slot order; nothing calls it.
    virtual int compare_accumulated(const qlm_snmp_named_object* check,
                                    const std::vector<uint8_t>& threshold, int32_t comparer,
                                    int64_t time, double value) const;

    static constexpr size_t period_record_size = 24;
    struct period_record {
        int32_t unit_code = 2;
        int32_t reserved = 0;
        int64_t period_start = 0;
        int64_t amount = 0;
        static period_record from_bytes(const std::vector<uint8_t>& bytes);
        std::vector<uint8_t> to_bytes() const;
    };
};

// The speed of a counter between two readings (total bytes per second / 128 / 1024).
class qlm_snmp_measure_type_CounterSpeed : public qlm_snmp_measure_type_float {
  public:
    qlm_snmp_measure_type_CounterSpeed();
    qlm_snmp_measure_type_CounterSpeed(int32_t id, std::string name, int32_t icon_index,
                                       std::string unit);
    ~qlm_snmp_measure_type_CounterSpeed() override;

    int32_t kind() const override;

    void set_from_source(qlm_snmp_measure_reading& measure,
                         const qlm_snmp_measure_reading& source) const override;
    snmp_value get_snmp_value(const qlm_snmp_measure_reading& measure) const override;
    int write_value(config_blob& blob, const qlm_snmp_measure_reading& measure) const override;
    int read_value(config_blob& blob, qlm_snmp_measure_reading& measure) const override;
};
