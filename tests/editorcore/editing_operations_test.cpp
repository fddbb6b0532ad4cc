/*
 * Exercises the free editing operations against a document loaded from the fake service, whose
 * configuration EditingTest builds from one device type tree, two control values, two devices and
 * two profiles. Each test sets fields of the document's Selection, calls an add or delete
 * operation and then checks the returned EditResult (changed flag, added or removed navigation
 * items, what to select, pane layout) along with the configuration lists and the modified mark.
 * New objects are expected to take next_id() + 1, and the fixture's set_next_id(500) keeps that
 * above every fixture id. The lookup helpers read the live configuration, and the tests call them
 * only after load().
 */
#include "configeditor/core/editing_operations.h"

#include <gtest/gtest.h>

#include "configeditor/core/editor_strings.h"
#include "document_fixture.h"

namespace ov::editor::testing {
namespace {

// The type "Коммутатор" (300): measure group G (301) holding template T (302) and group H
// (303) with template U (304), template V (305) at the top, trap group TG (306) with trap
// template L (307). Control values CV (310) and CV2 (311) of the temperature type. Devices D1
// (320) and D2 (330) of that type, each with a temperature measure (321, 331) checked
// against CV (322, 332); D1's measure also against CV2 (323). Profiles P1 (340), P2 (341).
class EditingTest : public DocumentTest {
  protected:
    // Every measure, template and control value built here uses measure type 10 from the standard
    // set, so the control value and check operations below all work on that one type.
    void extend(qlm_snmp_config& c) override {
        qlm_snmp_measure_type* temperature = c.find_measure_type(10);
        auto* type =
            c.add_device_type(std::make_unique<qlm_snmp_device_type>(300, "Коммутатор", 15));
        // append_measure_item returns the stored item as a base pointer; the cast keeps it usable
        // as the parent argument of the items appended after it, so a parent is always appended
        // before its children.
        auto* g = static_cast<qlm_snmp_group_item*>(
            type->append_measure_item(std::make_unique<qlm_snmp_group_item>(301, "G", 11)));
        type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
            302, "T", 11, g, snmp_oid{}, 1.0, temperature, 0.0));
        auto* h = static_cast<qlm_snmp_group_item*>(
            type->append_measure_item(std::make_unique<qlm_snmp_group_item>(303, "H", 11, g)));
        type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
            304, "U", 11, h, snmp_oid{}, 1.0, temperature, 0.0));
        type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
            305, "V", 11, nullptr, snmp_oid{}, 1.0, temperature, 0.0));
        auto* tg = static_cast<qlm_snmp_group_item*>(
            type->append_trap_item(std::make_unique<qlm_snmp_group_item>(306, "TG", 11)));
        type->append_trap_item(std::make_unique<qlm_snmp_trap_common>(307, "L", 11, tg));

        auto* cv = c.add_control_value(
            std::make_unique<qlm_snmp_control_value>(310, "CV", 24, temperature));
        auto* cv2 = c.add_control_value(
            std::make_unique<qlm_snmp_control_value>(311, "CV2", 24, temperature));
        // D1 and D2 are built alike, with ids derived from the device id: 320 gives measure 321
        // and check 322, 330 gives 331 and 332.
        for (int32_t id : {320, 330}) {
            auto device = std::make_unique<qlm_snmp_device>(id, id == 320 ? "D1" : "D2", 11, 60,
                                                            "10.0.0.1", "public");
            // Linking both devices to the type makes it a type in use, which is what
            // ADeviceTypeStillInUseIsNotDeleted relies on.
            device->link_device_type(type);
            auto* measure =
                device->add_measure(std::make_unique<qlm_snmp_measure>(
                                        id + 1, "t", 0, nullptr, snmp_oid{}, 1.0, temperature, 0.0),
                                    c);
            measure->append_check(
                std::make_unique<qlm_snmp_measure_control_value>(id + 2, "CV", 24, measure, cv));
            // Only D1 gets the second check (323 on CV2), so deleting CV can show that a check on
            // another control value survives.
            if (id == 320) {
                measure->append_check(
                    std::make_unique<qlm_snmp_measure_control_value>(323, "CV2", 24, measure, cv2));
            }
            c.add_device(std::move(device));
        }
        c.add_alarm(std::make_unique<qlm_snmp_alarm>(340, "P1", 12));
        c.add_alarm(std::make_unique<qlm_snmp_alarm>(341, "P2", 12));
        // 500 lies above the highest fixture id (341), so an object created by an operation never
        // reuses a fixture id.
        c.set_next_id(500);
    }

    qlm_snmp_config& config() { return *doc.config(); }
    qlm_snmp_device_type* type() { return config().device_type_at(0); }
    // Finds the item's position by id in the type's measure list, then fetches it by that
    // position.
    qlm_snmp_named_item* typeMeasure(int32_t id) {
        return type()->measure_at(index_of_id(type()->measures(), id));
    }
    // With traps set the trap list is searched instead; dynamic_cast yields null if the id names
    // an item that is not a group.
    qlm_snmp_group_item* typeGroup(int32_t id, bool traps = false) {
        const auto& list = traps ? type()->traps() : type()->measures();
        return dynamic_cast<qlm_snmp_group_item*>(list.at(index_of_id(list, id)));
    }
    // device is a position in the device list, not an id; every fixture device has exactly one
    // measure, at index 0.
    qlm_snmp_measure* measureOf(int device) {
        return dynamic_cast<qlm_snmp_measure*>(config().device_at(device)->measure_at(0));
    }
    qlm_snmp_control_value* controlValue(int32_t id) {
        return config().control_value_at(config().index_of_control_value(id));
    }
    std::vector<int32_t> ids(const OwnedList<qlm_snmp_named_item>& list) {
        std::vector<int32_t> out;
        for (const auto* item : list)
            out.push_back(item->id());
        return out;
    }
    std::vector<int32_t> checkIds(const qlm_snmp_measure* measure) {
        std::vector<int32_t> out;
        for (const auto* check : measure->checks())
            out.push_back(check->id());
        return out;
    }
};

