// The editor's main window over the scriptable service and the sample configuration: the
// menus by position in both modes, the forms each selection stacks in the right pane, typed
// text saved by Ctrl+S without leaving the field, the frame's two messages, the edit commands
// through the navigation, context menus, closing with the save question, the questions before
// deletes that take more with them, characters outside the code page refused where they are
// typed, the type opened after another is deleted, and the keyboard left in the navigation.
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <functional>
#include <thread>

#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/config_log_viewer.h"
#include "configeditor/dialogs/control_values_list_dialog.h"
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/forms/control_value_list_form.h"
#include "configeditor/forms/form_catalog.h"
#include "configeditor/forms/frm_device.h"
#include "configeditor/forms/frm_measure_and_trap_list.h"
#include "configeditor/frame/dialog_prompter.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/support/editor_fixture.h"
#include "configeditor/widgets/qlmox_edit_list.h"
#include "desktop/common/ask_save_dlg.h"
#include "desktop/common/config_device_tree.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/qt_text.h"
#include "model/config_blob.h"

using namespace ov::editor;
using ov::gui::toQString;
using ov::gui::toStdString;
using ov::gui::testing::FakeServiceClient;
using testing::EditorFixture;

// Registered so RightLayout can be a column of the data rows in selectionStacksTheForms_data.
Q_DECLARE_METATYPE(ov::editor::RightLayout)

namespace {

// Turns a UTF-8 literal into QString. Every Russian text the tests compare with widget text goes
// through this one conversion.
QString t(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A device form of the test's own: one name field bound through the form base, as the real
// device form binds its fields.
class TestDeviceForm : public CBitmapFrm {
    Q_OBJECT

  public:
    // The name field is parented to body() so the form base lays it out under its caption.
    // bindText gets a callback that writes the text into the current device and returns that
    // device as the changed object. With no device yet, it returns nullptr and writes nothing. The
    // tests show the text stays in the field while typed and reaches the model only when
    // committed.
    TestDeviceForm(FormHost& host, QWidget* parent)
        : CBitmapFrm(host, t("Устройство"), parent), m_name(new QLineEdit(body())) {
        m_name->setObjectName(QStringLiteral("name"));
        auto* layout = new QVBoxLayout(body());
        layout->addWidget(m_name);
        bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
            if (!m_device)
                return nullptr;
            m_device->set_name(toStdString(text));
            return m_device;
        });
    }
    // Reads the document's current device when the frame shows the form. When there is none, the
    // field keeps its empty text and the binding stays inert.
    void OnInitialUpdate() override {
        m_device = GetDocument().selection().device;
        if (m_device)
            m_name->setText(toQString(m_device->name()));
    }
    // Accessors that let the tests type into the field and see which device the form holds.
    QLineEdit* nameEdit() const { return m_name; }
    qlm_snmp_device* device() const { return m_device; }

  private:
    // Owned by the Qt parent chain through body(), so it is never deleted here.
    QLineEdit* m_name;
    // Null until OnInitialUpdate finds a current device.
    qlm_snmp_device* m_device = nullptr;
};

// A form factory for setFormFactory. It returns the test's device form for the device slot and the
// program's catalogue form for every other slot. Layouts that include the device slot, such as the
// measure layout, therefore also get the test form.
QWidget* testForms(const FormSlot& slot, FormHost& host, QWidget* parent) {
    if (slot.form == FormId::Device)
        return new TestDeviceForm(host, parent);
    return makeForm(slot, host, parent);
}

// The forms of the right pane, top row first.
QStringList paneForms(const CMainFrame& frame) {
    // Only the pane's direct children are taken. A splitter counts as its rows in order, so a
    // stacked layout reads top row first and a single form reads as itself.
    QStringList names;
    const auto children =
        frame.rightPane()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // qobject_cast returns null for anything but a splitter, so a plain form child falls to
        // the else branch.
        if (auto* rows = qobject_cast<QSplitter*>(child)) {
            for (int i = 0; i < rows->count(); ++i)
                names << rows->widget(i)->objectName();
        } else {
            names << child->objectName();
        }
    }
    return names;
}

// The classes of the forms of the right pane, top row first, without their namespace.
QStringList paneFormClasses(const CMainFrame& frame) {
    QStringList names;
    // The namespace is cut at the last "::". For example "a::b::CfrmDevice" gives "CfrmDevice", so
    // the class names compare with the object names in the data rows.
    auto add = [&names](const QWidget* form) {
        names << QString::fromLatin1(form->metaObject()->className())
                     .section(QStringLiteral("::"), -1);
    };
    // Walks the pane the same way as paneForms, so both lists line up row for row.
    const auto children =
        frame.rightPane()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (auto* rows = qobject_cast<QSplitter*>(child)) {
            for (int i = 0; i < rows->count(); ++i)
                add(rows->widget(i));
        } else {
            add(child);
        }
    }
    return names;
}

// The texts of the menu bar's top actions in order, one per top menu.
QStringList topMenuTitles(const CMainFrame& frame) {
    QStringList titles;
    for (QAction* action : frame.menuBar()->actions())
        titles << action->text();
    return titles;
}

// Types the text key by key into the widget, as a keyboard with that layout sends it.
void typeKeys(QWidget* widget, const QString& text) {
    // Each character goes as a key click with no key code and the character as its text. A widget
    // sees it the way it sees a letter from a layout with no Qt key for it, such as Cyrillic or
    // Greek. Each QChar is one UTF-16 unit.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The part of `field` its parents show (a field scrolled away shows none), in `window`'s
// coordinates.
QRect shownArea(QWidget* window, QWidget* field) {
    // Starts from the field's rectangle in window coordinates and cuts it by every ancestor's
    // rectangle up to the window. A field scrolled out of a viewport ends with an empty area.
    QRect area(field->mapTo(window, QPoint(0, 0)), field->size());
    for (QWidget* up = field->parentWidget(); up && up != window; up = up->parentWidget())
        area &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    return area;
}

// The visible widgets of `window` that lie over the shown part of `field` without being part
// of it or holding it: whatever hides the field from the person at the keyboard.
QStringList widgetsOver(QWidget* window, QWidget* field) {
    // A field with nothing shown cannot be covered, so it yields an empty list rather than false
    // reports.
    const QRect area = shownArea(window, field);
    QStringList over;
    if (area.isEmpty())
        return over;
    // Every descendant of the window is checked. Invisible widgets, the field, its ancestors
    // (which hold it) and its own children (which are part of it) are skipped.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget == field || widget->isAncestorOf(field) ||
            field->isAncestorOf(widget))
            continue;
        // Full rectangles are intersected with the field's shown area. Each widget that overlaps
        // is listed by class and object name for the failure message.
        if (QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).intersects(area))
            over << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                        widget->objectName();
    }
    return over;
}

// A new control value of the sample's measure type, made through the navigation; it is the
// document's current one afterwards.
qlm_snmp_control_value* addControlValue(CMainFrame& frame, EditorFixture& fixture) {
    // The measure type is selected first, so CreateControlValue makes a value of that type and the
    // frame makes it the document's current control value, which is returned.
    COrvaneConfigView* view = frame.navigation();
    view->OpenGroup(NavGroup::ControlValues);
    view->SelectInControlValueTree(fixture.sample.measureType);
    frame.runCommand(CommandId::CreateControlValue);
    return fixture.doc.selection().controlValue;
}

// Deserialises the bytes the fake service was given into a fresh configuration, so a test can read
// what a save actually sent. The caller owns the result.
std::unique_ptr<qlm_snmp_config> readBack(const ov::gui::Bytes& bytes) {
    auto config = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(bytes);
    config->deserialize(blob);
    return config;
}

}  // namespace

// Most tests use the fixture's recording prompter and fake service client, so questions, errors
// and SetConfig calls can be counted. A few use the program's DialogPrompter and answer its
// dialogs from timers.
class MainFrameTest : public QObject {
    Q_OBJECT

  private slots:
    void menusByPosition_data();
    void menusByPosition();
    void navigationGroupsFollowExpertMode();
    void selectionStacksTheForms_data();
    void selectionStacksTheForms();
    void ctrlSSavesTheTypedNameWithoutLeavingTheField();
    void deviceTypeChangeRebuildsTheDeviceAfterTheFormReturned();
    void editCommandsGoThroughTheNavigation();
    void aPendingNameIsCommittedBeforeItsDeviceIsDeleted();
    void menuOpenRulesFollowTheOpenGroup();
    void contextMenuStates_data();
    void contextMenuStates();
    void doubleClickTogglesActivity();
    void selectCommandsOpenTheListsCurrentItem();
    void closingAsksToSave_data();
    void closingAsksToSave();
    void theSaveQuestionIsTheSharedDialog_data();
    void theSaveQuestionIsTheSharedDialog();
    void theRealPrompterAsksTheQuestionItIsGiven();
    void aSaveWarningReachesTheUserWithItsText();
    void anotherClientsSaveOffersThreeAnswers_data();
    void anotherClientsSaveOffersThreeAnswers();
    void addCheckFromListAsksTheChooser();
    void changeLogOnTheFileMenuAndTheWorkerConnection();
    void deletingFromAListOfTheRightPaneTakesTheSelectedRow_data();
    void deletingFromAListOfTheRightPaneTakesTheSelectedRow();
    void destructiveCommandsAskFirst_data();
    void destructiveCommandsAskFirst();
    void commandsAreOfferedWhereTheyCanAct();
    void editCommandsFollowTheFocusedField();
    void aClickOnACheckBoxTogglesPolling();
    void saveAndEmptyPaneSayWhatHappened();
    void aConfigurationWithoutAdministratorRightsIsRefused();
    void everyTextFieldRefusesCharactersOutsideTheCodePage_data();
    void everyTextFieldRefusesCharactersOutsideTheCodePage();
    void deletingADeviceTypeOpensTheOneThatTakesItsPlace();
    void aSelectionInTheNavigationKeepsTheKeyboardThere_data();
    void aSelectionInTheNavigationKeepsTheKeyboardThere();
};

// Expert mode has nine top menus; normal mode has eight, missing only the device-type menu at the
// fourth position.
void MainFrameTest::menusByPosition_data() {
    QTest::addColumn<bool>("expert");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("expert") << true << QStringList{t("Файл"),       t("Редактирование"),
                                                   t("Вид"),        t("Тип устройств"),
                                                   t("Устройства"), t("Контрольные значения"),
                                                   t("Оповещения"), t("Пользователи"),
                                                   t("Помощь")};
    QTest::newRow("normal") << false << QStringList{t("Файл"),
                                                    t("Редактирование"),
                                                    t("Вид"),
                                                    t("Устройства"),
                                                    t("Контрольные значения"),
                                                    t("Оповещения"),
                                                    t("Пользователи"),
                                                    t("Помощь")};
}

