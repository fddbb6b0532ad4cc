// The editor's main window on the smallest screen it is laid out for (800x600): it opens
// within the screen, the navigation pane keeps its width whichever forms the right pane
// shows, the forms fit the pane without scrolling sideways, no button of a form is cut at a
// side, and names too long for the navigation pane show whole as tooltips. On a wide pane the forms
// use the width: a text field grows with the form, no column title is cut, a long caption ends in
// "...".
#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "configeditor/forms/active_user_list_form.h"
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/forms/data_file_form.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/support/editor_fixture.h"
#include "configeditor/widgets/qlm_select_save_path.h"
#include "desktop/common/config_device_tree.h"
#include "desktop/common/qt_text.h"

using namespace ov::editor;
using testing::EditorFixture;
using testing::SampleObjects;

namespace {

// The smallest screen the window is laid out for. It sets the frame's size in showAt and, minus
// 300 px, gives the narrow width of the active-user form (800 - 300 = 500 px).
constexpr QSize kSmallScreen{800, 600};

using Select = std::function<void(COrvaneConfigView&, const SampleObjects&)>;

}  // namespace

// Q_DECLARE_METATYPE lets QTest::addColumn and QFETCH carry RightLayout values and Select
// functions through the data rows; without it those columns would not compile.
Q_DECLARE_METATYPE(ov::editor::RightLayout)
Q_DECLARE_METATYPE(Select)

namespace {

// Builds the selection for a settings row. The entry is captured by value because the row is run
// after this call has returned. The sample objects go unused, since settings entries are picked by
// entry alone.
Select settings(SettingsEntry entry) {
    return
        [entry](COrvaneConfigView& nav, const SampleObjects&) { nav.SelectSettingsEntry(entry); };
}

// Shows the frame at the small screen's size with `select` applied; false when the right pane
// never showed `layout`.
bool showAt(CMainFrame& frame, RightLayout layout, const Select& select, const SampleObjects& s) {
    // Resized before it is shown, so the first layout already happens at 800x600 and the widths
    // measured later are those of the small screen.
    frame.resize(kSmallScreen);
    frame.show();
    // qWaitForWindowExposed returns false when the window is not exposed within QTest's default
    // time-out. The selection is only made on a window that is on screen.
    if (!QTest::qWaitForWindowExposed(&frame))
        return false;
    // Any group the selection needs is opened inside `select` itself, so this one call is the
    // whole navigation step.
    select(*frame.navigation(), s);
    // qWaitFor keeps processing events until the condition holds or its default five seconds pass.
    // The pane is rebuilt after the selection's handler returns, so a check made straight after
    // `select` would still see the old layout.
    if (!QTest::qWaitFor([&] { return frame.rightLayout() == layout; }))
        return false;
    // Delivers the posted layout requests of the new pane before any width is read. Otherwise
    // minimumSizeHint and the viewport width could still describe the pane as it was before.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

}  // namespace

// Each slot builds its own EditorFixture, so no test sees another's edits. The `_data` slot feeds
// its rows to the slot of the same name without that suffix.
class FrameLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    // One row per right-pane layout that has to fit. The device-type row asks for expert mode,
    // because the device-type navigation group only exists there.
    void formsFitTheSmallScreenBesideAFixedNavigationPane_data() {
        QTest::addColumn<bool>("expert");
        QTest::addColumn<RightLayout>("layout");
        QTest::addColumn<Select>("select");
        QTest::newRow("service") << false << RightLayout::Service
                                 << settings(SettingsEntry::Service);
        QTest::newRow("storage") << false << RightLayout::Storage
                                 << settings(SettingsEntry::Storage);
        QTest::newRow("channels") << false << RightLayout::Channels
                                  << settings(SettingsEntry::Channels);
        QTest::newRow("access list")
            << false << RightLayout::Users << settings(SettingsEntry::Users);
        QTest::newRow("device") << false << RightLayout::Device
                                << Select([](COrvaneConfigView& nav, const SampleObjects& s) {
                                       // The group is opened first so the device list is the one
                                       // shown while the object is selected in it.
                                       nav.OpenGroup(NavGroup::Devices);
                                       nav.SelectInDeviceList(s.device);
                                   });
        QTest::newRow("check") << true << RightLayout::Check
                               << Select([](COrvaneConfigView& nav, const SampleObjects& s) {
                                      nav.OpenGroup(NavGroup::Devices);
                                      nav.SelectInDeviceList(s.check);
                                  });
        QTest::newRow("control value")
            << false << RightLayout::ControlValue
            << Select([](COrvaneConfigView& nav, const SampleObjects& s) {
                   nav.OpenGroup(NavGroup::ControlValues);
                   nav.SelectInControlValueTree(s.controlValue);
               });
        QTest::newRow("notification profile")
            << false << RightLayout::Notification
            << Select([](COrvaneConfigView& nav, const SampleObjects& s) {
                   nav.OpenGroup(NavGroup::Notifications);
                   nav.SelectProfile(s.profile);
               });
        QTest::newRow("device type") << true << RightLayout::DeviceType
                                     << Select([](COrvaneConfigView& nav, const SampleObjects& s) {
                                            nav.OpenGroup(NavGroup::DeviceTypes);
                                            nav.SelectInDeviceTypeTree(s.deviceType);
                                        });
    }

