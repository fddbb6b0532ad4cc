#pragma once
// The items of the configuration: one class family rooted in qlm_snmp_named_object (device
// types with their measure and trap templates, devices with their measures and traps,
// groups, checks, control values, notification profiles and measure types), and the two
// plain records qlm_snmp_access_entry and qlm_snmp_oid_value.
//
// Every item writes itself into the configuration blob (serialize) and reads itself back
// (deserialize, with the configuration it belongs to for looking references up by id).
// Both return 0 or the first config_error code and stop at the first error.
//
// Ownership: the configuration owns every item through the lists; a list hands out raw
// pointers, and a removed item stays alive until its list is destroyed (owned_list.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/config_blob.h"
#include "model/owned_list.h"
#include "model/snmp_value.h"

class qlm_snmp_config;
class qlm_snmp_measure_type;
class qlm_snmp_group_item;
class qlm_snmp_measure;
class qlm_snmp_control_value;
class qlm_snmp_alarm;
class qlm_snmp_device_type;
class qlm_snmp_device_common;
class qlm_snmp_measure_type_Counter;

// The class of an item: the result of kind() and the first int of every item record.
enum object_kind : int32_t {
    kind_named_object = 0,
    kind_named_item = 1,
    kind_named_item_with_oid = 2,
    kind_device_common = 3,
    kind_measure_type = 4,
    kind_measure_common = 5,
    kind_trap_common = 6,
    kind_device_type = 7,
    kind_control_value = 8,
    kind_alarm = 9,
    kind_device = 11,
    kind_group_item = 12,
    kind_measure = 13,
    kind_trap = 14,
    kind_measure_type_float = 15,
    kind_measure_type_array = 16,
    kind_measure_type_Counter = 17,
    kind_measure_type_CounterCalc = 18,
    kind_measure_type_CounterVolume = 19,
    kind_measure_type_CounterSpeed = 20,
    kind_measure_control_value = 21,
    kind_trap_value_common = 22,
    kind_trap_value_fiter = 23,
    kind_trap_value = 24,
};

// Comparison of a measured value (left) with a threshold (right).
enum comparer_code : int32_t {
    comparer_equal = 0,
    comparer_not_equal = 1,
    comparer_greater = 2,
    comparer_less = 3,
    comparer_greater_or_equal = 4,
    comparer_less_or_equal = 5,
};

// The detection function code that makes the polling engine read a device over 1-Wire.
inline constexpr int32_t detection_function_one_wire = 6;

// What a trap variable appends to an alarm text.
enum value_source_code : int32_t {
    value_source_all = -1,   // "Все": nothing (never stored by the editor)
    value_source_value = 0,  // "Значение": the received value as text
    value_source_oid = 1,    // "Oid": the received variable's OID as dotted text
};

// ---------------------------------------------------------------------------------------

class qlm_snmp_named_object {
  public:
    qlm_snmp_named_object();
    qlm_snmp_named_object(int32_t id, std::string name, int32_t icon_index);
    virtual ~qlm_snmp_named_object();
    qlm_snmp_named_object(const qlm_snmp_named_object&) = delete;
    qlm_snmp_named_object& operator=(const qlm_snmp_named_object&) = delete;

    virtual int32_t kind() const;
    virtual int serialize(config_blob& blob) const;
    virtual int deserialize(config_blob& blob, qlm_snmp_config& config);

    int32_t id() const { return m_id; }
    void set_id(int32_t id) { m_id = id; }
    const std::string& name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }
    int32_t icon_index() const { return m_icon_index; }
    void set_icon_index(int32_t icon_index) { m_icon_index = icon_index; }

  private:
    int32_t m_id = 0;
    std::string m_name;
    int32_t m_icon_index = 0;
};

// Order by name, byte by byte in the stored (code page 1251) form.
bool name_less(const qlm_snmp_named_object* a, const qlm_snmp_named_object* b);