void MainFrameTest::menusByPosition() {
    QFETCH(bool, expert);
    QFETCH(QStringList, titles);
    EditorFixture fixture;
    QVERIFY(fixture.loaded);
    CMainFrame frame(fixture.doc, expert);
    QCOMPARE(topMenuTitles(frame), titles);

    // The devices menu at its position holds its commands in order, with the shared actions.
    QMenu* devices = frame.menuBar()->actions().at(expert ? 4 : 3)->menu();
    QVERIFY(devices);
    QCOMPARE(devices->actions().first(), frame.action(CommandId::AddDevice));
    // Seven actions, AddDevice first. A command added to or dropped from this menu changes this
    // count.
    QCOMPARE(devices->actions().size(), 7);
    // The device-type menu exists only in expert mode; otherwise menu() returns null.
    QCOMPARE(frame.menu(MenuId::DeviceTypes) != nullptr, expert);

    // One action per command, shared with the toolbar; Ctrl+S saves.
    auto* bar = frame.findChild<QToolBar*>(QStringLiteral("toolBar"));
    QVERIFY(bar);
    QVERIFY(bar->actions().contains(frame.action(CommandId::Save)));
    QVERIFY(bar->actions().contains(frame.action(CommandId::DeleteDevice)));
    // The shortcut belongs to the shared Save action, so Ctrl+S works wherever the window has the
    // keyboard.
    QCOMPARE(frame.action(CommandId::Save)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(frame.action(CommandId::Save)->statusTip(), t("Сохранить настройки"));

    // Nothing selected: the object commands start disabled, "add" stays.
    QVERIFY(!frame.action(CommandId::DeleteDevice)->isEnabled());
    QVERIFY(!frame.action(CommandId::DeleteProfile)->isEnabled());
    QVERIFY(frame.action(CommandId::AddProfile)->isEnabled());
    QVERIFY(frame.action(CommandId::AddDevice)->isEnabled());
    // Outside expert mode the device-type commands are never offered.
    QCOMPARE(frame.action(CommandId::AddDeviceType)->isEnabled(), expert);
    // Polling stopped: start offered, stop not.
    QVERIFY(frame.action(CommandId::StartService)->isEnabled());
    QVERIFY(!frame.action(CommandId::StopService)->isEnabled());
    QCOMPARE(frame.windowTitle(), t("Текущая конфигурация: 127.0.0.1[*] - Конфигуратор"));
}

// Each mode gets a new fixture and frame, so the counts of one mode cannot leak into the other.
void MainFrameTest::navigationGroupsFollowExpertMode() {
    for (bool expert : {true, false}) {
        EditorFixture fixture;
        CMainFrame frame(fixture.doc, expert);
        COrvaneConfigView* view = frame.navigation();
        // The navigation bar has one group more in expert mode, the device types at index 1, which
        // shifts the devices group down.
        QCOMPARE(view->bar()->count(), expert ? 5 : 4);
        QCOMPARE(view->bar()->itemText(1), expert ? t("Типы устройств") : t("Устройства"));
        // Two settings entries exist only in expert mode; SQL is one of them, per the check below.
        QCOMPARE(view->settingsList()->count(), expert ? 6 : 4);
        QCOMPARE(view->deviceTypeTree() != nullptr, expert);
        // The storage entry shows its form in both modes; SQL only exists in expert mode.
        QVERIFY(view->SelectSettingsEntry(SettingsEntry::Storage));
        // QTRY_COMPARE, because the pane is rebuilt after the selection handler returns.
        QTRY_COMPARE(paneForms(frame), QStringList{QStringLiteral("CfrmDataFile")});
        // SelectSettingsEntry returns whether the entry exists, so in normal mode selecting SQL
        // gives false.
        QCOMPARE(view->SelectSettingsEntry(SettingsEntry::Sql), expert);
        // Filled from the configuration: both devices, the profile, the control-value tree.
        QCOMPARE(fixture.doc.config()->device_count(), 2);
        QCOMPARE(view->deviceList()->topLevelItemCount(), 2);
        QCOMPARE(view->profileList()->count(), 1);
        QCOMPARE(view->profileList()->item(0)->text(), t("Дежурная смена"));
        QVERIFY(view->controlValueTree()->topLevelItemCount() > 0);
    }
}

// Each row names a selection, the layout it must produce, and the form object names the pane must
// hold, top row first.
void MainFrameTest::selectionStacksTheForms_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<RightLayout>("layout");
    QTest::addColumn<QStringList>("forms");
    // The helper turns Latin-1 names into a QStringList, so each row stays one line.
    auto row = [](const char* what, RightLayout layout, std::initializer_list<const char*> names) {
        QStringList forms;
        for (const char* name : names)
            forms << QString::fromLatin1(name);
        QTest::newRow(what) << QString::fromLatin1(what) << layout << forms;
    };
    row("device", RightLayout::Device, {"CfrmDevice", "CfrmMeasureAndTrapList"});
    row("measure", RightLayout::Measure, {"CfrmDevice", "CfrmMeasure", "CfrmControlValueList"});
    row("trap", RightLayout::Trap, {"CfrmDevice", "CfrmTrap"});
    row("check", RightLayout::Check, {"CfrmDevice", "CfrmMeasure", "CfrmControlValue"});
    row("device type", RightLayout::DeviceType, {"CfrmDeviceType", "CfrmMeasureAndTrapList"});
    row("type group", RightLayout::TypeGroup, {"CfrmDeviceType", "CfrmDeviceTypeGroup"});
    row("type measure", RightLayout::TypeMeasure, {"CfrmDeviceType", "CfrmDeviceTypeMeasure"});
    row("type trap", RightLayout::TypeTrap, {"CfrmDeviceType", "CfrmDeviceTypeTrap"});
    row("measure type", RightLayout::MeasureType, {"CfrmControlValueList"});
    row("control value", RightLayout::ControlValue, {"CfrmControlValue"});
    row("notification", RightLayout::Notification, {"CfrmAlarm"});
    row("service", RightLayout::Service, {"CfrmServiceControl"});
    row("channels", RightLayout::Channels, {"CfrmSetupExec"});
    row("users", RightLayout::Users, {"CfrmUserList", "CfrmActiveUserList"});
    row("icons", RightLayout::Icons, {"CfrmIconList"});
    // The SQL entry has no form of its own: it yields the empty layout with the empty form.
    row("sql", RightLayout::Empty, {"CfrmEmpty"});
}

void MainFrameTest::selectionStacksTheForms() {
    QFETCH(QString, what);
    QFETCH(RightLayout, layout);
    QFETCH(QStringList, forms);
    EditorFixture fixture;
    const auto& s = fixture.sample;
    // The program's own forms, from the form catalogue.
    CMainFrame frame(fixture.doc, true);
    COrvaneConfigView* view = frame.navigation();
    // Before any selection the pane holds only the empty form.
    QCOMPARE(paneForms(frame), QStringList{QStringLiteral("CfrmEmpty")});

    // One branch per row. Settings entries are wrapped in QVERIFY because they report whether the
    // entry exists.
    if (what == QLatin1String("device"))
        view->SelectInDeviceList(s.device);
    else if (what == QLatin1String("measure"))
        view->SelectInDeviceList(s.measure);
    else if (what == QLatin1String("trap"))
        view->SelectInDeviceList(s.trap);
    else if (what == QLatin1String("check"))
        view->SelectInDeviceList(s.check);
    else if (what == QLatin1String("device type"))
        view->SelectInDeviceTypeTree(s.deviceType);
    else if (what == QLatin1String("type group"))
        view->SelectInDeviceTypeTree(s.typeGroup);
    else if (what == QLatin1String("type measure"))
        view->SelectInDeviceTypeTree(s.templateMeasure);
    else if (what == QLatin1String("type trap"))
        view->SelectInDeviceTypeTree(s.templateTrap);
    else if (what == QLatin1String("measure type"))
        view->SelectInControlValueTree(s.measureType);
    else if (what == QLatin1String("control value"))
        view->SelectInControlValueTree(s.controlValue);
    else if (what == QLatin1String("notification"))
        view->SelectProfile(s.profile);
    else if (what == QLatin1String("service"))
        QVERIFY(view->SelectSettingsEntry(SettingsEntry::Service));
    else if (what == QLatin1String("channels"))
        QVERIFY(view->SelectSettingsEntry(SettingsEntry::Channels));
    else if (what == QLatin1String("users"))
        QVERIFY(view->SelectSettingsEntry(SettingsEntry::Users));
    else if (what == QLatin1String("icons"))
        QVERIFY(view->SelectSettingsEntry(SettingsEntry::Icons));
    else if (what == QLatin1String("sql"))
        QVERIFY(view->SelectSettingsEntry(SettingsEntry::Sql));

    // The pane is rebuilt after the selection's handler has returned.
    QTRY_COMPARE(frame.rightLayout(), layout);
    // Object names give the rows and their order.
    QCOMPARE(paneForms(frame), forms);
    // Each row is an object of the class its name says, not a stand-in named like it.
    QCOMPARE(paneFormClasses(frame), forms);
    if (what == QLatin1String("users")) {
        // The user commands live while their forms are shown.
        QVERIFY(frame.action(CommandId::AddUser)->isEnabled());
        QVERIFY(frame.action(CommandId::RefreshActiveUsers)->isEnabled());
    } else {
        QVERIFY(!frame.action(CommandId::AddUser)->isEnabled());
        QVERIFY(!frame.action(CommandId::DisconnectUser)->isEnabled());
    }
    // The document's selection must hold the whole chain down to the chosen object.
    const Selection& sel = fixture.doc.selection();
    if (what == QLatin1String("check")) {
        QCOMPARE(sel.check, s.check);
        QCOMPARE(sel.measure, s.measure);
        QCOMPARE(sel.device, s.device);
        // selectedObject is the deepest object chosen, the check, not its measure or device.
        QCOMPARE(sel.selectedObject, static_cast<qlm_snmp_named_object*>(s.check));
        // The object commands follow the selection.
        QVERIFY(frame.action(CommandId::DeleteCheck)->isEnabled());
        // DeleteDevice is also enabled when the selection is a check, because the check's device
        // is part of the selection.
        QVERIFY(frame.action(CommandId::DeleteDevice)->isEnabled());
    }
    if (what == QLatin1String("type measure")) {
        QCOMPARE(sel.deviceType, s.deviceType);
        QCOMPARE(sel.templateMeasure, s.templateMeasure);
    }
    if (what == QLatin1String("device")) {
        // The device form reads its object; the rows but the last keep their design height.
        auto* form = frame.rightPane()->findChild<CfrmDevice*>();
        QVERIFY(form);
        QCOMPARE(form->device(), s.device);
        // The device form's name field is found by the object name "name", which other tests also
        // rely on.
        auto* name = form->findChild<QLineEdit*>(QStringLiteral("name"));
        QVERIFY(name);
        QCOMPARE(name->text(), toQString(s.device->name()));
    }
}

