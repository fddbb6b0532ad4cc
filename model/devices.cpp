/*
 * Builds, copies, removes, reads and writes the measure and trap trees of device types and
 * devices, along with each measure's checks. Both trees are flat OwnedLists whose items name their
 * group by parent id. Parent pointers are linked after a whole list is read, and a measure's
 * source pointer only after the whole device is read. Every serialize writes the base fields first
 * and then its own, and deserialize reads them back in the same order, returning the first
 * non-zero code. A device is rebuilt from its type by copying the type's groups and templates,
 * with counter measures adding their derived measures; checks find their measure through
 * find_listed_measure, which uses the loading index while a configuration is read.
 */
#include "model/devices.h"

#include <unordered_set>

#include "model/config_references.h"
#include "model/control_values.h"
#include "model/list_reading.h"

namespace {

// The activity measure every device gets from set_device_type, and the list position of
// its measure type.
constexpr const char* activity_measure_name = "Активность";
constexpr int activity_measure_type_position = 10;

}  // namespace

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure

qlm_snmp_measure::qlm_snmp_measure()
    : qlm_snmp_measure_reading(static_cast<const qlm_snmp_measure_scaling&>(*this)) {}

qlm_snmp_measure::qlm_snmp_measure(int32_t id, std::string name, int32_t icon_index,
                                   qlm_snmp_group_item* parent, snmp_oid oid, double multiplier,
                                   qlm_snmp_measure_type* measure_type, double adder)
    : qlm_snmp_measure_common(id, std::move(name), icon_index, parent, std::move(oid), multiplier,
                              measure_type, adder),
      qlm_snmp_measure_reading(static_cast<const qlm_snmp_measure_scaling&>(*this)) {
    // The value storage comes from the measure type, so it is built only after the common base
    // holds the type.
    reset_value();
}

qlm_snmp_measure::~qlm_snmp_measure() = default;

int32_t qlm_snmp_measure::kind() const {
    return kind_measure;
}

void qlm_snmp_measure::set_measure_type(qlm_snmp_measure_type* measure_type) {
    qlm_snmp_measure_common::set_measure_type(measure_type);
    // Changing the type discards the current value, since its storage comes from the type.
    reset_value();
}

void qlm_snmp_measure::reset_value() {
    // With no measure type the value becomes an empty vector.
    value() = measure_type() ? measure_type()->new_value() : std::vector<uint8_t>();
}

void qlm_snmp_measure::set_source(qlm_snmp_measure* source) {
    // The id is kept next to the pointer because only the id is written; set_source(nullptr)
    // stores -1.
    m_source = source;
    m_source_measure_id = source ? source->id() : -1;
}

void qlm_snmp_measure::resolve_source(const qlm_snmp_device_common& device) {
    // Only the pointer is resolved and the id stays as read. A negative id means no source and
    // leaves the pointer alone, which deserialize has already cleared.
    if (m_source_measure_id < 0)
        return;
    // Only the given device's measure list is searched. An item found there that is not a
    // qlm_snmp_measure gives a null pointer through dynamic_cast.
    const int index = index_of_id(device.measures(), m_source_measure_id);
    m_source = dynamic_cast<qlm_snmp_measure*>(device.measure_at(index));
}

qlm_snmp_measure_control_value* qlm_snmp_measure::append_check(
    std::unique_ptr<qlm_snmp_measure_control_value> check) {
    return m_checks.append(std::move(check));
}

// Record layout: base fields, active, check count, readable, visible, source id, then the check
// records. The count comes before readable and visible while the records come last, and
// deserialize reads in exactly this order.
int qlm_snmp_measure::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_measure_common::serialize(blob))
        return rc;
    if (int rc = write_int(blob, m_active))
        return rc;
    if (int rc = write_int(blob, m_checks.count()))
        return rc;
    if (int rc = write_int(blob, m_readable))
        return rc;
    if (int rc = write_int(blob, m_visible))
        return rc;
    if (int rc = write_int(blob, m_source_measure_id))
        return rc;
    for (const auto* check : m_checks) {
        if (int rc = check->serialize(blob))
            return rc;
    }
    return config_ok;
}

