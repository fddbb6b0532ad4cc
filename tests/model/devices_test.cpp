// Building and rewiring a device: applying a device type, counter derivations, subtree
// removal and visibility, lookups across devices and the order of device types.
#include <gtest/gtest.h>

#include "config_fixtures.h"
#include "model/config.h"

namespace {

// The item at position i as a measure, or null when it is a group or any other kind, since
// dynamic_cast gives null for those.
qlm_snmp_measure* measure_at(const qlm_snmp_device_common& device, int i) {
    return dynamic_cast<qlm_snmp_measure*>(device.measure_at(i));
}

// The fixture's switch type applied to a device that already holds items must replace them with
// nine items in depth-first template order, each with a fresh id, and with parents and sources
// pointing at the new copies rather than at the templates.
TEST(DeviceType, ApplyingItCopiesTheTemplatesDepthFirstWithCounterDerivations) {
    qlm_snmp_config config;
    add_standard_measure_types(config);
    qlm_snmp_device_type* type = add_switch_type(config);
    auto* device = config.add_device(
        std::make_unique<qlm_snmp_device>(config.new_id(), "D", 3, 60, "192.0.2.1", "public"));
    // Items of an earlier type go.
    device->append_measure_item(std::make_unique<qlm_snmp_group_item>(1, "old", 0));
    device->append_trap_item(std::make_unique<qlm_snmp_group_item>(2, "old", 0));
    // The first copied item takes the id after the configuration's current counter and every later
    // one the next, which the loop checks as first_id + i.
    const int32_t first_id = config.next_id() + 1;

    device->set_device_type(type, config);

    // The device keeps a pointer to the type and takes icon index 15.
    EXPECT_EQ(device->device_type(), type);
    EXPECT_EQ(device->icon_index(), 15);
    // One row per list position; parent and source are positions in the device's own list, so the
    // loop compares against pointers into the new list.
    struct Expected {
        const char* name;
        int32_t kind;
        int32_t type_id;
        int parent;  // position of the parent in the device's list, -1 for none
        int32_t visible;
        int32_t readable;
        int source;  // position of the source measure, -1 for none
    };
    // The activity measure (type 22) comes first; C (type 26) is hidden but readable, Counter Calc
    // is derived from C at position 4, and Speed and Volume from Counter Calc at position 5;
    // derived measures are not readable.
    const Expected expected[] = {
        {"Активность", kind_measure, 22, -1, 1, 1, -1},
        {"A", kind_group_item, 0, -1, 0, 0, -1},
        {"T1", kind_measure, 10, 1, 1, 1, -1},
        {"B", kind_group_item, 0, 1, 0, 0, -1},
        {"C", kind_measure, 26, 3, 0, 1, -1},
        {"Counter Calc", kind_measure, 23, 3, 0, 0, 4},
        {"Speed", kind_measure, 24, 3, 1, 0, 5},
        {"Volume", kind_measure, 25, 3, 1, 0, 5},
        {"T2", kind_measure, 16, -1, 1, 1, -1},
    };
    ASSERT_EQ(device->measure_count(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(expected[i].name);
        const qlm_snmp_named_item* item = device->measure_at(i);
        EXPECT_EQ(item->name(), expected[i].name);
        EXPECT_EQ(item->kind(), expected[i].kind);
        EXPECT_EQ(item->id(), first_id + i);
        // Both the parent pointer and the parent id are checked, so rewiring has to update both; a
        // top-level item has no parent and parent id -1.
        EXPECT_EQ(item->parent(),
                  expected[i].parent < 0 ? nullptr : device->measure_at(expected[i].parent));
        EXPECT_EQ(item->parent_id(),
                  expected[i].parent < 0 ? -1 : device->measure_at(expected[i].parent)->id());
        const qlm_snmp_measure* measure = measure_at(*device, i);
        if (!measure)
            continue;
        EXPECT_EQ(measure->measure_type()->id(), expected[i].type_id);
        EXPECT_EQ(measure->visible(), expected[i].visible);
        EXPECT_EQ(measure->readable(), expected[i].readable);
        // Every copied measure starts inactive.
        EXPECT_EQ(measure->active(), 0);
        EXPECT_EQ(measure->source(),
                  expected[i].source < 0 ? nullptr : device->measure_at(expected[i].source));
        // Each value buffer is as large as its measure type's value_size.
        EXPECT_EQ(measure->value().size(), measure->measure_type()->value_size());
    }
    // Templates keep their scaling; derived measures are plain.
    EXPECT_EQ(measure_at(*device, 2)->multiplier(), 0.1);
    EXPECT_EQ(measure_at(*device, 2)->adder(), 5.0);
    EXPECT_EQ(measure_at(*device, 2)->oid(), (snmp_oid{1, 3, 6, 1, 2}));
    EXPECT_EQ(measure_at(*device, 0)->icon_index(), 52);
    // Positions 5, 6 and 7 are the three derived measures: plain scaling, no OID, icon index 33.
    for (int i : {5, 6, 7}) {
        EXPECT_EQ(measure_at(*device, i)->multiplier(), 1.0);
        EXPECT_EQ(measure_at(*device, i)->adder(), 0.0);
        EXPECT_TRUE(measure_at(*device, i)->oid().empty());
        EXPECT_EQ(measure_at(*device, i)->icon_index(), 33);
    }

    // The traps list is the trap group at position 0 and, under it, a trap with its OID, generic
    // and specific numbers, its variable with check procedure 4 and OID source, starting inactive
    // and with no alarm.
    ASSERT_EQ(device->trap_count(), 2);
    EXPECT_EQ(device->trap_at(0)->kind(), kind_group_item);
    auto* trap = dynamic_cast<qlm_snmp_trap*>(device->trap_at(1));
    ASSERT_NE(trap, nullptr);
    EXPECT_EQ(trap->parent(), device->trap_at(0));
    EXPECT_EQ(trap->oid(), (snmp_oid{1, 3, 6, 1, 6, 3, 1, 1, 5, 3}));
    EXPECT_EQ(trap->is_generic(), 1);
    EXPECT_EQ(trap->generic(), 2);
    EXPECT_EQ(trap->is_specific(), 1);
    EXPECT_EQ(trap->specific(), 7);
    EXPECT_EQ(trap->active(), 0);
    EXPECT_EQ(trap->alarm(), nullptr);
    ASSERT_NE(trap->trap_value_at(0), nullptr);
    EXPECT_EQ(trap->trap_value_at(0)->name(), "ifIndex");
    EXPECT_EQ(trap->trap_value_at(0)->check_filter_procedure_no(), 4);
    EXPECT_EQ(trap->trap_value_at(0)->value_source_code(), value_source_oid);

    // Applying it again hands out new ids and leaves no old item behind.
    const int32_t before = config.next_id();
    device->set_device_type(type, config);
    EXPECT_EQ(device->measure_count(), 9);
    // The first item of the second copy takes the id after the counter read just before, so no old
    // id is reused.
    EXPECT_EQ(device->measure_at(0)->id(), before + 1);
}

// With a single measure type, below the eleven that bring in the activity measure, only the
// template's own measure is copied.
TEST(DeviceType, FewerThanElevenMeasureTypesGiveNoActivityMeasure) {
    qlm_snmp_config config;
    config.add_measure_type(std::make_unique<qlm_snmp_measure_type_float>(10, "T", 0, "C"));
    auto* type = config.add_device_type(std::make_unique<qlm_snmp_device_type>(1, "Type", 4));
    type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
        2, "M", 0, nullptr, snmp_oid{}, 1.0, config.measure_type_at(0), 0.0));
    auto* device = config.add_device(std::make_unique<qlm_snmp_device>(3, "D", 0, 60, "a", "c"));
    device->set_device_type(type, config);
    ASSERT_EQ(device->measure_count(), 1);
    EXPECT_EQ(device->measure_at(0)->name(), "M");
}