void MainFrameTest::ctrlSSavesTheTypedNameWithoutLeavingTheField() {
    EditorFixture fixture;
    // Normal mode with the test's own device form, whose binding the test can see.
    CMainFrame frame(fixture.doc, false);
    frame.setFormFactory(&testForms);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The window must be active so key events sent to the field are handled as keyboard input and
    // Ctrl+S can reach the window's shortcut.
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    COrvaneConfigView* view = frame.navigation();
    view->OpenGroup(NavGroup::Devices);
    view->SelectInDeviceList(fixture.sample.device);
    TestDeviceForm* form = nullptr;
    // The assignment inside the condition keeps polling until the form exists and leaves `form`
    // pointing at it.
    QTRY_VERIFY((form = frame.rightPane()->findChild<TestDeviceForm*>()) != nullptr);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Device);

    QLineEdit* edit = form->nameEdit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Everything is selected first so the typed text replaces the old name instead of being added
    // to it.
    edit->selectAll();
    const QString typed = t("Щит ввода № 2 «Север»");
    // Typed key by key, as a keyboard with a Russian layout sends it.
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(edit->text(), typed);
    // The document counts as modified from the first key, while the model still holds the old
    // name.
    QVERIFY(fixture.doc.isModified());
    // Nothing reached the model yet: the field still holds the text.
    QVERIFY(toQString(fixture.sample.device->name()) != typed);
    // Ctrl+S is sent to the field itself, as a person presses it there. The shared Save action's
    // shortcut must take it while the field keeps the focus.
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);

    // The fake service got exactly one SetConfig. Its bytes, read back, hold the typed name, so
    // the pending text was committed into the model before the configuration was serialised.
    QCOMPARE(fixture.fake->count("SetConfig"), 1);
    const auto saved = readBack(fixture.fake->savedConfig);
    QCOMPARE(toQString(saved->devices().front()->name()), typed);
    QVERIFY(!fixture.doc.isModified());
    // The save must not move the focus: the person keeps typing where they were.
    QVERIFY(edit->hasFocus());
    // The navigation shows the new name once the frame's message arrives.
    QTreeWidgetItem* item = view->FindListItem(fixture.sample.device);
    QVERIFY(item);
    // The navigation row is updated by a queued message from the frame, so it is polled.
    QTRY_COMPARE(item->text(0), typed);
}

void MainFrameTest::deviceTypeChangeRebuildsTheDeviceAfterTheFormReturned() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, true);
    frame.setFormFactory(&testForms);
    COrvaneConfigView* view = frame.navigation();
    qlm_snmp_device* device = fixture.sample.device;
    // The measure layout includes the device form slot, so the test form is shown above the
    // measure form.
    view->SelectInDeviceList(fixture.sample.measure);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Measure);
    // QPointer becomes null when the form is deleted, so the test can watch for that without a
    // dangling pointer.
    QPointer<TestDeviceForm> form = frame.rightPane()->findChild<TestDeviceForm*>();
    QVERIFY(form);

    // The form changes the device's items and tells the frame from inside its own handler.
    device->set_device_type(nullptr, *fixture.doc.config());
    const int items = device->measure_count() + device->trap_count();
    // Called through the form's host, as the form would from its own handler. The frame must not
    // delete the form while that handler is still running.
    form->host().deviceTypeChanged(device);
    QVERIFY(form);  // still alive: the message is queued
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Device);
    // The form goes with the rebuilt pane once the queued message is handled.
    QTRY_VERIFY(form.isNull());
    // The items are the device's new ones: without a type, its measures and traps alone.
    QTreeWidgetItem* item = view->FindListItem(device);
    QVERIFY(item);
    // The navigation row's children are rebuilt from the device's new items, one per measure and
    // trap.
    QCOMPARE(item->childCount(), items);
    QCOMPARE(fixture.doc.selection().device, device);
    // The device stays selected, and as the deepest object, since its measure may be gone.
    QCOMPARE(fixture.doc.selection().selectedObject, static_cast<qlm_snmp_named_object*>(device));
    QCOMPARE(view->deviceList()->currentItem(), item);
}

void MainFrameTest::editCommandsGoThroughTheNavigation() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    COrvaneConfigView* view = frame.navigation();
    QTreeWidget* list = view->deviceList();
    const int devices = list->topLevelItemCount();

    // AddDevice also opens the devices group and checks its view action. The new device, named
    // "Новое устройство", becomes the current item and selection.
    frame.runCommand(CommandId::AddDevice);
    QCOMPARE(list->topLevelItemCount(), devices + 1);
    QCOMPARE(view->openGroup(), NavGroup::Devices);
    QVERIFY(frame.action(CommandId::ViewDevices)->isChecked());
    auto* added = fixture.doc.selection().device;
    QVERIFY(added);
    QCOMPARE(toQString(added->name()), t("Новое устройство"));
    QCOMPARE(list->currentItem(), view->FindListItem(added));
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Device);
    QVERIFY(fixture.doc.isModified());

    // DeleteDevice acts on the selection, the device just added, so the list and configuration go
    // back to their first count.
    frame.runCommand(CommandId::DeleteDevice);
    QCOMPARE(list->topLevelItemCount(), devices);
    QCOMPARE(fixture.doc.config()->device_count(), devices);

    // The last profile deleted: the pane is empty and deleting is no longer offered.
    view->OpenGroup(NavGroup::Notifications);
    view->SelectProfile(fixture.sample.profile);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Notification);
    QVERIFY(frame.action(CommandId::DeleteProfile)->isEnabled());
    frame.runCommand(CommandId::DeleteProfile);
    QCOMPARE(view->profileList()->count(), 0);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Empty);
    QVERIFY(!frame.action(CommandId::DeleteProfile)->isEnabled());

    // A new control value for a measure: its item in the control-value tree and a check
    // under the measure, selected.
    view->OpenGroup(NavGroup::Devices);
    view->SelectInDeviceList(fixture.sample.measure);
    // The count before the add is also the index the new check gets, since it is added at the end.
    const int checks = fixture.sample.measure->check_count();
    frame.runCommand(CommandId::AddNewCheck);
    QCOMPARE(fixture.sample.measure->check_count(), checks + 1);
    QTreeWidgetItem* check = list->currentItem();
    QVERIFY(check);
    // objectOf maps a navigation item back to its model object. The new current item must be the
    // new check, under the measure's item.
    QCOMPARE(COrvaneConfigView::objectOf(check),
             static_cast<qlm_snmp_named_object*>(fixture.sample.measure->check_at(checks)));
    QCOMPARE(COrvaneConfigView::objectOf(check->parent()),
             static_cast<qlm_snmp_named_object*>(fixture.sample.measure));
    // The new check comes with a new control value, which the control-value tree lists.
    QVERIFY(view->FindTreeItem(view->controlValueTree(),
                               fixture.sample.measure->check_at(checks)->control_value()));
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Check);

    // Deleting the control value takes its checks out of the device list too.
    auto* value = fixture.sample.measure->check_at(checks)->control_value();
    view->OpenGroup(NavGroup::ControlValues);
    view->SelectInControlValueTree(value);
    frame.runCommand(CommandId::DeleteControlValue);
    // The checks that used the control value are removed from the measure, and the device list's
    // item for the measure loses as many children.
    QCOMPARE(fixture.sample.measure->check_count(), checks);
    QCOMPARE(view->FindListItem(fixture.sample.measure)->childCount(), checks);
    // After the delete the pane shows the measure type the deleted value belonged to.
    QTRY_COMPARE(frame.rightLayout(), RightLayout::MeasureType);
}

void MainFrameTest::aPendingNameIsCommittedBeforeItsDeviceIsDeleted() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    frame.setFormFactory(&testForms);
    COrvaneConfigView* view = frame.navigation();
    // The device count is taken before the add, so after the delete the list must be back to it.
    const int devices = view->deviceList()->topLevelItemCount();
    frame.runCommand(CommandId::AddDevice);
    qlm_snmp_device* added = fixture.doc.selection().device;
    TestDeviceForm* form = nullptr;
    // The pane may still show another form for a moment, so the wait also requires the form to
    // hold the added device.
    QTRY_VERIFY((form = frame.rightPane()->findChild<TestDeviceForm*>()) != nullptr &&
                form->device() == added);
    form->nameEdit()->setText(t("Временное"));
    // setText does not emit textEdited, which only a user's edit emits, so the signal is emitted
    // by hand to mark the edit pending as typing would.
    emit form->nameEdit()->textEdited(form->nameEdit()->text());
    QVERIFY(form->editPending());

    // The command commits the name (its message queued), then deletes the device; the message
    // finds no item any more and is dropped, and the form goes with the next layout.
    frame.runCommand(CommandId::DeleteDevice);
    QCOMPARE(view->deviceList()->topLevelItemCount(), devices);
    // Once the pane is rebuilt there is either no test device form or one showing another device.
    QTRY_VERIFY(frame.rightPane()->findChild<TestDeviceForm*>() == nullptr ||
                frame.rightPane()->findChild<TestDeviceForm*>()->device() != added);
    // Delivers the queued name message. The unchanged count shows it added no row for the deleted
    // device.
    QCoreApplication::processEvents();
    QCOMPARE(view->deviceList()->topLevelItemCount(), devices);
}

void MainFrameTest::menuOpenRulesFollowTheOpenGroup() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    COrvaneConfigView* view = frame.navigation();
    view->OpenGroup(NavGroup::Devices);
    view->SelectInDeviceList(fixture.sample.measure);
    QMenu* devices = frame.menu(MenuId::Devices);
    // aboutToShow is emitted directly, as opening the menu does, because the menu's enabled states
    // are computed when it opens.
    emit devices->aboutToShow();
    // With a measure selected, the devices menu offers adding a check from the list but not
    // deleting the device.
    QVERIFY(frame.action(CommandId::AddCheckFromList)->isEnabled());
    QVERIFY(!frame.action(CommandId::DeleteDevice)->isEnabled());

    // With another group open the selection does not count: only "add" stays.
    view->OpenGroup(NavGroup::Notifications);
    emit devices->aboutToShow();
    QVERIFY(frame.action(CommandId::AddDevice)->isEnabled());
    QVERIFY(!frame.action(CommandId::AddCheckFromList)->isEnabled());
    QVERIFY(!frame.action(CommandId::DeleteCheck)->isEnabled());
    QVERIFY(frame.action(CommandId::ViewNotifications)->isChecked());
    QVERIFY(!frame.action(CommandId::ViewDevices)->isChecked());
}

// The group is stored as int because NavGroup is not a registered metatype. The target names a
// sample object. Enabled and disabled list the action texts that must be in each state.
void MainFrameTest::contextMenuStates_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    QTest::newRow("check in the device list")
        << int(NavGroup::Devices) << QStringLiteral("check")
        << QStringList{t("Добавить устройство (контроллер)"),
                       t("Удалить контрольное значение из показателя (датчика)"), t("Фильтр")}
        << QStringList{t("Удалить устройство (контроллер)"),
                       t("Добавить контрольное значение из списка")};
    QTest::newRow("device in the device list")
        << int(NavGroup::Devices) << QStringLiteral("device")
        << QStringList{t("Удалить устройство (контроллер)")}
        << QStringList{t("Удалить контрольное значение из показателя (датчика)")};
    // An empty target leaves the object null, as a right click on empty space does.
    QTest::newRow("nothing under the cursor")
        << int(NavGroup::Devices) << QString() << QStringList{t("Добавить устройство (контроллер)")}
        << QStringList{t("Удалить устройство (контроллер)")};
    // The profile row has no disabled actions to check.
    QTest::newRow("profile") << int(NavGroup::Notifications) << QStringLiteral("profile")
                             << QStringList{t("Удалить оповещение"), t("Добавить оповещение")}
                             << QStringList{};
    QTest::newRow("control value") << int(NavGroup::ControlValues) << QStringLiteral("value")
                                   << QStringList{t("Удалить контрольное значение")}
                                   << QStringList{t("Создать новое контрольное значение")};
}