// An item that sits in a group tree of a device or device type.
class qlm_snmp_named_item : public qlm_snmp_named_object {
  public:
    qlm_snmp_named_item();
    qlm_snmp_named_item(int32_t id, std::string name, int32_t icon_index,
                        qlm_snmp_group_item* parent = nullptr);
    ~qlm_snmp_named_item() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    qlm_snmp_group_item* parent() const { return m_parent; }
    // -1 when none. After reading only the id is known until resolve_parents runs.
    int32_t parent_id() const { return m_parent_id; }
    // Sets the pointer and takes its id (-1 for none).
    void set_parent(qlm_snmp_group_item* parent);
    // Sets the id alone; the pointer is cleared.
    void set_parent_id(int32_t parent_id);
    // Sets the pointer and keeps the id (used by resolve_parents).
    void link_parent(qlm_snmp_group_item* parent) { m_parent = parent; }

  private:
    qlm_snmp_group_item* m_parent = nullptr;
    int32_t m_parent_id = -1;
};

class qlm_snmp_named_item_with_oid : public qlm_snmp_named_item {
  public:
    qlm_snmp_named_item_with_oid();
    qlm_snmp_named_item_with_oid(int32_t id, std::string name, int32_t icon_index,
                                 qlm_snmp_group_item* parent = nullptr, snmp_oid oid = {});
    ~qlm_snmp_named_item_with_oid() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    const snmp_oid& oid() const { return m_oid; }
    void set_oid(const snmp_oid& oid) { m_oid = oid; }

  private:
    snmp_oid m_oid;
};

// A group (folder) of measures or of traps inside a device or device type.
class qlm_snmp_group_item : public qlm_snmp_named_item {
  public:
    qlm_snmp_group_item();
    qlm_snmp_group_item(int32_t id, std::string name, int32_t icon_index,
                        qlm_snmp_group_item* parent = nullptr);
    ~qlm_snmp_group_item() override;

    int32_t kind() const override;
};

// ---------------------------------------------------------------------------------------

// A measure template of a device type. The scaled value of a measure is
// raw value x multiplier + adder.
class qlm_snmp_measure_common : public qlm_snmp_named_item_with_oid {
  public:
    qlm_snmp_measure_common();
    qlm_snmp_measure_common(int32_t id, std::string name, int32_t icon_index,
                            qlm_snmp_group_item* parent, snmp_oid oid, double multiplier,
                            qlm_snmp_measure_type* measure_type, double adder);
    ~qlm_snmp_measure_common() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    double multiplier() const { return m_multiplier; }
    void set_multiplier(double multiplier) { m_multiplier = multiplier; }
    qlm_snmp_measure_type* measure_type() const { return m_measure_type; }
    // A measure also recreates its value storage for the new type.
    virtual void set_measure_type(qlm_snmp_measure_type* measure_type);
    double adder() const { return m_adder; }
    void set_adder(double adder) { m_adder = adder; }

  private:
    double m_multiplier = 1.0;
    qlm_snmp_measure_type* m_measure_type = nullptr;
    double m_adder = 0.0;
};

class qlm_snmp_measure_control_value;

// A measure of a device, with its checks and its running value.
class qlm_snmp_measure : public qlm_snmp_measure_common {
  public:
    qlm_snmp_measure();
    qlm_snmp_measure(int32_t id, std::string name, int32_t icon_index, qlm_snmp_group_item* parent,
                     snmp_oid oid, double multiplier, qlm_snmp_measure_type* measure_type,
                     double adder);
    ~qlm_snmp_measure() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;
    void set_measure_type(qlm_snmp_measure_type* measure_type) override;

    int32_t active() const { return m_active; }
    void set_active(int32_t active) { m_active = active; }
    int32_t readable() const { return m_readable; }
    void set_readable(int32_t readable) { m_readable = readable; }
    int32_t visible() const { return m_visible; }
    void set_visible(int32_t visible) { m_visible = visible; }