int qlm_snmp_measure::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_measure_common::deserialize(blob, config))
        return rc;
    if (int rc = read_int(blob, m_active))
        return rc;
    int32_t checks = 0;
    // The count is read here, but the checks themselves are read only after the source id, as
    // serialize wrote them.
    if (int rc = read_record_count(blob, checks))
        return rc;
    if (int rc = read_int(blob, m_readable))
        return rc;
    if (int rc = read_int(blob, m_visible))
        return rc;
    if (int rc = read_int(blob, m_source_measure_id))
        return rc;
    // The source pointer is dropped; qlm_snmp_device::deserialize finds it again from the id once
    // the device's whole measure list is read.
    m_source = nullptr;
    for (int32_t i = 0; i < checks; ++i) {
        // A record of any other kind ends the read with that code, and the checks appended before
        // it stay in the list.
        if (int rc = expect_kind(blob, kind_measure_control_value))
            return rc;
        // The check is appended before it is read, so when its read fails the partly read check
        // stays with the measure.
        auto* check = m_checks.append(std::make_unique<qlm_snmp_measure_control_value>());
        if (int rc = check->deserialize(blob, config))
            return rc;
    }
    // The value storage is rebuilt from the measure type the base has just read, dropping any
    // earlier value.
    reset_value();
    return config_ok;
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_measure_control_value

qlm_snmp_measure_control_value::qlm_snmp_measure_control_value() = default;

qlm_snmp_measure_control_value::qlm_snmp_measure_control_value(
    int32_t id, std::string name, int32_t icon_index, qlm_snmp_measure* measure,
    qlm_snmp_control_value* control_value)
    : qlm_snmp_named_object(id, std::move(name), icon_index), m_control_value(control_value) {
    // set_measure also sizes the check state from the measure's type.
    set_measure(measure);
}

qlm_snmp_measure_control_value::~qlm_snmp_measure_control_value() = default;

int32_t qlm_snmp_measure_control_value::kind() const {
    return kind_measure_control_value;
}

void qlm_snmp_measure_control_value::set_measure(qlm_snmp_measure* measure) {
    m_measure = measure;
    // The check state is empty unless both the measure and its type are present.
    m_check_state = measure && measure->measure_type() ? measure->measure_type()->new_check_state()
                                                       : std::vector<uint8_t>();
}

int qlm_snmp_measure_control_value::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_object::serialize(blob))
        return rc;
    // Links are written as ids, -1 for none, and looked up again on read.
    if (int rc = write_int(blob, m_measure ? m_measure->id() : -1))
        return rc;
    if (int rc = write_int(blob, m_control_value ? m_control_value->id() : -1))
        return rc;
    if (int rc = write_int(blob, m_enabled))
        return rc;
    if (int rc = write_int(blob, m_release_enabled))
        return rc;
    return write_blob(blob, m_check_state);
}

int qlm_snmp_measure_control_value::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_object::deserialize(blob, config))
        return rc;
    int32_t measure_id = -1;
    int32_t control_value_id = -1;
    if (int rc = read_int(blob, measure_id))
        return rc;
    if (int rc = read_int(blob, control_value_id))
        return rc;
    // The measure can be in any device read so far or in the one being read, so the lookup goes
    // through find_listed_measure. set_measure gives a fresh check state, which the blob read
    // below replaces.
    set_measure(find_listed_measure(config, measure_id));
    // The control value is found by id among the configuration's control values.
    m_control_value = item_with_id(config.control_values(), control_value_id);
    if (int rc = read_int(blob, m_enabled))
        return rc;
    if (int rc = read_int(blob, m_release_enabled))
        return rc;
    std::vector<uint8_t> state;
    if (int rc = read_blob(blob, state))
        return rc;
    // The size can only be checked when the measure and its type are known.
    if (m_measure && m_measure->measure_type() &&
        state.size() != m_measure->measure_type()->check_state_size()) {
        // Example: when the type's check_state_size is 8, a 12-byte state ends the read here and
        // keeps the check state that set_measure built.
        return config_error_block_size;
    }
    m_check_state = std::move(state);
    return config_ok;
}

