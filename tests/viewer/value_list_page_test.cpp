// The meters as pictures and the current-value page: zone colours and the pointer's side on
// a rendered dial, the state pictures, the list's items for measures of the standard
// two-state types, meters and traps (red while their alarm is open), a new meter size
// rebuilding the list, items whose measure went, and the selection telling the window which
// column or trap was chosen and which columns are selected.
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <set>

#include "model/alarm_record.h"
#include "model/config.h"
#include "model/config_items.h"
#include "model/measure_types.h"
#include "resources/icons/icon_art.h"
#include "viewer/chart_window.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/measure_display_edits.h"
#include "viewer/core/meter.h"
#include "viewer/core/value_list.h"
#include "viewer/core/viewer_document.h"
#include "viewer/value_list_fixture.h"
#include "viewer/value_list_page.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

constexpr int64_t kNow = kListNow;

std::vector<uint8_t> doubleBytes(double v) {
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

QPoint polarPoint(const MeterGeometry& m, double radius, double value) {
    const double a = m.angleOf(value) * M_PI / 180.0;
    return QPoint(static_cast<int>(std::lround(m.centre.x() + radius * std::sin(a))),
                  static_cast<int>(std::lround(m.centre.y() - radius * std::cos(a))));
}

QRgb rgbAt(const QImage& image, QPoint at) {
    return image.pixel(at) & 0xFFFFFF;
}

QImage iconImage(const QListWidgetItem* item, QSize size) {
    return item->icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class ValueListPageTest : public QObject {
    Q_OBJECT
  private slots:
    void renderedDialShowsZonesAndThePointersSide_data();
    void renderedDialShowsZonesAndThePointersSide();
    void renderedMeterBackgroundFollowsTheAlarm();
    void everyStatePictureIsDrawnAndTheAlarmFormsAreRed();
    void listShowsStatePicturesMetersAndTraps();
    void newMeterSizeRebuildsAndGoneMeasuresKeepTheirItem();
    void selectionChoosesAColumnOrATrapAndFillsTheSelectedColumns();
    void mouseClicksSelectAsEverywhereInQt();
    void chartWindowShowsTheListOnItsCurrentValuePage();
};

void ValueListPageTest::renderedDialShowsZonesAndThePointersSide_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("semicircle 128x96") << 0 << 128 << 96;
    QTest::newRow("circular 128x96") << 1 << 128 << 96;
    QTest::newRow("semicircle 64x64") << 0 << 64 << 64;
    QTest::newRow("corner 128x128") << 3 << 128 << 128;
}

void ValueListPageTest::renderedDialShowsZonesAndThePointersSide() {
    QFETCH(int, style);
    QFETCH(int, width);
    QFETCH(int, height);
    qlm_snmp_measure_type_float type(10, "Температура", 0, "C");
    qlm_snmp_control_value hot(1, "Жарко", 0, &type);
    hot.set_comparer(comparer_greater);
    hot.alarm_value() = doubleBytes(30);
    qlm_snmp_measure measure(5, "Т", 0, nullptr, {}, 1.0, &type, 0.0);
    measure.append_check(
        std::make_unique<qlm_snmp_measure_control_value>(7, "a", 0, &measure, &hot));

    // Pointer high (40, in the red) and low (8, in the green): the half of the needle's
    // length on its side shows the pointer, the mirror point the zone under it.
    for (const double value : {40.0, 8.0}) {
        const MeterGeometry m = build_meter(measure, style, width, height, value, 0, 50, kNow);
        const QImage image = render_meter(m);
        QCOMPARE(image.size(), QSize(width, height));
        const double r = m.radius * 0.5;
        const double mirror = 48.0 - value;  // 40 <-> 8 on the 0..50 scale
        const QRgb onPointer = rgbAt(image, polarPoint(m, r, value));
        const QRgb underMirror = rgbAt(image, polarPoint(m, r, mirror));
        QCOMPARE(underMirror, value > 25 ? kMeterZoneNormal : kMeterZoneHigh);
        QVERIFY2(onPointer != kMeterZoneHigh && onPointer != kMeterZoneNormal,
                 qPrintable(QString::number(onPointer, 16)));
        QVERIFY(qBlue(onPointer) > qGreen(onPointer) || qRed(onPointer) < 0x90);
        // The green zone away from the needle and the labels.
        QCOMPARE(rgbAt(image, polarPoint(m, m.radius * 0.3, 20)), kMeterZoneNormal);
    }

    // A missing value draws no needle: the zone shows where it would be.
    const MeterGeometry none = build_meter(measure, style, width, height, 1.7e308, 0, 50, kNow);
    const QImage image = render_meter(none);
    QCOMPARE(rgbAt(image, polarPoint(none, none.radius * 0.5, 40)), kMeterZoneHigh);
    QCOMPARE(rgbAt(image, polarPoint(none, none.radius * 0.5, 8)), kMeterZoneNormal);
}

void ValueListPageTest::renderedMeterBackgroundFollowsTheAlarm() {
    qlm_snmp_measure_type_float type(10, "Температура", 0, "C");
    qlm_snmp_control_value hot(1, "Жарко", 0, &type);
    hot.set_comparer(comparer_greater);
    hot.alarm_value() = doubleBytes(30);
    qlm_snmp_measure measure(5, "Т", 0, nullptr, {}, 1.0, &type, 0.0);
    auto check = std::make_unique<qlm_snmp_measure_control_value>(7, "a", 0, &measure, &hot);
    check->set_enabled(0);  // no zone, but the background still turns red
    measure.append_check(std::move(check));
    for (int style : {0, 4}) {
        const QImage calm = render_meter(build_meter(measure, style, 128, 96, 20, 0, 50, kNow));
        const QImage alarm = render_meter(build_meter(measure, style, 128, 96, 40, 0, 50, kNow));
        // Bottom left, inside the frame and off the dial and the scale.
        const QPoint at(8, 86);
        QVERIFY(qRed(calm.pixel(at)) > 200 && qGreen(calm.pixel(at)) > 180 &&
                qBlue(calm.pixel(at)) < 120);
        QVERIFY(qRed(alarm.pixel(at)) > 200 && qGreen(alarm.pixel(at)) < 120);
    }
    // The horizontal scale: green all along, the pointer at its value.
    const MeterGeometry linear = build_meter(measure, 4, 128, 96, 40, 0, 50, kNow);
    const QImage image = render_meter(linear);
    const int y = linear.scaleArea.top() + 4;
    QCOMPARE(rgbAt(image, QPoint(static_cast<int>(linear.xOf(10)), y)), kMeterZoneNormal);
    QVERIFY(rgbAt(image, QPoint(static_cast<int>(linear.xOf(40)), y)) != kMeterZoneNormal);
    QVERIFY(render_meter(build_meter(measure, 0, 0, 96, 40, 0, 50, kNow)).isNull());
    QVERIFY(render_meter(build_meter(measure, 0, 100000, 96, 40, 0, 50, kNow)).isNull());
}

void ValueListPageTest::everyStatePictureIsDrawnAndTheAlarmFormsAreRed() {
    const std::set<int> alarmForms = {189, 190, 205, 206, 208, 210, 215, 216};
    std::set<QByteArray> seen;
    for (int id : {187, 188, 189, 190, 192, 193, 194, 202, 205, 206, 207,
                   208, 209, 210, 211, 212, 213, 214, 215, 216, 217}) {
        const QImage picture = statePicture(id, QSize(64, 64));
        QVERIFY2(!picture.isNull(), qPrintable(QString::number(id)));
        const QImage a = argb(picture);
        seen.insert(QByteArray(reinterpret_cast<const char*>(a.constBits()), a.sizeInBytes()));
        // The alarm forms have a red ground: a corner inside the frame.
        const QRgb ground = a.pixel(6, 6);
        QVERIFY2((alarmForms.count(id) == 1) ==
                     (qAlpha(ground) > 200 && qRed(ground) > 200 && qGreen(ground) < 200),
                 qPrintable(QString::number(id)));
    }
    QCOMPARE(seen.size(), size_t{21});
    QVERIFY(statePicture(191, QSize(64, 64)).isNull());
    QCOMPARE(statePicture(187, QSize(128, 96)).size(), QSize(128, 96));
}

void ValueListPageTest::listShowsStatePicturesMetersAndTraps() {
    ListFixture f;
    f.document->setMeterSizeIndices(3, 3);  // 96 x 96
    const QSize size(96, 96);
    ValueListPage page(*f.document);
    page.setBigIcons(f.bigIcons);

    struct Row {
        double door, gas, leak;
        bool trapOpen;
        int doorId, gasId, leakId;
    };
    // Door closed (1) is calm; open (0) is in alarm. Gas 0 is a leak whatever the checks;
    // no value counts as on.
    for (const Row& r : {Row{1, 1, 0, false, 187, 192, 207}, Row{0, 0, 1, true, 190, 194, 202},
                         Row{kNoValue, kNoValue, kNoValue, false, 187, 192, 202}}) {
        f.setValues(23.5, r.door, r.gas, r.leak);
        f.setTrapAlarm(r.trapOpen);
        page.refresh(kNow);
        QCOMPARE(page.count(), 5);
        QCOMPARE(page.iconSize(), size);
        QCOMPARE(iconImage(page.item(1), size), argb(statePicture(r.doorId, size)));
        QCOMPARE(iconImage(page.item(2), size), argb(statePicture(r.gasId, size)));
        QCOMPARE(iconImage(page.item(3), size), argb(statePicture(r.leakId, size)));
        // The temperature shows its meter; the trap its icon, red while the alarm is open.
        QCOMPARE(iconImage(page.item(0), size), argb(meter_picture(*f.document, 0, 96, 96, kNow)));
        const QImage trap = iconImage(page.item(4), size);
        const QImage expected = r.trapOpen ? redTinted(f.bigIcons[13]) : argb(f.bigIcons[13]);
        QCOMPARE(trap.copy(16, 16, 64, 64), argb(expected));
    }
    QCOMPARE(page.item(0)->text(), QStringLiteral("[Серверная на третьем этаже] Температура.(°C)"));
    QCOMPARE(page.item(4)->text(), QStringLiteral("[Серверная на третьем этаже] Авария питания"));

    // A configuration without the trap's icon, or a window without anything.
    page.setBigIcons({});
    page.refresh(kNow);
    QCOMPARE(iconImage(page.item(4), size), argb(statePicture(kNoPictureId, size)));
    ListFixture empty;
    empty.document = std::make_unique<ViewerDocument>(empty.config, nullptr, nullptr, 1);
    ValueListPage emptyPage(*empty.document);
    emptyPage.refresh(kNow);
    QCOMPARE(emptyPage.count(), 0);
}

void ValueListPageTest::newMeterSizeRebuildsAndGoneMeasuresKeepTheirItem() {
    ListFixture f;
    f.setValues(23.5, 1, 1, 0);
    ValueListPage page(*f.document);
    page.refresh(kNow);
    QCOMPARE(page.iconSize(), QSize(128, 64));  // the default meter size
    QListWidgetItem* first = page.item(0);
    page.refresh(kNow);
    QCOMPARE(page.item(0), first);  // same size: items are updated in place

    f.document->setMeterSizeIndices(2, 2);
    page.refresh(kNow);
    QCOMPARE(page.iconSize(), QSize(64, 64));
    QCOMPARE(page.count(), 5);
    QCOMPARE(iconImage(page.item(1), QSize(64, 64)), argb(statePicture(187, QSize(64, 64))));

    // The door measure goes from the configuration: its item stays as it was shown, and
    // the items after it keep their places.
    qlm_snmp_device* device = f.config->device_at(0);
    const QString doorText = page.item(1)->text();
    QVERIFY(device->remove_measure_at(1));
    f.setValues(23.5, 0, 0, 1);
    page.refresh(kNow);
    QCOMPARE(page.count(), 5);
    QCOMPARE(page.item(1)->text(), doorText);
    QCOMPARE(iconImage(page.item(2), QSize(64, 64)), argb(statePicture(194, QSize(64, 64))));

    // A new list after a size change holds the gone column's place empty and unselectable.
    f.document->setMeterSizeIndices(4, 2);
    page.refresh(kNow);
    QCOMPARE(page.count(), 5);
    QVERIFY(page.item(1)->text().isEmpty());
    QCOMPARE(page.item(1)->flags(), Qt::NoItemFlags);
    QCOMPARE(ValueListPage::entryIndex(page.item(2)), 2);

    // Fewer columns: the items beyond go.
    f.document->dataReader()->RemoveMeasure(100, 104);
    f.document->trapReader()->RemoveTrap(100, 110);
    page.refresh(kNow);
    QCOMPARE(page.count(), 3);
}

void ValueListPageTest::selectionChoosesAColumnOrATrapAndFillsTheSelectedColumns() {
    ListFixture f;
    f.setValues(23.5, 1, 1, 0);
    ValueListPage page(*f.document);
    page.refresh(kNow);
    QSignalSpy columns(&page, &ValueListPage::columnChosen);
    QSignalSpy traps(&page, &ValueListPage::trapChosen);
    QSignalSpy multiple(&page, &ValueListPage::multiSelectionChanged);

    // The focused item is the chosen one, whether the move selected it or not.
    page.setCurrentItem(page.item(1), QItemSelectionModel::NoUpdate);
    QVERIFY(!page.item(1)->isSelected());
    QCOMPARE(columns.count(), 1);
    QCOMPARE(columns.last().at(0).toInt(), 1);
    page.setCurrentItem(page.item(2), QItemSelectionModel::ClearAndSelect);
    QVERIFY(page.item(2)->isSelected());
    QCOMPARE(columns.count(), 2);
    QCOMPARE(columns.last().at(0).toInt(), 2);
    QVERIFY(f.document->selectedColumns().empty());
    QCOMPARE(multiple.count(), 0);

    // A second measure and the trap join: two or more items select the measure columns.
    page.setCurrentItem(page.item(0), QItemSelectionModel::Select);
    QCOMPARE(columns.last().at(0).toInt(), 0);
    QCOMPARE(multiple.count(), 1);
    QCOMPARE(multiple.last().at(0).toBool(), true);
    QCOMPARE(f.document->selectedColumns(), (std::vector<int>{0, 2}));
    page.setCurrentItem(page.item(4), QItemSelectionModel::Select);
    QCOMPARE(traps.count(), 1);
    QCOMPARE(traps.last().at(0).toInt(), 0);
    QCOMPARE(f.document->selectedColumns(), (std::vector<int>{0, 2}));
    QCOMPARE(multiple.count(), 1);  // still several: said once

    // Back to one item.
    page.setCurrentItem(page.item(3), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(multiple.count(), 2);
    QCOMPARE(multiple.last().at(0).toBool(), false);
    QVERIFY(f.document->selectedColumns().empty());

    // A rebuild that empties the list ends a multiple selection.
    page.setCurrentItem(page.item(1), QItemSelectionModel::Select);
    QCOMPARE(multiple.last().at(0).toBool(), true);
    f.document->setMeterSizeIndices(2, 2);
    page.refresh(kNow);
    QCOMPARE(multiple.last().at(0).toBool(), false);
    QVERIFY(f.document->selectedColumns().empty());
}

// A click selects one item, Ctrl+click adds an item to the selection or takes it out, and
// Shift+click selects the items between: the columns the measure form then edits.
void ValueListPageTest::mouseClicksSelectAsEverywhereInQt() {
    ListFixture f;
    f.setValues(23.5, 1, 1, 0);
    ValueListPage page(*f.document);
    page.resize(900, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.refresh(kNow);
    QSignalSpy columns(&page, &ValueListPage::columnChosen);
    auto click = [&](int row, Qt::KeyboardModifiers keys) {
        const QRect rect = page.visualItemRect(page.item(row));
        QVERIFY(rect.isValid());
        QTest::mouseClick(page.viewport(), Qt::LeftButton, keys, rect.center());
    };
    auto selectedRows = [&] {
        std::vector<int> rows;
        for (int i = 0; i < page.count(); ++i)
            if (page.item(i)->isSelected())
                rows.push_back(i);
        return rows;
    };

    click(0, Qt::NoModifier);
    QCOMPARE(selectedRows(), (std::vector<int>{0}));
    QCOMPARE(columns.last().at(0).toInt(), 0);

    click(2, Qt::ControlModifier);
    QCOMPARE(selectedRows(), (std::vector<int>{0, 2}));
    QCOMPARE(f.document->selectedColumns(), (std::vector<int>{0, 2}));
    QCOMPARE(columns.last().at(0).toInt(), 2);

    click(3, Qt::ControlModifier);
    QCOMPARE(f.document->selectedColumns(), (std::vector<int>{0, 2, 3}));
    // Ctrl+click on a selected item takes it out, and out of what the measure form edits:
    // Qt leaves the focus on it, but the form moves to an item still selected.
    click(2, Qt::ControlModifier);
    QCOMPARE(selectedRows(), (std::vector<int>{0, 3}));
    QCOMPARE(f.document->selectedColumns(), (std::vector<int>{0, 3}));
    auto edited = [&](bool multiple) {
        return editedColumns(columns.last().at(0).toInt(), multiple, f.document->selectedColumns(),
                             4);
    };
    QCOMPARE(edited(true), (std::vector<int>{0, 3}));
    // Taken out down to one item: the form edits that one alone.
    click(3, Qt::ControlModifier);
    QCOMPARE(selectedRows(), (std::vector<int>{0}));
    QCOMPARE(edited(false), (std::vector<int>{0}));

    click(1, Qt::NoModifier);
    QCOMPARE(selectedRows(), (std::vector<int>{1}));
    QVERIFY(f.document->selectedColumns().empty());
    click(3, Qt::ShiftModifier);
    QCOMPARE(f.document->selectedColumns(), (std::vector<int>{1, 2, 3}));
}

void ValueListPageTest::chartWindowShowsTheListOnItsCurrentValuePage() {
    ListFixture f;
    f.setValues(23.5, 1, 1, 0);
    ChartWindow window{std::move(f.document)};
    window.setBigIcons(f.bigIcons);
    QSignalSpy chosen(&window, &ChartWindow::columnChosen);
    QSignalSpy trap(&window, &ChartWindow::trapChosen);
    QSignalSpy multiple(&window, &ChartWindow::multiSelectionChanged);
    window.activatePage(ChartPage::CurrentValues);
    window.RefreshPages();
    ValueListPage* page = window.valueList();
    QCOMPARE(window.page(ChartPage::CurrentValues), page);
    QCOMPARE(page->objectName(), QStringLiteral("valuesPage"));
    QCOMPARE(page->count(), 5);

    page->setCurrentItem(page->item(1), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.last().at(0).value<ChartWindow*>(), &window);
    QCOMPARE(chosen.last().at(1).toInt(), 1);
    page->setCurrentItem(page->item(4), QItemSelectionModel::Select);
    QCOMPARE(trap.last().at(1).toInt(), 0);
    QCOMPARE(multiple.count(), 1);
    QCOMPARE(multiple.last().at(1).toBool(), true);
    QCOMPARE(window.document().selectedColumns(), (std::vector<int>{1}));

    // The chart page does not rebuild the list.
    window.document().setMeterSizeIndices(2, 2);
    window.activatePage(ChartPage::Chart);
    window.RefreshPages();
    QCOMPARE(page->iconSize(), QSize(128, 64));
}

QTEST_MAIN(ValueListPageTest)
#include "value_list_page_test.moc"