// Runs each add operation once from an unmarked document; each must advance next_id by exactly
// one, give the new object that id, and report one added item with its tree and navigation parent.
// The cases share one Selection, so the deviceType set in the measure template case stays set for
// the group and trap cases after it.
TEST_F(EditingTest, NewObjectsTakeTheNextIdTheirNameAndIcon) {
    load();
    struct Case {
        const char* name;
        std::function<EditResult()> run;
        int32_t kind;
        const char* objectName;
        int32_t icon;
        NavTree tree;
        int32_t parentId;  // -1: a top-level item
    };
    Selection& s = doc.selection();
    const Case cases[] = {
        {"device type", [&] { return addDeviceType(doc); }, kind_device_type, text::kNewDeviceType,
         15, NavTree::DeviceTypes, -1},
        {"measure template",
         [&] {
             // This selection persists into the next three cases, which is why they set nothing
             // themselves.
             s.deviceType = type();
             return addTemplateMeasure(doc);
         },
         kind_measure_common, text::kNewTemplateMeasure, 11, NavTree::DeviceTypes, 300},
        {"measure group", [&] { return addTemplateMeasureGroup(doc); }, kind_group_item,
         text::kNewTemplateMeasureGroup, 11, NavTree::DeviceTypes, 300},
        {"trap template", [&] { return addTemplateTrap(doc); }, kind_trap_common,
         text::kNewTemplateTrap, 11, NavTree::DeviceTypes, 300},
        {"trap group", [&] { return addTemplateTrapGroup(doc); }, kind_group_item,
         text::kNewTemplateTrapGroup, 11, NavTree::DeviceTypes, 300},
        {"device", [&] { return addDevice(doc); }, kind_device, text::kNewDevice, 11,
         NavTree::Devices, -1},
        {"control value",
         [&] {
             // A new control value needs a selected measure type, which also becomes its
             // navigation parent (10).
             s.measureType = config().find_measure_type(10);
             return createControlValue(doc);
         },
         kind_control_value, text::kNewControlValue, 24, NavTree::ControlValues, 10},
        {"profile", [&] { return addNotificationProfile(doc); }, kind_alarm,
         text::kNewNotificationProfile, 12, NavTree::Notifications, -1},
        {"check from the list",
         [&] {
             // measureOf(1) is D2's measure 331, which only checks CV, so the check on CV2 lands
             // at index 1, read back below.
             s.measure = measureOf(1);
             return addCheckFromList(doc, controlValue(311));
         },
         kind_measure_control_value, "CV2", 24, NavTree::Devices, 331},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the mark first lets isModified() show that this operation set it.
        doc.setModified(false);
        const int32_t before = config().next_id();
        const EditResult r = c.run();
        ASSERT_TRUE(r.changed);
        EXPECT_TRUE(doc.isModified());
        ASSERT_EQ(r.added.size(), 1u);
        const qlm_snmp_named_object* added = r.added[0].object;
        EXPECT_EQ(added->id(), before + 1);
        EXPECT_EQ(config().next_id(), before + 1);
        EXPECT_EQ(added->kind(), c.kind);
        EXPECT_EQ(added->name(), c.objectName);
        EXPECT_EQ(added->icon_index(), c.icon);
        EXPECT_EQ(r.added[0].tree, c.tree);
        // A missing navigation parent is compared as -1, matching the cases' top-level marker.
        EXPECT_EQ(r.added[0].parent ? r.added[0].parent->id() : -1, c.parentId);
        EXPECT_EQ(r.select, added);
        EXPECT_EQ(r.selectIn, c.tree);
        EXPECT_EQ(r.openGroup, c.tree);
    }

    // The device case added the last device in the list; it is expected with period 60, community
    // "public", an empty address and no type.
    const qlm_snmp_device* device = config().device_at(config().device_count() - 1);
    EXPECT_EQ(device->read_period(), 60);
    EXPECT_EQ(device->read_community(), "public");
    EXPECT_EQ(device->network_address(), "");
    EXPECT_EQ(device->device_type(), nullptr);
    // The type's measure list held five items (301 to 305), so the template added by the measure
    // template case sits at index 5, at the top since no group was selected, with the first
    // measure type and multiplier 1.
    const auto* tmpl = dynamic_cast<const qlm_snmp_measure_common*>(type()->measure_at(5));
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(tmpl->measure_type(), config().measure_type_at(0));
    EXPECT_DOUBLE_EQ(tmpl->multiplier(), 1.0);
    EXPECT_EQ(tmpl->parent_id(), -1);
    const qlm_snmp_measure_control_value* check = measureOf(1)->check_at(1);
    EXPECT_EQ(check->control_value(), controlValue(311));
    EXPECT_EQ(check->measure(), measureOf(1));
    EXPECT_EQ(check->enabled(), 1);
    EXPECT_EQ(check->release_enabled(), 0);
}

