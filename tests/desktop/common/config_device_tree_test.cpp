// The device list pane on the offscreen platform: the filter hides and brings back items of
// a real list, the filter block's layout, and the clicks, double-clicks and keys it reports.
#include "desktop/common/config_device_tree.h"
#include "desktop/common/qt_text.h"
#include "model/config_items.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace ov::gui;

namespace {

// The type combo lists these in the order setMeasureTypes gets them, so the filter test picks
// temperature with index 0 and voltage with index 1.
constexpr int32_t temperature = 10;
constexpr int32_t voltage = 13;

// Builds QStrings from UTF-8 literals, which carry the Cyrillic names.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Two devices: a UPS with a temperature measure in a group, a voltage measure and a trap; a
// switch with a voltage measure.
void fill(CConfigDeviceTree& pane) {
    pane.setMeasureTypes({{temperature, u("Температура"), {}}, {voltage, u("Напряжение"), {}}});
    QTreeWidgetItem* ups = pane.addItem(nullptr, {kind_device, 1, u("UPS 1"), {}, {}, {}, {}});
    QTreeWidgetItem* group = pane.addItem(ups, {kind_group_item, 5, u("Батареи"), {}, {}, {}, {}});
    // The fifth field is the measure type and the sixth the check mark: this measure starts
    // checked and the voltage ones unchecked.
    pane.addItem(group, {kind_measure, 10, u("Температура батареи"), {}, temperature, true, {}});
    pane.addItem(ups, {kind_measure, 11, u("Напряжение входа"), {}, voltage, false, {}});
    pane.addItem(ups, {kind_trap, 12, u("Сбой питания"), {}, {}, true, QColor(0x7F, 0x7F, 0xFF)});
    QTreeWidgetItem* sw = pane.addItem(nullptr, {kind_device, 2, u("Коммутатор"), {}, {}, {}, {}});
    pane.addItem(sw, {kind_measure, 20, u("Питание"), {}, voltage, false, {}});
    // Expanding gives the trap an on-screen rectangle for the click test; the hidden flags that
    // shown reads do not depend on expansion.
    pane.list()->expandAll();
}

// Walks every item in pre-order, even under a hidden parent, and keeps the names whose own hidden
// flag is clear, so comparisons follow tree order.
QStringList shown(const CConfigDeviceTree& pane) {
    QStringList names;
    for (QTreeWidgetItemIterator it(pane.list()); *it != nullptr; ++it)
        if (!(*it)->isHidden())
            names << (*it)->text(0);
    return names;
}

}  // namespace

class ConfigDeviceTreeTest : public QObject {
    Q_OBJECT
  private slots:
    void filterHidesAndBringsBackItems();
    void filterBlockLayout();
    void reportsClicksAndKeys();
    void ownerFindsAndRefreshesItems();
};

void ConfigDeviceTreeTest::filterHidesAndBringsBackItems() {
    CConfigDeviceTree pane;
    fill(pane);
    pane.resize(300, 400);
    pane.show();
    const QStringList all = shown(pane);
    // Seven items: two devices, the group, three measures and the trap.
    QCOMPARE(all.size(), 7);

    // With both switches still off, opening the block leaves the combo and the edit disabled.
    pane.ShowFilter(true);
    QVERIFY(!pane.typeCombo()->isEnabled());
    QVERIFY(!pane.nameEdit()->isEnabled());

    // The name filter follows every keystroke, case-insensitive in Latin and Cyrillic.
    pane.nameSwitch()->setChecked(true);
    QVERIFY(pane.nameEdit()->isEnabled());
    // Lower-case "ups" keeps only the device itself, because a matching device does not keep its
    // children.
    QTest::keyClicks(pane.nameEdit(), latin("ups"));
    QCOMPARE(shown(pane), QStringList{u("UPS 1")});
    // Upper-case Cyrillic matches the trap and the switch's measure, each kept with its device;
    // the UPS's group and measures drop out.
    pane.nameEdit()->setText(u("ПИТАН"));
    QCOMPARE(shown(pane),
             (QStringList{u("UPS 1"), u("Сбой питания"), u("Коммутатор"), u("Питание")}));

    // The type filter alone: devices and traps stay only through a measure of the type.
    pane.nameSwitch()->setChecked(false);
    pane.typeSwitch()->setChecked(true);
    QVERIFY(pane.typeCombo()->isEnabled());
    // Index 0 is temperature: its measure stays with its group and device, while the trap and the
    // switch, whose only measure is voltage, go.
    pane.typeCombo()->setCurrentIndex(0);
    QCOMPARE(shown(pane), (QStringList{u("UPS 1"), u("Батареи"), u("Температура батареи")}));
    // Index 1 is voltage: both voltage measures stay with their devices, and the group goes
    // because its only measure is temperature.
    pane.typeCombo()->setCurrentIndex(1);
    QCOMPARE(shown(pane),
             (QStringList{u("UPS 1"), u("Напряжение входа"), u("Коммутатор"), u("Питание")}));

    // Hiding the block keeps the filter applied; both switches off bring everything back.
    pane.ShowFilter(false);
    QVERIFY(pane.typeCombo()->isHidden());
    QCOMPARE(shown(pane).size(), 4);
    QVERIFY(pane.filter().type_on);
    // The name switch is already off, so clearing the type switch restores all seven items in
    // their first order.
    pane.typeSwitch()->setChecked(false);
    QCOMPARE(shown(pane), all);
}