    // The measure this one is computed from ("up to measure"); -1 when none.
    int32_t source_measure_id() const { return m_source_measure_id; }
    void set_source_measure_id(int32_t id) { m_source_measure_id = id; }
    qlm_snmp_measure* source() const { return m_source; }
    // Sets the pointer and copies its id (-1 for none).
    void set_source(qlm_snmp_measure* source);
    // Finds the source measure by its id in the device's measure list (pointer only).
    void resolve_source(const qlm_snmp_device_common& device);

    int check_count() const { return m_checks.count(); }
    qlm_snmp_measure_control_value* check_at(int index) const { return m_checks.at(index); }
    qlm_snmp_measure_control_value* append_check(
        std::unique_ptr<qlm_snmp_measure_control_value> check);
    bool remove_check_at(int index) { return m_checks.remove_at(index); }
    const OwnedList<qlm_snmp_measure_control_value>& checks() const { return m_checks; }

    // The running value, never stored in the configuration blob.
    const snmp_value& kept_snmp_value() const { return m_kept_value; }
    void set_kept_snmp_value(snmp_value value) { m_kept_value = std::move(value); }
    // The value storage: a block of the measure type's value_size, in the little-endian
    // form that write_value stores; empty without a measure type.
    const std::vector<uint8_t>& value() const { return m_value; }
    std::vector<uint8_t>& value() { return m_value; }
    int64_t value_time() const { return m_value_time; }
    void set_value_time(int64_t time) { m_value_time = time; }
    // A new zeroed value storage from the measure type.
    void reset_value();

  private:
    int32_t m_active = 0;
    int32_t m_readable = 1;
    int32_t m_visible = 1;
    int32_t m_source_measure_id = -1;
    OwnedList<qlm_snmp_measure_control_value> m_checks;

    qlm_snmp_measure* m_source = nullptr;
    snmp_value m_kept_value;
    std::vector<uint8_t> m_value;
    int64_t m_value_time = 0;
};

// ---------------------------------------------------------------------------------------

// A variable of a trap template.
class qlm_snmp_trap_value_common : public qlm_snmp_named_item_with_oid {
  public:
    qlm_snmp_trap_value_common();
    qlm_snmp_trap_value_common(int32_t id, std::string name, int32_t icon_index, snmp_oid oid = {});
    ~qlm_snmp_trap_value_common() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    // Stored and restored; nothing acts on it.
    int32_t check_filter_procedure_no() const { return m_check_filter_procedure_no; }
    void set_check_filter_procedure_no(int32_t code) { m_check_filter_procedure_no = code; }
    int32_t value_source_code() const { return m_value_source_code; }
    void set_value_source_code(int32_t code) { m_value_source_code = code; }

    // Appends the text of a received variable by value_source_code to out, whole (a value's
    // text is not cut here): returns the length appended, -1 when the value has no text, 1 for
    // "Все" (nothing appended), 0 for an unknown code.
    int append_value_text(const snmp_oid& received_oid, const snmp_value& received_value,
                          std::string& out) const;

  private:
    int32_t m_check_filter_procedure_no = 0;
    int32_t m_value_source_code = 0;
};

// One entry of the value source table: the caption the editor shows and the text function.
struct value_source_entry_t {
    const char* caption;
    int (*append)(const snmp_oid& received_oid, const snmp_value& received_value, std::string& out);
};
// The entry for a value_source_code (-1 to 1), nullptr for any other code.
const value_source_entry_t* value_source_entry(int32_t code);

// One filter of a trap variable; stored and restored, nothing else reads it.
class qlm_snmp_trap_value_fiter : public qlm_snmp_named_object {
  public:
    qlm_snmp_trap_value_fiter();
    qlm_snmp_trap_value_fiter(int32_t id, std::string name, int32_t icon_index);
    ~qlm_snmp_trap_value_fiter() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    const std::vector<uint8_t>& value() const { return m_value; }
    void set_value(std::vector<uint8_t> value) { m_value = std::move(value); }
    int32_t code() const { return m_code; }
    void set_code(int32_t code) { m_code = code; }

  private:
    std::vector<uint8_t> m_value = std::vector<uint8_t>(8, 0);
    int32_t m_code = 0;
};