void MainFrameTest::contextMenuStates() {
    QFETCH(int, group);
    QFETCH(QString, target);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    const auto& s = fixture.sample;
    // Stays null for the empty target, so the menu is built for no object.
    qlm_snmp_named_object* object = nullptr;
    if (target == QLatin1String("check"))
        object = s.check;
    else if (target == QLatin1String("device"))
        object = s.device;
    else if (target == QLatin1String("profile"))
        object = s.profile;
    else if (target == QLatin1String("value"))
        object = s.controlValue;
    // The menu is newly made and owned by the caller; unique_ptr deletes it at the end of the row.
    std::unique_ptr<QMenu> menu(
        frame.buildContextMenu(static_cast<NavGroup>(group), object, &frame));
    QVERIFY(menu);
    // Action text maps to its enabled state. value(text, false) makes a missing action fail the
    // enabled check, and the disabled check also requires the action to be present.
    QMap<QString, bool> states;
    for (QAction* action : menu->actions())
        states[action->text()] = action->isEnabled();
    for (const QString& text : enabled)
        QVERIFY2(states.value(text, false), qPrintable(text));
    for (const QString& text : disabled)
        QVERIFY2(states.contains(text) && !states.value(text), qPrintable(text));
    // Its own actions: the main menu's stay as they were.
    QVERIFY(!menu->actions().contains(frame.action(CommandId::AddDevice)));
    // The settings group has no menu; the device-type group none outside expert mode.
    QVERIFY(!frame.buildContextMenu(NavGroup::Settings, nullptr, &frame));
    QVERIFY(!frame.buildContextMenu(NavGroup::DeviceTypes, nullptr, &frame));
}

void MainFrameTest::selectCommandsOpenTheListsCurrentItem() {
    EditorFixture fixture;
    const auto& s = fixture.sample;
    CMainFrame frame(fixture.doc, true);
    COrvaneConfigView* view = frame.navigation();
    // Finds the measure-and-trap list form, picks the tree the command reads, and makes the
    // object's row current. It then runs the command and expects the layout and selection of that
    // object.
    auto openFromList = [&](qlm_snmp_named_object* item, CommandId command, RightLayout expected) {
        CfrmMeasureAndTrapList* list = nullptr;
        QTRY_VERIFY((list = frame.rightPane()->findChild<CfrmMeasureAndTrapList*>()) != nullptr);
        QTreeWidget* tree =
            command == CommandId::SelectMeasure ? list->measureTree() : list->trapTree();
        // The iterator visits nested rows too, so an item under a group can also be found.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (CfrmMeasureAndTrapList::itemObject(*it) == item)
                tree->setCurrentItem(*it);
        // If no row matched, the tree has no current item and the command would have nothing to
        // open.
        QVERIFY(tree->currentItem());
        frame.runCommand(command);
        QTRY_COMPARE(frame.rightLayout(), expected);
        QCOMPARE(fixture.doc.selection().selectedObject, item);
    };
    view->SelectInDeviceList(s.device);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Device);
    openFromList(s.measure, CommandId::SelectMeasure, RightLayout::Measure);
    view->SelectInDeviceList(s.device);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Device);
    openFromList(s.trap, CommandId::SelectTrap, RightLayout::Trap);
    view->SelectInDeviceTypeTree(s.deviceType);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::DeviceType);
    // The same command on a device type's list opens the type's measure, not a device measure.
    openFromList(s.templateMeasure, CommandId::SelectMeasure, RightLayout::TypeMeasure);
}

void MainFrameTest::doubleClickTogglesActivity() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    COrvaneConfigView* view = frame.navigation();
    qlm_snmp_measure* measure = fixture.sample.measure;
    view->SelectInDeviceList(measure);
    QTreeWidgetItem* item = view->FindListItem(measure);
    QVERIFY(item);
    // active() is an integer flag, so any non-zero value counts as active.
    const bool wasActive = measure->active() != 0;
    QCOMPARE(item->checkState(0), wasActive ? Qt::Checked : Qt::Unchecked);
    // Toggling twice must return both the model and the check box to where they started.
    view->ToggleActivity(item);
    QCOMPARE(measure->active() != 0, !wasActive);
    QCOMPARE(item->checkState(0), wasActive ? Qt::Unchecked : Qt::Checked);
    view->ToggleActivity(item);
    QCOMPARE(measure->active() != 0, wasActive);
    // The measure stays selected; the activity is saved with the configuration, so the
    // document counts it as a change.
    QCOMPARE(fixture.doc.selection().measure, measure);
    QVERIFY(fixture.doc.isModified());
}

// The answer is stored as int, since SaveAnswer is not a registered metatype. `saves` is the
// expected number of SetConfig calls.
void MainFrameTest::closingAsksToSave_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("saves");
    using A = DocumentPrompter::SaveAnswer;
    // An unchanged document closes without asking, even with Cancel prepared as the answer.
    QTest::newRow("unchanged: no question") << false << int(A::Cancel) << true << 0;
    QTest::newRow("Отменить keeps the window") << true << int(A::Cancel) << false << 0;
    QTest::newRow("Нет closes without saving") << true << int(A::No) << true << 0;
    QTest::newRow("Да saves and closes") << true << int(A::Yes) << true << 1;
}

void MainFrameTest::closingAsksToSave() {
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(int, saves);
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    frame.show();
    fixture.doc.setModified(modified);
    fixture.prompter.answer = static_cast<DocumentPrompter::SaveAnswer>(answer);
    // close() returns false when the frame ignores the close event, which Cancel and a failed save
    // must do.
    QCOMPARE(frame.close(), closed);
    QCOMPARE(frame.isVisible(), !closed);
    // The fixture's prompter records each question asked. Only a modified document is asked, once.
    QCOMPARE(fixture.prompter.questions.size(), modified ? 1 : 0);
    if (modified)
        QCOMPARE(fixture.prompter.questions.front(), t("Сохранить изменения конфигурации?"));
    // Only "Да" saves, with one SetConfig.
    QCOMPARE(fixture.fake->count("SetConfig"), saves);
}

void MainFrameTest::theSaveQuestionIsTheSharedDialog_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    using A = DocumentPrompter::SaveAnswer;
    // The button index matches the order yes, no, cancel used in the slot.
    QTest::newRow("Да") << 0 << int(A::Yes);
    QTest::newRow("Нет") << 1 << int(A::No);
    QTest::newRow("Отменить") << 2 << int(A::Cancel);
}

void MainFrameTest::theSaveQuestionIsTheSharedDialog() {
    QFETCH(int, button);
    QFETCH(int, answer);
    // The program's own prompter, which shows the shared dialog modally.
    DialogPrompter prompter;
    // Answered by the button a person would press, once the dialog is up.
    QTimer press;
    // askSave blocks in the dialog's event loop, so a timer polls every 10 ms from inside it until
    // the dialog is up.
    press.setInterval(10);
    connect(&press, &QTimer::timeout, this, [&press, button] {
        // Before the dialog opens there is no active modal widget, and the tick does nothing.
        auto* dialog = qobject_cast<ov::gui::CAskSaveDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the click, so a later tick cannot press a button of another dialog.
        press.stop();
        QPushButton* buttons[] = {dialog->yesButton(), dialog->noButton(), dialog->cancelButton()};
        buttons[button]->click();
    });
    press.start();
    QCOMPARE(int(prompter.askSave(t("Сохранить изменения конфигурации?"))), answer);
}

// Runs `answer` on the next modal dialog from inside its own event loop: a zero-delay timer
// that looks again (bounded) until the dialog is the active modal widget.
static void answerNextModal(std::function<void(QWidget*)> answer, int tries = 400) {
    // A zero-delay single shot runs inside the modal dialog's own event loop. When the dialog is
    // not up yet, it arms another single shot, up to 400 more times, and then gives up without
    // answering.
    QTimer::singleShot(0, [answer = std::move(answer), tries]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
            return;
        }
        if (tries > 0)
            answerNextModal(std::move(answer), tries - 1);
    });
}

// Answers the next `count` modal dialogs in turn from inside their event loops, dialog `i`
// with answer(dialog, i); each dialog is answered once. Bounded: gives up after a few seconds
// without a new dialog.
static void answerModals(int count, std::function<void(QWidget*, int)> answer) {
    // The timer is parented to qApp so it outlives the calling function. The counters are
    // shared_ptr values captured by copy, so every tick sees and changes the same state.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    auto answered = std::make_shared<int>(0);
    auto last = std::make_shared<QPointer<QWidget>>();
    auto idle = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        const auto finish = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        // A tick does nothing while there is no modal, while the last answered dialog is still the
        // active modal (it may still be closing), or while the modal is not yet visible. After
        // 1000 such ticks in a row, about five seconds at 5 ms, the timer stops.
        if (!modal || modal == last->data() || !modal->isVisible()) {
            if (++*idle > 1000)
                finish();
            return;
        }
        *idle = 0;
        *last = modal;
        // The index is taken before the increment. With count 2, the first dialog gets i = 0 and
        // the second i = 1, after which the timer is finished.
        const int i = (*answered)++;
        // The timer is finished before the answer, because answer may open the next event loop.
        // deleteLater only deletes it after the lambda has returned.
        if (*answered >= count)
            finish();
        answer(modal, i);
    });
    timer->start();
}

void MainFrameTest::theRealPrompterAsksTheQuestionItIsGiven() {
    DialogPrompter prompter;
    // The three questions the editor asks besides the save question.
    const QString warnings[] = {
        t("Не выбран тип устройства у устройств: Коммутатор. Без типа устройства устройство не "
          "опрашивается, и при следующей загрузке конфигурации оно будет удалено вместе со "
          "своими показателями. Сохранить?"),
        t("После сохранения списка пользователей у Вас не останется прав администратора, и Вы "
          "не сможете больше изменять конфигурацию. Сохранить?"),
    };
    for (const QString& warning : warnings) {
        QString shown;
        bool cancelOffered = true;
        bool noIsDefault = false;
        // Armed before confirm, because confirm does not return until the dialog is closed.
        answerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<ov::gui::CAskSaveDlg*>(modal);
            QVERIFY(dialog);
            shown = dialog->findChild<QLabel*>(QStringLiteral("question"))->text();
            cancelOffered = dialog->cancelButton()->isVisible();
            // Requires "Нет" as the only default button, so Enter answers no.
            noIsDefault = dialog->noButton()->isDefault() && !dialog->yesButton()->isDefault();
            dialog->yesButton()->click();
        });
        // "Да" makes confirm return true and the dialog must show the warning text unchanged.
        QVERIFY(prompter.confirm(warning));
        QCOMPARE(shown, warning);
        // A yes-or-no question: "Нет" is what Enter gives, nothing to cancel beside it.
        QVERIFY(!cancelOffered);
        QVERIFY(noIsDefault);

        // Closing the dialog with no button must count as "no".
        answerNextModal([](QWidget* modal) { modal->close(); });
        QVERIFY(!prompter.confirm(warning));
    }
    // The save question with another text keeps that text.
    QString shown;
    answerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ov::gui::CAskSaveDlg*>(modal);
        QVERIFY(dialog);
        // question() returns the text the dialog was given, which must be this warning, not the
        // usual save question.
        shown = dialog->question();
        dialog->cancelButton()->click();
    });
    // Cancel pressed on the save question gives SaveAnswer::Cancel.
    QCOMPARE(int(prompter.askSave(warnings[0])), int(DocumentPrompter::SaveAnswer::Cancel));
    QCOMPARE(shown, warnings[0]);
}