// Copying, visibility and removal must all come to an end on malformed templates: a counter type
// deriving itself, two groups with one id, a group naming itself as parent and a two-group cycle.
TEST(DeviceType, GroupLoopsAndSelfDerivingCountersEnd) {
    qlm_snmp_config config;
    // A counter type whose derived types name itself.
    auto* counter = config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_Counter>(1, "Loop", 0, "", 1, 1, 1));
    auto* type = config.add_device_type(std::make_unique<qlm_snmp_device_type>(2, "Type", 0));
    // Two groups sharing id 5, the second its own parent; a cycle 6 <-> 7.
    type->append_measure_item(std::make_unique<qlm_snmp_group_item>(5, "G", 0));
    auto self = std::make_unique<qlm_snmp_group_item>(5, "Self", 0);
    self->set_parent_id(5);
    type->append_measure_item(std::move(self));
    auto six = std::make_unique<qlm_snmp_group_item>(6, "Six", 0);
    six->set_parent_id(7);
    auto seven = std::make_unique<qlm_snmp_group_item>(7, "Seven", 0);
    seven->set_parent_id(6);
    type->append_measure_item(std::move(six));
    type->append_measure_item(std::move(seven));
    auto m = std::make_unique<qlm_snmp_measure_common>(8, "M", 0, nullptr, snmp_oid{}, 1.0, counter,
                                                       0.0);
    m->set_parent_id(5);
    type->append_measure_item(std::move(m));
    // Parent ids become links only after every item is appended, since Six names Seven before
    // Seven exists.
    qlm_snmp_device_common::resolve_parents(type->measures());

    auto* device = config.add_device(std::make_unique<qlm_snmp_device>(3, "D", 0, 60, "a", "c"));
    device->set_device_type(type, config);
    // G, then M with three derived measures that derive nothing further; Self (a second
    // group with G's id) is not entered again, the cycle is not reachable from the top.
    EXPECT_EQ(device->measure_count(), 5);

    // Copying the children of id 6 adds exactly one item, so the walk does not keep following 6 to
    // 7 and back.
    device->copy_type_measures(*type, 6, nullptr, config);  // entering the cycle ends
    EXPECT_EQ(device->measure_count(), 6);

    // Visibility and removal over the loops end as well.
    EXPECT_FALSE(type->measure_subtree_shown(2));
    // Removing id 6 takes Six and its child Seven and ends although Seven names Six as its parent:
    // five items become three.
    type->remove_measure_subtree(6);
    EXPECT_EQ(type->measure_count(), 3);
    type->remove_measure_subtree(5);  // G and M; Self, sharing G's id, is not its own child
    EXPECT_EQ(type->measure_count(), 1);
}