double qlm_snmp_measure_control_value::measured_value() const {
    // Otherwise the measure's type turns the raw value bytes into a double.
    if (!m_measure || !m_measure->measure_type())
        return missing_value;
    return m_measure->measure_type()->value_to_double(m_measure->value());
}

int qlm_snmp_measure_control_value::alarm_condition(double value, int64_t time) const {
    // The comparison uses the control value's measure type, not the measure's. It is passed this
    // check, the alarm value, the alarm comparer, the time and the value.
    if (!m_control_value || !m_control_value->measure_type() || is_missing_value(value))
        return 0;
    return m_control_value->measure_type()->compare(this, m_control_value->alarm_value(),
                                                    m_control_value->comparer(), time, value);
}

int qlm_snmp_measure_control_value::release_condition(double value, int64_t time) const {
    if (!m_control_value || !m_control_value->measure_type() || is_missing_value(value))
        return 0;
    // The same as alarm_condition, but with the release value and the release comparer.
    return m_control_value->measure_type()->compare(
        this, m_control_value->release_value(), m_control_value->release_comparer(), time, value);
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_device_common

qlm_snmp_device_common::qlm_snmp_device_common() = default;

qlm_snmp_device_common::qlm_snmp_device_common(int32_t id, std::string name, int32_t icon_index)
    : qlm_snmp_named_object(id, std::move(name), icon_index) {}

qlm_snmp_device_common::~qlm_snmp_device_common() = default;

int32_t qlm_snmp_device_common::kind() const {
    return kind_device_common;
}

bool qlm_snmp_device_common::is_measure_at(int index) const {
    // Any non-group item counts, measure templates included; a null item from at gives false.
    const qlm_snmp_named_item* item = m_measures.at(index);
    return item && item->kind() != kind_group_item;
}

qlm_snmp_measure_control_value* qlm_snmp_device_common::find_check(int32_t id) const {
    // Items that are not qlm_snmp_measure, such as groups and measure templates, have no checks
    // and are skipped. The first match in list order wins.
    for (const auto* item : m_measures) {
        const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item);
        if (!measure)
            continue;
        for (auto* check : measure->checks()) {
            if (check->id() == id)
                return check;
        }
    }
    return nullptr;
}

void qlm_snmp_device_common::resolve_parents(const OwnedList<qlm_snmp_named_item>& list) {
    for (auto* item : list) {
        // A negative parent id means no parent, so nothing is linked.
        if (item->parent_id() < 0)
            continue;
        const int index = index_of_id(list, item->parent_id());
        if (index < 0)
            continue;  // unknown parent: the id stays, no pointer
        // If the parent id names an item that is not a group, dynamic_cast makes the link a null
        // pointer.
        item->link_parent(dynamic_cast<qlm_snmp_group_item*>(list.at(index)));
    }
}

void qlm_snmp_device_common::resolve_parents() {
    resolve_parents(m_measures);
    resolve_parents(m_traps);
}

int qlm_snmp_device_common::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_object::serialize(blob))
        return rc;
    // Measures are written before traps, and deserialize reads them in that order.
    if (int rc = write_list(blob, m_measures))
        return rc;
    return write_list(blob, m_traps);
}