void MainFrameTest::aSaveWarningReachesTheUserWithItsText() {
    // The document with the program's own prompter: a device without a type warns before
    // the save, in its own words, and closing does not ask the same twice.
    DialogPrompter prompter;
    EditorFixture fixture;
    // The document is built on the dialog prompter, not the fixture's recording one, so the real
    // dialogs come up.
    EditorDocument doc(prompter);
    auto client = std::make_unique<FakeServiceClient>();
    // The fake client gets a copy of the fixture's stored configuration bytes, so this document
    // loads the same sample.
    client->config = fixture.fake->config;
    FakeServiceClient* fake = client.get();
    doc.setClient(std::move(client));
    QVERIFY(doc.load());
    // The device added here has no device type, which is what makes saving warn.
    QVERIFY(addDevice(doc).changed);
    CMainFrame frame(doc, false);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    QStringList asked;
    // Answers the questions in turn with these buttons ("Да" or "Нет"), each once.
    auto answerWith = [&asked](QStringList buttons) {
        answerModals(static_cast<int>(buttons.size()), [&asked, buttons](QWidget* modal, int i) {
            auto* dialog = qobject_cast<ov::gui::CAskSaveDlg*>(modal);
            QVERIFY(dialog);
            asked << dialog->question();
            (buttons[i] == t("Да") ? dialog->yesButton() : dialog->noButton())->click();
        });
    };
    const QString saveQuestion = t("Сохранить изменения конфигурации?");
    const auto isTypeWarning = [](const QString& question) {
        return question.startsWith(t("Не выбран тип устройства у устройств: ")) &&
               question.endsWith(t("Сохранить?"));
    };

    answerWith({t("Нет")});
    // "Нет" to the warning stops the save: no SetConfig, and the edits stay.
    QVERIFY(!doc.save());
    QCOMPARE(asked.size(), 1);
    QVERIFY2(isTypeWarning(asked[0]), qPrintable(asked[0]));
    QCOMPARE(fake->count("SetConfig"), 0);
    QVERIFY(doc.isModified());

    // Closing asks to save; "Да" leads to the warning once more, once, whose "Нет" keeps the
    // window open with the edits.
    asked.clear();
    // Two answers in order: "Да" to the save question, then "Нет" to the type warning.
    answerWith({t("Да"), t("Нет")});
    QVERIFY(!frame.close());
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0], saveQuestion);
    QVERIFY2(isTypeWarning(asked[1]), qPrintable(asked[1]));
    QVERIFY(frame.isVisible());
    QVERIFY(doc.isModified());
    QCOMPARE(fake->count("SetConfig"), 0);

    // "Нет" to saving closes the window without another question.
    asked.clear();
    answerWith({t("Нет")});
    // With "Нет" to saving, the type warning is not shown and the window closes.
    QVERIFY(frame.close());
    QCOMPARE(asked, QStringList{saveQuestion});
    QVERIFY(!frame.isVisible());
    QCOMPARE(fake->count("SetConfig"), 0);
}

void MainFrameTest::anotherClientsSaveOffersThreeAnswers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    using A = DocumentPrompter::ConflictAnswer;
    QTest::newRow("Перезаписать") << t("Перезаписать") << int(A::Overwrite);
    QTest::newRow("Загрузить заново") << t("Загрузить заново") << int(A::Reload);
    QTest::newRow("Отменить") << t("Отменить") << int(A::Cancel);
    // An empty button text stands for pressing Escape instead of a button.
    QTest::newRow("Escape") << QString() << int(A::Cancel);
}

void MainFrameTest::anotherClientsSaveOffersThreeAnswers() {
    QFETCH(QString, button);
    QFETCH(int, answer);
    DialogPrompter prompter;
    const QString question = t("Конфигурацию на сервере 127.0.0.1 сохранил другой клиент");
    QString shown;
    QString defaultText;
    answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        shown = box->text();
        // defaultButton may be null, which gives an empty text and fails the comparison with
        // "Отменить".
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (button.isEmpty()) {
            // Escape must give Cancel, the same as the "Отменить" button.
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // The button is found by its text, which the data row gives.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button)
                b->click();
    });
    QCOMPARE(int(prompter.askConflict(question)), answer);
    QCOMPARE(shown, question);
    // Enter keeps everything as it is.
    QCOMPARE(defaultText, t("Отменить"));
}

void MainFrameTest::addCheckFromListAsksTheChooser() {
    EditorFixture fixture;
    const auto& s = fixture.sample;
    CMainFrame frame(fixture.doc, true);
    frame.navigation()->SelectInDeviceList(s.measure);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Measure);
    const int checksBefore = s.measure->check_count();

    // The chooser lists the control values of the measure's type; the last row is taken.
    int rows = -1;
    // Runs inside the chooser's modal loop. If the chooser is not the active modal at that moment,
    // nothing happens and rows stays -1, which fails the check below.
    QTimer::singleShot(0, &frame, [&] {
        auto* chooser = qobject_cast<CdialogControlValuesList*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        rows = chooser->grid()->topLevelItemCount();
        // The last row is made current before accept, so exactly one check is added from it.
        if (rows > 0)
            chooser->grid()->setCurrentItem(chooser->grid()->topLevelItem(rows - 1));
        chooser->accept();
    });
    // trigger() returns only after the chooser is closed.
    frame.action(CommandId::AddCheckFromList)->trigger();
    QVERIFY2(rows > 0, "the chooser did not open with the measure's control values");
    QCOMPARE(s.measure->check_count(), checksBefore + 1);
    QVERIFY(fixture.doc.isModified());
}

void MainFrameTest::changeLogOnTheFileMenuAndTheWorkerConnection() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    QMenu* file = frame.menu(MenuId::File);
    QVERIFY(file);
    QAction* log = frame.action(CommandId::ChangeLog);
    QVERIFY(log);
    QVERIFY(file->actions().contains(log));
    QCOMPARE(log->text(), t("Журнал изменений конфигурации"));
    QVERIFY(log->isEnabled());

    // The command reads the log from the service and shows it; the viewer closes by its own
    // button. An empty log says so instead of showing a blank box.
    struct Seen {
        bool shown = false;
        QString text;
        bool textShown = false;
        QString note;
        bool noteShown = false;
    };
    // Stores the given bytes as the fake service's change log. It closes the viewer with its own
    // button and checks that the command read the log exactly once.
    auto runLog = [&](const std::string& stored) {
        fixture.fake->changeLog.assign(stored.begin(), stored.end());
        Seen seen;
        // The log is read off the GUI thread first: the viewer comes up after that.
        answerModals(1, [&seen](QWidget* modal, int) {
            auto* viewer = qobject_cast<CConfigLogViewer*>(modal);
            if (!viewer)
                return;
            seen.shown = true;
            seen.text = viewer->textView()->toPlainText();
            seen.textShown = !viewer->textView()->isHidden();
            seen.note = viewer->emptyNote()->text();
            seen.noteShown = !viewer->emptyNote()->isHidden();
            QCOMPARE(viewer->closeButton()->text(), t("Закрыть"));
            viewer->closeButton()->click();
        });
        const int reads = fixture.fake->count("getConfigChangeLog");
        log->trigger();
        // QCOMPARE returns from the function it is in when it fails, and runLog returns a value,
        // so the check is made inside an immediately called lambda.
        [&] { QCOMPARE(fixture.fake->count("getConfigChangeLog"), reads + 1); }();
        return seen;
    };
    // The stored log starts with CR LF, and the shown text is the line without it.
    const Seen full = runLog("\r\n2026-12-14 23:48:59 admin: device renamed");
    QVERIFY(full.shown);
    QCOMPARE(full.text, t("2026-12-14 23:48:59 admin: device renamed"));
    QVERIFY(full.textShown);
    QVERIFY(!full.noteShown);
    // An empty log shows the note and hides the text box.
    const Seen empty = runLog(std::string());
    QVERIFY(empty.shown);
    QVERIFY(!empty.textShown);
    QVERIFY(empty.noteShown);
    QCOMPARE(empty.note, t("Журнал изменений конфигурации пуст: конфигурацию на этом сервере ещё "
                           "не сохраняли."));

    // Detection gets a connection of its own; one to a socket nobody listens on gives no
    // client and says why, instead of hanging or crashing.
    QVERIFY(fixture.doc.workerClientFactory());
    const QString socket = QDir::temp().filePath(QStringLiteral("ov-no-such-service.sock"));
    // The endpoint points at a socket nothing listens on. Port 0 goes with the socket path.
    frame.setConnectionEndpoint(socket.toStdString(), 0);
    ov::gui::ServiceError error;
    std::unique_ptr<ov::gui::ServiceClient> client;
    // The worker factory is called on a thread of its own, as detection calls it. It is joined
    // before the result is checked.
    std::thread worker([&] { client = fixture.doc.workerClientFactory()(error); });
    worker.join();
    QVERIFY(!client);
    // A refused connection is reported as notRunning, with a detail that says why.
    QCOMPARE(error.kind, ov::gui::ServiceFailure::notRunning);
    QVERIFY(!error.detail.isEmpty());
}

void MainFrameTest::deletingFromAListOfTheRightPaneTakesTheSelectedRow_data() {
    QTest::addColumn<QString>("list");
    QTest::newRow("a check in the measure's list") << QStringLiteral("check");
    QTest::newRow("a control value in the type's list") << QStringLiteral("control value");
    QTest::newRow("a measure of a device type") << QStringLiteral("type measure");
    QTest::newRow("a trap of a device type") << QStringLiteral("type trap");
}

