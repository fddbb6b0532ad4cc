/*
 * Implements the stored form of measure and trap templates. Each serialize writes the
 * named-item-with-OID base first and then its own fields in a fixed order, and each deserialize
 * reads them back in that same order, returning the first nonzero code. A measure stores its type
 * only as an id, and that id is resolved again through config_references on reading. A trap stores
 * its generic and specific flags and numbers, then its variables. Each variable's value source
 * code picks, through a small table, which text of a received trap variable is appended to an
 * alarm text.
 */
#include "model/item_templates.h"

#include <limits>

#include "model/config_references.h"
#include "model/list_reading.h"

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_common

qlm_snmp_measure_common::qlm_snmp_measure_common() = default;

qlm_snmp_measure_common::qlm_snmp_measure_common(int32_t id, std::string name, int32_t icon_index,
                                                 qlm_snmp_group_item* parent, snmp_oid oid,
                                                 double multiplier,
                                                 qlm_snmp_measure_type* measure_type, double adder)
    : qlm_snmp_named_item_with_oid(id, std::move(name), icon_index, parent, std::move(oid)),
      qlm_snmp_measure_scaling(multiplier, measure_type, adder) {}

qlm_snmp_measure_common::~qlm_snmp_measure_common() = default;

int32_t qlm_snmp_measure_common::kind() const {
    return kind_measure_common;
}

// Deserialize also goes through this virtual setter, so a derived class's override runs when a
// measure is read as well as when it is edited.
void qlm_snmp_measure_common::set_measure_type(qlm_snmp_measure_type* measure_type) {
    m_measure_type = measure_type;
}

// The field order must match deserialize exactly: base part, multiplier, measure type id, adder.
int qlm_snmp_measure_common::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_item_with_oid::serialize(blob))
        return rc;
    if (int rc = write_double(blob, m_multiplier))
        return rc;
    // A measure without a type is stored as id -1.
    if (int rc = write_int(blob, m_measure_type ? m_measure_type->id() : -1))
        return rc;
    return write_double(blob, m_adder);
}

int qlm_snmp_measure_common::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_item_with_oid::deserialize(blob, config))
        return rc;
    if (int rc = read_double(blob, m_multiplier))
        return rc;
    int32_t type_id = -1;
    if (int rc = read_int(blob, type_id))
        return rc;
    // Only the id is stored, so config's measure types must already be read when a measure is
    // deserialized.
    set_measure_type(item_with_id(config.measure_types(), type_id));
    return read_double(blob, m_adder);
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_trap_value_common, qlm_snmp_trap_common

qlm_snmp_trap_value_common::qlm_snmp_trap_value_common() = default;

// A trap variable is created without a group parent.
qlm_snmp_trap_value_common::qlm_snmp_trap_value_common(int32_t id, std::string name,
                                                       int32_t icon_index, snmp_oid oid)
    : qlm_snmp_named_item_with_oid(id, std::move(name), icon_index, nullptr, std::move(oid)) {}

qlm_snmp_trap_value_common::~qlm_snmp_trap_value_common() = default;

int32_t qlm_snmp_trap_value_common::kind() const {
    return kind_trap_value_common;
}

// The order must match deserialize: check filter procedure number, then value source code.
int qlm_snmp_trap_value_common::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_item_with_oid::serialize(blob))
        return rc;
    if (int rc = write_int(blob, m_check_filter_procedure_no))
        return rc;
    return write_int(blob, m_value_source_code);
}

int qlm_snmp_trap_value_common::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_item_with_oid::deserialize(blob, config))
        return rc;
    if (int rc = read_int(blob, m_check_filter_procedure_no))
        return rc;
    return read_int(blob, m_value_source_code);
}

namespace {

// Returns 1 to signal that nothing was appended, matching append_value_text's contract.
int append_nothing(const snmp_oid&, const snmp_value&, std::string&) {
    return 1;
}

int append_received_value(const snmp_oid&, const snmp_value& value, std::string& out) {
    // Whole: the caller holds the room of the text it builds and cuts it once.
    const std::string text = snmp_value_text(value, std::numeric_limits<size_t>::max());
    out += text;
    // The appended length is returned as an int so callers can total what they added.
    return static_cast<int>(text.size());
}

int append_received_oid(const snmp_oid& oid, const snmp_value&, std::string& out) {
    const std::string text = oid_to_text(oid);
    out += text;
    return static_cast<int>(text.size());
}

// The rows are in code order -1, 0, 1, so the row for a code is at index code + 1.
constexpr value_source_entry_t value_source_table[] = {
    {"Все", append_nothing},
    {"Значение", append_received_value},
    {"Oid", append_received_oid},
};

}  // namespace

// For example, code -1 gives row 0 and code 1 gives row 2; any code outside -1 to 1 gives nullptr
// rather than reading past the table.
const value_source_entry_t* value_source_entry(int32_t code) {
    if (code < value_source_all || code > value_source_oid)
        return nullptr;
    return &value_source_table[code + 1];
}

int qlm_snmp_trap_value_common::append_value_text(const snmp_oid& received_oid,
                                                  const snmp_value& received_value,
                                                  std::string& out) const {
    // An unknown stored code appends nothing and returns 0.
    const value_source_entry_t* entry = value_source_entry(m_value_source_code);
    if (!entry)
        return 0;
    return entry->append(received_oid, received_value, out);
}

qlm_snmp_trap_common::qlm_snmp_trap_common() = default;

qlm_snmp_trap_common::qlm_snmp_trap_common(int32_t id, std::string name, int32_t icon_index,
                                           qlm_snmp_group_item* parent, snmp_oid oid)
    : qlm_snmp_named_item_with_oid(id, std::move(name), icon_index, parent, std::move(oid)) {}

qlm_snmp_trap_common::~qlm_snmp_trap_common() = default;

int32_t qlm_snmp_trap_common::kind() const {
    return kind_trap_common;
}

// Deserialize creates variables through this virtual factory, so a derived trap reads records of
// its own variable class.
std::unique_ptr<qlm_snmp_trap_value_common> qlm_snmp_trap_common::new_value() const {
    return std::make_unique<qlm_snmp_trap_value_common>();
}

int qlm_snmp_trap_common::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_item_with_oid::serialize(blob))
        return rc;
    if (int rc = write_int(blob, m_is_generic))
        return rc;
    if (int rc = write_int(blob, m_generic))
        return rc;
    if (int rc = write_int(blob, m_is_specific))
        return rc;
    if (int rc = write_int(blob, m_specific))
        return rc;
    // The variables come last, as a count followed by one record each.
    return write_list(blob, m_values);
}

int qlm_snmp_trap_common::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_item_with_oid::deserialize(blob, config))
        return rc;
    if (int rc = read_int(blob, m_is_generic))
        return rc;
    if (int rc = read_int(blob, m_generic))
        return rc;
    if (int rc = read_int(blob, m_is_specific))
        return rc;
    if (int rc = read_int(blob, m_specific))
        return rc;
    // The list is read by hand rather than with read_kind_list because both the expected kind and
    // the item class come from new_value().
    int32_t count = 0;
    if (int rc = read_record_count(blob, count))
        return rc;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<qlm_snmp_trap_value_common> value = new_value();
        // A record whose kind code differs from the new variable's kind is refused before any of
        // its fields are read.
        if (int rc = expect_kind(blob, value->kind()))
            return rc;
        // The variable is appended before it is read, so on an error the partly read variable
        // stays owned by the list along with the earlier ones.
        auto* listed = m_values.append(std::move(value));
        if (int rc = listed->deserialize(blob, config))
            return rc;
    }
    return config_ok;
}
