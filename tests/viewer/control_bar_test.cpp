// The viewer's control bar over the fake service: the device list filled from a
// configuration with nested groups and hidden subtrees, its check boxes adding and removing
// the active window's columns and traps, the filter, the settings form's fields, flags,
// connection test and alarm test, and the measure display form's edits.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolBox>
#include <QTreeWidget>
#include <QtTest>

#include "desktop/common/config_device_tree.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/service_messages.h"
#include "model/config.h"
#include "viewer/chart_window.h"
#include "viewer/core/chart_periods.h"
#include "viewer/core/measure_display_edits.h"
#include "viewer/frame_fixture.h"
#include "viewer/frm_measure_setup.h"
#include "viewer/main_setup.h"
#include "viewer/viewer_control_bar.h"
#include "viewercore/control_bar_fixture.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;
using ov::gui::CConfigDeviceTree;

namespace {

// Finds a list row through the device tree's own lookup by kind and id, so the tests do not depend
// on row positions.
QTreeWidgetItem* itemOf(CViewerControlBar& bar, int32_t kind, int32_t id) {
    return bar.deviceTree()->findItem(kind, id);
}

// Collects the first-column texts of a row's direct children in order. Grandchildren are not
// visited, so nested groups are compared one level at a time.
QStringList texts(QTreeWidgetItem* parent) {
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(0);
    return out;
}

// Where the item's check box is drawn, as the list's style places it.
QPoint checkBoxCentre(QTreeWidget& list, QTreeWidgetItem* item) {
    QStyleOptionViewItem option;
    option.initFrom(&list);
    // visualItemRect is in viewport coordinates, the same space clickBox sends its click in.
    option.rect = list.visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    // An icon before the text moves the indicator, so the option must carry the same features as
    // the painted row or the computed point misses the box.
    if (!item->icon(0).isNull())
        option.features |= QStyleOptionViewItem::HasDecoration;
    option.decorationSize = list.iconSize();
    option.text = item->text(0);
    return list.style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list)
        .center();
}

// Scrolls the row into view first, since a row out of sight would give a point outside the
// viewport. It then clicks the check indicator the way a user would.
void clickBox(CViewerControlBar& bar, QTreeWidgetItem* item) {
    QTreeWidget& list = *bar.deviceTree()->list();
    list.scrollToItem(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, checkBoxCentre(list, item));
}

// Space acts on the current row, so the row is made current before the key. This reaches the
// keyboard path separately from the mouse path.
void pressSpaceOn(CViewerControlBar& bar, QTreeWidgetItem* item) {
    QTreeWidget& list = *bar.deviceTree()->list();
    list.setCurrentItem(item);
    QTest::keyClick(&list, Qt::Key_Space);
}

// Builds a main frame over the fake service with the given configuration and shows it at a fixed
// size. frame and bar are bound from f in the initializer list, so f must stay declared before
// them.
struct BarFixture {
    explicit BarFixture(std::shared_ptr<qlm_snmp_config> config = makeDeviceTreeConfig())
        : f(std::move(config)), frame(*f.frame), bar(*frame.controlBar()) {
        frame.resize(1000, 700);
        frame.show();
    }
    FrameFixture f;
    MainFrame& frame;
    CViewerControlBar& bar;
};

}  // namespace

// Each slot builds its own BarFixture, so no frame, window or fake-service state carries from one
// test into the next.
class ControlBarTest : public QObject {
    Q_OBJECT
  private slots:
    void theBarIsDockedWithItsThreeGroupsAndAViewMenuEntry();
    void openingAGroupKeepsTheBarsWidth();
    void theDeviceListFollowsTheConfigurationAfterEachConnect();
    void boxClicksAddAndRemoveTheActiveWindowsColumnsAndReloadIt();
    void spaceTogglesMeasuresAndTrapsButNotGroupsOrDevices();
    void withoutAnActiveWindowNothingIsToggled();
    void chosenColumnsAndTrapsAreSelectedInTheList();
    void theFilterIsTheDeviceGroupsAndListsTheMeasureTypes();
    void theAccountBoxEnablesItsFields();
    void theFlagsReachTheMenuChecksBothWays_data();
    void theFlagsReachTheMenuChecksBothWays();
    void testingAConnectionLeavesTheMainOneAlone();
    void theCheckPeriodListKeepsItsRowsAndSetsTheAlarmTimer();
    void theAlarmTestAsksForThePopUpOnlyWhenAlarmsPlay();
    void theShownColumnsBoundsStayWithinTheShownLimit();
    void boundsTypedWithThreeItemsSelectedReachAllThree();  // and a colour
    void aBoundThatIsNoNumberChangesNothing();
    void theIntervalCombosMirrorTheToolbarAndDriveTheTimers();
    void withoutAnActiveWindowTheMeasureFormIsDisabled();
    void scaleColourSizeFlagsAndTitleReachTheWindow();
};