void MainFrameTest::deletingFromAListOfTheRightPaneTakesTheSelectedRow() {
    QFETCH(QString, list);
    EditorFixture fixture;
    const auto& s = fixture.sample;
    qlm_snmp_config& config = *fixture.doc.config();
    CMainFrame frame(fixture.doc, true);
    COrvaneConfigView* view = frame.navigation();

    // Picks the row of `object` in a tree of the pane, as a click does.
    auto pickRow = [](QTreeWidget* tree, qlm_snmp_named_object* object) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).value<void*>() == object) {
                tree->setCurrentItem(*it);
                (*it)->setSelected(true);
                return true;
            }
        }
        return false;
    };

    if (list == QLatin1String("check")) {
        // A second check selected in the navigation first: the document's current check.
        view->SelectInDeviceList(s.measure);
        // A second check is added, so the document's current check differs from the row deleted
        // below.
        frame.runCommand(CommandId::AddNewCheck);
        qlm_snmp_measure_control_value* other = s.measure->check_at(s.measure->check_count() - 1);
        QCOMPARE(fixture.doc.selection().check, other);
        // Selecting the measure again brings the pane back with the measure's check list.
        view->SelectInDeviceList(s.measure);
        QTRY_COMPARE(frame.rightLayout(), RightLayout::Measure);
        CfrmControlValueList* pane = nullptr;
        QTRY_VERIFY((pane = frame.rightPane()->findChild<CfrmControlValueList*>()) != nullptr);
        QVERIFY(pickRow(pane->grid(), s.check));
        QVERIFY(frame.action(CommandId::DeleteCheck)->isEnabled());
        frame.action(CommandId::DeleteCheck)->trigger();
        // index_of gives -1 for an object no longer in the list: the picked check went and the
        // current one stayed.
        QCOMPARE(s.measure->checks().index_of(s.check), -1);
        QVERIFY(s.measure->checks().index_of(other) >= 0);
    } else if (list == QLatin1String("control value")) {
        // Another control value of the type selected in the tree first.
        qlm_snmp_control_value* other = addControlValue(frame, fixture);
        QVERIFY(other && other != s.controlValue);
        view->SelectInControlValueTree(s.measureType);
        QTRY_COMPARE(frame.rightLayout(), RightLayout::MeasureType);
        CfrmControlValueList* pane = nullptr;
        QTRY_VERIFY((pane = frame.rightPane()->findChild<CfrmControlValueList*>()) != nullptr);
        // The sample check uses the sample control value, so deleting that value must take exactly
        // one check.
        const int checks = s.measure->check_count();
        QVERIFY(pickRow(pane->grid(), s.controlValue));
        QVERIFY(frame.action(CommandId::DeleteControlValue)->isEnabled());
        frame.action(CommandId::DeleteControlValue)->trigger();
        QCOMPARE(config.control_values().index_of(s.controlValue), -1);
        QVERIFY(config.control_values().index_of(other) >= 0);
        // The sample's check went with its control value, nothing else did.
        QCOMPARE(s.measure->check_count(), checks - 1);
    } else {
        const bool traps = list == QLatin1String("type trap");
        qlm_snmp_named_item* item = traps ? static_cast<qlm_snmp_named_item*>(s.templateTrap)
                                          : static_cast<qlm_snmp_named_item*>(s.templateMeasure);
        const auto& items = traps ? s.deviceType->traps() : s.deviceType->measures();
        // Another item of the type selected in the tree first: the document's current one,
        // which selecting the type itself leaves in place.
        view->OpenGroup(NavGroup::DeviceTypes);
        view->SelectInDeviceTypeTree(s.deviceType);
        // Adding an item makes it the document's current one. The row picked below is a different
        // one.
        frame.runCommand(traps ? CommandId::AddTypeTrap : CommandId::AddTypeMeasure);
        const Selection& current = fixture.doc.selection();
        qlm_snmp_named_item* other =
            traps ? static_cast<qlm_snmp_named_item*>(current.trap)
                  : static_cast<qlm_snmp_named_item*>(current.templateMeasure);
        QVERIFY(other && other != item);
        view->SelectInDeviceTypeTree(s.deviceType);
        QTRY_COMPARE(frame.rightLayout(), RightLayout::DeviceType);
        CfrmMeasureAndTrapList* pane = nullptr;
        QTRY_VERIFY((pane = frame.rightPane()->findChild<CfrmMeasureAndTrapList*>()) != nullptr);
        // The menu, as a person opens it: nothing of the type's lists to delete yet.
        const CommandId remove = traps ? CommandId::DeleteTypeTrap : CommandId::DeleteTypeMeasure;
        QMenu* menu = frame.menu(MenuId::DeviceTypes);
        QVERIFY(menu);
        // With no row of the pane's list picked, the delete command of the type menu stays off
        // when the menu opens.
        emit menu->aboutToShow();
        QVERIFY(!frame.action(remove)->isEnabled());
        QVERIFY(pickRow(traps ? pane->trapTree() : pane->measureTree(), item));
        emit menu->aboutToShow();
        QVERIFY(frame.action(remove)->isEnabled());
        frame.action(remove)->trigger();
        // The row's item went, not the one the tree had made current.
        QCOMPARE(items.index_of(item), -1);
        QVERIFY(items.index_of(other) >= 0);
    }
    QVERIFY(fixture.doc.isModified());
}

void MainFrameTest::destructiveCommandsAskFirst_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("yes");
    QTest::newRow("device, Нет") << QStringLiteral("device") << false;
    QTest::newRow("device, Да") << QStringLiteral("device") << true;
    QTest::newRow("group with items, Нет") << QStringLiteral("group") << false;
    QTest::newRow("group with items, Да") << QStringLiteral("group") << true;
    QTest::newRow("device type with items, Нет") << QStringLiteral("type") << false;
    QTest::newRow("device type with items, Да") << QStringLiteral("type") << true;
    QTest::newRow("control value with checks, Нет") << QStringLiteral("control value") << false;
    QTest::newRow("control value with checks, Да") << QStringLiteral("control value") << true;
    // Nothing else goes with it: nothing to ask.
    QTest::newRow("control value without checks") << QStringLiteral("unused value") << true;
}

void MainFrameTest::destructiveCommandsAskFirst() {
    QFETCH(QString, what);
    QFETCH(bool, yes);
    EditorFixture fixture;
    const auto& s = fixture.sample;
    qlm_snmp_config& config = *fixture.doc.config();
    CMainFrame frame(fixture.doc, true);
    COrvaneConfigView* view = frame.navigation();
    // Devices are deleted with DeleteDevice; other branches change the command.
    CommandId command = CommandId::DeleteDevice;
    // Tells whether the object was removed, checked after the answer.
    std::function<bool()> gone;
    QString expected;
    if (what == QLatin1String("device")) {
        view->SelectInDeviceList(s.device);
        // The device's measures list can hold more than measures; only those that cast to
        // qlm_snmp_measure are counted. For example, one group and two measures count as 2.
        int measures = 0;
        for (const qlm_snmp_named_item* item : s.device->measures())
            measures += dynamic_cast<const qlm_snmp_measure*>(item) ? 1 : 0;
        expected = t("Удалить устройство «%1»? Вместе с ним будут удалены его показатели (%2), "
                     "ловушки (%3) и проверки контрольных значений (%4).")
                       .arg(toQString(s.device->name()))
                       .arg(measures)
                       .arg(s.device->trap_count())
                       .arg(s.measure->check_count());
        gone = [&] { return config.devices().index_of(s.device) < 0; };
    } else if (what == QLatin1String("group")) {
        view->SelectInDeviceTypeTree(s.typeGroup);
        command = CommandId::DeleteTypeMeasureGroup;
        // The expected text stops at the opening parenthesis, so startsWith leaves the item count
        // after it unchecked.
        expected = t("Удалить группу «%1»? Вместе с ней будет удалено всё, что в неё входит (")
                       .arg(toQString(s.typeGroup->name()));
        gone = [&] { return s.deviceType->measures().index_of(s.typeGroup) < 0; };
    } else if (what == QLatin1String("control value")) {
        // The sample's control value, checked on the sample device's measure.
        view->OpenGroup(NavGroup::ControlValues);
        view->SelectInControlValueTree(s.controlValue);
        command = CommandId::DeleteControlValue;
        expected = t("Удалить контрольное значение «%1»? Его используют проверки (1) на "
                     "устройствах (1); они будут удалены вместе с ним.")
                       .arg(toQString(s.controlValue->name()));
        gone = [&] {
            return config.control_values().index_of(s.controlValue) < 0 &&
                   s.measure->checks().index_of(s.check) < 0;
        };
    } else if (what == QLatin1String("unused value")) {
        auto* value = addControlValue(frame, fixture);
        QVERIFY(value && value != s.controlValue);
        view->SelectInControlValueTree(value);
        command = CommandId::DeleteControlValue;
        // Captured by value, since `value` is a local of this branch.
        gone = [&config, value] { return config.control_values().index_of(value) < 0; };
    } else {
        // A type no device uses, with a measure of its own.
        frame.runCommand(CommandId::AddDeviceType);
        auto* type = fixture.doc.selection().deviceType;
        QVERIFY(type && type != s.deviceType);
        frame.runCommand(CommandId::AddTypeMeasure);
        view->SelectInDeviceTypeTree(type);
        command = CommandId::DeleteDeviceType;
        expected =
            t("Удалить тип устройства «Новый тип устройства»? Вместе с ним будут удалены "
              "его показатели и группы (1) и ловушки (0).");
        gone = [&config, type] { return config.device_types().index_of(type) < 0; };
    }
    fixture.prompter.questions.clear();
    // The fixture's prompter answers confirmations with its SaveAnswer too: Yes confirms, No
    // declines.
    fixture.prompter.answer =
        yes ? DocumentPrompter::SaveAnswer::Yes : DocumentPrompter::SaveAnswer::No;
    QVERIFY(frame.action(command)->isEnabled());
    frame.action(command)->trigger();
    // An empty expected text means no question may be asked; the row with an unused value has
    // none.
    if (expected.isEmpty()) {
        QVERIFY2(fixture.prompter.questions.isEmpty(),
                 qPrintable(fixture.prompter.questions.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(fixture.prompter.questions.size(), 1);
        QVERIFY2(fixture.prompter.questions.front().startsWith(expected),
                 qPrintable(fixture.prompter.questions.front()));
    }
    // The object is gone only after "Да"; after "Нет" it stays.
    QCOMPARE(gone(), yes);
}

void MainFrameTest::commandsAreOfferedWhereTheyCanAct() {
    EditorFixture fixture;
    const auto& s = fixture.sample;
    CMainFrame frame(fixture.doc, true);
    COrvaneConfigView* view = frame.navigation();
    // Whether a context menu for the sample measure offers "Выбрать показатель(датчик)".
    auto selectOffered = [&](bool fromForm) {
        std::unique_ptr<QMenu> menu(
            frame.buildContextMenu(NavGroup::Devices, s.measure, &frame, fromForm));
        bool offered = false;
        // Actions are matched by the command id in data(), not by text.
        for (QAction* a : menu->actions())
            if (a->data().toInt() == int(CommandId::SelectMeasure))
                offered = a->isEnabled();
        return offered;
    };

    // "Протестировать оповещение" has nothing to do: never offered.
    view->OpenGroup(NavGroup::Notifications);
    view->SelectProfile(s.profile);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Notification);
    QVERIFY(frame.action(CommandId::DeleteProfile)->isEnabled());
    QVERIFY(!frame.action(CommandId::TestProfile)->isEnabled());
    {
        // A block of its own, so the menu is deleted before the next selection.
        std::unique_ptr<QMenu> menu(
            frame.buildContextMenu(NavGroup::Notifications, s.profile, &frame));
        for (QAction* a : menu->actions())
            if (a->data().toInt() == int(CommandId::TestProfile))
                QVERIFY(!a->isEnabled());
    }

    // A measure selected in the navigation: no list of the pane holds it, so "select" is off,
    // in the menu and in the navigation's context menu alike.
    view->OpenGroup(NavGroup::Devices);
    view->SelectInDeviceList(s.measure);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Measure);
    QVERIFY(!frame.action(CommandId::SelectMeasure)->isEnabled());
    // Neither the navigation's menu nor the check list's, which holds no measures, offers it.
    QVERIFY(!selectOffered(false));
    QVERIFY(!selectOffered(true));
    view->SelectInDeviceList(s.check);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Check);
    QVERIFY(!frame.action(CommandId::SelectCheckValue)->isEnabled());
    QVERIFY(frame.action(CommandId::DeleteCheck)->isEnabled());

    // The device's list of measures and traps carries them: a row selected there offers it.
    view->SelectInDeviceList(s.device);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Device);
    CfrmMeasureAndTrapList* pane = nullptr;
    QTRY_VERIFY((pane = frame.rightPane()->findChild<CfrmMeasureAndTrapList*>()) != nullptr);
    QVERIFY(!frame.action(CommandId::SelectTrap)->isEnabled());
    // The device form's list offers "select" through a form's context menu; the navigation's menu
    // does not.
    QVERIFY(selectOffered(true));
    QVERIFY(!selectOffered(false));
    // Making a trap row current enables SelectTrap and leaves SelectMeasure off.
    pane->trapTree()->setCurrentItem(pane->trapTree()->topLevelItem(0));
    QVERIFY(frame.action(CommandId::SelectTrap)->isEnabled());
    QVERIFY(!frame.action(CommandId::SelectMeasure)->isEnabled());
    frame.action(CommandId::SelectTrap)->trigger();
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Trap);
}