// A template's parent is the selected group only when that group belongs to the list the template
// goes into; otherwise the template goes to the top of its list and its navigation parent is the
// type (300).
TEST_F(EditingTest, ANewTemplateGoesIntoTheSelectedGroupOfItsOwnList) {
    load();
    struct Case {
        const char* name;
        int32_t groupId;  // 0: no group selected
        bool trapGroup;
        bool addTrap;
        int32_t parentId;
        int32_t navParentId;
    };
    const Case cases[] = {
        {"measure under G", 301, false, false, 301, 301},
        {"measure under nested H", 303, false, false, 303, 303},
        {"measure with the type selected", 0, false, false, -1, 300},
        {"trap under TG", 306, true, true, 306, 306},
        // A group of the other list would leave the item with a parent nothing resolves.
        {"measure while a trap group is selected", 306, true, false, -1, 300},
        {"trap while a measure group is selected", 301, false, true, -1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selection& s = doc.selection();
        s.deviceType = type();
        // trapGroup chooses the list searched for the group; the assert guards against an id that
        // was not found there.
        s.group = c.groupId ? typeGroup(c.groupId, c.trapGroup) : nullptr;
        ASSERT_TRUE(c.groupId == 0 || s.group);
        const EditResult r = c.addTrap ? addTemplateTrap(doc) : addTemplateMeasure(doc);
        ASSERT_EQ(r.added.size(), 1u);
        const auto* item = dynamic_cast<const qlm_snmp_named_item*>(r.added[0].object);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->parent_id(), c.parentId);
        EXPECT_EQ(r.added[0].parent->id(), c.navParentId);
    }
}