void ControlBarTest::theBarIsDockedWithItsThreeGroupsAndAViewMenuEntry() {
    BarFixture b;
    QCOMPARE(b.frame.dockWidgetArea(&b.bar), Qt::LeftDockWidgetArea);
    QCOMPARE(b.bar.windowTitle(), QStringLiteral("Панель управления"));
    QToolBox& groups = *b.bar.groups();
    QCOMPARE(groups.count(), 3);
    QCOMPARE(groups.itemText(0), QStringLiteral("Настройка"));
    QCOMPARE(groups.itemText(1), QStringLiteral("Параметры показателя"));
    QCOMPARE(groups.itemText(2), QStringLiteral("Устройства"));
    QCOMPARE(groups.currentIndex(), int(CViewerControlBar::DeviceGroup));

    // The View menu entry is the dock's toggleViewAction itself, so it is found in the menu's
    // actions by identity.
    QAction* toggle = b.bar.toggleViewAction();
    auto* view = b.frame.findChild<QMenu*>(QStringLiteral("viewMenu"));
    QVERIFY(view && view->actions().contains(toggle));
    toggle->trigger();
    QVERIFY(!b.bar.isVisible());
    toggle->trigger();
    QVERIFY(b.bar.isVisible());
}

// Each group fits the width the bar has: "Настройка" or "Параметры показателя" opened do
// not widen the bar (and squeeze the window area); what does not fit scrolls.
void ControlBarTest::openingAGroupKeepsTheBarsWidth() {
    BarFixture b;
    QVERIFY(QTest::qWaitForWindowExposed(&b.frame));
    // Connecting fills the device list and the forms, which is the content that could push the bar
    // wider.
    b.frame.Reconnect();
    QCoreApplication::processEvents();
    const int width = b.bar.width();
    for (int group : {int(CViewerControlBar::SetupGroup), int(CViewerControlBar::MeasureGroup),
                      int(CViewerControlBar::DeviceGroup)}) {
        b.bar.groups()->setCurrentIndex(group);
        // qWait(0) lets queued work run, then layout requests are flushed explicitly, so any
        // resize the newly opened group would cause has already happened when the width is read.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(b.bar.width(), width);
    }
}

void ControlBarTest::theDeviceListFollowsTheConfigurationAfterEachConnect() {
    BarFixture b;
    QTreeWidget& list = *b.bar.deviceTree()->list();
    QCOMPARE(list.topLevelItemCount(), 0);  // nothing before the connection

    b.frame.Reconnect();
    QCOMPARE(texts(list.invisibleRootItem()),
             (QStringList{QStringLiteral("Узел связи"), QStringLiteral("Пустой шкаф")}));
    QTreeWidgetItem* node = list.topLevelItem(0);
    QCOMPARE(texts(node), (QStringList{QStringLiteral("Стойка"), QStringLiteral("Температура"),
                                       QStringLiteral("Поздний"), QStringLiteral("Позже"),
                                       QStringLiteral("Аварии")}));
    QCOMPARE(texts(node->child(0)), QStringList{QStringLiteral("Ввод")});
    QCOMPARE(texts(node->child(0)->child(0)), QStringList{QStringLiteral("Напряжение")});
    QCOMPARE(texts(node->child(4)), QStringList{QStringLiteral("Пропало питание")});
    QCOMPARE(list.topLevelItem(1)->childCount(), 0);
    // Boxes on measures and traps only, all clear without a window.
    QVERIFY(!node->data(0, Qt::CheckStateRole).isValid());
    QVERIFY(!node->child(0)->data(0, Qt::CheckStateRole).isValid());
    QCOMPARE(itemOf(b.bar, kind_measure, 12)->checkState(0), Qt::Unchecked);
    QCOMPARE(itemOf(b.bar, kind_trap, 21)->checkState(0), Qt::Unchecked);
    // The program's own pictures stand in for a connection without an icon list.
    QVERIFY(!node->icon(0).isNull());

    // A failed connect empties the list.
    b.f.script->setConnectable(false);
    b.frame.Reconnect();
    QCOMPARE(list.topLevelItemCount(), 0);
}