void ConfigDeviceTreeTest::filterBlockLayout() {
    CConfigDeviceTree pane;
    pane.resize(240, 400);
    pane.show();
    // When the block is closed, only a one-pixel strip sits above the list: 240x400 gives a
    // 240x399 list at y 1.
    QCOMPARE(pane.list()->geometry(), QRect(0, 1, 240, 399));
    pane.ShowFilter(true);
    const int h = CConfigDeviceTree::filter_block_height;
    QCOMPARE(pane.list()->geometry(), QRect(0, h + 1, 240, 400 - h - 1));
    QCOMPARE(pane.typeSwitch()->geometry(), QRect(0, h - 75, 25, 25));
    // The combo starts 5 pixels after the 25-pixel switch and stops 5 short of the edge: 240 - 30
    // - 5 = 205.
    QCOMPARE(pane.typeCombo()->geometry(), QRect(30, h - 75, 205, 25));
    QCOMPARE(pane.nameSwitch()->geometry(), QRect(0, h - 27, 25, 25));
    // The edit's last row is h - 27 + 24 = h - 3, four pixels above the list's top at h + 1.
    QCOMPARE(pane.nameEdit()->geometry(), QRect(30, h - 27, 205, 25));
    // The name edit ends above the list.
    QVERIFY(pane.nameEdit()->geometry().bottom() < pane.list()->geometry().top());
    // A resize lays out the open block again: the list takes the new width and the height left
    // below the block.
    pane.resize(320, 300);
    QCOMPARE(pane.list()->geometry(), QRect(0, h + 1, 320, 300 - h - 1));
    pane.ShowFilter(false);
    QCOMPARE(pane.list()->geometry(), QRect(0, 1, 320, 299));
}

void ConfigDeviceTreeTest::reportsClicksAndKeys() {
    CConfigDeviceTree pane;
    fill(pane);
    pane.resize(300, 400);
    pane.show();
    // The click positions come from visualItemRect, so the window is first allowed to show and lay
    // out its rows.
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // The spies are attached after fill, so they record only the events caused below.
    QSignalSpy clicks(&pane, &CConfigDeviceTree::itemClicked);
    QSignalSpy doubles(&pane, &CConfigDeviceTree::itemDoubleClicked);
    QSignalSpy keys(&pane, &CConfigDeviceTree::keyPressed);
    QSignalSpy current(&pane, &CConfigDeviceTree::currentItemChanged);

    QTreeWidgetItem* trap = pane.findItem(kind_trap, 12);
    QVERIFY(trap != nullptr);
    const QRect rect = pane.list()->visualItemRect(trap);
    // A point 40 pixels right of the row's centre is on the text, not the check box: the click is
    // reported with false and makes the trap current.
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(40, 0));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks[0][0].value<QTreeWidgetItem*>(), trap);
    QCOMPARE(clicks[0][1].toBool(), false);
    QVERIFY(!current.isEmpty());
    QCOMPARE(current.last()[0].value<QTreeWidgetItem*>(), trap);

    // A click on the check box is reported as such and leaves the mark to the owner.
    QPoint check(rect.left() + 2, rect.center().y());
    // The check box's place depends on the style, so each x in the row's first 28 pixels is tried
    // until a click is reported with true.
    for (; check.x() < rect.left() + 30; ++check.rx()) {
        clicks.clear();
        QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {}, check);
        if (!clicks.isEmpty() && clicks[0][1].toBool())
            break;
    }
    QVERIFY2(!clicks.isEmpty() && clicks[0][1].toBool(), "no click on the check box");
    // The trap began checked and stays so: the pane reports the check-box click without toggling
    // the mark.
    QCOMPARE(trap->checkState(0), Qt::Checked);

    QTest::mouseDClick(pane.list()->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(40, 0));
    QCOMPARE(doubles.size(), 1);
    QCOMPARE(CConfigDeviceTree::itemKind(doubles[0][0].value<QTreeWidgetItem*>()), kind_trap);
    QCOMPARE(CConfigDeviceTree::itemId(doubles[0][0].value<QTreeWidgetItem*>()), 12);

    pane.list()->setFocus();
    // Space on the focused list is reported with the current item and the key code; as with the
    // click, the mark is left as it was.
    QTest::keyClick(pane.list(), Qt::Key_Space);
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys[0][0].value<QTreeWidgetItem*>(), trap);
    QCOMPARE(keys[0][1].toInt(), int(Qt::Key_Space));
    QCOMPARE(trap->checkState(0), Qt::Checked);
}

void ConfigDeviceTreeTest::ownerFindsAndRefreshesItems() {
    CConfigDeviceTree pane;
    fill(pane);
    QTreeWidgetItem* ups = pane.findItem(kind_device, 1);
    // The measure sits inside the UPS's group, so a search under a given parent reaches below its
    // direct children; under the switch it finds nothing.
    QTreeWidgetItem* measure = pane.findItem(kind_measure, 10, ups);
    QVERIFY(measure != nullptr);
    QCOMPARE(measure->text(0), u("Температура батареи"));
    QVERIFY(pane.findItem(kind_measure, 10, pane.findItem(kind_device, 2)) == nullptr);
    // Kind and id must both match: id 10 belongs to a measure, so no trap is found.
    QVERIFY(pane.findItem(kind_trap, 10) == nullptr);
    // The device has no check box; a measure's mark changes only through the owner.
    QVERIFY(!ups->data(0, Qt::CheckStateRole).isValid());
    // refreshItem rewrites an item in place from a new record: the name changes, and the false
    // mark clears the check.
    pane.refreshItem(measure, {kind_measure, 10, u("Температура АКБ"), {}, temperature, false, {}});
    QCOMPARE(measure->text(0), u("Температура АКБ"));
    QCOMPARE(measure->checkState(0), Qt::Unchecked);
    pane.clearItems();
    QCOMPARE(pane.list()->topLevelItemCount(), 0);
}

QTEST_MAIN(ConfigDeviceTreeTest)
#include "config_device_tree_test.moc"