// A variable of a device's trap, with its filters.
class qlm_snmp_trap_value : public qlm_snmp_trap_value_common {
  public:
    qlm_snmp_trap_value();
    qlm_snmp_trap_value(int32_t id, std::string name, int32_t icon_index, snmp_oid oid = {});
    ~qlm_snmp_trap_value() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    int filter_count() const { return m_filters.count(); }
    qlm_snmp_trap_value_fiter* filter_at(int index) const { return m_filters.at(index); }
    qlm_snmp_trap_value_fiter* append_filter(std::unique_ptr<qlm_snmp_trap_value_fiter> filter) {
        return m_filters.append(std::move(filter));
    }
    bool remove_filter_at(int index) { return m_filters.remove_at(index); }

  private:
    OwnedList<qlm_snmp_trap_value_fiter> m_filters;
};

// A trap template of a device type.
class qlm_snmp_trap_common : public qlm_snmp_named_item_with_oid {
  public:
    qlm_snmp_trap_common();
    qlm_snmp_trap_common(int32_t id, std::string name, int32_t icon_index,
                         qlm_snmp_group_item* parent = nullptr, snmp_oid oid = {});
    ~qlm_snmp_trap_common() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;
    // A new empty variable of the class this trap holds.
    virtual std::unique_ptr<qlm_snmp_trap_value_common> new_value() const;

    int32_t is_generic() const { return m_is_generic; }
    void set_is_generic(int32_t flag) { m_is_generic = flag; }
    int32_t generic() const { return m_generic; }
    void set_generic(int32_t number) { m_generic = number; }
    int32_t is_specific() const { return m_is_specific; }
    void set_is_specific(int32_t flag) { m_is_specific = flag; }
    int32_t specific() const { return m_specific; }
    void set_specific(int32_t number) { m_specific = number; }

    int value_count() const { return m_values.count(); }
    qlm_snmp_trap_value_common* value_at(int index) const { return m_values.at(index); }
    qlm_snmp_trap_value_common* append_value(std::unique_ptr<qlm_snmp_trap_value_common> value) {
        return m_values.append(std::move(value));
    }
    bool remove_value_at(int index) { return m_values.remove_at(index); }

  private:
    int32_t m_is_generic = 0;
    int32_t m_generic = 0;
    int32_t m_is_specific = 0;
    int32_t m_specific = 0;
    OwnedList<qlm_snmp_trap_value_common> m_values;
};

// A trap of a device.
class qlm_snmp_trap : public qlm_snmp_trap_common {
  public:
    qlm_snmp_trap();
    qlm_snmp_trap(int32_t id, std::string name, int32_t icon_index,
                  qlm_snmp_group_item* parent = nullptr, snmp_oid oid = {});
    ~qlm_snmp_trap() override;
    // A trap copied from a template: the template's name, icon index, OID, generic and
    // specific flags and numbers and a copy of each variable; inactive, no alarm.
    static std::unique_ptr<qlm_snmp_trap> copy_from_template(int32_t new_id,
                                                             const qlm_snmp_trap_common& tmpl,
                                                             qlm_snmp_group_item* group);

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;
    std::unique_ptr<qlm_snmp_trap_value_common> new_value() const override;
    // A device variable from a template variable: its id, name, icon index, OID and both
    // ints.
    virtual std::unique_ptr<qlm_snmp_trap_value> copy_value(
        const qlm_snmp_trap_value_common& tmpl) const;

    // The variable at a position as a device variable (nullptr outside the list).
    qlm_snmp_trap_value* trap_value_at(int index) const;

    int32_t active() const { return m_active; }
    void set_active(int32_t active) { m_active = active; }
    qlm_snmp_alarm* alarm() const { return m_alarm; }
    void set_alarm(qlm_snmp_alarm* alarm) { m_alarm = alarm; }

  private:
    int32_t m_active = 0;
    qlm_snmp_alarm* m_alarm = nullptr;
};

// ---------------------------------------------------------------------------------------