// In the switch type, group A at position 0 holds T1, B and, through B, C; only T2 at position 4
// lies outside it.
TEST(DeviceItems, RemovingASubtreeUnlinksEverythingBelowIt) {
    qlm_snmp_config config;
    add_standard_measure_types(config);
    qlm_snmp_device_type* type = add_switch_type(config);
    const int32_t group_a = type->measure_at(0)->id();
    auto* t2 = type->measure_at(4);
    // remove_measure_subtree takes an id, not a position: removing group A takes T1, B and C with
    // it, leaving T2 first.
    type->remove_measure_subtree(group_a);
    ASSERT_EQ(type->measure_count(), 1);
    EXPECT_EQ(type->measure_at(0), t2);
    // Removing the trap group also removes the trap below it.
    type->remove_trap_subtree(type->trap_at(0)->id());
    EXPECT_EQ(type->trap_count(), 0);
    type->remove_measure_subtree(12345);  // unknown: nothing happens
    EXPECT_EQ(type->measure_count(), 1);
}

// measure_subtree_shown takes a list position and is true when that item, or any item below it, is
// a measure that is both active and visible; out-of-range positions give false.
TEST(DeviceItems, SubtreesAreShownByTheirActiveVisibleMeasures) {
    qlm_snmp_config config;
    add_standard_measure_types(config);
    qlm_snmp_device_type* type = add_switch_type(config);
    auto* device =
        config.add_device(std::make_unique<qlm_snmp_device>(config.new_id(), "D", 0, 60, "a", "c"));
    device->set_device_type(type, config);
    EXPECT_FALSE(device->measure_subtree_shown(1));  // group A: nothing active
    // C at position 4 is active but not visible, so group A still counts as not shown.
    measure_at(*device, 4)->set_active(1);           // the hidden counter under B
    EXPECT_FALSE(device->measure_subtree_shown(1));
    // Speed at position 6 is visible, so its ancestors B (3) and A (1) show, while T1 at position
    // 2, still inactive, does not.
    measure_at(*device, 6)->set_active(1);  // a visible derived measure under B
    EXPECT_TRUE(device->measure_subtree_shown(1));
    EXPECT_TRUE(device->measure_subtree_shown(3));
    EXPECT_TRUE(device->measure_subtree_shown(6));
    EXPECT_FALSE(device->measure_subtree_shown(2));
    EXPECT_FALSE(device->measure_subtree_shown(99));

    // trap_subtree_active takes the trap group's position and becomes true once the trap under it
    // is active.
    EXPECT_FALSE(device->trap_subtree_active(0));
    dynamic_cast<qlm_snmp_trap*>(device->trap_at(1))->set_active(1);
    EXPECT_TRUE(device->trap_subtree_active(0));
}

