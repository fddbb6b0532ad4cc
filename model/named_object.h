#pragma once
// The root of the configuration's item family: qlm_snmp_named_object (an id, a name and an
// icon index), the items that sit in the group tree of a device or device type, and the
// kind codes every item record begins with.
//
// Every item writes itself into the configuration blob (serialize) and reads itself back
// (deserialize, with the references of the configuration it belongs to for looking other
// items up by id). Both return 0 or the first config_error code and stop at the first error.
#include <cstdint>
#include <string>

#include "model/config_blob.h"
#include "model/owned_list.h"
#include "model/snmp_value.h"

class config_references;
class qlm_snmp_group_item;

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

class qlm_snmp_named_object {
  public:
    qlm_snmp_named_object();
    qlm_snmp_named_object(int32_t id, std::string name, int32_t icon_index);
    virtual ~qlm_snmp_named_object();
    qlm_snmp_named_object(const qlm_snmp_named_object&) = delete;
    qlm_snmp_named_object& operator=(const qlm_snmp_named_object&) = delete;

    virtual int32_t kind() const;
    virtual int serialize(config_blob& blob) const;
    virtual int deserialize(config_blob& blob, config_references& config);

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

// Position of the first item with that id, -1 if none. Works on an OwnedList and on any
// range of item pointers.
template <class List>
int index_of_id(const List& list, int32_t id) {
    int index = 0;
    for (const auto* item : list) {
        if (item && item->id() == id)
            return index;
        ++index;
    }
    return -1;
}

// The first item with that id, nullptr if none.
template <class T>
T* item_with_id(const OwnedList<T>& list, int32_t id) {
    return list.at(index_of_id(list, id));
}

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
    int deserialize(config_blob& blob, config_references& config) override;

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
    int deserialize(config_blob& blob, config_references& config) override;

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
