/*
 * Tests deviceTreeNodes, which turns a configuration into one flat list of device-tree nodes with
 * each node's parent placed before it, and the toggles that add or remove a window's measure
 * columns and traps through a ViewerDocument. It also tests the measure display form's helpers:
 * how stored bounds are shown, how typed bounds are parsed, which columns an edit reaches, and how
 * columns are labelled. The tree tests share the configuration from makeDeviceTreeConfig and check
 * nodes by position, so a change to that fixture shifts every expected index below.
 */
#include "viewer/core/device_tree_items.h"

#include <gtest/gtest.h>

#include <tuple>

#include "model/config.h"
#include "viewer/core/measure_display_edits.h"
#include "viewer/core/viewer_document.h"
#include "viewercore/control_bar_fixture.h"
#include "viewercore/qt_app.h"

namespace ov::viewer {
namespace {

using testing::makeDeviceTreeConfig;

// One node as the test expects it: its kind, its id and its parent's id instead of the parent's
// index.
struct Expected {
    int32_t kind;
    int32_t id;
    int32_t parentId;  // 0: a top-level device
};

// The nodes come depth first: each group is followed by its own children before the next item at
// the same level.
TEST(DeviceTreeItems, NestedGroupsHiddenSubtreesAndLateGroupsFollowTheConfiguration) {
    auto config = makeDeviceTreeConfig();
    const std::vector<DeviceTreeNode> nodes = deviceTreeNodes(*config);
    const std::vector<Expected> expected = {
        {kind_device, 1, 0},
        {kind_group_item, 10, 1},
        {kind_group_item, 11, 10},
        {kind_measure, 12, 11},
        {kind_measure, 16, 1},
        // Its group comes later in the list, so it hangs under the device.
        {kind_measure, 17, 1},
        {kind_group_item, 18, 1},
        {kind_measure, 19, 18},
        {kind_group_item, 20, 1},
        {kind_trap, 21, 20},
        {kind_device, 2, 0},
    };
    // Asserting the size first keeps the loop's indexing of expected within range.
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].kind, expected[i].kind);
        EXPECT_EQ(nodes[i].id, expected[i].id);
        if (expected[i].parentId == 0) {
            // A top-level device has no parent, which is stored as -1.
            EXPECT_EQ(nodes[i].parent, -1);
        } else {
            ASSERT_GE(nodes[i].parent, 0);
            // Because parents come first, a valid parent index is always below i, so the lookup on
            // the next line reads a node already checked.
            ASSERT_LT(static_cast<size_t>(nodes[i].parent), i);  // parents come first
            EXPECT_EQ(nodes[static_cast<size_t>(nodes[i].parent)].id, expected[i].parentId);
        }
        // Only measures and traps can be ticked into a window; devices and groups cannot.
        EXPECT_EQ(nodes[i].checkable(),
                  expected[i].kind == kind_measure || expected[i].kind == kind_trap);
        // The first ten nodes belong to device 1 and the eleventh is device 2 itself.
        EXPECT_EQ(nodes[i].deviceId, i < 10 ? 1 : 2);
    }
    EXPECT_EQ(nodes[3].name, "Напряжение");
    EXPECT_EQ(nodes[3].measureTypeId, 5);
    // Node 9 is trap 21, which has no measure type.
    EXPECT_FALSE(nodes[9].measureTypeId.has_value());
}

TEST(DeviceTreeItems, AnEmptyConfigurationGivesAnEmptyList) {
    EXPECT_TRUE(deviceTreeNodes(qlm_snmp_config()).empty());
}

TEST(DeviceTreeItems, TogglesAddAndRemoveColumnsAndTrapsAndIgnoreTheRest) {
    testing::qtApp();
    auto config = makeDeviceTreeConfig();
    // The document opens on the device-tree configuration and gets no readers of its own before
    // onNewDocument.
    ViewerDocument document(config, nullptr, nullptr, 7);
    document.onNewDocument();
    CQLMSNMPDataClientReader& data = *document.dataReader();

    EXPECT_EQ(toggleWindowItem(document, kind_measure, 1, 12), ToggleResult::Added);
    EXPECT_EQ(toggleWindowItem(document, kind_measure, 1, 16), ToggleResult::Added);
    // Columns are numbered in the order they were added: 12 first, then 16.
    EXPECT_EQ(data.FindColumn(1, 12), 0);
    EXPECT_EQ(data.FindColumn(1, 16), 1);
    // Each new column takes the next colour.
    EXPECT_NE(data.GetColor(0), data.GetColor(1));
    EXPECT_TRUE(windowShowsItem(document, kind_measure, 1, 12));
    // A pair is matched by device and id together, so the same id under device 2 is not shown.
    EXPECT_FALSE(windowShowsItem(document, kind_measure, 2, 12));  // another device's pair

    EXPECT_EQ(toggleWindowItem(document, kind_measure, 1, 12), ToggleResult::Removed);
    EXPECT_EQ(data.GetMeasureCount(), 1);
    // Removing column 0 moves the remaining column 16 down to index 0.
    EXPECT_EQ(data.FindColumn(1, 16), 0);
    EXPECT_FALSE(windowShowsItem(document, kind_measure, 1, 12));

    // A trap goes to the trap reader, not to the data reader's columns.
    EXPECT_EQ(toggleWindowItem(document, kind_trap, 1, 21), ToggleResult::Added);
    EXPECT_EQ(document.trapReader()->FindTrap(1, 21), 0);
    EXPECT_TRUE(windowShowsItem(document, kind_trap, 1, 21));
    EXPECT_EQ(toggleWindowItem(document, kind_trap, 1, 21), ToggleResult::Removed);
    EXPECT_EQ(document.trapReader()->GetTrapCount(), 0);

    // Devices and groups are ignored by the toggle and never reported as shown.
    for (auto [kind, id] : {std::pair{kind_device, 1}, std::pair{kind_group_item, 10}}) {
        EXPECT_EQ(toggleWindowItem(document, kind, 1, id), ToggleResult::Ignored);
        EXPECT_FALSE(windowShowsItem(document, kind, 1, id));
    }
    // Only measure 16 is left after all the toggles, and no trap.
    EXPECT_EQ(document.measureAndTrapCount(), 1);
}