void MainFrameTest::editCommandsFollowTheFocusedField() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    frame.show();
    // The window is made active so setFocus takes effect and focus changes reach the edit actions.
    QApplication::setActiveWindow(&frame);
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QAction* cut = frame.action(CommandId::Cut);
    QAction* copy = frame.action(CommandId::Copy);
    QAction* paste = frame.action(CommandId::Paste);
    frame.navigation()->SelectInDeviceList(fixture.sample.device);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Device);
    QLineEdit* name = nullptr;
    QTRY_VERIFY((name = frame.rightPane()->findChild<QLineEdit*>(QStringLiteral("name"))) !=
                nullptr);
    // With the navigation tree focused there is no text to cut or copy.
    frame.navigation()->deviceList()->setFocus();
    QTRY_VERIFY(frame.navigation()->deviceList()->hasFocus());
    // The toolbar's buttons follow the focus without the Edit menu being opened.
    QVERIFY(!cut->isEnabled());
    QVERIFY(!copy->isEnabled());
    name->setFocus();
    QTRY_VERIFY(name->hasFocus());
    // Focus without a selection still leaves cut and copy off.
    name->deselect();
    QVERIFY(!cut->isEnabled());
    QVERIFY(!copy->isEnabled());
    name->selectAll();
    QVERIFY(cut->isEnabled());
    QVERIFY(copy->isEnabled());
    name->setReadOnly(true);
    // After the switch to read-only, the selection is dropped and made again so that the actions
    // are computed anew. With a read-only field, cut stays off while copy is on.
    name->selectAll();
    name->deselect();
    name->selectAll();
    QVERIFY(!cut->isEnabled());
    QVERIFY(copy->isEnabled());
    name->setReadOnly(false);
    // Paste follows the clipboard while the field keeps the focus.
    QApplication::clipboard()->clear();
    QVERIFY(!paste->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("10.0.0.9"));
    QTRY_VERIFY(paste->isEnabled());
    // Focus back in the tree turns copy and paste off again.
    frame.navigation()->deviceList()->setFocus();
    QTRY_VERIFY(!copy->isEnabled());
    QVERIFY(!paste->isEnabled());
}

void MainFrameTest::aClickOnACheckBoxTogglesPolling() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    // Large enough that the measure's row is laid out with room for the check box, the icon and
    // the text.
    frame.resize(1000, 700);
    frame.show();
    COrvaneConfigView* view = frame.navigation();
    qlm_snmp_measure* measure = fixture.sample.measure;
    view->SelectInDeviceList(measure);
    QTreeWidgetItem* item = view->FindListItem(measure);
    QVERIFY(item);
    QTreeWidget* list = view->deviceList();
    list->scrollToItem(item);
    const bool wasActive = measure->active() != 0;
    // The check box sits at the left of the item's row, before the icon and the text.
    const QRect row = list->visualItemRect(item);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = row;
    option.features |=
        QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    const QRect box =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QVERIFY(box.isValid());
    // A click at the indicator's centre must toggle activity, as the check box does.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    QTRY_COMPARE(measure->active() != 0, !wasActive);
    QCOMPARE(item->checkState(0), wasActive ? Qt::Unchecked : Qt::Checked);
    QVERIFY(fixture.doc.isModified());
    // A click on the name only selects.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 4, row.center().y()));
    QCOMPARE(measure->active() != 0, !wasActive);
}

void MainFrameTest::saveAndEmptyPaneSayWhatHappened() {
    EditorFixture fixture;
    CMainFrame frame(fixture.doc, false);
    // Nothing selected: the pane says what to do.
    auto* note = frame.rightPane()->findChild<QLabel*>(QStringLiteral("emptyNote"));
    QVERIFY(note);
    QCOMPARE(note->text(), t("Выберите объект слева, чтобы изменить его здесь."));

    auto* saved = frame.findChild<QLabel*>(QStringLiteral("savedNote"));
    QVERIFY(saved);
    QVERIFY(saved->text().isEmpty());
    // The note ends in a time of day, hh:mm:ss.
    const QRegularExpression savedAt(t("^Конфигурация сохранена в \\d\\d:\\d\\d:\\d\\d$"));
    fixture.doc.setModified(true);
    frame.action(CommandId::Save)->trigger();
    QCOMPARE(fixture.fake->count("SetConfig"), 1);
    QVERIFY2(savedAt.match(saved->text()).hasMatch(), qPrintable(saved->text()));

    // The note says when the server got what the editor shows: an edit since makes it untrue.
    fixture.doc.setModified(true);
    QVERIFY(saved->text().isEmpty());
    // A save made by another command ("Подключиться" saves first) notes it as well.
    QVERIFY(fixture.doc.save());
    QVERIFY2(savedAt.match(saved->text()).hasMatch(), qPrintable(saved->text()));
    // "Загрузить заново" after another client's save: the editor shows that client's
    // configuration now, which this editor never saved.
    qlm_snmp_config theirs;
    testing::buildSampleConfig(theirs);
    theirs.set_email_server("smtp.theirs.example.org");
    config_blob blob;
    QCOMPARE(theirs.serialize(blob), config_ok);
    fixture.fake->config = blob.written();
    // The prepared answer "Загрузить заново" makes the editor load the stored configuration
    // instead of saving.
    fixture.prompter.conflictAnswer = DocumentPrompter::ConflictAnswer::Reload;
    fixture.doc.setModified(true);
    frame.action(CommandId::Save)->trigger();
    // One conflict question. Afterwards the editor holds the other client's e-mail server.
    QCOMPARE(fixture.prompter.conflicts.size(), 1);
    QCOMPARE(fixture.doc.config()->email_server(), std::string("smtp.theirs.example.org"));
    QVERIFY2(saved->text().isEmpty(), qPrintable(saved->text()));
}

