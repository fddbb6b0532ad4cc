#pragma once
// The templates a device type holds and its devices copy: measure templates (the scaling
// and type of a measure) and trap templates with their variables.
#include <cstdint>
#include <memory>
#include <string>

#include "model/measure_type_items.h"
#include "model/named_object.h"
#include "model/owned_list.h"

// What a trap variable appends to an alarm text.
enum value_source_code : int32_t {
    value_source_all = -1,   // "Все": nothing (never stored by the editor)
    value_source_value = 0,  // "Значение": the received value as text
    value_source_oid = 1,    // "Oid": the received variable's OID as dotted text
};

// A measure template of a device type. The scaled value of a measure is
// raw value x multiplier + adder.
class qlm_snmp_measure_common : public qlm_snmp_named_item_with_oid,
                                public qlm_snmp_measure_scaling {
  public:
    qlm_snmp_measure_common();
    qlm_snmp_measure_common(int32_t id, std::string name, int32_t icon_index,
                            qlm_snmp_group_item* parent, snmp_oid oid, double multiplier,
                            qlm_snmp_measure_type* measure_type, double adder);
    ~qlm_snmp_measure_common() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

    // A measure also recreates its value storage for the new type.
    virtual void set_measure_type(qlm_snmp_measure_type* measure_type);
};

// A variable of a trap template.
class qlm_snmp_trap_value_common : public qlm_snmp_named_item_with_oid {
  public:
    qlm_snmp_trap_value_common();
    qlm_snmp_trap_value_common(int32_t id, std::string name, int32_t icon_index, snmp_oid oid = {});
    ~qlm_snmp_trap_value_common() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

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

// A trap template of a device type.
class qlm_snmp_trap_common : public qlm_snmp_named_item_with_oid {
  public:
    qlm_snmp_trap_common();
    qlm_snmp_trap_common(int32_t id, std::string name, int32_t icon_index,
                         qlm_snmp_group_item* parent = nullptr, snmp_oid oid = {});
    ~qlm_snmp_trap_common() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;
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
