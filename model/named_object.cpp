/*
 * Implements the shared base of the configuration items: their constructors, their kind codes and
 * how each is written to and read back from the configuration blob. Each derived serialize first
 * calls its base and then appends its own fields, so a record reads kind, id, name and icon index,
 * then parent id for a named item, then the OID for an item with one. deserialize reads in exactly
 * the same order, so the two sides must change together. A named item keeps its parent both as a
 * pointer and as an id; after reading, only the id is known.
 */
#include "model/named_object.h"

#include "platform/cp1251.h"

// ---------------------------------------------------------------------------------------
// qlm_snmp_named_object

qlm_snmp_named_object::qlm_snmp_named_object() = default;

qlm_snmp_named_object::qlm_snmp_named_object(int32_t id, std::string name, int32_t icon_index)
    : m_id(id), m_name(std::move(name)), m_icon_index(icon_index) {}

qlm_snmp_named_object::~qlm_snmp_named_object() = default;

int32_t qlm_snmp_named_object::kind() const {
    return kind_named_object;
}

// kind() is virtual, so the first int is the code of the most derived class, not
// kind_named_object.
int qlm_snmp_named_object::serialize(config_blob& blob) const {
    if (int rc = write_int(blob, kind()))
        return rc;
    if (int rc = write_int(blob, m_id))
        return rc;
    if (int rc = write_string(blob, m_name))
        return rc;
    return write_int(blob, m_icon_index);
}

// The configuration references go unused at this level.
int qlm_snmp_named_object::deserialize(config_blob& blob, config_references&) {
    int32_t stored_kind = 0;  // the object already has its class
    if (int rc = read_int(blob, stored_kind))
        return rc;
    if (int rc = read_int(blob, m_id))
        return rc;
    if (int rc = read_string(blob, m_name))
        return rc;
    return read_int(blob, m_icon_index);
}

bool name_less(const qlm_snmp_named_object* a, const qlm_snmp_named_object* b) {
    // Both names go to code page 1251 first, so the order follows the stored bytes and not the
    // UTF-8 bytes.
    const std::string left = ov::platform::utf8_to_cp1251(a->name());
    const std::string right = ov::platform::utf8_to_cp1251(b->name());
    return std::lexicographical_compare(
        left.begin(), left.end(), right.begin(), right.end(), [](char x, char y) {
            // Comparing as unsigned puts bytes at 0x80 and above after ASCII; as plain char they
            // could sort as negative and come first.
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_named_item, qlm_snmp_named_item_with_oid, qlm_snmp_group_item

qlm_snmp_named_item::qlm_snmp_named_item() = default;

qlm_snmp_named_item::qlm_snmp_named_item(int32_t id, std::string name, int32_t icon_index,
                                         qlm_snmp_group_item* parent)
    : qlm_snmp_named_object(id, std::move(name), icon_index) {
    set_parent(parent);
}

qlm_snmp_named_item::~qlm_snmp_named_item() = default;

int32_t qlm_snmp_named_item::kind() const {
    return kind_named_item;
}

// Keeps the id in step with the pointer: a null parent gives -1.
void qlm_snmp_named_item::set_parent(qlm_snmp_group_item* parent) {
    m_parent = parent;
    m_parent_id = parent ? parent->id() : -1;
}

void qlm_snmp_named_item::set_parent_id(int32_t parent_id) {
    m_parent = nullptr;
    m_parent_id = parent_id;
}

int qlm_snmp_named_item::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_object::serialize(blob))
        return rc;
    // A linked parent's current id is written, so renumbering the parent carries through; an
    // unlinked item writes the id it holds.
    return write_int(blob, m_parent ? m_parent->id() : m_parent_id);
}

int qlm_snmp_named_item::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_object::deserialize(blob, config))
        return rc;
    // The old pointer is dropped because the stored id may name another group; it stays null until
    // a parent is linked by id again.
    m_parent = nullptr;
    return read_int(blob, m_parent_id);
}

qlm_snmp_named_item_with_oid::qlm_snmp_named_item_with_oid() = default;

qlm_snmp_named_item_with_oid::qlm_snmp_named_item_with_oid(int32_t id, std::string name,
                                                           int32_t icon_index,
                                                           qlm_snmp_group_item* parent,
                                                           snmp_oid oid)
    : qlm_snmp_named_item(id, std::move(name), icon_index, parent), m_oid(std::move(oid)) {}

qlm_snmp_named_item_with_oid::~qlm_snmp_named_item_with_oid() = default;

int32_t qlm_snmp_named_item_with_oid::kind() const {
    return kind_named_item_with_oid;
}

int qlm_snmp_named_item_with_oid::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_item::serialize(blob))
        return rc;
    // The OID follows the parent id in the record.
    return write_oid(blob, m_oid);
}

int qlm_snmp_named_item_with_oid::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_item::deserialize(blob, config))
        return rc;
    return read_oid(blob, m_oid);
}

qlm_snmp_group_item::qlm_snmp_group_item() = default;

qlm_snmp_group_item::qlm_snmp_group_item(int32_t id, std::string name, int32_t icon_index,
                                         qlm_snmp_group_item* parent)
    : qlm_snmp_named_item(id, std::move(name), icon_index, parent) {}

qlm_snmp_group_item::~qlm_snmp_group_item() = default;

int32_t qlm_snmp_group_item::kind() const {
    return kind_group_item;
}