// A hand-made configuration may give two items one id. Every lookup, while a blob is read
// and afterwards, through the scans and through the index, takes the first holder in list
// order: devices in list order, each device's items in its list order.
TEST(DeviceItems, RepeatedIdsResolveToTheFirstHolderInListOrder) {
    qlm_snmp_config config;
    add_standard_measure_types(config);
    qlm_snmp_device_type* type = add_switch_type(config);
    qlm_snmp_measure_type* float_type = config.find_measure_type(10);
    auto new_device = [&](const char* name, qlm_snmp_device_type* device_type) {
        auto* device = config.add_device(
            std::make_unique<qlm_snmp_device>(config.new_id(), name, 0, 60, "a", "c"));
        if (device_type)
            device->set_device_type(device_type, config);
        return device;
    };
    auto new_measure = [&](qlm_snmp_device* device, int32_t id, const char* name) {
        return static_cast<qlm_snmp_measure*>(
            device->append_measure_item(std::make_unique<qlm_snmp_measure>(
                id, name, 0, nullptr, snmp_oid{1, 3, 6, 1, 9}, 1.0, float_type, 0.0)));
    };
    // Id 5000 is held twice in D1 and once in D2; id 4999 is a group in D1 and a measure in D2; id
    // 6000 exists only in a device without a type.
    constexpr int32_t repeated = 5000;
    constexpr int32_t group_then_measure = 4999;
    constexpr int32_t only_in_dropped = 6000;
    qlm_snmp_device* d1 = new_device("D1", type);
    d1->append_measure_item(std::make_unique<qlm_snmp_group_item>(group_then_measure, "G", 0));
    new_measure(d1, repeated, "first");
    new_measure(d1, repeated, "first again");
    qlm_snmp_device* d2 = new_device("D2", type);
    new_measure(d2, group_then_measure, "measure after a group");
    qlm_snmp_measure* second = new_measure(d2, repeated, "second");
    // The check sits in the second holder and names the id: it is resolved like any other.
    second->append_check(std::make_unique<qlm_snmp_measure_control_value>(config.new_id(), "check",
                                                                          0, second, nullptr));
    // A device without a type is dropped on reading; its items are never found.
    qlm_snmp_measure* dropped =
        new_measure(new_device("no type", nullptr), only_in_dropped, "dropped");
    // The entry names D2's holder and the dropped measure; after reading, it must hold only D1's
    // first holder.
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    // set_sid returns 1 for the SID used here.
    ASSERT_EQ(entry->set_sid("S-1-5-11"), 1);
    entry->add_measure(second);
    entry->add_measure(dropped);
    config.add_access_entry(std::move(entry));

    config_blob blob;
    // serialize and deserialize each return 0 on success; the loaded configuration is read back
    // only from the bytes written.
    ASSERT_EQ(config.serialize(blob), 0);
    qlm_snmp_config loaded;
    config_blob in = config_blob::for_reading(blob.written());
    ASSERT_EQ(loaded.deserialize(in), 0);

    // The device without a type is not among the loaded devices.
    ASSERT_EQ(loaded.device_count(), 2);
    const qlm_snmp_device* l1 = loaded.device_at(0);
    const qlm_snmp_device* l2 = loaded.device_at(1);
    // Of the three holders of id 5000, find_measure returns D1's first, not the second one in D1
    // or the one in D2.
    const qlm_snmp_measure* first = loaded.find_measure(repeated);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "first");
    // index_of_id also takes the first holder: "first" sits second from the end of D1's list,
    // "first again" last.
    EXPECT_EQ(l1->measures().count() - 2, index_of_id(l1->measures(), repeated));
    const auto* loaded_second = dynamic_cast<const qlm_snmp_measure*>(
        l2->measure_at(index_of_id(l2->measures(), repeated)));
    ASSERT_NE(loaded_second, nullptr);
    ASSERT_EQ(loaded_second->check_count(), 1);
    // The check that lived in D2's holder now points at D1's first holder, since its id is
    // resolved like every other one.
    EXPECT_EQ(loaded_second->check_at(0)->measure(), first);
    ASSERT_EQ(loaded.access_entry_count(), 1);
    ASSERT_EQ(loaded.access_entry_at(0)->measure_count(), 1);
    EXPECT_EQ(loaded.access_entry_at(0)->measure_at(0), first);

    // The index answers as the scans do, for every id of the configuration and for ids
    // that are no item's.
    const measure_index index(loaded);
    std::vector<int32_t> ids = {only_in_dropped, -1, 123456};
    for (const auto* device : loaded.devices())
        for (const auto* item : device->measures())
            ids.push_back(item->id());
    for (int32_t id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(index.find_measure(id), loaded.find_measure(id));
        EXPECT_EQ(index.find_device_of_item(id), loaded.find_device_of_item(id));
    }
    // For 4999, D1's group comes first but is no measure, so find_measure passes on to D2's
    // measure, while find_device_of_item, which counts any item, answers D1.
    EXPECT_EQ(index.find_measure(group_then_measure)->name(), "measure after a group");
    EXPECT_EQ(index.find_device_of_item(group_then_measure), l1);
    // Id 5000 belongs to D1, the first device holding it.
    EXPECT_EQ(index.find_device_of_item(repeated), l1);
    EXPECT_EQ(index.find_measure(only_in_dropped), nullptr);
}