    // For each row, the navigation width of an empty frame is measured, the row's forms are shown
    // in a second frame, and that width must stay exactly the same. The forms then have to fit the
    // scroll area's viewport, and no shown button may be narrower than itself.
    void formsFitTheSmallScreenBesideAFixedNavigationPane() {
        QFETCH(bool, expert);
        QFETCH(RightLayout, layout);
        QFETCH(Select, select);
        // The fixture holds the sample document and the named sample objects the selections pick.
        EditorFixture fixture;
        QVERIFY(fixture.loaded);

        // The width the pane has with nothing on the right.
        int navigationWidth = 0;
        {
            // The empty frame lives only inside this block, so it is destroyed before the measured
            // frame is built and never shares the screen with it.
            CMainFrame empty(fixture.doc, expert);
            // A selection that does nothing leaves the pane at RightLayout::Empty. This gives the
            // navigation pane's width with no form beside it.
            QVERIFY(showAt(
                empty, RightLayout::Empty, [](auto&, auto&) {}, fixture.sample));
            navigationWidth = empty.navigation()->width();
        }
        // A zero width would let the equality below pass for a pane that was never laid out.
        QVERIFY(navigationWidth > 0);

        CMainFrame frame(fixture.doc, expert);
        QVERIFY(showAt(frame, layout, select, fixture.sample));
        // Exact equality: a form whose width pushed the splitter, either way, would change the
        // navigation pane's width by at least one pixel.
        QCOMPARE(frame.navigation()->width(), navigationWidth);

        // The scroll area is found by its object name "rightScroll". If it is renamed, this lookup
        // fails the test.
        const auto* scroll = frame.findChild<QScrollArea*>(QStringLiteral("rightScroll"));
        QVERIFY(scroll);
        // If the pane's minimum width is larger than the viewport, the scroll area must scroll
        // sideways. For example, forms needing 560 px in a 540 px viewport fail, and the message
        // gives both numbers.
        QVERIFY2(frame.rightPane()->minimumSizeHint().width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("the forms need %1 px, the pane has %2 px")
                                .arg(frame.rightPane()->minimumSizeHint().width())
                                .arg(scroll->viewport()->width())));
        // A button is either scrolled out of view or shown whole across.
        for (const QAbstractButton* button : frame.rightPane()->findChildren<QAbstractButton*>()) {
            // Hidden buttons take no part; only buttons the person can see are measured.
            if (!button->isVisible())
                continue;
            // visibleRegion leaves out what parents and siblings clip. Its bounding rectangle is
            // empty for a button scrolled wholly out of view.
            const QRect shown = button->visibleRegion().boundingRect();
            if (shown.isEmpty())
                continue;
            // Only the width is compared, so a button cut at the top or bottom by vertical
            // scrolling passes, while one cut at the left or right side fails. The failure names
            // the button by object name and text.
            QVERIFY2(shown.width() == button->width(),
                     qPrintable(button->objectName() + QLatin1Char(' ') + button->text()));
        }
    }

    // The window opens within the screen's available area, title bar and status bar in view;
    // it once opened at 1024x700 whatever the screen.
    void theFirstSizeFitsTheScreen() {
        // The frame is checked before show(), so the size under test is the one the constructor
        // chose, not one the window system adjusted later.
        EditorFixture fixture;
        QVERIFY(fixture.loaded);
        CMainFrame frame(fixture.doc, true);
        const QScreen* screen = frame.screen();
        QVERIFY(screen);
        // The test runs on an 800x600 screen (its CTest entry configures the offscreen one).
        const QRect available = screen->availableGeometry();
        // Guards the premise: on a screen at least 1024x700 the old fixed size would also fit, and
        // the check below would prove nothing.
        QVERIFY2(available.width() < 1024 || available.height() < 700,
                 "the test runs on a screen smaller than the window's preferred size");
        QVERIFY2(frame.width() <= available.width() && frame.height() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(available.width())
                                .arg(available.height())));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // frameGeometry includes the title bar, so the whole window, decorations too, must lie in
        // the available area.
        QVERIFY(available.contains(frame.frameGeometry()));
        const QStatusBar* status = frame.statusBar();
        QVERIFY(status->isVisible());
        // The status bar's rectangle is mapped to global coordinates, so that it can be compared
        // with the screen's available area.
        QVERIFY(available.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
    }

    // Each tree row's tooltip must equal the object's full name, the profile list's first tooltip
    // must equal its text, and after a rename and RefreshObject the tooltip must follow the new
    // name.
    void longNamesShowWholeAsTooltips() {
        EditorFixture fixture;
        QVERIFY(fixture.loaded);
        const SampleObjects& s = fixture.sample;
        CMainFrame frame(fixture.doc, true);
        frame.resize(kSmallScreen);
        frame.show();
        COrvaneConfigView& nav = *frame.navigation();

        // The three navigation trees, each paired with a sample object it lists, so one loop
        // checks all of them the same way.
        const struct {
            const char* what;
            QTreeWidget* tree;
            const qlm_snmp_named_object* object;
        } trees[] = {
            {"device list", nav.deviceList(), s.device},
            {"device-type tree", nav.deviceTypeTree(), s.templateMeasure},
            {"control-value tree", nav.controlValueTree(), s.controlValue},
        };
        for (const auto& t : trees) {
            // A missing sample object fails with the tree's description instead of a null
            // dereference in FindTreeItem.
            QVERIFY2(t.object, t.what);
            const QTreeWidgetItem* item = nav.FindTreeItem(t.tree, t.object);
            QVERIFY2(item, t.what);
            // The tooltip is compared with the model's name converted by toQString, the same
            // conversion the tree uses for the text.
            QCOMPARE(item->toolTip(0), ov::gui::toQString(t.object->name()));
        }
        QVERIFY(s.profile);
        QListWidget* profiles = nav.profileList();
        QVERIFY(profiles->count() > 0);
        // Only the first profile is checked; the sample configuration has one profile.
        QCOMPARE(profiles->item(0)->toolTip(), profiles->item(0)->text());

        // A renamed device shows its new name as the tooltip as well.
        s.device->set_name("Коммутатор доступа третьего этажа, стойка 4, юнит 12");
        // RefreshObject makes the navigation read the object again. Without it the tree row would
        // keep the old name and tooltip.
        nav.RefreshObject(s.device);
        const QTreeWidgetItem* renamed = nav.FindTreeItem(nav.deviceList(), s.device);
        QVERIFY(renamed);
        QCOMPARE(renamed->toolTip(0), ov::gui::toQString(s.device->name()));
    }

    // A data-file form on its own, resized to 720x460: its folder field must reach the form's
    // right margin.
    void theStorageFolderFieldGrowsWithTheForm() {
        EditorFixture fixture;
        QVERIFY(fixture.loaded);
        // With obsolete files not deleted, the form shows the folder field; in the other state the
        // field would be hidden and the test would fail at isVisible.
        fixture.doc.config()->set_delete_obsolete_files(0);
        // The form is built outside the frame on the fixture's host. OnInitialUpdate must run
        // before it is shown, so that it reads the configuration.
        CfrmDataFile form(fixture.host);
        form.OnInitialUpdate();
        form.resize(720, 460);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto* folder = form.findChild<CQLMSelectSavePath*>();
        QVERIFY(folder);
        QVERIFY(folder->isVisible());
        // It reaches the form's right margin; it once kept its 260 px minimum whatever the
        // form's width.
        const int right = folder->mapTo(&form, QPoint(folder->width(), 0)).x();
        // 30 px is left for the layout margins. At 720 px the field's right edge has to be at
        // least 690 px; 260 px would fail.
        QVERIFY2(right >= form.width() - 30, qPrintable(QString::number(right)));
    }

    void noColumnTitleOfTheActiveUsersIsCut() {
        EditorFixture fixture;
        QVERIFY(fixture.loaded);
        // Two widths: 500 px (the small screen less 300 px) and 900 px. A new form is built for
        // each so neither inherits the other's column sizes.
        for (const int width : {kSmallScreen.width() - 300, 900}) {
            CfrmActiveUserList form(fixture.host);
            form.OnInitialUpdate();
            form.resize(width, 260);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const QHeaderView* header = form.grid()->header();
            // sectionSizeHint is the width a column title needs. A section narrower than its hint
            // shows the title cut; the message gives the column and the form width.
            for (int column = 0; column < header->count(); ++column)
                QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
                         qPrintable(QStringLiteral("column %1 at %2 px").arg(column).arg(width)));
        }
    }

    void aCaptionWiderThanTheFormEndsShortAndShowsWholeAsTooltip() {
        EditorFixture fixture;
        QVERIFY(fixture.loaded);
        // A caption far longer than 300 px can hold in one line.
        const QString title = QStringLiteral("Настройка параметров для рассылки оповещений");
        // The caption is given at construction. The form is shown without OnInitialUpdate, since
        // only the caption is under test.
        CBitmapFrm form(fixture.host, title);
        form.resize(300, 200);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The caption never widens the form.
        QVERIFY(form.minimumSizeHint().width() < 300);
        const auto* caption = form.findChild<QLabel*>(QStringLiteral("caption"));
        QVERIFY(caption);
        // While shortened, the label carries the whole title as tooltip, and caption() still
        // returns the full text, not the elided one.
        QCOMPARE(caption->toolTip(), title);
        QCOMPARE(form.caption(), title);
        // At 1000 px the title fits, so the tooltip is cleared. QTRY_COMPARE waits because the
        // resize reaches the label through events.
        form.resize(1000, 200);
        QTRY_COMPARE(caption->toolTip(), QString());
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot of the class in
// order.
QTEST_MAIN(FrameLayoutTest)
#include "frame_layout_test.moc"
