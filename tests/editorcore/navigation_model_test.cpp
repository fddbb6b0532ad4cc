/*
 * Tests the editor's navigation model on one hand-built configuration. It covers the flat tree
 * entries of the device list, the device-type tree and the control-value tree, and how a clicked
 * path in each becomes a Selection plus the right-hand layout to show. It also checks the settings
 * and group lists that grow in expert mode, the view each changed object kind refreshes, and how
 * toggling activity walks a measure's source chain. Tree entries are checked through parents(),
 * which requires a parent to be listed before its children.
 */
#include "configeditor/core/navigation_model.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "configeditor/core/default_config.h"

namespace ov::editor {
namespace {

// Device D (1) with measure group G (2), group H (3) inside G, measure M (4) in H checked
// against CV (5), measure N (6) whose group Z (7) comes only after it in the list (so N falls
// back to the device), a counter measure with its derived measures, and trap group TG (8) with
// trap T (9). Device type Y (20) with group A (21), template P (22) in A and trap template Q
// (23) whose group is missing.
class NavigationModelTest : public ::testing::Test {
  protected:
    // The standard measure types go in first because the temperature lookups by id and the counter
    // measure need them; the counter goes in through add_measure with the config, which also
    // yields the derived measures found later by type id.
    void SetUp() override {
        ov::addStandardMeasureTypes(config);
        qlm_snmp_measure_type* temperature = config.find_measure_type(10);
        cv = config.add_control_value(
            std::make_unique<qlm_snmp_control_value>(5, "CV", 1, temperature));
        device = config.add_device(
            std::make_unique<qlm_snmp_device>(1, "D", 11, 60, "127.0.0.1", "public"));
        g = addGroup(*device, 2, "G", nullptr);
        h = addGroup(*device, 3, "H", g);
        m = addMeasure(*device, 4, "M", h, temperature);
        check =
            m->append_check(std::make_unique<qlm_snmp_measure_control_value>(40, "C", 1, m, cv));
        // Z is created here but appended only after N, so when the list is built N's group has not
        // been seen yet and N lands under the device.
        auto late = std::make_unique<qlm_snmp_group_item>(7, "Z", 11);
        n = addMeasure(*device, 6, "N", late.get(), temperature);
        z = static_cast<qlm_snmp_group_item*>(device->append_measure_item(std::move(late)));
        counter = device->add_measure(
            std::make_unique<qlm_snmp_measure>(50, "Счётчик", 1, nullptr, snmp_oid{}, 1.0,
                                               config.find_measure_type(26), 0.0),
            config);
        tg = static_cast<qlm_snmp_group_item*>(
            device->append_trap_item(std::make_unique<qlm_snmp_group_item>(8, "TG", 11)));
        trap = static_cast<qlm_snmp_trap*>(
            device->append_trap_item(std::make_unique<qlm_snmp_trap>(9, "T", 11, tg)));

        type = config.add_device_type(std::make_unique<qlm_snmp_device_type>(20, "Y", 15));
        a = static_cast<qlm_snmp_group_item*>(
            type->append_measure_item(std::make_unique<qlm_snmp_group_item>(21, "A", 11)));
        p = type->append_measure_item(std::make_unique<qlm_snmp_measure_common>(
            22, "P", 11, a, snmp_oid{}, 1.0, temperature, 0.0));
        // The fixture owns this group and never appends it to the type, so trap template Q points
        // at a group that is in no list.
        orphanGroup = std::make_unique<qlm_snmp_group_item>(99, "gone", 11);
        q = type->append_trap_item(
            std::make_unique<qlm_snmp_trap_common>(23, "Q", 11, orphanGroup.get()));
    }

    static qlm_snmp_group_item* addGroup(qlm_snmp_device& d, int32_t id, const char* name,
                                         qlm_snmp_group_item* parent) {
        return static_cast<qlm_snmp_group_item*>(
            d.append_measure_item(std::make_unique<qlm_snmp_group_item>(id, name, 11, parent)));
    }
    static qlm_snmp_measure* addMeasure(qlm_snmp_device& d, int32_t id, const char* name,
                                        qlm_snmp_group_item* parent, qlm_snmp_measure_type* t) {
        return static_cast<qlm_snmp_measure*>(d.append_measure_item(
            std::make_unique<qlm_snmp_measure>(id, name, 1, parent, snmp_oid{}, 1.0, t, 0.0)));
    }
    // Scans the device's measures for the first one whose measure type has the given id, which is
    // how the test reaches the counter's derived measures; returns null when none matches.
    qlm_snmp_measure* measureOfType(int32_t typeId) const {
        for (int i = 0; i < device->measure_count(); ++i) {
            auto* measure = dynamic_cast<qlm_snmp_measure*>(device->measure_at(i));
            if (measure && measure->measure_type() && measure->measure_type()->id() == typeId)
                return measure;
        }
        return nullptr;
    }