TEST(DeviceItems, LookupsAcrossDevices) {
    qlm_snmp_config config;
    add_standard_measure_types(config);
    qlm_snmp_device_type* type = add_switch_type(config);
    auto* d1 = config.add_device(
        std::make_unique<qlm_snmp_device>(config.new_id(), "D1", 0, 60, "a", "c"));
    auto* d2 = config.add_device(
        std::make_unique<qlm_snmp_device>(config.new_id(), "D2", 0, 60, "b", "c"));
    d1->set_device_type(type, config);
    d2->set_device_type(type, config);
    qlm_snmp_measure* m = measure_at(*d2, 2);
    // find_measure searches every device, finding a measure of the second one.
    EXPECT_EQ(config.find_measure(m->id()), m);
    // A group's id gives no measure, yet find_device_of_item still finds the device holding it.
    EXPECT_EQ(config.find_measure(d2->measure_at(1)->id()), nullptr);  // a group
    EXPECT_EQ(config.find_device_of_item(d2->measure_at(1)->id()), d2);
    EXPECT_EQ(config.find_device_of_item(-5), nullptr);
    EXPECT_EQ(index_of_id(d1->measures(), d1->measure_at(3)->id()), 3);
    // index_of_id returns -1 for an id not in the list.
    EXPECT_EQ(index_of_id(d1->measures(), 1), -1);
    // Measure type id 26 sits at position 14; position 24 lies past the last type and -1 before
    // the first, so both give null.
    EXPECT_EQ(config.index_of_measure_type(26), 14);
    EXPECT_EQ(config.measure_type_at(24), nullptr);
    EXPECT_EQ(config.measure_type_at(-1), nullptr);
    // The device holds nine measures, so position 9 is past the end.
    EXPECT_EQ(d1->measure_at(9), nullptr);
}