int qlm_snmp_device_common::read_item_list(config_blob& blob, config_references& config,
                                           OwnedList<qlm_snmp_named_item>& list, bool traps) {
    int32_t count = 0;
    if (int rc = read_record_count(blob, count))
        return rc;
    for (int32_t i = 0; i < count; ++i) {
        // peek_int needs four bytes; when fewer remain the read ends as truncated instead of
        // reading past the blob.
        if (blob.remaining() < 4)
            return config_error_truncated;
        std::unique_ptr<qlm_snmp_named_item> item;
        // The kind is only peeked, so the record stays whole for the item's own deserialize.
        switch (peek_int(blob)) {
            case kind_group_item:
                item = std::make_unique<qlm_snmp_group_item>();
                break;
            case kind_measure_common:
                // Measure kinds are accepted only in the measure list and trap kinds only in the
                // trap list; groups are accepted in both.
                if (!traps)
                    item = std::make_unique<qlm_snmp_measure_common>();
                break;
            case kind_measure:
                if (!traps)
                    item = std::make_unique<qlm_snmp_measure>();
                break;
            case kind_trap_common:
                if (traps)
                    item = std::make_unique<qlm_snmp_trap_common>();
                break;
            case kind_trap:
                if (traps)
                    item = std::make_unique<qlm_snmp_trap>();
                break;
            default:
                break;
        }
        // A kind that is unknown, or that belongs to the other list, stops the read.
        if (!item)
            return config_error_unknown_kind;
        // The item is appended before it is read, so an item whose read fails stays in the list.
        auto* listed = list.append(std::move(item));
        if (int rc = listed->deserialize(blob, config))
            return rc;
    }
    // Parents are linked only after the whole list is read, so an item may name a group that comes
    // later in the blob.
    resolve_parents(list);
    return config_ok;
}

int qlm_snmp_device_common::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_object::deserialize(blob, config))
        return rc;
    if (int rc = read_item_list(blob, config, m_measures, false))
        return rc;
    return read_item_list(blob, config, m_traps, true);
}

qlm_snmp_measure* qlm_snmp_device_common::add_measure(std::unique_ptr<qlm_snmp_measure> measure,
                                                      config_references& config) {
    // The public path always asks for derived measures, so a counter measure brings them along.
    return add_measure_item(std::move(measure), config, true);
}

qlm_snmp_measure* qlm_snmp_device_common::add_measure_item(
    std::unique_ptr<qlm_snmp_measure> measure, config_references& config, bool with_derived) {
    qlm_snmp_measure* added = measure.get();
    if (!added)
        return nullptr;
    m_measures.append(std::move(measure));
    // With no type, or when deriving is turned off, the measure is only appended.
    if (!with_derived || !added->measure_type())
        return added;
    // The type is looked up again by id among the configuration's measure types, and its kind is
    // checked there before the cast to the counter type.
    const qlm_snmp_measure_type* type =
        item_with_id(config.measure_types(), added->measure_type()->id());
    if (type && type->kind() == kind_measure_type_Counter) {
        add_derived_measures(static_cast<const qlm_snmp_measure_type_Counter&>(*type), *added,
                             config);
    }
    return added;
}

void qlm_snmp_device_common::add_derived_measures(const qlm_snmp_measure_type_Counter& counter_type,
                                                  qlm_snmp_measure& counter,
                                                  config_references& config) {
    // The counter is hidden; of the measures added below, only the volume and speed measures are
    // visible.
    counter.set_visible(0);
    auto derive = [&](int32_t type_id, int32_t visible,
                      qlm_snmp_measure* source) -> qlm_snmp_measure* {
        // A type id that is not in the configuration gives a measure with an empty name, icon 0
        // and no type.
        qlm_snmp_measure_type* type = item_with_id(config.measure_types(), type_id);
        auto measure = std::make_unique<qlm_snmp_measure>(
            config.new_id(), type ? type->name() : std::string(), type ? type->icon_index() : 0,
            counter.parent(), snmp_oid{}, 1.0, type, 0.0);
        // A counter whose parent pointer is not linked still passes on its parent id, so the
        // derived measures name the same group when parents are resolved.
        if (!counter.parent())
            measure->set_parent_id(counter.parent_id());
        measure->set_readable(0);
        measure->set_visible(visible);
        measure->set_source(source);
        // Derived measures never derive again, even when a derived type id names a
        // counter type: that would recurse without end.
        return add_measure_item(std::move(measure), config, false);
    };
    // Resulting order: counter (hidden), calc (hidden, source counter), then volume and speed
    // (visible, source calc), each appended right after the one before.
    qlm_snmp_measure* calc = derive(counter_type.calc_measure_type_id(), 0, &counter);
    derive(counter_type.volume_measure_type_id(), 1, calc);
    derive(counter_type.speed_measure_type_id(), 1, calc);
}

