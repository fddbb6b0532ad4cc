#pragma once
// Control values: the alarm conditions a check applies to a measure of a given type.
#include <cstdint>
#include <string>
#include <vector>

#include "model/named_object.h"

class qlm_snmp_measure_type;
class qlm_snmp_alarm;

// An alarm condition on a measure type: comparers, thresholds and the profiles to notify.
class qlm_snmp_control_value : public qlm_snmp_named_object {
  public:
    qlm_snmp_control_value();
    qlm_snmp_control_value(int32_t id, std::string name, int32_t icon_index,
                           qlm_snmp_measure_type* measure_type);
    ~qlm_snmp_control_value() override;

    int32_t kind() const override;
    int serialize(config_blob& blob) const override;
    int deserialize(config_blob& blob, config_references& config) override;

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
