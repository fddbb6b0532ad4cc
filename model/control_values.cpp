/*
 * Implements control values, which tie a measure type to two comparers, two alarms and two
 * threshold blocks sized by that type. The blob layout is the named object's fields, then the
 * measure type id, comparer, release comparer, alarm id, release alarm id, alarm threshold and
 * release threshold, with -1 standing for a missing type or alarm. deserialize reads them back in
 * that order and resolves the ids against the configuration's lists.
 */
#include "model/control_values.h"

#include "model/config_references.h"
#include "model/measure_type_items.h"
#include "model/notification_profiles.h"

qlm_snmp_control_value::qlm_snmp_control_value() = default;

qlm_snmp_control_value::qlm_snmp_control_value(int32_t id, std::string name, int32_t icon_index,
                                               qlm_snmp_measure_type* measure_type)
    : qlm_snmp_named_object(id, std::move(name), icon_index) {
    // This is done in the body so the thresholds are built from the type at its threshold_size; a
    // null type leaves both empty.
    set_measure_type(measure_type);
}

qlm_snmp_control_value::~qlm_snmp_control_value() = default;

int32_t qlm_snmp_control_value::kind() const {
    return kind_control_value;
}

void qlm_snmp_control_value::set_measure_type(qlm_snmp_measure_type* measure_type) {
    m_measure_type = measure_type;
    m_alarm_value = measure_type ? measure_type->new_threshold() : std::vector<uint8_t>();
    m_release_value = measure_type ? measure_type->new_threshold() : std::vector<uint8_t>();
}

int qlm_snmp_control_value::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_object::serialize(blob))
        return rc;
    if (int rc = write_int(blob, m_measure_type ? m_measure_type->id() : -1))
        return rc;
    if (int rc = write_int(blob, m_comparer))
        return rc;
    if (int rc = write_int(blob, m_release_comparer))
        return rc;
    if (int rc = write_int(blob, m_alarm ? m_alarm->id() : -1))
        return rc;
    if (int rc = write_int(blob, m_release_alarm ? m_release_alarm->id() : -1))
        return rc;
    if (int rc = write_blob(blob, m_alarm_value))
        return rc;
    return write_blob(blob, m_release_value);
}

int qlm_snmp_control_value::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_object::deserialize(blob, config))
        return rc;
    int32_t type_id = -1;
    if (int rc = read_int(blob, type_id))
        return rc;
    // A type id that matches no measure type, -1 included, falls back to the first measure type in
    // the list.
    qlm_snmp_measure_type* type = item_with_id(config.measure_types(), type_id);
    if (!type)
        type = config.measure_types().at(0);
    // This call comes before the thresholds are read because it replaces both with new blocks, so
    // the stored blocks are kept in locals and moved in only after their size is checked.
    set_measure_type(type);
    if (int rc = read_int(blob, m_comparer))
        return rc;
    if (int rc = read_int(blob, m_release_comparer))
        return rc;
    int32_t alarm_id = -1;
    int32_t release_alarm_id = -1;
    if (int rc = read_int(blob, alarm_id))
        return rc;
    if (int rc = read_int(blob, release_alarm_id))
        return rc;
    m_alarm = alarm_id >= 0 ? item_with_id(config.alarms(), alarm_id) : nullptr;
    m_release_alarm =
        release_alarm_id >= 0 ? item_with_id(config.alarms(), release_alarm_id) : nullptr;
    std::vector<uint8_t> alarm_value;
    std::vector<uint8_t> release_value;
    if (int rc = read_blob(blob, alarm_value))
        return rc;
    if (int rc = read_blob(blob, release_value))
        return rc;
    // With threshold_size 8, stored blocks of 8 and 8 bytes pass, while a 4-byte alarm block
    // fails. On failure the comparers and alarms already read stay set, and the thresholds stay
    // the fresh ones from set_measure_type. A null type skips the check.
    if (type && (alarm_value.size() != type->threshold_size() ||
                 release_value.size() != type->threshold_size())) {
        return config_error_block_size;
    }
    m_alarm_value = std::move(alarm_value);
    m_release_value = std::move(release_value);
    return config_ok;
}