namespace {

// The ids of the groups on the current path of a walk: a group that is its own ancestor
// (a self-parent group, or two items sharing an id) is not entered twice.
using group_path = std::unordered_set<int32_t>;

// Copies the items below parent_id of a device type's list into a device's list, groups
// with their contents under copies of the groups; copy_leaf copies every other item.
template <class CopyLeaf>
void copy_type_items(const OwnedList<qlm_snmp_named_item>& from, OwnedList<qlm_snmp_named_item>& to,
                     int32_t parent_id, qlm_snmp_group_item* group, config_references& config,
                     CopyLeaf copy_leaf) {
    // Copying a list into itself would meet its own copies again.
    if (&from == &to) {
        return;
    }
    // The starting parent is on the path, so a group below it that reuses that id is not copied
    // again.
    group_path path;
    if (parent_id >= 0)
        path.insert(parent_id);
    auto walk = [&](auto& self, int32_t parent, qlm_snmp_group_item* into) -> void {
        // Each level scans the whole template list for children of parent, so copies keep template
        // order within a level.
        for (int i = 0; i < from.count(); ++i) {
            const qlm_snmp_named_item* item = from.at(i);
            if (item->parent_id() != parent)
                continue;
            if (item->kind() == kind_group_item) {
                // Example: with groups A (id 3, parent -1), B (id 4, parent 3) and C (id 3, parent
                // 4), the walk copies A and then B, and skips C because id 3 is on the path.
                if (path.count(item->id()))
                    continue;
                // The copy gets a new id and points at the copy of its parent. Children are
                // matched by template ids, so the new ids never change the walk.
                auto* copy = static_cast<qlm_snmp_group_item*>(
                    to.append(std::make_unique<qlm_snmp_group_item>(config.new_id(), item->name(),
                                                                    item->icon_index(), into)));
                path.insert(item->id());
                self(self, item->id(), copy);
                path.erase(item->id());
            } else {
                // Other items go to copy_leaf with the copy of their group, or with group itself
                // at the starting level.
                copy_leaf(item, into);
            }
        }
    };
    walk(walk, parent_id, group);
}

}  // namespace

void qlm_snmp_device_common::copy_type_measures(const qlm_snmp_device_common& type,
                                                int32_t parent_id, qlm_snmp_group_item* group,
                                                config_references& config) {
    copy_type_items(type.m_measures, m_measures, parent_id, group, config,
                    [&](const qlm_snmp_named_item* item, qlm_snmp_group_item* into) {
                        // Leaves that are not qlm_snmp_measure_common are dropped;
                        // qlm_snmp_measure derives from it, so measures are copied too.
                        const auto* tmpl = dynamic_cast<const qlm_snmp_measure_common*>(item);
                        if (!tmpl)
                            return;
                        auto measure = std::make_unique<qlm_snmp_measure>(
                            config.new_id(), tmpl->name(), tmpl->icon_index(), into, tmpl->oid(),
                            tmpl->multiplier(), tmpl->measure_type(), tmpl->adder());
                        // Going through add_measure makes a counter template bring its derived
                        // measures, placed right behind its copy.
                        add_measure(std::move(measure), config);
                    });
}