void ControlBarTest::boxClicksAddAndRemoveTheActiveWindowsColumnsAndReloadIt() {
    BarFixture b;
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    QVERIFY(w);
    // An empty window says what to do, and stops saying it once it shows a measure.
    QVERIFY(w->emptyHint()->isVisibleTo(w));
    QCOMPARE(w->emptyHint()->text(), QStringLiteral("Отметьте показатели в группе «Устройства»"));
    CQLMSNMPDataClientReader& reader = *w->document().dataReader();
    QTreeWidgetItem* voltage = itemOf(b.bar, kind_measure, 12);
    QTreeWidgetItem* temperature = itemOf(b.bar, kind_measure, 16);
    // Waits for the new window's first load and then clears the recorded calls, so the counts
    // below cover only requests caused by the clicks.
    QTRY_VERIFY_WITH_TIMEOUT(!w->document().isLoading(), 10000);
    b.f.script->clearCalls();

    // A click on the text is no click on the box.
    QTreeWidget& list = *b.bar.deviceTree()->list();
    // The point 5 pixels in from the row's right edge lies on the row but away from the indicator.
    const QRect row = list.visualItemRect(voltage);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 5, row.center().y()));
    QCOMPARE(reader.GetMeasureCount(), 0);

    clickBox(b.bar, voltage);
    // The first checked measure becomes column 0. FindColumn gives a column index for a device and
    // measure id, and -1 once the column is gone.
    QCOMPARE(reader.FindColumn(1, 12), 0);
    QCOMPARE(voltage->checkState(0), Qt::Checked);
    QVERIFY(!w->emptyHint()->isVisibleTo(w));
    QTRY_COMPARE_WITH_TIMEOUT(b.f.script->count("getDataTable"), 1, 10000);
    // The expected request holds device 1 and measure 12 as four bytes each, the same pair
    // FindColumn was asked about.
    QCOMPARE(b.f.script->dataTableRequests().back(), (Bytes{1, 0, 0, 0, 12, 0, 0, 0}));
    // Its current value too, at once rather than at the next minute's refresh.
    QTRY_COMPARE_WITH_TIMEOUT(b.f.script->count("getCurrentMeasureValues"), 1, 10000);

    clickBox(b.bar, temperature);
    QCOMPARE(reader.FindColumn(1, 16), 1);
    QTRY_COMPARE_WITH_TIMEOUT(b.f.script->count("getDataTable"), 2, 10000);
    // After the second box the request carries both pairs in column order, 12 then 16, so the
    // whole window is reloaded and not just the new column.
    QCOMPARE(b.f.script->dataTableRequests().back(),
             (Bytes{1, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0}));
    // The measure form lists the window's columns.
    QCOMPARE(b.bar.measureSetup()->measureCombo()->count(), 2);

    // The second click takes the column out again and reloads.
    clickBox(b.bar, voltage);
    // Removing column 0 leaves temperature as the only column, and the reload that follows asks
    // for its pair alone.
    QCOMPARE(reader.GetMeasureCount(), 1);
    QCOMPARE(reader.FindColumn(1, 12), -1);
    QCOMPARE(voltage->checkState(0), Qt::Unchecked);
    QCOMPARE(temperature->checkState(0), Qt::Checked);
    QTRY_COMPARE_WITH_TIMEOUT(b.f.script->count("getDataTable"), 3, 10000);
    QCOMPARE(b.f.script->dataTableRequests().back(), (Bytes{1, 0, 0, 0, 16, 0, 0, 0}));

    // Another window has its own marks; coming back shows the first one's.
    ChartWindow* second = b.frame.newWindow();
    QCOMPARE(temperature->checkState(0), Qt::Unchecked);
    QCOMPARE(b.bar.measureSetup()->measureCombo()->count(), 0);
    b.frame.mdiArea()->setActiveSubWindow(b.frame.subWindowOf(w));
    QCOMPARE(temperature->checkState(0), Qt::Checked);
    Q_UNUSED(second);
}

void ControlBarTest::spaceTogglesMeasuresAndTrapsButNotGroupsOrDevices() {
    BarFixture b;
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    ViewerDocument& document = w->document();

    // Space on the device row and on both group rows must leave the document empty, since those
    // rows have no check state to toggle.
    pressSpaceOn(b.bar, itemOf(b.bar, kind_device, 1));
    pressSpaceOn(b.bar, itemOf(b.bar, kind_group_item, 10));
    pressSpaceOn(b.bar, itemOf(b.bar, kind_group_item, 20));
    QCOMPARE(document.measureAndTrapCount(), 0);

    QTreeWidgetItem* trap = itemOf(b.bar, kind_trap, 21);
    pressSpaceOn(b.bar, trap);
    QCOMPARE(document.trapReader()->FindTrap(1, 21), 0);
    QCOMPARE(trap->checkState(0), Qt::Checked);
    // Space checked the trap and a box click unchecks it, so both input paths toggle the same
    // state.
    clickBox(b.bar, trap);
    QCOMPARE(document.trapReader()->GetTrapCount(), 0);
    QCOMPARE(trap->checkState(0), Qt::Unchecked);

    // A measure under a group that follows it in the configuration.
    pressSpaceOn(b.bar, itemOf(b.bar, kind_measure, 17));
    // It is the document's first column, so it gets index 0 wherever its group sits in the list.
    QCOMPARE(document.dataReader()->FindColumn(1, 17), 0);
}