// Group 301 holds 302 and the nested group 303 with 304, so deleting it leaves only 305 among the
// measures and leaves the traps alone. Only the group itself is reported as removed, and every
// selection field that pointed into the removed subtree is cleared.
TEST_F(EditingTest, DeletingAGroupRemovesEverythingBelowIt) {
    load();
    Selection& s = doc.selection();
    s.deviceType = type();
    s.group = typeGroup(301);
    s.templateMeasure = dynamic_cast<qlm_snmp_measure_common*>(typeMeasure(304));
    s.selectedObject = s.group;

    const EditResult r = deleteTemplateGroup(doc);
    ASSERT_TRUE(r.changed);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(ids(type()->measures()), (std::vector<int32_t>{305}));
    EXPECT_EQ(ids(type()->traps()), (std::vector<int32_t>{306, 307}));
    ASSERT_EQ(r.removed.size(), 1u);
    EXPECT_EQ(r.removed[0].object->id(), 301);
    EXPECT_EQ(r.select, type());
    EXPECT_EQ(s.group, nullptr);
    EXPECT_EQ(s.templateMeasure, nullptr);
    EXPECT_EQ(s.selectedObject, nullptr);

    // The first delete cleared s.group, so the trap group is selected anew; deleting it takes its
    // template L with it.
    s.group = typeGroup(306, true);
    ASSERT_TRUE(deleteTemplateGroup(doc).changed);
    EXPECT_TRUE(ids(type()->traps()).empty());
}

TEST_F(EditingTest, DeletingTemplatesAndDevicesTakesThemOutOfTheirLists) {
    load();
    Selection& s = doc.selection();
    s.deviceType = type();
    // Template 302 sits under group G, hence the removed item's navigation parent 301.
    s.templateMeasure = dynamic_cast<qlm_snmp_measure_common*>(typeMeasure(302));
    EditResult r = deleteTemplateMeasure(doc);
    ASSERT_TRUE(r.changed);
    EXPECT_EQ(ids(type()->measures()), (std::vector<int32_t>{301, 303, 304, 305}));
    EXPECT_EQ(r.removed[0].parent->id(), 301);
    EXPECT_EQ(s.templateMeasure, nullptr);

    // Index 1 of the trap list is L (307), the only trap template.
    s.trap = dynamic_cast<qlm_snmp_trap_common*>(type()->trap_at(1));
    ASSERT_TRUE(deleteTemplateTrap(doc).changed);
    EXPECT_EQ(ids(type()->traps()), (std::vector<int32_t>{306}));

    // Deleting D1 must clear the measure selection too, since that measure belonged to the device.
    s.device = config().device_at(0);
    s.measure = measureOf(0);
    r = deleteDevice(doc);
    ASSERT_TRUE(r.changed);
    EXPECT_EQ(config().device_count(), 1);
    EXPECT_EQ(config().device_at(0)->id(), 330);
    EXPECT_EQ(s.device, nullptr);
    EXPECT_EQ(s.measure, nullptr);
}

// Deleting CV (310) removes check 322 from D1 while keeping 323, and 332 from D2. The removed
// items list the checks in device order and the control value last, and the save below proves the
// checks are gone from the serialized form as well.
TEST_F(EditingTest, DeletingAControlValueRemovesItsChecksOnEveryDevice) {
    load();
    Selection& s = doc.selection();
    s.measureType = config().find_measure_type(10);
    s.controlValue = controlValue(310);
    s.check = measureOf(1)->check_at(0);

    const EditResult r = deleteControlValue(doc);
    ASSERT_TRUE(r.changed);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(config().index_of_control_value(310), -1);
    EXPECT_EQ(checkIds(measureOf(0)), (std::vector<int32_t>{323}));
    EXPECT_TRUE(checkIds(measureOf(1)).empty());
    std::vector<int32_t> removed;
    for (const NavItem& item : r.removed)
        removed.push_back(item.object->id());
    EXPECT_EQ(removed, (std::vector<int32_t>{322, 332, 310}));
    EXPECT_TRUE(r.refillDevices);
    EXPECT_EQ(r.layout, PaneLayout::MeasureType);
    EXPECT_EQ(r.select, s.measureType);
    EXPECT_EQ(r.openGroup, NavTree::ControlValues);
    EXPECT_EQ(s.controlValue, nullptr);
    EXPECT_EQ(s.check, nullptr);

    // Saved and read back, the checks stay gone.
    ASSERT_TRUE(doc.save());
    // readBlob parses the bytes the fake received with SetConfig.
    const auto saved = readBlob(fake->savedConfig);
    EXPECT_EQ(saved->control_value_count(), 1);
    EXPECT_EQ(saved->find_measure(321)->check_count(), 1);
    EXPECT_EQ(saved->find_measure(331)->check_count(), 0);
}