void qlm_snmp_device_common::copy_type_traps(const qlm_snmp_device_common& type, int32_t parent_id,
                                             qlm_snmp_group_item* group,
                                             config_references& config) {
    copy_type_items(
        type.m_traps, m_traps, parent_id, group, config,
        [&](const qlm_snmp_named_item* item, qlm_snmp_group_item* into) {
            // Each trap template is copied with a new id under the copy of its group; any other
            // leaf is dropped.
            if (const auto* tmpl = dynamic_cast<const qlm_snmp_trap_common*>(item))
                m_traps.append(qlm_snmp_trap::copy_from_template(config.new_id(), *tmpl, into));
        });
}

namespace {

// Unlinks the item with that id after every item below it. After each removal the walk
// starts again, since the list has shrunk; ids already being removed are not entered again.
void remove_subtree(OwnedList<qlm_snmp_named_item>& list, int32_t id,
                    std::unordered_set<int32_t>& removing) {
    // The id is marked before the scan, so a child that points back to it, directly or through a
    // cycle, is not entered again.
    removing.insert(id);
    qlm_snmp_named_item* remembered = nullptr;
    int i = 0;
    while (i < list.count()) {
        qlm_snmp_named_item* item = list.at(i);
        // Only the first item with the id is removed; another item with the same id stays in the
        // list.
        if (item->id() == id && !remembered)
            remembered = item;
        if (item->parent_id() == id && !removing.count(item->id())) {
            remove_subtree(list, item->id(), removing);
            i = 0;
            continue;
        }
        ++i;
    }
    // A pointer is kept instead of a position, because the removals below shift positions.
    if (remembered)
        list.remove(remembered);
}

}  // namespace

void qlm_snmp_device_common::remove_measure_subtree(int32_t id) {
    std::unordered_set<int32_t> removing;
    remove_subtree(m_measures, id, removing);
}

void qlm_snmp_device_common::remove_trap_subtree(int32_t id) {
    std::unordered_set<int32_t> removing;
    remove_subtree(m_traps, id, removing);
}

namespace {

template <class Leaf>
bool subtree_holds(const OwnedList<qlm_snmp_named_item>& list, const qlm_snmp_named_item* item,
                   std::unordered_set<int32_t>& path, Leaf leaf) {
    if (!item)
        return false;
    if (item->kind() != kind_group_item)
        return leaf(item);
    // A group already on the current path counts as holding nothing, which ends cycles.
    if (!path.insert(item->id()).second)
        return false;
    bool holds = false;
    for (const auto* child : list) {
        // A self-parent group is not counted as its own child.
        if (child == item || child->parent_id() != item->id())
            continue;
        // The scan stops at the first child subtree that holds.
        if (subtree_holds(list, child, path, leaf)) {
            holds = true;
            break;
        }
    }
    // The id leaves the path on the way back, so a group reached again by another route is checked
    // again.
    path.erase(item->id());
    return holds;
}

}  // namespace

bool qlm_snmp_device_common::measure_subtree_shown(int index) const {
    std::unordered_set<int32_t> path;
    // Measure templates fail the cast and never count; both flags must be non-zero.
    return subtree_holds(m_measures, m_measures.at(index), path,
                         [](const qlm_snmp_named_item* item) {
                             const auto* measure = dynamic_cast<const qlm_snmp_measure*>(item);
                             return measure && measure->active() && measure->visible();
                         });
}

bool qlm_snmp_device_common::trap_subtree_active(int index) const {
    std::unordered_set<int32_t> path;
    // Trap templates fail the cast and never count.
    return subtree_holds(m_traps, m_traps.at(index), path, [](const qlm_snmp_named_item* item) {
        const auto* trap = dynamic_cast<const qlm_snmp_trap*>(item);
        return trap && trap->active();
    });
}