    qlm_snmp_config config;
    qlm_snmp_control_value* cv = nullptr;
    qlm_snmp_device* device = nullptr;
    qlm_snmp_group_item *g = nullptr, *h = nullptr, *z = nullptr, *tg = nullptr, *a = nullptr;
    qlm_snmp_measure *m = nullptr, *n = nullptr, *counter = nullptr;
    qlm_snmp_measure_control_value* check = nullptr;
    qlm_snmp_trap* trap = nullptr;
    qlm_snmp_device_type* type = nullptr;
    qlm_snmp_named_item *p = nullptr, *q = nullptr;
    std::unique_ptr<qlm_snmp_group_item> orphanGroup;
};

// Maps each entry's object to its parent and fails the test if an entry names a parent not listed
// yet. A repeated object would keep only its last parent.
std::map<const qlm_snmp_named_object*, const qlm_snmp_named_object*> parents(
    const TreeEntries& entries) {
    std::map<const qlm_snmp_named_object*, const qlm_snmp_named_object*> out;
    for (const TreeEntry& e : entries) {
        // A parent always has its item before its children.
        if (e.parent != nullptr) {
            EXPECT_TRUE(out.count(e.parent)) << e.object->name();
        }
        out[e.object] = e.parent;
    }
    return out;
}

TEST_F(NavigationModelTest, ItemsGoUnderTheirGroupOrFallBackToTheirOwner) {
    const TreeEntries list = deviceListEntries(*device);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().object, device);
    auto under = parents(list);
    EXPECT_EQ(under.at(g), device);
    EXPECT_EQ(under.at(h), g);
    EXPECT_EQ(under.at(m), h);
    EXPECT_EQ(under.at(check), m);
    EXPECT_EQ(under.at(n), device);  // its group's item comes later
    EXPECT_EQ(under.at(z), device);
    EXPECT_EQ(under.at(tg), device);
    EXPECT_EQ(under.at(trap), tg);
    // One entry for the device, one per measure item with groups included, one for the single
    // check C and one per trap item; an extra or missing entry changes the sum.
    EXPECT_EQ(under.size(),
              static_cast<size_t>(1 + device->measure_count() + 1 + device->trap_count()));