// addNewControlValueForMeasure adds two objects: a control value of the measure's type with
// next_id + 1 and a check on it with next_id + 2, and selects the check. Deleting that check
// afterwards leaves the control value in place.
TEST_F(EditingTest, ChecksComeAndGoWhileTheirControlValuesStay) {
    load();
    Selection& s = doc.selection();
    s.measure = measureOf(1);
    const int32_t before = config().next_id();
    EditResult r = addNewControlValueForMeasure(doc);
    ASSERT_TRUE(r.changed);
    ASSERT_EQ(r.added.size(), 2u);
    const auto* cv = dynamic_cast<const qlm_snmp_control_value*>(r.added[0].object);
    ASSERT_NE(cv, nullptr);
    EXPECT_EQ(cv->id(), before + 1);
    EXPECT_EQ(cv->measure_type(), measureOf(1)->measure_type());
    EXPECT_EQ(r.added[0].tree, NavTree::ControlValues);
    EXPECT_EQ(r.added[1].object->id(), before + 2);
    EXPECT_EQ(r.added[1].object->name(), text::kNewControlValue);
    EXPECT_EQ(r.select, r.added[1].object);

    // The new check follows 332 on D2's measure, so it is at index 1.
    s.check = measureOf(1)->check_at(1);
    doc.setModified(false);
    r = deleteCheck(doc);
    ASSERT_TRUE(r.changed);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(checkIds(measureOf(1)), (std::vector<int32_t>{332}));
    EXPECT_NE(config().index_of_control_value(before + 1), -1);
    EXPECT_EQ(r.select, measureOf(1));
    EXPECT_EQ(s.check, nullptr);
}

// Deleting P2 moves the selection to the remaining P1; deleting P1 empties the list and leaves
// nothing selected with the empty layout, and a further call with no profile selected reports no
// change.
TEST_F(EditingTest, DeletingTheLastProfileLeavesNothingSelected) {
    load();
    Selection& s = doc.selection();
    s.profile = config().alarm_at(1);
    EditResult r = deleteNotificationProfile(doc);
    ASSERT_TRUE(r.changed);
    EXPECT_EQ(r.select, config().alarm_at(0));
    EXPECT_EQ(s.profile, config().alarm_at(0));
    EXPECT_EQ(r.layout, PaneLayout::FromSelection);

    r = deleteNotificationProfile(doc);
    ASSERT_TRUE(r.changed);
    EXPECT_EQ(config().alarm_count(), 0);
    EXPECT_EQ(r.select, nullptr);
    EXPECT_EQ(s.profile, nullptr);
    EXPECT_EQ(r.layout, PaneLayout::Empty);
    EXPECT_FALSE(deleteNotificationProfile(doc).changed);
}

// The fixture type is used by D1 and D2, so the delete is refused, the error names both devices,
// nothing is marked and the selection stays. A freshly added type has no devices and is deleted,
// clearing both selection fields that pointed at it.
TEST_F(EditingTest, ADeviceTypeStillInUseIsNotDeleted) {
    load();
    Selection& s = doc.selection();
    s.deviceType = type();
    doc.setModified(false);
    EditResult r = deleteDeviceType(doc);
    EXPECT_FALSE(r.changed);
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(config().device_type_count(), 1);
    const std::string error = gui::toStdString(r.error);
    EXPECT_NE(error.find(text::kDeviceTypeInUse), std::string::npos);
    EXPECT_NE(error.find("D1, D2"), std::string::npos) << error;
    EXPECT_EQ(s.deviceType, type());

    r = addDeviceType(doc);
    // The added object is reported as a named object; the static cast relies on addDeviceType
    // having added a device type.
    s.deviceType = static_cast<qlm_snmp_device_type*>(r.added[0].object);
    s.selectedObject = s.deviceType;
    doc.setModified(false);
    r = deleteDeviceType(doc);
    ASSERT_TRUE(r.changed);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(config().device_type_count(), 1);
    EXPECT_EQ(s.deviceType, nullptr);
    EXPECT_EQ(s.selectedObject, nullptr);
}