void ControlBarTest::withoutAnActiveWindowNothingIsToggled() {
    BarFixture b;
    b.frame.Reconnect();
    QTreeWidgetItem* voltage = itemOf(b.bar, kind_measure, 12);
    clickBox(b.bar, voltage);
    // With no window active, neither a click nor Space may change the box or ask the service for
    // data.
    pressSpaceOn(b.bar, voltage);
    QCOMPARE(voltage->checkState(0), Qt::Unchecked);
    QCOMPARE(b.f.script->count("getDataTable"), 0);
}

void ControlBarTest::chosenColumnsAndTrapsAreSelectedInTheList() {
    BarFixture b;
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    w->document().AddMeasureColumn(1, 16);
    w->document().AddMeasureColumn(1, 12);
    w->document().trapReader()->AddTrap(1, 21);
    // The columns went straight into the document, bypassing the list, so UpdateCheckMarks is
    // called to bring the marks and form in line.
    b.bar.UpdateCheckMarks(w);
    CFrmMeasureSetup& form = *b.bar.measureSetup();
    QTreeWidget& list = *b.bar.deviceTree()->list();

    // Column 1 is measure 12 because 16 was added first. Choosing it selects that row, puts the
    // form's combo at index 1 and makes the bounds editable.
    emit w->columnChosen(w, 1);
    QCOMPARE(list.currentItem(), itemOf(b.bar, kind_measure, 12));
    QCOMPARE(form.measureCombo()->currentIndex(), 1);
    QVERIFY(form.minimumEdit()->isEnabled());

    // Choosing a trap selects its row and disables the column-only fields. The chart interval
    // stays enabled because it applies to the whole window, as the interval test shows.
    emit w->trapChosen(w, 0);
    QCOMPARE(list.currentItem(), itemOf(b.bar, kind_trap, 21));
    QVERIFY(!form.measureCombo()->isEnabled());
    QVERIFY(!form.minimumEdit()->isEnabled());
    QVERIFY(form.chartIntervalCombo()->isEnabled());

    // Out of range: nothing moves.
    emit w->columnChosen(w, 7);
    QCOMPARE(list.currentItem(), itemOf(b.bar, kind_trap, 21));
}

void ControlBarTest::theFilterIsTheDeviceGroupsAndListsTheMeasureTypes() {
    BarFixture b;
    b.frame.Reconnect();
    CConfigDeviceTree& tree = *b.bar.deviceTree();
    QAction* filter = b.bar.filterAction();

    // With the settings group open, the filter is the fifth of six menu actions but disabled. It
    // is enabled only while the device group is current.
    b.bar.groups()->setCurrentIndex(CViewerControlBar::SetupGroup);
    // The caller owns the returned menu, hence the unique_ptr. Building it again is how the test
    // sees the filter action's refreshed enabled and checked state.
    std::unique_ptr<QMenu> menu(b.bar.makeContextMenu(&b.frame));
    QCOMPARE(menu->actions().size(), 6);
    QCOMPARE(menu->actions().at(4), filter);
    QCOMPARE(filter->text(), QStringLiteral("Фильтр"));
    QVERIFY(!filter->isEnabled());

    b.bar.groups()->setCurrentIndex(CViewerControlBar::DeviceGroup);
    menu.reset(b.bar.makeContextMenu(&b.frame));
    QVERIFY(filter->isEnabled());
    QVERIFY(!filter->isChecked());
    filter->trigger();
    QVERIFY(tree.isFilterShown());
    // The type combo lists each measure type in the configuration once, and this configuration
    // yields a single entry.
    QCOMPARE(tree.typeCombo()->count(), 1);
    QCOMPARE(tree.typeCombo()->itemText(0), QStringLiteral("Температура"));
    menu.reset(b.bar.makeContextMenu(&b.frame));
    QVERIFY(filter->isChecked());

    // The name filter narrows the list to what matches.
    tree.nameSwitch()->setChecked(true);
    tree.nameEdit()->setText(QStringLiteral("Напряж"));
    QVERIFY(!itemOf(b.bar, kind_measure, 12)->isHidden());
    QVERIFY(itemOf(b.bar, kind_measure, 16)->isHidden());

    filter->trigger();
    QVERIFY(!tree.isFilterShown());
    // Showing it again does not list the types twice.
    filter->trigger();
    // Re-showing the filter rebuilds the combo without appending, so the count stays at one.
    QCOMPARE(tree.typeCombo()->count(), 1);
}