// ---------------------------------------------------------------------------------------
// qlm_snmp_oid_value, qlm_snmp_device_type, qlm_snmp_device

qlm_snmp_oid_value::~qlm_snmp_oid_value() = default;

// The OID comes first, then the text; deserialize reads them in that order.
int qlm_snmp_oid_value::serialize(config_blob& blob) const {
    if (int rc = write_oid(blob, m_oid))
        return rc;
    return write_string(blob, m_text);
}

int qlm_snmp_oid_value::deserialize(config_blob& blob, config_references&) {
    if (int rc = read_oid(blob, m_oid))
        return rc;
    return read_string(blob, m_text);
}

qlm_snmp_device_type::qlm_snmp_device_type() = default;

qlm_snmp_device_type::qlm_snmp_device_type(int32_t id, std::string name, int32_t icon_index)
    : qlm_snmp_device_common(id, std::move(name), icon_index) {}

qlm_snmp_device_type::~qlm_snmp_device_type() = default;

int32_t qlm_snmp_device_type::kind() const {
    return kind_device_type;
}

int qlm_snmp_device_type::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_device_common::serialize(blob))
        return rc;
    if (int rc = write_string(blob, m_vendor))
        return rc;
    if (int rc = write_oid(blob, m_system_oid))
        return rc;
    // The count comes before the detection function code, the entries after it.
    if (int rc = write_int(blob, m_oid_values.count()))
        return rc;
    if (int rc = write_int(blob, m_detection_function_code))
        return rc;
    for (const auto* value : m_oid_values) {
        if (int rc = value->serialize(blob))
            return rc;
    }
    return config_ok;
}

int qlm_snmp_device_type::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_device_common::deserialize(blob, config))
        return rc;
    if (int rc = read_string(blob, m_vendor))
        return rc;
    if (int rc = read_oid(blob, m_system_oid))
        return rc;
    int32_t count = 0;
    // The count is read before the detection code, matching serialize.
    if (int rc = read_record_count(blob, count))
        return rc;
    if (int rc = read_int(blob, m_detection_function_code))
        return rc;
    for (int32_t i = 0; i < count; ++i) {
        // Each entry is appended before it is read, so an entry whose read fails stays in the
        // list.
        auto* value = m_oid_values.append(std::make_unique<qlm_snmp_oid_value>());
        if (int rc = value->deserialize(blob, config))
            return rc;
    }
    return config_ok;
}

qlm_snmp_device::qlm_snmp_device() = default;

qlm_snmp_device::qlm_snmp_device(int32_t id, std::string name, int32_t icon_index,
                                 int32_t read_period, std::string network_address,
                                 std::string read_community)
    : qlm_snmp_device_common(id, std::move(name), icon_index),
      m_read_period(read_period),
      m_network_address(std::move(network_address)),
      m_read_community(std::move(read_community)) {}

qlm_snmp_device::~qlm_snmp_device() = default;

int32_t qlm_snmp_device::kind() const {
    return kind_device;
}

int qlm_snmp_device::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_device_common::serialize(blob))
        return rc;
    if (int rc = write_int(blob, m_read_period))
        return rc;
    if (int rc = write_string(blob, m_network_address))
        return rc;
    if (int rc = write_string(blob, m_read_community))
        return rc;
    // The type is stored by id, -1 when there is none.
    return write_int(blob, m_device_type ? m_device_type->id() : -1);
}

int qlm_snmp_device::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_device_common::deserialize(blob, config))
        return rc;
    if (int rc = read_int(blob, m_read_period))
        return rc;
    if (int rc = read_string(blob, m_network_address))
        return rc;
    if (int rc = read_string(blob, m_read_community))
        return rc;
    int32_t type_id = -1;
    if (int rc = read_int(blob, type_id))
        return rc;
    // The type is found by id among the configuration's device types, so those must already be in
    // the configuration when a device is read.
    m_device_type = item_with_id(config.device_types(), type_id);
    // Sources are resolved only now, after the device's whole measure list is read, so a source
    // may come later in the list than the measure that names it.
    for (auto* item : measures()) {
        if (auto* measure = dynamic_cast<qlm_snmp_measure*>(item))
            measure->resolve_source(*this);
    }
    return config_ok;
}