// On a freshly loaded document nothing is selected, so each operation must report no change, leave
// the mark clear and consume no id; addCheckFromList still lacks a selected measure even though it
// is given a control value.
TEST_F(EditingTest, AMissingPreconditionChangesNothing) {
    load();
    const std::function<EditResult()> ops[] = {
        [&] { return deleteDeviceType(doc); },
        [&] { return addTemplateMeasure(doc); },
        [&] { return addTemplateTrap(doc); },
        [&] { return deleteTemplateMeasure(doc); },
        [&] { return deleteTemplateGroup(doc); },
        [&] { return deleteDevice(doc); },
        [&] { return addCheckFromList(doc, controlValue(310)); },
        [&] { return addNewControlValueForMeasure(doc); },
        [&] { return deleteCheck(doc); },
        [&] { return createControlValue(doc); },
        [&] { return deleteControlValue(doc); },
        [&] { return deleteNotificationProfile(doc); },
    };
    const int32_t before = config().next_id();
    for (const auto& op : ops) {
        EXPECT_FALSE(op().changed);
    }
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(config().next_id(), before);

    // A measure template needs a measure type to point at.
    doc.selection().deviceType = type();
    // Removing at index 0 until the count is zero empties the measure type list whatever its
    // length.
    while (config().measure_type_count() > 0)
        config().remove_measure_type(0);
    EXPECT_FALSE(addTemplateMeasure(doc).changed);
    EXPECT_TRUE(addTemplateMeasureGroup(doc).changed);
}

// Each pair is a measure type id and the icon index controlValueIconIndex must return for it in
// the standard list; the comments name the rule by the type's position in that list.
TEST(ControlValueIcon, FollowsTheRuleTable) {
    qlm_snmp_config standard;
    ov::addStandardMeasureTypes(standard);
    const std::pair<int32_t, int32_t> cases[] = {
        {10, 24},                      // icon 0 + 24
        {11, 25}, {16, 30}, {21, 34},  // position 9: icon + 1
        {22, 52}, {26, 57}, {30, 56},  // position 16
        {33, 57},                      // position 17
        {36, 59}, {37, 40}, {38, 2},  {41, 85}, {44, 63}, {47, 90},
    };
    for (const auto& [id, icon] : cases) {
        EXPECT_EQ(controlValueIconIndex(standard, *standard.find_measure_type(id)), icon) << id;
    }

    // Positions count, not ids: in a short list the gas types get the usual offset.
    qlm_snmp_config shortList;
    // The same ids at other positions give other icons, showing that the rule reads the type's
    // position in the passed configuration rather than its id.
    shortList.add_measure_type(std::make_unique<qlm_snmp_measure_type_array>(30, "LPG", 56));
    shortList.add_measure_type(std::make_unique<qlm_snmp_measure_type_float>(21, "d", 33, "%"));
    EXPECT_EQ(controlValueIconIndex(shortList, *shortList.measure_type_at(0)), 80);
    EXPECT_EQ(controlValueIconIndex(shortList, *shortList.measure_type_at(1)), 57);
}

// addTrapVariable returns the new variable itself instead of an EditResult; it takes the next id,
// a fixed name and icon and the value source, and marks the document.
TEST_F(EditingTest, ATrapVariableMarksTheDocument) {
    load();
    auto* trap = dynamic_cast<qlm_snmp_trap_common*>(type()->trap_at(1));
    ASSERT_NE(trap, nullptr);
    const int32_t before = config().next_id();
    const qlm_snmp_trap_value_common* variable = addTrapVariable(doc, *trap);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->id(), before + 1);
    EXPECT_EQ(variable->name(), "assa");
    EXPECT_EQ(variable->icon_index(), 11);
    EXPECT_EQ(variable->value_source_code(), value_source_value);
    EXPECT_EQ(trap->value_count(), 1);
    EXPECT_TRUE(doc.isModified());
}

}  // namespace
}  // namespace ov::editor::testing