void ControlBarTest::theAccountBoxEnablesItsFields() {
    BarFixture b;
    CMainSetup& form = *b.bar.mainSetup();
    const QList<QLineEdit*> fields = {form.userEdit(), form.domainEdit(), form.passwordEdit()};
    QVERIFY(form.osAccountBox()->isChecked());  // the default
    for (QLineEdit* field : fields)
        QVERIFY(!field->isEnabled());

    // Unchecking the operating-system account turns the setting off and enables the user, domain
    // and password fields together.
    form.osAccountBox()->click();
    QVERIFY(!b.frame.settings().windowsAccount);
    for (QLineEdit* field : fields)
        QVERIFY(field->isEnabled());
    QCOMPARE(form.passwordEdit()->echoMode(), QLineEdit::Password);

    // Typed names lose their trailing blanks.
    form.userEdit()->setText(QStringLiteral("оператор  "));
    // Text set in code only reaches the settings when editingFinished fires, which is what leaving
    // the field would trigger.
    emit form.userEdit()->editingFinished();
    form.passwordEdit()->setText(QStringLiteral("секрет "));
    emit form.passwordEdit()->editingFinished();
    QCOMPARE(b.frame.settings().userName, QStringLiteral("оператор"));
    QCOMPARE(b.frame.settings().password, QStringLiteral("секрет"));
    // The trimmed value is written back into the edit as well as into the settings.
    QCOMPARE(form.userEdit()->text(), QStringLiteral("оператор"));

    form.osAccountBox()->click();
    QVERIFY(b.frame.settings().windowsAccount);
    for (QLineEdit* field : fields)
        QVERIFY(!field->isEnabled());
}

void ControlBarTest::theFlagsReachTheMenuChecksBothWays_data() {
    // Each row picks one index into the test's parallel box and command arrays: 0 sound, 1 save, 2
    // load.
    QTest::addColumn<int>("flag");
    QTest::newRow("play alarm sound") << 0;
    QTest::newRow("save workspace") << 1;
    QTest::newRow("load workspace") << 2;
}

void ControlBarTest::theFlagsReachTheMenuChecksBothWays() {
    QFETCH(int, flag);
    BarFixture b;
    CMainSetup& form = *b.bar.mainSetup();
    QCheckBox* boxes[] = {form.playAlarmBox(), form.saveWorkspaceBox(), form.loadWorkspaceBox()};
    const FrameCommand commands[] = {FrameCommand::OpenAlarmWindow,
                                     FrameCommand::SaveWorkspaceOnExit,
                                     FrameCommand::LoadWorkspaceOnExit};
    // Re-reads the frame's settings on every call, so each check sees the value after the last
    // click or trigger.
    auto setting = [&] {
        const ViewerSettings& s = b.frame.settings();
        return flag == 0 ? s.playAlarmSound : flag == 1 ? s.saveWorkspace : s.loadWorkspace;
    };
    QCheckBox* box = boxes[flag];
    QAction* menu = b.frame.action(commands[flag]);
    // The starting value is whatever the fixture defaults to; the test only requires the box and
    // the menu to agree with it.
    const bool start = setting();
    QCOMPARE(box->isChecked(), start);
    QCOMPARE(menu->isChecked(), start);

    // A box click flips both the setting and the menu check. Triggering the menu then flips both
    // back, keeping the two in sync either way.
    box->click();
    QCOMPARE(setting(), !start);
    QCOMPARE(menu->isChecked(), !start);

    menu->trigger();
    QCOMPARE(setting(), start);
    QCOMPARE(box->isChecked(), start);
}

void ControlBarTest::testingAConnectionLeavesTheMainOneAlone() {
    BarFixture b;
    CMainSetup& form = *b.bar.mainSetup();
    form.serverEdit()->setText(QStringLiteral("10.0.0.9"));
    // The address is stored on editingFinished, and both messages below name the server by it.
    emit form.serverEdit()->editingFinished();
    QCOMPARE(b.frame.settings().serverAddress, QStringLiteral("10.0.0.9"));

    form.testConnectionButton()->click();
    // The fake prompter collects messages instead of showing dialogs, so the success text can be
    // compared exactly.
    QCOMPARE(b.f.prompter.infos.size(), size_t(1));
    QCOMPARE(b.f.prompter.infos.back(), QStringLiteral("Сервер 10.0.0.9 протестирован успешно"));
    QVERIFY(!b.frame.isConnected());  // a test is no connect

    b.f.script->setConnectable(false);
    form.testConnectionButton()->click();
    QCOMPARE(b.f.prompter.errors.size(), size_t(1));
    // The failure text joins the address, the explanation for a refused connection, and the raw
    // detail after a blank line.
    QCOMPARE(b.f.prompter.errors.back(),
             QStringLiteral("Невозможно подключиться к серверу 10.0.0.9: ") +
                 ov::gui::explainServiceFailure(ov::gui::ServiceFailure::connectionRefused) +
                 QStringLiteral(".\n\nПодробности: connection refused"));

    b.f.script->setConnectable(true);
    // Only the connect button makes the main connection, and it fills the list with its two
    // top-level rows.
    form.connectButton()->click();
    QVERIFY(b.frame.isConnected());
    QCOMPARE(b.bar.deviceTree()->list()->topLevelItemCount(), 2);

    // A test while connected keeps the main connection and its windows.
    ChartWindow* w = b.frame.newWindow();
    // A test while connected must not drop the main connection or close its window, and it must
    // leave that window active.
    form.testConnectionButton()->click();
    QVERIFY(b.frame.isConnected());
    QCOMPARE(b.frame.windows().size(), size_t(1));
    QCOMPARE(b.frame.activeView(), w);
}