void qlm_snmp_device::set_device_type(qlm_snmp_device_type* device_type,
                                      config_references& config) {
    m_device_type = device_type;
    // Removing from the back keeps the positions still to be removed valid.
    for (int i = measure_count() - 1; i >= 0; --i)
        remove_measure_at(i);
    for (int i = trap_count() - 1; i >= 0; --i)
        remove_trap_at(i);
    // The activity measure is added only when the measure type list yields a type at that
    // position. It comes first, at top level, with no OID, multiplier 1 and adder 0.
    if (qlm_snmp_measure_type* activity =
            config.measure_types().at(activity_measure_type_position)) {
        add_measure(std::make_unique<qlm_snmp_measure>(config.new_id(), activity_measure_name,
                                                       activity->icon_index(), nullptr, snmp_oid{},
                                                       1.0, activity, 0.0),
                    config);
    }
    // With no device type the device keeps only the activity measure.
    if (!device_type)
        return;
    // Parent id -1 selects the template items whose parent id is -1, and the walk copies
    // everything below them.
    copy_type_measures(*device_type, -1, nullptr, config);
    copy_type_traps(*device_type, -1, nullptr, config);
    // The icon is taken from the type last, after both lists have been rebuilt.
    set_icon_index(device_type->icon_index());
}

// ---------------------------------------------------------------------------------------
// measure_index, find_listed_measure

measure_index::measure_index(const config_references& config) {
    // Devices are added in list order, so an id shared by several devices maps to the earliest
    // one.
    for (auto* device : config.devices())
        add_device(*device);
}

void measure_index::add_device(qlm_snmp_device& device) {
    // emplace keeps what is there: an id seen in an earlier device, or earlier in this one,
    // stays with its first holder.
    for (auto* item : device.measures()) {
        // Every item, groups and templates included, maps to its device; only qlm_snmp_measure
        // items enter the measure map.
        m_devices.emplace(item->id(), &device);
        if (auto* measure = dynamic_cast<qlm_snmp_measure*>(item))
            m_measures.emplace(measure->id(), measure);
    }
}

qlm_snmp_measure* measure_index::find_measure(int32_t id) const {
    const auto found = m_measures.find(id);
    return found == m_measures.end() ? nullptr : found->second;
}

qlm_snmp_device* measure_index::find_device_of_item(int32_t id) const {
    const auto found = m_devices.find(id);
    return found == m_devices.end() ? nullptr : found->second;
}

namespace {

qlm_snmp_measure* first_measure_of(const qlm_snmp_device& device, int32_t id) {
    for (auto* item : device.measures()) {
        // An earlier item with the same id that is not a measure is passed over, and the scan goes
        // on.
        if (item->id() != id)
            continue;
        if (auto* measure = dynamic_cast<qlm_snmp_measure*>(item))
            return measure;
    }
    return nullptr;
}

}  // namespace

qlm_snmp_measure* find_listed_measure(const config_references& config, int32_t id) {
    if (const measure_index* index = config.loading_index()) {
        // A hit in the index is taken before the current device is searched, which keeps list
        // order.
        if (qlm_snmp_measure* measure = index->find_measure(id))
            return measure;
        // The device being read comes after every indexed one.
        const qlm_snmp_device* device = config.loading_device();
        return device ? first_measure_of(*device, id) : nullptr;
    }
    // With no loading index every device is scanned in list order, and the first matching measure
    // wins.
    for (const auto* device : config.devices()) {
        if (qlm_snmp_measure* measure = first_measure_of(*device, id))
            return measure;
    }
    return nullptr;
}
