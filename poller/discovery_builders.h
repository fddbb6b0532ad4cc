#pragma once
// The discovery builders of device detection: by the device type's detection function
// code, walk a vendor's sensor tables on the agent (or search a 1-Wire bus) and add one
// measure per sensor or row found to a new device.
//
// Everything taken from the agent or the configuration by position is checked first: a row
// OID too short for a sub-identifier the table reads, a measure type position the
// configuration does not fill, a GET without an answer - each gives no measure for that row
// (or, for a name, keeps the name it had), never a read outside the data.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/snmp_value.h"
#include "poller/device_detection.h"
#include "poller/snmp/qlm_snmp_varbind.h"

class qlm_snmp_config;
class qlm_snmp_device;
class qlm_snmp_group_item;
class qlm_snmp_measure;
class qlm_snmp_session;

namespace ov::poller {

// Fixed OIDs of detection.
inline const snmp_oid oid_sys_object_id{1, 3, 6, 1, 2, 1, 1, 2, 0};
inline const snmp_oid oid_sys_name{1, 3, 6, 1, 2, 1, 1, 5, 0};

// Detection function codes that have a builder.
inline constexpr int32_t detection_none = 0;
inline constexpr int32_t detection_interfaces = 1;
inline constexpr int32_t detection_last_builder = 10;

// The lock under which every detection takes ids from a configuration's counter.
std::mutex& detection_id_mutex();

// One row of a walk: the row's OID, its value's text and its integer (0 for a value that
// is no integer).
struct WalkRow {
    snmp_oid oid;
    std::string text;
    int32_t integer = 0;
};

// The OID with its sub-identifier at a 1-based position replaced; nothing when the OID has
// no such position.
std::optional<snmp_oid> with_sub_id(const snmp_oid& oid, size_t position, uint32_t value);

// A text cut to at most max_characters UTF-8 characters.
std::string cut_characters(std::string text, size_t max_characters);

// What a builder works with: the new device, the configuration it takes ids and measure
// types from, and the session to the agent (null for a 1-Wire device).
class DiscoveryContext {
  public:
    DiscoveryContext(qlm_snmp_config& config, qlm_snmp_device& device, qlm_snmp_session* session,
                     const DetectionOptions& options);

    qlm_snmp_config& config() const { return m_config; }
    qlm_snmp_device& device() const { return m_device; }
    const DetectionOptions& options() const { return m_options; }

    // Every row of the subtree, in order; the walk ends at its first unanswered step.
    std::vector<WalkRow> walk(const snmp_oid& root);
    // The first variable of the answer to a GET, when it came within the time-out, without
    // an error status and with a value (not noSuchObject, noSuchInstance, endOfMibView).
    std::optional<qlm_snmp_varbind> get(const snmp_oid& oid);

    // A new measure of the measure type at that position of the configuration's list
    // (counted from 0), with the type's icon, added through the device's add operation
    // (a counter brings its derived measures). Null, adding nothing, when the
    // configuration has no type at that position.
    qlm_snmp_measure* add_measure(std::string name, snmp_oid oid, int type_position,
                                  double multiplier, double adder = 0.0,
                                  qlm_snmp_group_item* parent = nullptr);
    // A new group appended to the device's measure list.
    qlm_snmp_group_item* add_group(std::string name, int32_t icon_index,
                                   qlm_snmp_group_item* parent = nullptr);

  private:
    qlm_snmp_config& m_config;
    qlm_snmp_device& m_device;
    qlm_snmp_session* m_session;
    const DetectionOptions& m_options;
};

// Runs the builder of the detection function code: 0 when it ran (also when it found
// nothing, and for the codes without a builder, 0 and 1), -1 for a code that names none,
// or the 1-Wire builder's failure code.
int32_t run_discovery_builder(int32_t code, DiscoveryContext& context);

}  // namespace ov::poller