    auto typeUnder = parents(deviceTypeTreeEntries(*type));
    EXPECT_EQ(typeUnder.at(type), nullptr);
    EXPECT_EQ(typeUnder.at(a), type);
    EXPECT_EQ(typeUnder.at(p), a);
    EXPECT_EQ(typeUnder.at(q), type);  // its group is in no list
}

TEST_F(NavigationModelTest, ControlValueTreeSkipsTheCounterParts) {
    const TreeEntries entries = controlValueTreeEntries(config);
    std::vector<int32_t> topIds;
    // Top-level entries are measure types; the one nested entry expected is CV, under temperature
    // type 10, the type it was made with.
    for (const TreeEntry& e : entries) {
        if (e.parent == nullptr) {
            topIds.push_back(e.object->id());
        } else {
            EXPECT_EQ(e.object, cv);
            EXPECT_EQ(e.parent, config.find_measure_type(10));
        }
    }
    int shown = 0;
    for (int i = 0; i < config.measure_type_count(); ++i) {
        const int32_t id = config.measure_type_at(i)->id();
        const bool listed = std::find(topIds.begin(), topIds.end(), id) != topIds.end();
        // A type is listed exactly when its id lies outside 23..26; for example, 22 and 27 are
        // listed and 25 is not.
        EXPECT_EQ(listed, id < 23 || id > 26) << id;
        shown += listed;
    }
    // Together with the loop above, this rules out a measure type listed twice and a top-level
    // entry that is not a measure type.
    EXPECT_EQ(static_cast<int>(topIds.size()), shown);
    for (int32_t id : {23, 24, 25, 26})
        EXPECT_FALSE(shownInControlValueTree(id));
    for (int32_t id : {10, 22, 27})
        EXPECT_TRUE(shownInControlValueTree(id));
}

TEST_F(NavigationModelTest, DeviceListSelection) {
    Selection before;
    before.controlValue = cv;  // untouched by the list
    before.group = g;

    // A check sets its measure, the device and the measure's group as well.
    SelectionResult r = selectInDeviceList(before, {device, g, h, m, check});
    // A check path fills in every level; the group becomes the measure's own group H, replacing
    // the G held before.
    EXPECT_EQ(r.layout, RightLayout::Check);
    EXPECT_EQ(r.selection.check, check);
    EXPECT_EQ(r.selection.measure, m);
    EXPECT_EQ(r.selection.device, device);
    EXPECT_EQ(r.selection.group, h);
    EXPECT_EQ(r.selection.selectedObject, check);
    EXPECT_EQ(r.selection.controlValue, cv);

    struct Case {
        ItemPath path;
        RightLayout layout;
        qlm_snmp_group_item* group;
    };
    // Each row gives the group the selection should hold: the nearest group on the path, or null
    // when the item sits straight under the device, which replaces the earlier G.
    const Case cases[] = {
        {{device}, RightLayout::Device, nullptr},
        {{device, g}, RightLayout::Group, g},
        {{device, g, h, m}, RightLayout::Measure, h},
        // Placed under the device for want of its group's item: no group.
        {{device, n}, RightLayout::Measure, nullptr},
        {{device, tg, trap}, RightLayout::Trap, tg},
        {{device, counter}, RightLayout::Measure, nullptr},
    };
    for (const Case& c : cases) {
        r = selectInDeviceList(before, c.path);
        EXPECT_EQ(r.layout, c.layout) << c.path.back()->name();
        EXPECT_EQ(r.selection.device, device) << c.path.back()->name();
        EXPECT_EQ(r.selection.group, c.group) << c.path.back()->name();
        EXPECT_EQ(r.selection.selectedObject, c.path.back());
    }
    EXPECT_EQ(selectInDeviceList(before, {device, tg, trap}).selection.trap, trap);

    // An empty path clears the selected object and shows the empty layout but keeps the group from
    // before.
    r = selectInDeviceList(before, {});
    EXPECT_EQ(r.layout, RightLayout::Empty);
    EXPECT_EQ(r.selection.selectedObject, nullptr);
    EXPECT_EQ(r.selection.group, g);
}

TEST_F(NavigationModelTest, DeviceTypeAndControlValueTreeSelection) {
    // The device-type tree works the same way with template fields: a template measure under group
    // A sets templateMeasure, deviceType and group.
    SelectionResult r = selectInDeviceTypeTree({}, {type, a, p});
    EXPECT_EQ(r.layout, RightLayout::TypeMeasure);
    EXPECT_EQ(r.selection.templateMeasure, p);
    EXPECT_EQ(r.selection.deviceType, type);
    EXPECT_EQ(r.selection.group, a);

    // Q's own group is in no list, so the path has only the type above it and the group stays
    // null.
    r = selectInDeviceTypeTree({}, {type, q});
    EXPECT_EQ(r.layout, RightLayout::TypeTrap);
    EXPECT_EQ(r.selection.group, nullptr);
    EXPECT_EQ(selectInDeviceTypeTree({}, {type}).layout, RightLayout::DeviceType);
    r = selectInDeviceTypeTree({}, {type, a});
    EXPECT_EQ(r.layout, RightLayout::TypeGroup);
    EXPECT_EQ(r.selection.group, a);
    EXPECT_EQ(r.selection.deviceType, type);
    EXPECT_EQ(selectInDeviceTypeTree({}, {}).layout, RightLayout::Empty);

    qlm_snmp_measure_type* temperature = config.find_measure_type(10);
    // In the control-value tree the path is measure type, then control value, and both are
    // recorded.
    r = selectInControlValueTree({}, {temperature, cv});
    EXPECT_EQ(r.layout, RightLayout::ControlValue);
    EXPECT_EQ(r.selection.measureType, temperature);
    EXPECT_EQ(r.selection.controlValue, cv);
    EXPECT_EQ(selectInControlValueTree({}, {temperature}).layout, RightLayout::MeasureType);
    // Unlike the other two trees, an empty path here yields Unchanged rather than Empty.
    r = selectInControlValueTree({}, {});
    EXPECT_EQ(r.layout, RightLayout::Unchanged);
    EXPECT_EQ(r.selection.selectedObject, nullptr);
}

// Expert mode adds two settings entries and puts the SQL entry second, whose layout is Empty, with
// Icons last; the navigation groups follow the same switch, with device types second in expert
// mode.
TEST_F(NavigationModelTest, SettingsEntriesAndGroupsFollowExpertMode) {
    EXPECT_EQ(settingsEntries(false).size(), 4u);
    EXPECT_EQ(settingsEntries(true).size(), 6u);
    EXPECT_EQ(settingsLayout(settingsEntries(false)[1]), RightLayout::Storage);
    EXPECT_EQ(settingsLayout(SettingsEntry::Sql), RightLayout::Empty);
    EXPECT_EQ(settingsLayout(settingsEntries(true).back()), RightLayout::Icons);
    EXPECT_STREQ(settingsCaption(settingsEntries(false)[1]), "Параметры хранения данных");
    EXPECT_STREQ(settingsCaption(settingsEntries(true)[1]), "Настройка параметров SQL");
    EXPECT_STREQ(settingsCaption(settingsEntries(true)[5]), "Инонки устройств и измерений");
    EXPECT_EQ(navigationGroups(false).size(), 4u);
    EXPECT_EQ(navigationGroups(true)[1], NavGroup::DeviceTypes);
    EXPECT_STREQ(groupCaption(navigationGroups(true)[1]), "Типы устройств");
}

TEST(NavigationRefreshTest, ChangedObjectsAreRefreshedWhereTheyAreShown) {
    using T = RefreshTarget;
    // Measure types and control values go to the control-value tree, templates and device types to
    // the type tree, device items to the device list and alarms to the notification list; a group
    // item may sit in either tree, and kinds shown nowhere get None.
    const std::pair<int32_t, T> cases[] = {
        {kind_named_object, T::None},
        {kind_device_common, T::None},
        {kind_measure_type, T::ControlValueTree},
        {kind_measure_common, T::DeviceTypeTree},
        {kind_trap_common, T::DeviceTypeTree},
        {kind_device_type, T::DeviceTypeTree},
        {kind_control_value, T::ControlValueTree},
        {kind_alarm, T::NotificationList},
        {10, T::None},
        {kind_device, T::DeviceList},
        {kind_group_item, T::DeviceTypeTreeOrDeviceList},
        {kind_measure, T::DeviceList},
        {kind_trap, T::DeviceList},
        {kind_measure_type_float, T::ControlValueTree},
        {kind_measure_type_CounterSpeed, T::ControlValueTree},
        {kind_measure_control_value, T::DeviceList},
        {kind_trap_value_common, T::None},
        {kind_trap_value, T::None},
    };
    for (const auto& [kind, target] : cases)
        EXPECT_EQ(refreshTargetOf(kind), target) << kind;
}

// Double-clicking the speed measure of a counter counts one more user on the speed, calc and
// hidden counter measures; a second double-click takes it back.
TEST_F(NavigationModelTest, ActivityFollowsTheSourceChain) {
    // The asserts pin the chain from speed to calc to counter that the toggles below walk.
    qlm_snmp_measure* calc = measureOfType(23);
    qlm_snmp_measure* volume = measureOfType(24);
    qlm_snmp_measure* speed = measureOfType(25);
    ASSERT_TRUE(calc && volume && speed);
    ASSERT_EQ(speed->source(), calc);
    ASSERT_EQ(calc->source(), counter);

    // Toggling speed on raises speed, calc and counter by one each and returns three entries.
    EXPECT_EQ(toggleMeasureActivity(*speed).size(), 3u);
    EXPECT_EQ(speed->active(), 1);
    EXPECT_EQ(calc->active(), 1);
    EXPECT_EQ(counter->active(), 1);
    // Volume's chain also passes calc, so calc and counter now count two users while speed keeps
    // one.
    toggleMeasureActivity(*volume);
    EXPECT_EQ(calc->active(), 2);
    EXPECT_EQ(counter->active(), 2);
    // A second toggle on speed takes back its share: speed drops to 0, and calc and counter each
    // go from 2 to 1.
    toggleMeasureActivity(*speed);
    EXPECT_EQ(speed->active(), 0);
    EXPECT_EQ(calc->active(), 1);
    EXPECT_EQ(counter->active(), 1);

    // A source that is already unused stays at zero.
    m->set_source(n);
    // M is active with source N at zero; toggling M lowers M to 0 and leaves N at 0 rather than
    // below it.
    m->set_active(1);
    toggleMeasureActivity(*m);
    EXPECT_EQ(m->active(), 0);
    EXPECT_EQ(n->active(), 0);

    // A damaged chain that loops ends.
    m->set_source(n);
    // With M and N each the other's source, the walk stops after visiting each once, so two
    // entries come back and each is raised a single time.
    n->set_source(m);
    EXPECT_EQ(toggleMeasureActivity(*m).size(), 2u);
    EXPECT_EQ(m->active(), 1);
    EXPECT_EQ(n->active(), 1);

    // A trap has no source chain; toggling moves it between nonzero and zero.
    toggleTrapActivity(*trap);
    EXPECT_NE(trap->active(), 0);
    toggleTrapActivity(*trap);
    EXPECT_EQ(trap->active(), 0);
}

}  // namespace
}  // namespace ov::editor