void MainFrameTest::everyTextFieldRefusesCharactersOutsideTheCodePage_data() {
    QTest::addColumn<QString>("what");
    // The storage form in both its states: the files moved away (the folder field), and the
    // database (its connection fields).
    for (const char* what : {"device", "measure", "trap", "group", "check", "device type",
                             "type group", "type measure", "type trap", "control value",
                             "notification", "storage, files", "storage, database", "channels"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

void MainFrameTest::everyTextFieldRefusesCharactersOutsideTheCodePage() {
    QFETCH(QString, what);
    // The fixture builds the sample configuration and then sets the storage state the row asks
    // for.
    EditorFixture fixture([what](qlm_snmp_config& config) {
        testing::buildSampleConfig(config);
        if (what == QLatin1String("storage, files"))
            config.set_delete_obsolete_files(0);
        else if (what == QLatin1String("storage, database"))
            config.set_sql_storage(1);
    });
    const auto& s = fixture.sample;
    CMainFrame frame(fixture.doc, true);
    frame.show();
    QApplication::setActiveWindow(&frame);
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    COrvaneConfigView* view = frame.navigation();
    if (what == QLatin1String("device"))
        view->SelectInDeviceList(s.device);
    else if (what == QLatin1String("measure"))
        view->SelectInDeviceList(s.measure);
    else if (what == QLatin1String("trap"))
        view->SelectInDeviceList(s.trap);
    else if (what == QLatin1String("group"))
        view->SelectInDeviceList(s.group);
    else if (what == QLatin1String("check"))
        view->SelectInDeviceList(s.check);
    else if (what == QLatin1String("device type"))
        view->SelectInDeviceTypeTree(s.deviceType);
    else if (what == QLatin1String("type group"))
        view->SelectInDeviceTypeTree(s.typeGroup);
    else if (what == QLatin1String("type measure"))
        view->SelectInDeviceTypeTree(s.templateMeasure);
    else if (what == QLatin1String("type trap"))
        view->SelectInDeviceTypeTree(s.templateTrap);
    else if (what == QLatin1String("control value"))
        view->SelectInControlValueTree(s.controlValue);
    else if (what == QLatin1String("notification"))
        view->SelectProfile(s.profile);
    else if (what.startsWith(QLatin1String("storage")))
        QVERIFY(view->SelectSettingsEntry(SettingsEntry::Storage));
    else if (what == QLatin1String("channels"))
        QVERIFY(view->SelectSettingsEntry(SettingsEntry::Channels));
    // Waits for a form, then for the first form of the pane to be visible, before any field is
    // looked for.
    QTRY_VERIFY(frame.rightLayout() != RightLayout::Empty);
    QTRY_VERIFY(!frame.rightPane()->findChildren<CBitmapFrm*>().isEmpty());
    QTRY_VERIFY(frame.rightPane()->findChildren<CBitmapFrm*>().front()->isVisible());
    // Every channel of the profile switched on, so that its fields and lists take text.
    for (QCheckBox* flag : frame.rightPane()->findChildren<QCheckBox*>()) {
        if (flag->objectName().endsWith(QLatin1String("Flag")) && !flag->isChecked())
            flag->click();
    }

    // The Greek capital omega, which Windows-1251 cannot hold.
    const QChar omega(0x03A9);
    const QString message =
        t("«Ω» не вставлено: в кодировке, в которой конфигурация хранит "
          "тексты (Windows-1251), нет таких символов");
    // Typed key by key into `field` (which has the focus): the refused character is not
    // inserted, the reason shows in the status line, nothing is laid over another field of the
    // form, no dialog takes the keyboard, and the keys after it reach the field.
    auto refusedAsTyped = [&](QWidget* field, const QString& keys) {
        frame.statusBar()->clearMessage();
        fixture.prompter.errors.clear();
        typeKeys(field, keys);
        QTRY_COMPARE(frame.statusBar()->currentMessage(), message);
        // Only input widgets are checked, and neither the typed field nor its ancestors. Any
        // visible widget over one of them fails with both names and the covering widgets.
        for (QWidget* other : frame.rightPane()->findChildren<QWidget*>()) {
            const bool input =
                qobject_cast<QLineEdit*>(other) || qobject_cast<QPlainTextEdit*>(other) ||
                qobject_cast<QComboBox*>(other) || qobject_cast<QAbstractSpinBox*>(other);
            if (input && other != field && other->isVisible() && !other->isAncestorOf(field))
                QVERIFY2(widgetsOver(&frame, other).isEmpty(),
                         qPrintable(field->objectName() + QStringLiteral(" -> ") +
                                    other->objectName() + QStringLiteral(": ") +
                                    widgetsOver(&frame, other).join(QStringLiteral(", "))));
        }
        QVERIFY(fixture.prompter.errors.isEmpty());
        QCOMPARE(QApplication::focusWidget(), field);
        QVERIFY(!QApplication::activeModalWidget());
    };
    const QString typed = t("Агент Ω 2");
    QString withoutOmega = typed;
    // The same keys without the omega, to compare what the field ends with.
    withoutOmega.remove(omega);

    int fields = 0;
    for (QLineEdit* edit : frame.rightPane()->findChildren<QLineEdit*>()) {
        // The line of a number box or a list belongs to that control, and takes no letters.
        QWidget* owner = edit->parentWidget();
        if (qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner))
            continue;
        // Only fields a person could type in are tested.
        if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly())
            continue;
        ++fields;
        const QString before = edit->text();
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        edit->selectAll();
        refusedAsTyped(edit, typed);
        const QString shown = edit->text();
        QVERIFY2(!shown.contains(omega), qPrintable(edit->objectName()));
        // Exactly what the same keys give without the refused one (a number field takes
        // what it takes of them).
        edit->setText(before);
        edit->selectAll();
        typeKeys(edit, withoutOmega);
        QCOMPARE(shown, edit->text());
    }
    for (QPlainTextEdit* edit : frame.rightPane()->findChildren<QPlainTextEdit*>()) {
        if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly())
            continue;
        ++fields;
        const QString before = edit->toPlainText();
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        // The cursor goes to the end, so the typed text is appended and the result must be the old
        // text plus the keys without the omega.
        edit->moveCursor(QTextCursor::End);
        refusedAsTyped(edit, typed);
        QCOMPARE(edit->toPlainText(), before + withoutOmega);
        // A paste with such a character is taken back whole; what was typed before stays.
        QApplication::clipboard()->setText(t("Ω и ещё"));
        edit->paste();
        QCOMPARE(edit->toPlainText(), before + withoutOmega);
    }
    // The recipient lists: a line is typed in an editor that lives only while it is edited.
    for (CQLMOXEditList* list : frame.rightPane()->findChildren<CQLMOXEditList*>()) {
        if (!list->isEnabled())
            continue;
        ++fields;
        // newLine opens an in-place editor, named "lineEditor", in the list's viewport.
        list->newLine();
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = list->listView()->viewport()->findChild<QLineEdit*>(
                         QStringLiteral("lineEditor"))) != nullptr);
        editor->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        // The omega is refused and the rest of the keys stay in the editor.
        refusedAsTyped(editor, t("Ω@example.org"));
        QCOMPARE(editor->text(), t("@example.org"));
        // Return commits the line, which must then be in the list.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY2(list->lines().contains(t("@example.org")), qPrintable(list->objectName()));
    }
    if (what == QLatin1String("notification")) {
        // What the profile keeps is what the lists show: no recipient turned into "?".
        for (const auto* recipients : {&s.profile->mail_recipients(), &s.profile->sms_recipients(),
                                       &s.profile->voice_call_recipients()}) {
            QVERIFY2(std::find(recipients->begin(), recipients->end(), "@example.org") !=
                         recipients->end(),
                     qPrintable(QString::number(recipients->size())));
            for (const std::string& recipient : *recipients)
                QVERIFY2(recipient.find('?') == std::string::npos, recipient.c_str());
        }
    }
    // The cells of the device type's identification table are edited in place as well.
    if (auto* grid =
            frame.rightPane()->findChild<QTableWidget*>(QStringLiteral("identification"))) {
        ++fields;
        frame.rightPane()->findChild<QPushButton*>(QStringLiteral("addIdentification"))->click();
        const int row = grid->rowCount() - 1;
        grid->setCurrentCell(row, 1);
        grid->editItem(grid->item(row, 1));
        QLineEdit* editor = nullptr;
        // An immediately called lambda finds the visible line editor the grid opened in its
        // viewport. It returns null until the editor is there.
        QTRY_VERIFY((editor = [grid]() -> QLineEdit* {
                        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
                            if (e->isVisible())
                                return e;
                        return nullptr;
                    }()) != nullptr);
        editor->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        refusedAsTyped(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(grid->item(row, 1)->text(), withoutOmega);
        // The cell's text reaches the type's model at the same row.
        QCOMPARE(toQString(s.deviceType->oid_value_at(row)->text()), withoutOmega);
    }
    // Each row must have tested at least one field, so a row that found none fails.
    QVERIFY(fields > 0);
}

void MainFrameTest::deletingADeviceTypeOpensTheOneThatTakesItsPlace() {
    EditorFixture fixture;
    const auto& s = fixture.sample;
    CMainFrame frame(fixture.doc, true);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    COrvaneConfigView* view = frame.navigation();
    QTreeWidget* tree = view->deviceTypeTree();
    view->OpenGroup(NavGroup::DeviceTypes);
    // The new device type becomes the current one and is the type deleted next.
    frame.runCommand(CommandId::AddDeviceType);
    qlm_snmp_device_type* added = fixture.doc.selection().deviceType;
    QVERIFY(added && added != s.deviceType);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::DeviceType);

    // The command deletes the current type, the one just added; the sample type takes its place in
    // the tree.
    frame.runCommand(CommandId::DeleteDeviceType);
    QCOMPARE(fixture.doc.config()->device_types().index_of(added), -1);
    // The type the tree shows selected in its place is the one opened and acted on.
    QTreeWidgetItem* remaining = view->FindTreeItem(tree, s.deviceType);
    QVERIFY(remaining);
    QCOMPARE(tree->currentItem(), remaining);
    QCOMPARE(fixture.doc.selection().deviceType, s.deviceType);
    QTRY_COMPARE(frame.rightLayout(), RightLayout::DeviceType);
    // The pane is rebuilt once the command has returned.
    const auto shownName = [&frame] {
        auto* name = frame.rightPane()->findChild<QLineEdit*>(QStringLiteral("name"));
        return name ? name->text() : QString();
    };
    QTRY_COMPARE(shownName(), toQString(s.deviceType->name()));

    // After another group was used, a click on it opens it again.
    QVERIFY(view->SelectSettingsEntry(SettingsEntry::Storage));
    QTRY_COMPARE(frame.rightLayout(), RightLayout::Storage);
    view->OpenGroup(NavGroup::DeviceTypes);
    QTRY_VERIFY(tree->isVisible());
    // A real click on the row, after the tree was shown again, has to bring the type's form back.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(remaining).center());
    QTRY_COMPARE(frame.rightLayout(), RightLayout::DeviceType);
}

void MainFrameTest::aSelectionInTheNavigationKeepsTheKeyboardThere_data() {
    QTest::addColumn<QString>("what");
    for (const char* what : {"device type", "type measure", "type trap", "type group", "device",
                             "group", "measure", "control value", "storage", "users"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

void MainFrameTest::aSelectionInTheNavigationKeepsTheKeyboardThere() {
    QFETCH(QString, what);
    EditorFixture fixture;
    const auto& s = fixture.sample;
    CMainFrame frame(fixture.doc, true);
    frame.show();
    QApplication::setActiveWindow(&frame);
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    COrvaneConfigView* view = frame.navigation();
    QWidget* navigation = nullptr;
    std::function<void()> select;
    // The device-type rows share the device-type tree; the object is chosen by the row's name.
    if (what.startsWith(QLatin1String("type")) || what == QLatin1String("device type")) {
        view->OpenGroup(NavGroup::DeviceTypes);
        navigation = view->deviceTypeTree();
        qlm_snmp_named_object* object = what == QLatin1String("device type")
                                            ? static_cast<qlm_snmp_named_object*>(s.deviceType)
                                        : what == QLatin1String("type measure") ? s.templateMeasure
                                        : what == QLatin1String("type trap")
                                            ? static_cast<qlm_snmp_named_object*>(s.templateTrap)
                                            : s.typeGroup;
        select = [view, object] { view->SelectInDeviceTypeTree(object); };
    } else if (what == QLatin1String("control value")) {
        view->OpenGroup(NavGroup::ControlValues);
        navigation = view->controlValueTree();
        select = [view, &s] { view->SelectInControlValueTree(s.controlValue); };
    } else if (what == QLatin1String("storage") || what == QLatin1String("users")) {
        view->OpenGroup(NavGroup::Settings);
        navigation = view->settingsList();
        const SettingsEntry entry =
            what == QLatin1String("storage") ? SettingsEntry::Storage : SettingsEntry::Users;
        // Settings entries are selected through the settings list.
        select = [view, entry] { view->SelectSettingsEntry(entry); };
    } else {
        view->OpenGroup(NavGroup::Devices);
        navigation = view->deviceList();
        qlm_snmp_named_object* object =
            what == QLatin1String("device")  ? static_cast<qlm_snmp_named_object*>(s.device)
            : what == QLatin1String("group") ? static_cast<qlm_snmp_named_object*>(s.group)
                                             : s.measure;
        select = [view, object] { view->SelectInDeviceList(object); };
    }
    QTRY_VERIFY(navigation->isVisible());
    // The keyboard is put in the navigation first; the selection must leave it there.
    navigation->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), navigation);
    const RightLayout before = frame.rightLayout();
    select();
    // The layout changes once the selection's handler has returned, so the wait covers the pane's
    // rebuild.
    QTRY_VERIFY(frame.rightLayout() != before);
    QTRY_VERIFY(!frame.rightPane()->findChildren<CBitmapFrm*>().isEmpty());
    QTRY_VERIFY(frame.rightPane()->findChildren<CBitmapFrm*>().front()->isVisible());
    // Lets any focus change the new forms ask for happen before the focus is checked.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), navigation);
    // A key meant for the tree ("*" opens every branch) stays out of the form's fields.
    QTest::keyClick(navigation, '*');
    for (QLineEdit* edit : frame.rightPane()->findChildren<QLineEdit*>())
        QVERIFY2(!edit->text().contains(QLatin1Char('*')), qPrintable(edit->objectName()));
    // No field took the key, so the document is still unchanged.
    QVERIFY(!fixture.doc.isModified());
}

void MainFrameTest::aConfigurationWithoutAdministratorRightsIsRefused() {
    // The sample configuration with the administrator flag cleared: loading it must fail with one
    // error, and saving must be refused.
    EditorFixture fixture([](qlm_snmp_config& config) {
        testing::buildSampleConfig(config);
        config.set_administrator_flag(0);
    });
    QVERIFY(!fixture.loaded);
    QCOMPARE(fixture.prompter.errors.size(), 1);
    QVERIFY2(fixture.prompter.errors.front().startsWith(
                 t("У Вас недостаточно прав для запуска конфигуратора")),
             qPrintable(fixture.prompter.errors.front()));
    QVERIFY(!fixture.doc.canSave());
}

// QTEST_MAIN creates the QApplication the frames need and runs every slot in declaration order.
QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
