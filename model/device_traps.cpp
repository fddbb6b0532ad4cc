/*
 * Implements the three device-trap item kinds: variable filters, trap variables and traps. Each
 * kind writes its base's blob fields first and then its own, and deserialize reads them back in
 * the same order, so the two must change together. A device trap is built from a template with
 * copy_from_template, which copies each template variable through the virtual copy_value. A trap
 * keeps its alarm as an id in the blob, -1 for none, and resolves it against the configuration's
 * alarm list when read.
 */
#include "model/device_traps.h"

#include "model/config_references.h"
#include "model/list_reading.h"
#include "model/notification_profiles.h"

qlm_snmp_trap_value_fiter::qlm_snmp_trap_value_fiter() = default;

qlm_snmp_trap_value_fiter::qlm_snmp_trap_value_fiter(int32_t id, std::string name,
                                                     int32_t icon_index)
    : qlm_snmp_named_object(id, std::move(name), icon_index) {}

qlm_snmp_trap_value_fiter::~qlm_snmp_trap_value_fiter() = default;

int32_t qlm_snmp_trap_value_fiter::kind() const {
    return kind_trap_value_fiter;
}

// After the named object's fields come the value block and then the code, and deserialize reads
// them in that order.
int qlm_snmp_trap_value_fiter::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_object::serialize(blob))
        return rc;
    if (int rc = write_blob(blob, m_value))
        return rc;
    return write_int(blob, m_code);
}

int qlm_snmp_trap_value_fiter::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_object::deserialize(blob, config))
        return rc;
    if (int rc = read_blob(blob, m_value))
        return rc;
    return read_int(blob, m_code);
}

qlm_snmp_trap_value::qlm_snmp_trap_value() = default;

qlm_snmp_trap_value::qlm_snmp_trap_value(int32_t id, std::string name, int32_t icon_index,
                                         snmp_oid oid)
    : qlm_snmp_trap_value_common(id, std::move(name), icon_index, std::move(oid)) {}

qlm_snmp_trap_value::~qlm_snmp_trap_value() = default;

int32_t qlm_snmp_trap_value::kind() const {
    return kind_trap_value;
}

int qlm_snmp_trap_value::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_trap_value_common::serialize(blob))
        return rc;
    return write_list(blob, m_filters);
}

int qlm_snmp_trap_value::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_trap_value_common::deserialize(blob, config))
        return rc;
    // The filter list follows the common variable fields, matching serialize; each entry is read
    // as an item of kind kind_trap_value_fiter into m_filters.
    return read_kind_list(blob, config, m_filters, kind_trap_value_fiter);
}

qlm_snmp_trap::qlm_snmp_trap() = default;

qlm_snmp_trap::qlm_snmp_trap(int32_t id, std::string name, int32_t icon_index,
                             qlm_snmp_group_item* parent, snmp_oid oid)
    : qlm_snmp_trap_common(id, std::move(name), icon_index, parent, std::move(oid)) {}

qlm_snmp_trap::~qlm_snmp_trap() = default;

std::unique_ptr<qlm_snmp_trap> qlm_snmp_trap::copy_from_template(int32_t new_id,
                                                                 const qlm_snmp_trap_common& tmpl,
                                                                 qlm_snmp_group_item* group) {
    auto trap =
        std::make_unique<qlm_snmp_trap>(new_id, tmpl.name(), tmpl.icon_index(), group, tmpl.oid());
    trap->set_is_generic(tmpl.is_generic());
    trap->set_generic(tmpl.generic());
    trap->set_is_specific(tmpl.is_specific());
    trap->set_specific(tmpl.specific());
    // Each variable goes through the virtual copy_value, so a derived trap can copy variables its
    // own way. Because copies keep the template's ids, two traps made from one template hold
    // variables with equal ids.
    for (int i = 0; i < tmpl.value_count(); ++i) {
        trap->append_value(trap->copy_value(*tmpl.value_at(i)));
    }
    return trap;
}

int32_t qlm_snmp_trap::kind() const {
    return kind_trap;
}

// The variables this factory makes are device variables, so each carries a filter list.
std::unique_ptr<qlm_snmp_trap_value_common> qlm_snmp_trap::new_value() const {
    return std::make_unique<qlm_snmp_trap_value>();
}

std::unique_ptr<qlm_snmp_trap_value> qlm_snmp_trap::copy_value(
    const qlm_snmp_trap_value_common& tmpl) const {
    // Nothing refers to a variable by id, so the copy keeps the template's.
    auto value = std::make_unique<qlm_snmp_trap_value>(tmpl.id(), tmpl.name(), tmpl.icon_index(),
                                                       tmpl.oid());
    value->set_check_filter_procedure_no(tmpl.check_filter_procedure_no());
    value->set_value_source_code(tmpl.value_source_code());
    return value;
}

qlm_snmp_trap_value* qlm_snmp_trap::trap_value_at(int index) const {
    // A variable that is not a qlm_snmp_trap_value also yields nullptr, so callers must check the
    // result even for an index inside the list.
    return dynamic_cast<qlm_snmp_trap_value*>(value_at(index));
}

int qlm_snmp_trap::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_trap_common::serialize(blob))
        return rc;
    if (int rc = write_int(blob, m_active))
        return rc;
    // The alarm is stored by id, -1 when there is none, after the common trap fields and the
    // active flag.
    return write_int(blob, m_alarm ? m_alarm->id() : -1);
}

int qlm_snmp_trap::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_trap_common::deserialize(blob, config))
        return rc;
    if (int rc = read_int(blob, m_active))
        return rc;
    int32_t alarm_id = -1;
    if (int rc = read_int(blob, alarm_id))
        return rc;
    // A negative id gives no alarm. Any other id is looked up in the configuration's alarm list,
    // which must already hold that alarm for the lookup to find it.
    m_alarm = alarm_id >= 0 ? item_with_id(config.alarms(), alarm_id) : nullptr;
    return config_ok;
}
