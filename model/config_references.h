#pragma once
// What an item reads or builds itself against: the id counter of the configuration and the
// lists an item refers to by id. The configuration derives from it and hands itself to its
// items as this, so that no item reaches up to the configuration.
#include <cstdint>

#include "model/owned_list.h"

class measure_index;
class qlm_snmp_alarm;
class qlm_snmp_control_value;
class qlm_snmp_device;
class qlm_snmp_device_type;
class qlm_snmp_measure_type;

class config_references {
  public:
    config_references(const config_references&) = delete;
    config_references& operator=(const config_references&) = delete;

    // Increments the id counter and returns its new value.
    int32_t new_id() { return ++m_next_id; }
    int32_t next_id() const { return m_next_id; }
    void set_next_id(int32_t v) { m_next_id = v; }

    const OwnedList<qlm_snmp_measure_type>& measure_types() const { return m_measure_type_list; }
    const OwnedList<qlm_snmp_device_type>& device_types() const { return m_device_type_list; }
    const OwnedList<qlm_snmp_alarm>& alarms() const { return m_alarm_list; }
    const OwnedList<qlm_snmp_control_value>& control_values() const { return m_control_value_list; }
    const OwnedList<qlm_snmp_device>& devices() const { return m_device_list; }

    // While a blob is read: the index of the devices read so far, and the device being
    // read (its items are not indexed until it is whole); both nullptr otherwise.
    const measure_index* loading_index() const { return m_loading_index; }
    const qlm_snmp_device* loading_device() const { return m_loading_device; }

  protected:
    // The lists belong to the derived configuration and outlive this part of it.
    config_references(const OwnedList<qlm_snmp_measure_type>& measure_types,
                      const OwnedList<qlm_snmp_device_type>& device_types,
                      const OwnedList<qlm_snmp_alarm>& alarms,
                      const OwnedList<qlm_snmp_control_value>& control_values,
                      const OwnedList<qlm_snmp_device>& devices)
        : m_measure_type_list(measure_types),
          m_device_type_list(device_types),
          m_alarm_list(alarms),
          m_control_value_list(control_values),
          m_device_list(devices) {}
    ~config_references() = default;

    int32_t m_next_id = 1000;
    measure_index* m_loading_index = nullptr;
    qlm_snmp_device* m_loading_device = nullptr;

  private:
    const OwnedList<qlm_snmp_measure_type>& m_measure_type_list;
    const OwnedList<qlm_snmp_device_type>& m_device_type_list;
    const OwnedList<qlm_snmp_alarm>& m_alarm_list;
    const OwnedList<qlm_snmp_control_value>& m_control_value_list;
    const OwnedList<qlm_snmp_device>& m_device_list;
};