void ControlBarTest::theCheckPeriodListKeepsItsRowsAndSetsTheAlarmTimer() {
    BarFixture b;
    QComboBox& period = *b.bar.mainSetup()->checkPeriodCombo();
    // Three connects in a row must not append the period labels again; the combo keeps exactly the
    // 20 labels from intervalLabels.
    for (int i = 0; i < 3; ++i)
        b.frame.Reconnect();
    QCOMPARE(period.count(), 20);
    for (int i = 0; i < period.count(); ++i)
        QCOMPARE(period.itemText(i), intervalLabels().at(i));

    // setCurrentIndex does not emit activated, so the signal is sent by hand as a user's choice
    // would send it. Index 4 then becomes the check period and sets the alarm timer to
    // alarmTimerMs(4).
    period.setCurrentIndex(4);
    emit period.activated(4);
    QCOMPARE(b.frame.settings().checkPeriod, 4);
    QCOMPARE(b.frame.alarmTimerInterval(), alarmTimerMs(4));
}

void ControlBarTest::theAlarmTestAsksForThePopUpOnlyWhenAlarmsPlay() {
    BarFixture b;
    CMainSetup& form = *b.bar.mainSetup();
    QSignalSpy spy(&b.frame, &MainFrame::alarmTestRequested);
    form.soundFileEdit()->setText(QStringLiteral("/звуки/тревога.wav"));
    // The sound file is stored as soon as the text changes, with no editingFinished needed.
    QCOMPARE(b.frame.settings().soundFileName, QStringLiteral("/звуки/тревога.wav"));

    // The box is cleared first whatever its default, so the first test runs with alarms off and
    // must not emit alarmTestRequested.
    if (form.playAlarmBox()->isChecked())
        form.playAlarmBox()->click();
    form.testAlarmButton()->click();
    QCOMPARE(spy.count(), 0);

    form.playAlarmBox()->click();
    // With alarms on, one click emits the request once, carrying the sound file name as its first
    // argument.
    form.testAlarmButton()->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.front().front().toString(), QStringLiteral("/звуки/тревога.wav"));
}

void ControlBarTest::theShownColumnsBoundsStayWithinTheShownLimit() {
    BarFixture b;
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    clickBox(b.bar, itemOf(b.bar, kind_measure, 12));
    // A maximum of 2e35 is beyond what the form shows, so the edit must display
    // kShownMaximumLimit, while the minimum of -3 is shown as it is.
    w->document().dataReader()->SetMin(0, -3.0);
    w->document().dataReader()->SetMax(0, 2e35);
    b.bar.UpdateCheckMarks(w);
    CFrmMeasureSetup& form = *b.bar.measureSetup();
    // The combo names a column by the node's name and the measure's, joined by a dot.
    QCOMPARE(form.measureCombo()->currentText(), QStringLiteral("Узел связи.Напряжение"));
    // parseBound reads the edit's text back as a number; value_or(0) turns a parse failure into a
    // mismatch.
    QCOMPARE(parseBound(form.minimumEdit()->text()).value_or(0), -3.0);
    QCOMPARE(parseBound(form.maximumEdit()->text()).value_or(0), kShownMaximumLimit);
}