// Each of two devices gets three checks on measure 2, naming cv1, cv2 and cv1; removing the
// control value at position 0 must drop both cv1 checks on every device and leave the cv2 check in
// place.
TEST(DeviceItems, RemovingAControlValueRemovesItsChecks) {
    qlm_snmp_config config;
    add_standard_measure_types(config);
    qlm_snmp_device_type* type = add_switch_type(config);
    auto* cv1 = config.add_control_value(std::make_unique<qlm_snmp_control_value>(
        config.new_id(), "cv1", 0, config.measure_type_at(0)));
    auto* cv2 = config.add_control_value(std::make_unique<qlm_snmp_control_value>(
        config.new_id(), "cv2", 0, config.measure_type_at(0)));
    for (const char* name : {"D1", "D2"}) {
        auto* d = config.add_device(
            std::make_unique<qlm_snmp_device>(config.new_id(), name, 0, 60, "a", "c"));
        d->set_device_type(type, config);
        qlm_snmp_measure* m = measure_at(*d, 2);
        for (auto* cv : {cv1, cv2, cv1}) {
            m->append_check(
                std::make_unique<qlm_snmp_measure_control_value>(config.new_id(), "c", 0, m, cv));
        }
    }
    // The cv2 check at position 1 is kept to show that the very same object survives and moves to
    // position 0.
    qlm_snmp_measure_control_value* kept = measure_at(*config.device_at(0), 2)->check_at(1);
    ASSERT_TRUE(config.remove_control_value(0));
    EXPECT_EQ(config.control_value_count(), 1);
    EXPECT_EQ(config.control_value_at(0), cv2);
    for (int d = 0; d < 2; ++d) {
        qlm_snmp_measure* m = measure_at(*config.device_at(d), 2);
        ASSERT_EQ(m->check_count(), 1);
        EXPECT_EQ(m->check_at(0)->control_value(), cv2);
    }
    EXPECT_EQ(measure_at(*config.device_at(0), 2)->check_at(0), kept);
    EXPECT_EQ(cv1->name(), "cv1");  // unlinked, still alive for whoever holds it
    // There is no control value at position 5, so removal fails and returns false.
    EXPECT_FALSE(config.remove_control_value(5));
}

TEST(DeviceItems, DeviceTypesSortByTheirStoredBytes) {
    qlm_snmp_config config;
    for (const char* name : {"аист", "ёж", "Zebra", "Аист", "ёж"}) {
        config.add_device_type(std::make_unique<qlm_snmp_device_type>(config.new_id(), name, 0));
    }
    // The id of the first of the two equal names, at position 1, shows after sorting that it still
    // comes before the second.
    const int32_t first_hedgehog = config.device_type_at(1)->id();
    config.sort_device_types();
    // Code page 1251 order: Latin, then "ё" (0xB8), then "А" (0xC0), then "а" (0xE0).
    std::vector<std::string> names;
    for (const auto* type : config.device_types())
        names.push_back(type->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Zebra", "ёж", "ёж", "Аист", "аист"}));
    EXPECT_EQ(config.device_type_at(1)->id(), first_hedgehog);  // equal names keep their order
}

}  // namespace