TEST(DeviceTreeItems, AWindowWithoutConfigurationTakesNothing) {
    testing::qtApp();
    // With no configuration the toggle has nothing to look the pair up in, so it ignores it.
    ViewerDocument document(nullptr, nullptr, nullptr, 7);
    EXPECT_EQ(toggleWindowItem(document, kind_measure, 1, 12), ToggleResult::Ignored);
    EXPECT_FALSE(windowShowsItem(document, kind_measure, 1, 12));
}

// --- the measure display form's rules ----------------------------------------------------

TEST(MeasureDisplayEdits, BoundsAsShown) {
    // A stored kNoValue means the bound was never set, so it shows as 0 and the largest allowed
    // maximum. A stored 2e30 keeps its value as a minimum, but as a maximum it is cut to
    // kShownMaximumLimit. Other values, -kNoValue included, show as stored.
    const std::tuple<double, double, double> cases[] = {
        // stored, shown minimum, shown maximum
        {kNoValue, 0.0, kShownMaximumLimit},  // never set
        {-kNoValue, -kNoValue, -kNoValue},   {-5.5, -5.5, -5.5},
        {2e30, 2e30, kShownMaximumLimit},    {0.0, 0.0, 0.0},
    };
    for (auto [stored, minimum, maximum] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(shownMinimum(stored), minimum);
        EXPECT_EQ(shownMaximum(stored), maximum);
    }
    // The limit is written in exponent form, zero as a bare 0, and the Russian locale uses its
    // decimal comma.
    EXPECT_EQ(boundText(kShownMaximumLimit, QLocale::c()), QStringLiteral("1.7E+30"));
    EXPECT_EQ(boundText(0.0, QLocale::c()), QStringLiteral("0"));
    EXPECT_EQ(boundText(-12.25, QLocale(QLocale::Russian)), QStringLiteral("-12,25"));
}

TEST(MeasureDisplayEdits, TypedBoundsInEitherNotation) {
    const QLocale russian(QLocale::Russian);
    // The locale's comma and the C locale's dot are both accepted, and surrounding spaces are
    // trimmed.
    EXPECT_EQ(parseBound(QStringLiteral("12,5"), russian), 12.5);
    EXPECT_EQ(parseBound(QStringLiteral(" 12.5 "), russian), 12.5);
    EXPECT_EQ(parseBound(QStringLiteral("1.7E+30"), QLocale::c()), 1.7e30);
    // An empty string, text, a value that overflows a double, and nan or inf all give no value.
    for (const char* bad : {"", "abc", "1e400", "nan", "inf"})
        EXPECT_FALSE(parseBound(QLatin1String(bad), QLocale::c()).has_value()) << bad;
}

TEST(MeasureDisplayEdits, EditsReachTheCurrentColumnAndWithSeveralSelectedThoseToo) {
    // Without several selected, only the current column is edited, whatever the selection holds.
    EXPECT_EQ(editedColumns(1, false, {0, 2}, 3), (std::vector<int>{1}));
    // With several selected, the current column comes first, then the rest of the selection in
    // order, without repeating the current one.
    EXPECT_EQ(editedColumns(1, true, {0, 1, 2}, 3), (std::vector<int>{1, 0, 2}));
    // A selection left over from removed columns reaches nothing that is gone.
    EXPECT_EQ(editedColumns(0, true, {0, 5, -1}, 2), (std::vector<int>{0}));
    // No current column and no multi-selection reaches no column at all.
    EXPECT_TRUE(editedColumns(-1, false, {}, 0).empty());
    EXPECT_EQ(editedColumns(-1, true, {1}, 2), (std::vector<int>{1}));
}

TEST(MeasureDisplayEdits, ColumnLabelsNameDeviceAndMeasure) {
    testing::qtApp();
    auto config = makeDeviceTreeConfig();
    ViewerDocument document(config, nullptr, nullptr, 7);
    // Each label is the device's name and the measure's name joined by a dot. A pair missing from
    // the configuration falls back to its two numbers, as in 9.99.
    document.AddMeasureColumn(1, 12);
    document.AddMeasureColumn(2, 30);
    document.AddMeasureColumn(9, 99);  // gone from the configuration
    EXPECT_EQ(measureColumnLabels(document),
              (QStringList{QStringLiteral("Узел связи.Напряжение"),
                           QStringLiteral("Пустой шкаф.Выключен"), QStringLiteral("9.99")}));
}

}  // namespace
}  // namespace ov::viewer