void ControlBarTest::boundsTypedWithThreeItemsSelectedReachAllThree() {
    BarFixture b;
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    for (int32_t id : {12, 16, 17, 19})
        w->document().AddMeasureColumn(1, id);
    b.bar.UpdateCheckMarks(w);
    CFrmMeasureSetup& form = *b.bar.measureSetup();
    CQLMSNMPDataClientReader& reader = *w->document().dataReader();
    // Columns 0, 2 and 3 are measures 12, 17 and 19 in the order they were added. Column 1,
    // measure 16, stays out of the selection.
    w->document().selectedColumns() = {0, 2, 3};
    emit w->multiSelectionChanged(w, true);
    QVERIFY(form.multiSelection());

    // The minimum is written in the current locale's number format, so the form has to accept the
    // locale's decimal separator.
    form.minimumEdit()->setText(QLocale().toString(-5.5));
    form.maximumEdit()->setText(QStringLiteral("120"));
    // Only the minimum edit finishes, yet both bounds reach all three columns, so finishing either
    // edit applies both fields.
    emit form.minimumEdit()->editingFinished();
    for (int column : {0, 2, 3}) {
        QCOMPARE(reader.GetMin(column), -5.5);
        QCOMPARE(reader.GetMax(column), 120.0);
    }
    QVERIFY(reader.GetMin(1) != -5.5);  // not selected

    // One item again: the next edit reaches the shown column only.
    emit w->multiSelectionChanged(w, false);
    form.maximumEdit()->setText(QStringLiteral("80"));
    emit form.maximumEdit()->editingFinished();
    QCOMPARE(reader.GetMax(0), 80.0);
    QCOMPARE(reader.GetMax(2), 120.0);

    // A colour chosen with several items selected reaches every one of them.
    w->document().selectedColumns() = {1, 3};
    emit w->multiSelectionChanged(w, true);
    form.measureCombo()->setCurrentIndex(1);
    emit form.measureCombo()->activated(1);
    const uint32_t before = reader.GetColor(2);
    // The picker is replaced by a function returning a fixed colour, so no dialog opens during the
    // test.
    form.setColourPicker([](const QColor&, QWidget*) { return QColor(0x12, 0x34, 0x56); });
    form.colourButton()->click();
    // The stored value puts red in the low byte: red 0x12, green 0x34 and blue 0x56 read back as
    // 0x563412.
    QCOMPARE(reader.GetColor(1), uint32_t(0x563412));
    QCOMPARE(reader.GetColor(3), uint32_t(0x563412));
    QCOMPARE(reader.GetColor(2), before);
}

void ControlBarTest::aBoundThatIsNoNumberChangesNothing() {
    BarFixture b;
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    w->document().AddMeasureColumn(1, 12);
    w->document().dataReader()->SetMin(0, 3.0);
    w->document().dataReader()->SetMax(0, 9.0);
    b.bar.UpdateCheckMarks(w);
    CFrmMeasureSetup& form = *b.bar.measureSetup();
    // Text that does not parse must leave both bounds untouched, and the edit is reset to the
    // current minimum, so parseBound reads 3 back.
    form.minimumEdit()->setText(QStringLiteral("abc"));
    emit form.minimumEdit()->editingFinished();
    QCOMPARE(w->document().dataReader()->GetMin(0), 3.0);
    QCOMPARE(w->document().dataReader()->GetMax(0), 9.0);
    QCOMPARE(parseBound(form.minimumEdit()->text()), 3.0);
}

void ControlBarTest::theIntervalCombosMirrorTheToolbarAndDriveTheTimers() {
    BarFixture b;
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    w->document().AddMeasureColumn(1, 12);
    b.bar.UpdateCheckMarks(w);
    CFrmMeasureSetup& form = *b.bar.measureSetup();

    // An activated form combo moves the matching toolbar combo and the window: index 7 sets the
    // document's interval and sets the chart timer to timerIntervalMs(7).
    form.chartIntervalCombo()->setCurrentIndex(7);
    emit form.chartIntervalCombo()->activated(7);
    QCOMPARE(b.frame.intervalCombo()->currentIndex(), 7);
    QCOMPARE(w->document().intervalIndex(), 7);
    QCOMPARE(w->chartTimerMs(), timerIntervalMs(7));

    // The form's value combo pairs with the toolbar's refresh combo and sets the window's value
    // timer.
    form.valueIntervalCombo()->setCurrentIndex(5);
    emit form.valueIntervalCombo()->activated(5);
    QCOMPARE(b.frame.refreshCombo()->currentIndex(), 5);
    QCOMPARE(w->valueTimerMs(), timerIntervalMs(5));

    form.chartPeriodCombo()->setCurrentIndex(9);
    emit form.chartPeriodCombo()->activated(9);
    QCOMPARE(b.frame.periodCombo()->currentIndex(), 9);
    QCOMPARE(w->document().periodIndex(), 9);

    // And back: the toolbar's combos move the form's.
    b.frame.intervalCombo()->setCurrentIndex(11);
    emit b.frame.intervalCombo()->activated(11);
    QCOMPARE(form.chartIntervalCombo()->currentIndex(), 11);
    b.frame.periodCombo()->setCurrentIndex(4);
    emit b.frame.periodCombo()->activated(4);
    QCOMPARE(form.chartPeriodCombo()->currentIndex(), 4);
    b.frame.refreshCombo()->setCurrentIndex(1);
    emit b.frame.refreshCombo()->activated(1);
    QCOMPARE(form.valueIntervalCombo()->currentIndex(), 1);
}

