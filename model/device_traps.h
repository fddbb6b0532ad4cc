#pragma once
// The traps of a device, with their variables and the variables' filters.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/item_templates.h"
#include "model/owned_list.h"

class qlm_snmp_alarm;

// One filter of a trap variable; stored and restored, nothing else reads it.
class qlm_snmp_trap_value_fiter : public qlm_snmp_named_object {
  public:
    qlm_snmp_trap_value_fiter();
    qlm_snmp_trap_value_fiter(int32_t id, std::string name, int32_t icon_index);
    ~qlm_snmp_trap_value_fiter() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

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
    int deserialize(config_blob& blob, config_references& config) override;

    int filter_count() const { return m_filters.count(); }
    qlm_snmp_trap_value_fiter* filter_at(int index) const { return m_filters.at(index); }
    qlm_snmp_trap_value_fiter* append_filter(std::unique_ptr<qlm_snmp_trap_value_fiter> filter) {
        return m_filters.append(std::move(filter));
    }
    bool remove_filter_at(int index) { return m_filters.remove_at(index); }

  private:
    OwnedList<qlm_snmp_trap_value_fiter> m_filters;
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
    int deserialize(config_blob& blob, config_references& config) override;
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