// The common base of device types and devices: a measure list (groups and measures or
// measure templates) and a trap list (groups and traps or trap templates).
class qlm_snmp_device_common : public qlm_snmp_named_object {
  public:
    qlm_snmp_device_common();
    qlm_snmp_device_common(int32_t id, std::string name, int32_t icon_index);
    ~qlm_snmp_device_common() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    int measure_count() const { return m_measures.count(); }
    qlm_snmp_named_item* measure_at(int index) const { return m_measures.at(index); }
    // True when the item at the position is not a group.
    bool is_measure_at(int index) const;
    int trap_count() const { return m_traps.count(); }
    qlm_snmp_named_item* trap_at(int index) const { return m_traps.at(index); }
    qlm_snmp_named_item* append_measure_item(std::unique_ptr<qlm_snmp_named_item> item) {
        return m_measures.append(std::move(item));
    }
    qlm_snmp_named_item* append_trap_item(std::unique_ptr<qlm_snmp_named_item> item) {
        return m_traps.append(std::move(item));
    }
    bool remove_measure_at(int index) { return m_measures.remove_at(index); }
    bool remove_trap_at(int index) { return m_traps.remove_at(index); }
    const OwnedList<qlm_snmp_named_item>& measures() const { return m_measures; }
    const OwnedList<qlm_snmp_named_item>& traps() const { return m_traps; }

    // The check with that id among the checks of every measure, nullptr if none.
    qlm_snmp_measure_control_value* find_check(int32_t id) const;
    // Links every item of the list whose parent id names a group of the same list.
    static void resolve_parents(const OwnedList<qlm_snmp_named_item>& list);
    void resolve_parents();

    // Appends the measure; a counter measure brings its calc, volume and speed measures
    // right behind it. Returns the measure.
    qlm_snmp_measure* add_measure(std::unique_ptr<qlm_snmp_measure> measure,
                                  qlm_snmp_config& config);
    // Copies the groups and measure templates of a device type whose parent id is
    // parent_id (depth first, in template order) into this list under group.
    void copy_type_measures(const qlm_snmp_device_common& type, int32_t parent_id,
                            qlm_snmp_group_item* group, qlm_snmp_config& config);
    // The same for the trap list.
    void copy_type_traps(const qlm_snmp_device_common& type, int32_t parent_id,
                         qlm_snmp_group_item* group, qlm_snmp_config& config);
    // Unlinks the item with that id and, recursively, every item below it.
    void remove_measure_subtree(int32_t id);
    void remove_trap_subtree(int32_t id);
    // A measure that is active and visible, or a group with such a measure below it.
    bool measure_subtree_shown(int index) const;
    // An active trap, or a group with an active trap below it.
    bool trap_subtree_active(int index) const;

  protected:
    int read_item_list(config_blob& blob, qlm_snmp_config& config,
                       OwnedList<qlm_snmp_named_item>& list, bool traps);

  private:
    qlm_snmp_measure* add_measure_item(std::unique_ptr<qlm_snmp_measure> measure,
                                       qlm_snmp_config& config, bool with_derived);
    void add_derived_measures(const qlm_snmp_measure_type_Counter& counter_type,
                              qlm_snmp_measure& counter, qlm_snmp_config& config);

    OwnedList<qlm_snmp_named_item> m_measures;
    OwnedList<qlm_snmp_named_item> m_traps;
};

// An OID with a text: an identification entry of a device type.
class qlm_snmp_oid_value {
  public:
    qlm_snmp_oid_value() = default;
    qlm_snmp_oid_value(snmp_oid oid, std::string text)
        : m_oid(std::move(oid)), m_text(std::move(text)) {}
    virtual ~qlm_snmp_oid_value();
    qlm_snmp_oid_value(const qlm_snmp_oid_value&) = default;
    qlm_snmp_oid_value& operator=(const qlm_snmp_oid_value&) = default;

    virtual int serialize(config_blob& blob) const;
    virtual int deserialize(config_blob& blob, qlm_snmp_config& config);