void ControlBarTest::withoutAnActiveWindowTheMeasureFormIsDisabled() {
    BarFixture b;
    CFrmMeasureSetup& form = *b.bar.measureSetup();
    const QList<QWidget*> controls = {
        form.measureCombo(),     form.scaleTypeCombo(),     form.colourButton(),
        form.minimumEdit(),      form.maximumEdit(),        form.meterWidthCombo(),
        form.meterHeightCombo(), form.valueIntervalCombo(), form.chartIntervalCombo(),
        form.chartPeriodCombo(), form.legendBox(),          form.controlValuesBox(),
        form.titleEdit()};
    // Counts the enabled controls, so the test can require all or none of them.
    auto enabledCount = [&] {
        int n = 0;
        for (QWidget* c : controls)
            n += c->isEnabled() ? 1 : 0;
        return n;
    };
    QCOMPARE(enabledCount(), 0);
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    // A window with no columns still leaves every control disabled, while one checked measure
    // enables all thirteen.
    QCOMPARE(enabledCount(), 0);  // a window with nothing in it
    clickBox(b.bar, itemOf(b.bar, kind_measure, 12));
    QCOMPARE(enabledCount(), controls.size());

    // A forced edit with no window reaches nothing.
    b.frame.closeAllWindows();
    QCOMPARE(enabledCount(), 0);
    QVERIFY(!form.window());
    // activated is emitted directly, since a disabled combo would not emit it for a user. The form
    // has no window, so the toolbar combo must stay at 3.
    emit form.chartIntervalCombo()->activated(9);
    QCOMPARE(b.frame.intervalCombo()->currentIndex(), 3);
    Q_UNUSED(w);
}

void ControlBarTest::scaleColourSizeFlagsAndTitleReachTheWindow() {
    BarFixture b;
    b.frame.Reconnect();
    ChartWindow* w = b.frame.newWindow();
    w->document().AddMeasureColumn(1, 12);
    w->document().AddMeasureColumn(1, 16);
    b.bar.UpdateCheckMarks(w);
    CFrmMeasureSetup& form = *b.bar.measureSetup();
    CQLMSNMPDataClientReader& reader = *w->document().dataReader();

    // Column 1, measure 16, becomes the shown one, and later edits apply to it alone, as the
    // unchanged scale of column 0 confirms.
    form.measureCombo()->setCurrentIndex(1);
    emit form.measureCombo()->activated(1);
    form.scaleTypeCombo()->setCurrentIndex(4);
    emit form.scaleTypeCombo()->activated(4);
    QCOMPARE(reader.GetScaleType(1), 4);
    QCOMPARE(reader.GetScaleType(0), CQLMSNMPDataClientReader::kDefaultScaleType);

    form.setColourPicker([](const QColor&, QWidget*) { return QColor(0x12, 0x34, 0x56); });
    form.colourButton()->click();
    QCOMPARE(reader.GetColor(1), uint32_t(0x563412));                        // COLORREF order
    // A picker returning an invalid QColor stands for a cancelled dialog and must leave the colour
    // as it was.
    form.setColourPicker([](const QColor&, QWidget*) { return QColor(); });  // cancelled
    form.colourButton()->click();
    QCOMPARE(reader.GetColor(1), uint32_t(0x563412));

    form.meterWidthCombo()->setCurrentIndex(0);
    emit form.meterWidthCombo()->activated(0);
    QCOMPARE(w->document().meterWidthIndex(), 0);

    // The legend starts from the document's own value. The box flips it together with the frame's
    // Legend command, and toggleLegend on the window flips the box back.
    const bool legend = w->document().legendShown();
    form.legendBox()->click();
    QCOMPARE(w->document().legendShown(), !legend);
    QCOMPARE(b.frame.action(FrameCommand::Legend)->isChecked(), !legend);
    // And from the window's own command back to the form.
    w->toggleLegend();
    QCOMPARE(form.legendBox()->isChecked(), legend);

    // keyClicks never finishes editing, yet the typed text must still reach the document title and
    // the window caption. It lands after the title already in the edit.
    QTest::keyClicks(form.titleEdit(), QStringLiteral(" A1"));
    QCOMPARE(w->document().title(), form.titleEdit()->text());
    QVERIFY(w->document().title().endsWith(QStringLiteral(" A1")));
    QCOMPARE(w->windowTitle(), w->document().title());
}

// Creates the QApplication the widgets need and runs every private slot, feeding the _data rows to
// their test one at a time.
QTEST_MAIN(ControlBarTest)
#include "control_bar_test.moc"
