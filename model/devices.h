#pragma once
// Device types and devices, over their common base: the measure and trap lists in a group
// tree. A device type holds measure and trap templates and identification OIDs; a device is
// built from its type and holds measures, with their checks, and traps.
//
// A check names its measure by id anywhere in the configuration, so measures, checks and
// the devices that hold them are read together here.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/device_traps.h"
#include "model/item_templates.h"
#include "model/owned_list.h"

class qlm_snmp_control_value;
class qlm_snmp_device;
class qlm_snmp_device_common;
class qlm_snmp_measure_type_Counter;

// The detection function code that makes the polling engine read a device over 1-Wire.
inline constexpr int32_t detection_function_one_wire = 6;

class qlm_snmp_measure_control_value;

// A measure of a device, with its checks and its running value.
class qlm_snmp_measure : public qlm_snmp_measure_common, public qlm_snmp_measure_reading {
  public:
    qlm_snmp_measure();
    qlm_snmp_measure(int32_t id, std::string name, int32_t icon_index, qlm_snmp_group_item* parent,
                     snmp_oid oid, double multiplier, qlm_snmp_measure_type* measure_type,
                     double adder);
    ~qlm_snmp_measure() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;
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

    // A new zeroed value storage from the measure type.
    void reset_value();

  private:
    int32_t m_active = 0;
    int32_t m_readable = 1;
    int32_t m_visible = 1;
    int32_t m_source_measure_id = -1;
    OwnedList<qlm_snmp_measure_control_value> m_checks;

    qlm_snmp_measure* m_source = nullptr;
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
    int deserialize(config_blob& blob, config_references& config) override;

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

// The common base of device types and devices: a measure list (groups and measures or
// measure templates) and a trap list (groups and traps or trap templates).
class qlm_snmp_device_common : public qlm_snmp_named_object {
  public:
    qlm_snmp_device_common();
    qlm_snmp_device_common(int32_t id, std::string name, int32_t icon_index);
    ~qlm_snmp_device_common() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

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
                                  config_references& config);
    // Copies the groups and measure templates of a device type whose parent id is
    // parent_id (depth first, in template order) into this list under group.
    void copy_type_measures(const qlm_snmp_device_common& type, int32_t parent_id,
                            qlm_snmp_group_item* group, config_references& config);
    // The same for the trap list.
    void copy_type_traps(const qlm_snmp_device_common& type, int32_t parent_id,
                         qlm_snmp_group_item* group, config_references& config);
    // Unlinks the item with that id and, recursively, every item below it.
    void remove_measure_subtree(int32_t id);
    void remove_trap_subtree(int32_t id);
    // A measure that is active and visible, or a group with such a measure below it.
    bool measure_subtree_shown(int index) const;
    // An active trap, or a group with an active trap below it.
    bool trap_subtree_active(int index) const;

  protected:
    int read_item_list(config_blob& blob, config_references& config,
                       OwnedList<qlm_snmp_named_item>& list, bool traps);

  private:
    qlm_snmp_measure* add_measure_item(std::unique_ptr<qlm_snmp_measure> measure,
                                       config_references& config, bool with_derived);
    void add_derived_measures(const qlm_snmp_measure_type_Counter& counter_type,
                              qlm_snmp_measure& counter, config_references& config);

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
    virtual int deserialize(config_blob& blob, config_references& config);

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
    int deserialize(config_blob& blob, config_references& config) override;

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
    int deserialize(config_blob& blob, config_references& config) override;

    int32_t read_period() const { return m_read_period; }
    void set_read_period(int32_t seconds) { m_read_period = seconds; }
    const std::string& network_address() const { return m_network_address; }
    void set_network_address(std::string address) { m_network_address = std::move(address); }
    const std::string& read_community() const { return m_read_community; }
    void set_read_community(std::string community) { m_read_community = std::move(community); }
    qlm_snmp_device_type* device_type() const { return m_device_type; }

    // Rebuilds the device from a device type: every item goes, then the activity measure
    // and copies of the type's groups, measures (with counter derivations) and traps.
    void set_device_type(qlm_snmp_device_type* device_type, config_references& config);
    // Sets the pointer alone.
    void link_device_type(qlm_snmp_device_type* device_type) { m_device_type = device_type; }

  private:
    int32_t m_read_period = 0;
    std::string m_network_address;
    std::string m_read_community;
    qlm_snmp_device_type* m_device_type = nullptr;
};

// The device items of a configuration by id, as the list-order scans find them: the first
// measure with an id and the first device holding an item with it, devices in list order
// and each device's items in its list order. Built once over a configuration that no longer
// changes (a load, or a kept configuration); a later change to the devices or their
// measure lists is not seen.
class measure_index {
  public:
    measure_index() = default;
    explicit measure_index(const config_references& config);

    // Indexes the items of a device listed after every device indexed so far.
    void add_device(qlm_snmp_device& device);

    qlm_snmp_measure* find_measure(int32_t id) const;
    qlm_snmp_device* find_device_of_item(int32_t id) const;

  private:
    std::unordered_map<int32_t, qlm_snmp_measure*> m_measures;
    std::unordered_map<int32_t, qlm_snmp_device*> m_devices;
};

// The first measure with that id in the measure lists of the devices, devices in list
// order; nullptr if none (a group with that id is passed over). While a blob is read, the
// devices read so far and the device being read.
qlm_snmp_measure* find_listed_measure(const config_references& config, int32_t id);