    const snmp_oid& oid() const { return m_oid; }
    void set_oid(const snmp_oid& oid) { m_oid = oid; }
    const std::string& text() const { return m_text; }
    void set_text(std::string text) { m_text = std::move(text); }

  private:
    snmp_oid m_oid;
    std::string m_text;
};

// A device type: the template a device is built from.
class qlm_snmp_device_type : public qlm_snmp_device_common {
  public:
    qlm_snmp_device_type();
    qlm_snmp_device_type(int32_t id, std::string name, int32_t icon_index);
    ~qlm_snmp_device_type() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    const std::string& vendor() const { return m_vendor; }
    void set_vendor(std::string vendor) { m_vendor = std::move(vendor); }
    // What device detection compares with a host's sysObjectID.
    const snmp_oid& system_oid() const { return m_system_oid; }
    void set_system_oid(const snmp_oid& oid) { m_system_oid = oid; }
    int32_t detection_function_code() const { return m_detection_function_code; }
    void set_detection_function_code(int32_t code) { m_detection_function_code = code; }

    int oid_value_count() const { return m_oid_values.count(); }
    qlm_snmp_oid_value* oid_value_at(int index) const { return m_oid_values.at(index); }
    qlm_snmp_oid_value* append_oid_value(std::unique_ptr<qlm_snmp_oid_value> value) {
        return m_oid_values.append(std::move(value));
    }
    bool remove_oid_value_at(int index) { return m_oid_values.remove_at(index); }

  private:
    std::string m_vendor;
    snmp_oid m_system_oid;
    int32_t m_detection_function_code = 0;
    OwnedList<qlm_snmp_oid_value> m_oid_values;
};

// A polled device.
class qlm_snmp_device : public qlm_snmp_device_common {
  public:
    qlm_snmp_device();
    qlm_snmp_device(int32_t id, std::string name, int32_t icon_index, int32_t read_period,
                    std::string network_address, std::string read_community);
    ~qlm_snmp_device() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    int32_t read_period() const { return m_read_period; }
    void set_read_period(int32_t seconds) { m_read_period = seconds; }
    const std::string& network_address() const { return m_network_address; }
    void set_network_address(std::string address) { m_network_address = std::move(address); }
    const std::string& read_community() const { return m_read_community; }
    void set_read_community(std::string community) { m_read_community = std::move(community); }
    qlm_snmp_device_type* device_type() const { return m_device_type; }

    // Rebuilds the device from a device type: every item goes, then the activity measure
    // and copies of the type's groups, measures (with counter derivations) and traps.
    void set_device_type(qlm_snmp_device_type* device_type, qlm_snmp_config& config);
    // Sets the pointer alone.
    void link_device_type(qlm_snmp_device_type* device_type) { m_device_type = device_type; }

  private:
    int32_t m_read_period = 0;
    std::string m_network_address;
    std::string m_read_community;
    qlm_snmp_device_type* m_device_type = nullptr;
};

// ---------------------------------------------------------------------------------------

// A notification profile.
class qlm_snmp_alarm : public qlm_snmp_named_object {
  public:
    qlm_snmp_alarm();
    qlm_snmp_alarm(int32_t id, std::string name, int32_t icon_index);
    ~qlm_snmp_alarm() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    int32_t life_time() const { return m_life_time; }
    void set_life_time(int32_t value) { m_life_time = value; }

    const std::vector<std::string>& mail_recipients() const { return m_mail_recipients; }
    void set_mail_recipients(std::vector<std::string> v) { m_mail_recipients = std::move(v); }
    const std::string& mail_subject() const { return m_mail_subject; }
    void set_mail_subject(std::string v) { m_mail_subject = std::move(v); }
    const std::string& mail_text() const { return m_mail_text; }
    void set_mail_text(std::string v) { m_mail_text = std::move(v); }
    int32_t need_email() const { return m_need_email; }
    void set_need_email(int32_t v) { m_need_email = v; }

    const std::vector<std::string>& sms_recipients() const { return m_sms_recipients; }
    void set_sms_recipients(std::vector<std::string> v) { m_sms_recipients = std::move(v); }
    const std::string& sms_text() const { return m_sms_text; }
    void set_sms_text(std::string v) { m_sms_text = std::move(v); }
    int32_t need_sms() const { return m_need_sms; }
    void set_need_sms(int32_t v) { m_need_sms = v; }

    const std::vector<std::string>& voice_call_recipients() const {
        return m_voice_call_recipients;
    }
    void set_voice_call_recipients(std::vector<std::string> v) {
        m_voice_call_recipients = std::move(v);
    }
    int32_t need_voice_call() const { return m_need_voice_call; }
    void set_need_voice_call(int32_t v) { m_need_voice_call = v; }

    const std::vector<std::string>& icq_recipients() const { return m_icq_recipients; }
    void set_icq_recipients(std::vector<std::string> v) { m_icq_recipients = std::move(v); }
    const std::string& icq_text() const { return m_icq_text; }
    void set_icq_text(std::string v) { m_icq_text = std::move(v); }
    int32_t need_icq() const { return m_need_icq; }
    void set_need_icq(int32_t v) { m_need_icq = v; }

    const std::string& sound_file() const { return m_sound_file; }
    void set_sound_file(std::string v) { m_sound_file = std::move(v); }
    int32_t need_sound() const { return m_need_sound; }
    void set_need_sound(int32_t v) { m_need_sound = v; }

    const std::string& command_line() const { return m_command_line; }
    void set_command_line(std::string v) { m_command_line = std::move(v); }
    int32_t need_command() const { return m_need_command; }
    void set_need_command(int32_t v) { m_need_command = v; }

  private:
    int32_t m_life_time = 0;
    std::vector<std::string> m_mail_recipients;
    std::string m_mail_subject;
    std::string m_mail_text;
    int32_t m_need_email = 0;
    std::vector<std::string> m_sms_recipients;
    std::string m_sms_text;
    int32_t m_need_sms = 0;
    std::vector<std::string> m_voice_call_recipients;
    int32_t m_need_voice_call = 0;
    std::vector<std::string> m_icq_recipients;
    std::string m_icq_text;
    int32_t m_need_icq = 0;
    std::string m_sound_file;
    int32_t m_need_sound = 0;
    std::string m_command_line;
    int32_t m_need_command = 0;
};

// An alarm condition on a measure type: comparers, thresholds and the profiles to notify.
class qlm_snmp_control_value : public qlm_snmp_named_object {
  public:
    qlm_snmp_control_value();
    qlm_snmp_control_value(int32_t id, std::string name, int32_t icon_index,
                           qlm_snmp_measure_type* measure_type);
    ~qlm_snmp_control_value() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    qlm_snmp_measure_type* measure_type() const { return m_measure_type; }
    // Also creates both thresholds anew from the type, so they always have its size.
    void set_measure_type(qlm_snmp_measure_type* measure_type);
    int32_t comparer() const { return m_comparer; }
    void set_comparer(int32_t code) { m_comparer = code; }
    int32_t release_comparer() const { return m_release_comparer; }
    void set_release_comparer(int32_t code) { m_release_comparer = code; }
    qlm_snmp_alarm* alarm() const { return m_alarm; }
    void set_alarm(qlm_snmp_alarm* alarm) { m_alarm = alarm; }
    qlm_snmp_alarm* release_alarm() const { return m_release_alarm; }
    void set_release_alarm(qlm_snmp_alarm* alarm) { m_release_alarm = alarm; }
    // Threshold blocks of the type's threshold_size.
    const std::vector<uint8_t>& alarm_value() const { return m_alarm_value; }
    std::vector<uint8_t>& alarm_value() { return m_alarm_value; }
    const std::vector<uint8_t>& release_value() const { return m_release_value; }
    std::vector<uint8_t>& release_value() { return m_release_value; }

  private:
    qlm_snmp_measure_type* m_measure_type = nullptr;
    int32_t m_comparer = comparer_equal;
    int32_t m_release_comparer = comparer_not_equal;
    qlm_snmp_alarm* m_alarm = nullptr;
    qlm_snmp_alarm* m_release_alarm = nullptr;
    std::vector<uint8_t> m_alarm_value;
    std::vector<uint8_t> m_release_value;
};

// A check: one measure linked to one control value.
class qlm_snmp_measure_control_value : public qlm_snmp_named_object {
  public:
    qlm_snmp_measure_control_value();
    qlm_snmp_measure_control_value(int32_t id, std::string name, int32_t icon_index,
                                   qlm_snmp_measure* measure,
                                   qlm_snmp_control_value* control_value);
    ~qlm_snmp_measure_control_value() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, qlm_snmp_config& config) override;

    qlm_snmp_measure* measure() const { return m_measure; }
    // Also replaces the check state with a new one from the measure's type.
    void set_measure(qlm_snmp_measure* measure);
    qlm_snmp_control_value* control_value() const { return m_control_value; }
    void set_control_value(qlm_snmp_control_value* control_value) {
        m_control_value = control_value;
    }
    int32_t enabled() const { return m_enabled; }
    void set_enabled(int32_t flag) { m_enabled = flag; }
    int32_t release_enabled() const { return m_release_enabled; }
    void set_release_enabled(int32_t flag) { m_release_enabled = flag; }
    const std::vector<uint8_t>& check_state() const { return m_check_state; }
    std::vector<uint8_t>& check_state() { return m_check_state; }

    // The measure's current value as its type reads it (missing_value when there is none).
    double measured_value() const;
    // 1 when the control value's alarm (release) comparison holds for the value, else 0.
    // A missing value never holds; nor does a check without measure, control value or
    // measure type.
    int alarm_condition(double value, int64_t time = 0) const;
    int release_condition(double value, int64_t time = 0) const;
    int alarm_condition() const { return alarm_condition(measured_value()); }
    int release_condition() const { return release_condition(measured_value()); }

  private:
    qlm_snmp_measure* m_measure = nullptr;
    qlm_snmp_control_value* m_control_value = nullptr;
    int32_t m_enabled = 1;
    int32_t m_release_enabled = 0;
    std::vector<uint8_t> m_check_state;
};

// ---------------------------------------------------------------------------------------

// The right of an account to connect and to see some measures. The account is kept as its
// SID text: "S-1-22-1-<uid>", "S-1-22-2-<gid>", "S-1-1-0" (everyone), "S-1-5-11"
// (authenticated users).
class qlm_snmp_access_entry {
  public:
    qlm_snmp_access_entry() = default;
    virtual ~qlm_snmp_access_entry();
    qlm_snmp_access_entry(const qlm_snmp_access_entry&) = delete;
    qlm_snmp_access_entry& operator=(const qlm_snmp_access_entry&) = delete;

    virtual int serialize(config_blob& blob) const;
    virtual int deserialize(config_blob& blob, qlm_snmp_config& config);

    int32_t admin() const { return m_admin; }
    void set_admin(int32_t flag) { m_admin = flag; }
    // 1 and the SID in its canonical text when the text is a well-formed SID
    // ("S-1-" and decimal sub-authorities separated by "-"); else 0 and no SID.
    int set_sid(const std::string& sid_text);
    void clear_sid() { m_sid.clear(); }
    bool has_sid() const { return !m_sid.empty(); }
    // The SID text, empty when there is none.
    const std::string& sid() const { return m_sid; }

    int measure_count() const { return static_cast<int>(m_measures.size()); }
    qlm_snmp_measure* measure_at(int index) const;
    void add_measure(qlm_snmp_measure* measure);
    bool remove_measure_at(int index);
    // Position of the measure with that id, -1 if none.
    int index_of_measure(int32_t id) const;

  private:
    int32_t m_admin = 1;
    std::string m_sid;
    std::vector<qlm_snmp_measure*> m_measures;  // not owned: measures of the devices
};

// The canonical text of a well-formed SID text, or an empty text.
std::string canonical_sid_text(const std::string& sid_text);
