// The measure, trap and control-value forms over the sample configuration: what they show for
// their object and what each control writes into the model.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "configeditor/core/editing_operations.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/control_values_list_dialog.h"
#include "configeditor/forms/control_value_form.h"
#include "configeditor/forms/control_value_grid.h"
#include "configeditor/forms/control_value_list_form.h"
#include "configeditor/forms/form_catalog.h"
#include "configeditor/forms/measure_form.h"
#include "configeditor/forms/trap_form.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "standard/standard_strings.h"

using namespace ov::editor;
using namespace ov::editor::testing;
using Volume = qlm_snmp_measure_type_CounterVolume;

namespace {

// Exercises the editor's measure, trap and control-value forms against the sample configuration.
// Every test builds a fresh EditorFixture, which holds the document and the host. Most tests then
// point the document's selection at one object, build a form on the host and call OnInitialUpdate,
// and call show where visibility matters. They drive child widgets found by object name and check
// what reached the model and what the host recorded (menus, navigations, command targets). The
// helpers in the anonymous namespace act as a person would: choose emits activated, and
// typeAndLeave commits pending edits. The chooser tests schedule a polling timer before making the
// call that blocks in the dialog's modal loop.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Looks the widget up among all of the form's descendants by object name and type. qFatal stops
// the whole run when nothing matches, so a renamed or retyped control fails here rather than as a
// null pointer later.
template <typename T>
T* child(QWidget& form, const QByteArray& name) {
    T* widget = form.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name.constData());
    return widget;
}

// What a person does: pick an entry of a list.
void choose(QComboBox* combo, int position) {
    // setCurrentIndex emits currentIndexChanged but not activated, which Qt sends only for a
    // user's pick. Emitting activated by hand reaches the form slots wired to it, as a click
    // would.
    combo->setCurrentIndex(position);
    emit combo->activated(position);
}

// Types into a field and leaves it (the document asks for pending edits as focus loss does).
void typeAndLeave(EditorDocument& doc, QLineEdit* edit, const QString& text) {
    // Clearing by select-all and a Delete key event goes through the line edit's ordinary editing
    // path, so the insert below replaces the whole text instead of adding to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Typed as the person's edit (validated, textEdited), Cyrillic included.
    edit->insert(text);
    doc.commitPending();
}

// A counter measure added to the sample device, which brings its calc, speed and volume
// measures fed from it.
struct CounterChain {
    qlm_snmp_measure* counter = nullptr;
    // calc and speed stay null when addCounter finds no measure of that kind, so callers check
    // them before use.
    qlm_snmp_measure* calc = nullptr;
    qlm_snmp_measure* speed = nullptr;
};

// Adds the counter with a fresh id from the config, then scans every measure of the device for the
// calc and speed kinds. Items that are not qlm_snmp_measure, or that have no type, are skipped.
// When several measures share a kind, the last one in the device's order is kept.
CounterChain addCounter(EditorFixture& f) {
    qlm_snmp_config& c = *f.doc.config();
    CounterChain chain;
    chain.counter = f.sample.device->add_measure(
        std::make_unique<qlm_snmp_measure>(c.new_id(), "Октеты", 33, nullptr, snmp_oid{}, 1.0,
                                           c.find_measure_type(26), 0.0),
        c);
    for (qlm_snmp_named_item* item : f.sample.device->measures()) {
        auto* m = dynamic_cast<qlm_snmp_measure*>(item);
        if (!m || !m->measure_type())
            continue;
        if (m->measure_type()->kind() == kind_measure_type_CounterCalc)
            chain.calc = m;
        if (m->measure_type()->kind() == kind_measure_type_CounterSpeed)
            chain.speed = m;
    }
    return chain;
}

// A control value of the standard measure type with that id, selected for the form alone.
qlm_snmp_control_value* newControlValue(EditorFixture& f, int32_t typeId) {
    // The type is placed in the selection before createControlValue is called with the document
    // alone. The created object comes back in the result's select field, and it is cast there
    // without a check, so it must be a control value.
    f.doc.selection().measureType = f.doc.config()->find_measure_type(typeId);
    auto* value = static_cast<qlm_snmp_control_value*>(createControlValue(f.doc).select);
    f.doc.selection().controlValue = value;
    // Resetting the flag after creation leaves isModified to report only what the form writes
    // afterwards.
    f.doc.setModified(false);
    return value;
}

// The mode is set before OnInitialUpdate, so the form takes its object from the matching
// selection. Mode 0 reads the selected control value, and mode 1 reads the control value of the
// selected check. The form is shown because isVisible is false for any widget whose window was
// never shown.
std::unique_ptr<CfrmControlValue> showControlValue(EditorFixture& f, int fromCheck) {
    auto form = std::make_unique<CfrmControlValue>(f.host);
    form->setMode(fromCheck);
    form->OnInitialUpdate();
    form->resize(760, 260);
    form->show();
    return form;
}

// Whether the closed list shows `text` whole: the style draws it in the edit field, a pixel in
// from each side, after the icon when the entry has one.
bool showsWhole(const QComboBox& list, const QString& text, bool icon) {
    // The option is filled as the combo box fills it for painting (state, font, frame,
    // editability, icon size), so subControlRect returns the edit-field rectangle the style itself
    // uses.
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.frame = list.hasFrame();
    option.editable = list.isEditable();
    option.iconSize = list.iconSize();
    const QRect field = list.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, &list);
    // Example: a 120 px edit field with 16 px icons leaves 120 - 2 - (16 + 4) = 98 px for an entry
    // with an icon, and 118 px for one without.
    const int room = field.width() - 2 - (icon ? list.iconSize().width() + 4 : 0);
    // Text exactly as wide as the room still counts as whole.
    return list.fontMetrics().horizontalAdvance(text) <= room;
}

// Answers the chooser once it is open (the call that opens it blocks in its own loop): polls
// for the modal dialog, bounded, then lets `answer` act on it.
void whenChooserOpens(std::function<void(CdialogControlValuesList&)> answer) {
    // The timer and clock live on the heap because this function returns at once while the caller
    // goes on into a blocking call. The timeout handler frees both.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    // Each tick asks Qt for the active modal widget. Anything that is not the chooser dialog
    // counts as not yet open.
    QObject::connect(timer, &QTimer::timeout, [timer, clock, answer] {
        auto* dialog = qobject_cast<CdialogControlValuesList*>(QApplication::activeModalWidget());
        // Polling goes on for up to 10000 ms. After that the timer stops without calling answer,
        // so a chooser that never opens leaves the caller's recorded values at their defaults.
        if (!dialog && clock->elapsed() < 10000)
            return;
        // Stopping first keeps further ticks from firing. deleteLater is used because the timer is
        // still inside its own signal.
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (dialog)
            answer(*dialog);
    });
    // Ticks every 5 ms. The first tick can fire only once an event loop runs, which the dialog's
    // own modal loop provides.
    timer->start(5);
}

}  // namespace

// Qt Test runs the private slots as test functions in declaration order. A slot ending in _data
// supplies the rows for the slot of the same name.
class MeasureFormsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test function. Resetting the default locale to C undoes the Russian locale
    // that the scaling test sets, so every other test reads and prints numbers with a dot.
    void init() { QLocale::setDefault(QLocale::c()); }

    void activeTickStepsTheSourceChainAndNeverGoesBelowZero();
    void scalingIsForExpertsAndTypedNumbersAreChecked();
    void contactMeasureSwitchesTypeAndIcon();
    void trapProfileAndActivity();
    void controlValueFormShowsTheControlsOfItsKind_data();
    void controlValueFormShowsTheControlsOfItsKind();
    void controlValueFormShowsItsTextsWholeOnTheSmallScreen_data();
    void controlValueFormShowsItsTextsWholeOnTheSmallScreen();
    void floatThresholdTypedAndRefused();
    void arrayThresholdChosenByValueName();
    void volumeThresholdTakesUnitAndWholeMegabytes();
    void checkNameGoesToCheckAndControlValue();
    void profileChoiceAndDeletedProfile();
    void listOfAMeasureShowsItsChecksAndOpensThem();
    void listOfAMeasureTypeShowsItsControlValues();
    void anEmptyListSaysWhyAndHowToFillIt_data();
    void anEmptyListSaysWhyAndHowToFillIt();
    void chooserAddsACheckOfTheChosenControlValue();
    void chooserWithoutControlValuesAddsNothing();
    void catalogueMakesTheFormsWithTheirModes();
};

// Covers the measure form's active box on a speed measure fed by a calc measure, which in turn is
// fed by a counter. Ticking the box raises the active count of the whole chain, clearing it lowers
// the count, and a count already at zero stays there.
void MeasureFormsTest::activeTickStepsTheSourceChainAndNeverGoesBelowZero() {
    EditorFixture f;
    QVERIFY(f.loaded);
    const CounterChain chain = addCounter(f);
    QVERIFY(chain.calc && chain.speed);
    // All three measures start inactive, so the first click shows the step on each of them.
    for (qlm_snmp_measure* m : {chain.counter, chain.calc, chain.speed})
        m->set_active(0);
    f.doc.selection().measure = chain.speed;
    f.doc.setModified(false);

    CfrmMeasure form(f.host);
    form.OnInitialUpdate();
    auto* active = child<QCheckBox>(form, "activeCheck");
    QVERIFY(!active->isChecked());
    // The spy is created after OnInitialUpdate, so it counts only the notifications caused by the
    // clicks.
    QSignalSpy changed(&f.doc, &EditorDocument::objectChanged);

    active->click();
    QVERIFY(active->isChecked());
    QCOMPARE(chain.speed->active(), 1);
    QCOMPARE(chain.calc->active(), 1);
    QCOMPARE(chain.counter->active(), 1);
    QVERIFY(f.doc.isModified());
    // There is one objectChanged per measure whose active count changed: speed, calc and counter.
    QCOMPARE(changed.count(), 3);

    active->click();
    QVERIFY(!active->isChecked());
    QCOMPARE(chain.speed->active(), 0);
    QCOMPARE(chain.calc->active(), 0);
    QCOMPARE(chain.counter->active(), 0);

    // A source counted twice keeps its tick after one clear; its count never goes negative.
    chain.calc->set_active(2);
    f.doc.selection().measure = chain.calc;
    CfrmMeasure calcForm(f.host);
    calcForm.OnInitialUpdate();
    auto* calcActive = child<QCheckBox>(calcForm, "activeCheck");
    QVERIFY(calcActive->isChecked());
    // Example: calc at 2 drops to 1, still above zero, so the box stays ticked. The counter,
    // already at 0, is not lowered.
    calcActive->click();
    QCOMPARE(chain.calc->active(), 1);
    QVERIFY(calcActive->isChecked());
    // The second clear takes calc from 1 to 0, and the counter stays at 0 rather than going to -1.
    calcActive->click();
    QCOMPARE(chain.calc->active(), 0);
    QCOMPARE(chain.counter->active(), 0);
    QVERIFY(!calcActive->isChecked());
}

void MeasureFormsTest::scalingIsForExpertsAndTypedNumbersAreChecked() {
    EditorFixture f;
    qlm_snmp_measure* measure = f.sample.measure;
    QVERIFY(measure);
    f.doc.selection().measure = measure;
    measure->set_multiplier(1.0);

    // The inner scope destroys the non-expert form before a second form is built from the same
    // host with the flag set to true.
    f.host.expert = false;
    {
        CfrmMeasure form(f.host);
        form.OnInitialUpdate();
        form.show();
        QVERIFY(!child<QLineEdit>(form, "multiplierEdit")->isVisible());
        QVERIFY(!child<QLineEdit>(form, "adderEdit")->isVisible());
        // Not a contact measure: no type list.
        QVERIFY(!child<QComboBox>(form, "typeCombo")->isVisible());
    }

    f.host.expert = true;
    CfrmMeasure form(f.host);
    form.OnInitialUpdate();
    form.show();
    auto* multiplier = child<QLineEdit>(form, "multiplierEdit");
    auto* adder = child<QLineEdit>(form, "adderEdit");
    QVERIFY(multiplier->isVisible());
    // Under the C locale set by init, a multiplier of 1.0 prints without decimals.
    QCOMPARE(multiplier->text(), QStringLiteral("1"));

    // Each typed text is parsed to a double and committed. QCOMPARE on doubles uses Qt's fuzzy
    // comparison, so 0.01 matches.
    typeAndLeave(f.doc, multiplier, QStringLiteral("0.01"));
    QCOMPARE(measure->multiplier(), 0.01);
    typeAndLeave(f.doc, adder, QStringLiteral("-273.15"));
    QCOMPARE(measure->adder(), -273.15);

    // In a Russian locale the comma is the decimal sign; the model keeps the same double.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The same form now parses and prints with a comma, so no new form is needed after the locale
    // switch.
    typeAndLeave(f.doc, multiplier, QStringLiteral("2,5"));
    QCOMPARE(measure->multiplier(), 2.5);
    QCOMPARE(multiplier->text(), QStringLiteral("2,5"));

    // Something that is not a number is refused with a message; the field shows the kept value.
    typeAndLeave(f.doc, multiplier, QStringLiteral("1e"));
    // The refused text leaves the model at 2.5, and the field is rewritten from the model.
    QCOMPARE(measure->multiplier(), 2.5);
    QCOMPARE(multiplier->text(), QStringLiteral("2,5"));
    auto* message = child<QLabel>(form, "fieldMessage");
    QVERIFY(message->isVisible());
    // The message quotes the refused text, and it goes away once a valid number is committed.
    QVERIFY(message->text().contains(QStringLiteral("1e")));
    // Letters never get into the field at all.
    QTest::keyClicks(multiplier, QStringLiteral("x"));
    // The validator blocks the keystroke, so the text stays as it was without any commit.
    QCOMPARE(multiplier->text(), QStringLiteral("2,5"));
    typeAndLeave(f.doc, multiplier, QStringLiteral("3"));
    QVERIFY(!message->isVisible());
}

void MeasureFormsTest::contactMeasureSwitchesTypeAndIcon() {
    EditorFixture f;
    qlm_snmp_config& c = *f.doc.config();
    qlm_snmp_measure* measure = f.sample.measure;
    // Giving the measure a contact type and a set icon makes the type list appear, with the
    // current type at position 1 of its three entries.
    measure->set_measure_type(c.find_measure_type(30));
    measure->set_icon_index(56);
    f.doc.selection().measure = measure;
    f.doc.setModified(false);

    CfrmMeasure form(f.host);
    form.OnInitialUpdate();
    form.show();
    auto* type = child<QComboBox>(form, "typeCombo");
    QVERIFY(type->isVisible());
    QCOMPARE(type->count(), 3);
    QCOMPARE(type->currentIndex(), 1);
    QCOMPARE(type->itemText(0), u(ov::standard_text::kContacts));
    QCOMPARE(type->itemText(2), QStringLiteral("CNG"));

    // Picking another entry writes both the new type and that type's icon to the measure, and the
    // form's own icon follows the measure's.
    choose(type, 0);
    QCOMPARE(measure->measure_type()->id(), 16);
    QCOMPARE(measure->icon_index(), c.find_measure_type(16)->icon_index());
    QCOMPARE(form.formIconIndex(), measure->icon_index());
    QVERIFY(f.doc.isModified());
    choose(type, 2);
    QCOMPARE(measure->measure_type()->id(), 33);
    // The icon follows the chosen type each time; it does not return to the icon set before the
    // first switch.
    QCOMPARE(measure->icon_index(), 57);
}

void MeasureFormsTest::trapProfileAndActivity() {
    EditorFixture f;
    qlm_snmp_trap* trap = f.sample.trap;
    QVERIFY(trap && f.sample.profile);
    qlm_snmp_config& c = *f.doc.config();
    trap->set_alarm(f.sample.profile);
    trap->set_active(0);
    f.doc.selection().trap = trap;
    f.doc.setModified(false);

    {
        CfrmTrap form(f.host);
        form.OnInitialUpdate();
        auto* profile = child<QComboBox>(form, "profileCombo");
        // Position 0 of the profile list is the no-profile entry, so a profile at index i of the
        // configuration's alarms shows at position i + 1. Choosing 0 below clears the trap's
        // alarm.
        QCOMPARE(profile->currentIndex(), c.alarms().index_of(f.sample.profile) + 1);
        child<QCheckBox>(form, "activeCheck")->click();
        QCOMPARE(trap->active(), 1);
        QVERIFY(f.doc.isModified());
        choose(profile, 0);
        QCOMPARE(trap->alarm(), nullptr);
        choose(profile, 1);
        // Position 1 maps back to alarm_at(0).
        QCOMPARE(trap->alarm(), c.alarm_at(0));
        typeAndLeave(f.doc, child<QLineEdit>(form, "nameEdit"), u("Сеть пропала"));
        QCOMPARE(trap->name(), std::string("Сеть пропала"));
    }

    // A profile deleted from the configuration shows as none.
    f.doc.selection().profile = trap->alarm();
    // Deleting through the document operation removes the profile from the configuration that the
    // next form reads.
    deleteNotificationProfile(f.doc);
    CfrmTrap form(f.host);
    form.OnInitialUpdate();
    auto* profile = child<QComboBox>(form, "profileCombo");
    QCOMPARE(profile->currentIndex(), 0);
    QCOMPARE(profile->currentText(), u(text::kNoProfile));

    // A trap template selected in the type tree is not this form's object.
    f.doc.selection().trap = f.sample.templateTrap;
    CfrmTrap templateForm(f.host);
    templateForm.OnInitialUpdate();
    // The form holds no trap when the selected trap is a template.
    QCOMPARE(templateForm.trap(), nullptr);
}

// One row per measure type id, giving which controls of each half of the form are visible and
// whether the number field can be edited.
void MeasureFormsTest::controlValueFormShowsTheControlsOfItsKind_data() {
    QTest::addColumn<int>("typeId");
    QTest::addColumn<bool>("unit");
    QTest::addColumn<bool>("comparer");
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("numberEnabled");
    QTest::addColumn<bool>("valueName");
    QTest::addColumn<bool>("profile");
    // float and speed take a typed number. array swaps the number for a list of value names.
    // volume adds a unit. counter and calc show the number disabled, which is the only case where
    // the counter note applies.
    QTest::newRow("float") << 10 << false << true << true << true << false << true;
    QTest::newRow("speed") << 24 << false << true << true << true << false << true;
    QTest::newRow("array") << 16 << false << true << false << false << true << true;
    QTest::newRow("volume") << 25 << true << true << true << true << false << true;
    QTest::newRow("counter") << 26 << false << true << true << false << false << true;
    QTest::newRow("calc") << 23 << false << true << true << false << false << true;
}

// Built once for the file. Both the note label and the tooltip of the disabled number field must
// carry exactly this text.
static const QString kCounterNote = QString::fromUtf8(
    "Значение не задаётся: показания счётчика только растут. Контрольное значение задают для "
    "скорости или объёма, которые считаются из счётчика.");

void MeasureFormsTest::controlValueFormShowsTheControlsOfItsKind() {
    QFETCH(int, typeId);
    QFETCH(bool, unit);
    QFETCH(bool, comparer);
    QFETCH(bool, number);
    QFETCH(bool, numberEnabled);
    QFETCH(bool, valueName);
    QFETCH(bool, profile);
    EditorFixture f;
    newControlValue(f, typeId);
    auto form = showControlValue(f, 0);
    // The alarm half's controls have plain names, and the release half's have the same names with
    // a release prefix. Both halves must match the row.
    for (const char* side : {"", "release"}) {
        const auto name = [side](const char* base) {
            QByteArray n = QByteArray(side) + base;
            if (*side)
                n[7] = QChar::fromLatin1(n[7]).toUpper().toLatin1();
            return n;
        };
        QCOMPARE(child<QComboBox>(*form, name("unitCombo"))->isVisible(), unit);
        QCOMPARE(child<QComboBox>(*form, name("comparerCombo"))->isVisible(), comparer);
        auto* value = child<QLineEdit>(*form, name("valueEdit"));
        QCOMPARE(value->isVisible(), number);
        QCOMPARE(value->isEnabled(), numberEnabled);
        QCOMPARE(child<QComboBox>(*form, name("valueNameCombo"))->isVisible(), valueName);
        QCOMPARE(child<QComboBox>(*form, name("profileCombo"))->isVisible(), profile);
        // A value that shows but cannot be edited says why, on the field as well.
        if (number && !numberEnabled)
            QCOMPARE(value->toolTip(), kCounterNote);
        else
            QVERIFY(value->toolTip() != kCounterNote);
    }
    auto* note = child<QLabel>(*form, "counterNote");
    // There is one note for the whole form, not one per half, and it shows only for the counter
    // and calc rows.
    QCOMPARE(note->isVisible(), number && !numberEnabled);
    QCOMPARE(note->text(), kCounterNote);
}

void MeasureFormsTest::controlValueFormShowsItsTextsWholeOnTheSmallScreen_data() {
    QTest::addColumn<int>("typeId");
    QTest::newRow("float") << 10;
    QTest::newRow("array") << 30;
    QTest::newRow("volume") << 25;
    QTest::newRow("counter") << 26;
}

// At the width the right pane of the main window has on an 800x600 screen: "no notification"
// (what a new control value shows) and every entry of the other lists whole, without sideways
// scrolling. The four columns once shared the width equally and cut the notification list's
// text. The width is measured from the window with a device shown, as the counters' control
// values show only under a measure's check.
void MeasureFormsTest::controlValueFormShowsItsTextsWholeOnTheSmallScreen() {
    QFETCH(int, typeId);
    EditorFixture f;
    QVERIFY(f.loaded);
    // The frame lives only in the scope below. What is kept is the viewport width of its right
    // scroll area once a device is shown.
    int paneWidth = 0;
    {
        CMainFrame frame(f.doc, false);
        frame.resize(800, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Opening the device group and selecting the sample device brings up the layout whose pane
        // width is measured.
        frame.navigation()->OpenGroup(NavGroup::Devices);
        frame.navigation()->SelectInDeviceList(f.sample.device);
        // QTRY_VERIFY spins the event loop until the layout switches or the macro's timeout runs
        // out.
        QTRY_VERIFY(frame.rightLayout() == RightLayout::Device);
        // Posted layout requests are flushed so the viewport has its final width before it is
        // read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const auto* scroll = frame.findChild<QScrollArea*>(QStringLiteral("rightScroll"));
        QVERIFY(scroll);
        paneWidth = scroll->viewport()->width();
    }
    // Guards against measuring a pane with no real width. The message prints the width that was
    // found.
    QVERIFY2(paneWidth > 300, qPrintable(QString::number(paneWidth)));

    newControlValue(f, typeId);
    auto form = showControlValue(f, 0);
    form->resize(paneWidth, 260);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The form must be able to shrink to the pane; otherwise the pane would need sideways
    // scrolling.
    QVERIFY2(form->minimumSizeHint().width() <= paneWidth,
             qPrintable(QStringLiteral("the form needs %1 px, the pane has %2 px")
                            .arg(form->minimumSizeHint().width())
                            .arg(paneWidth)));
    // Waits until the resize takes effect, since the widths checked below depend on it.
    QTRY_COMPARE(form->width(), paneWidth);
    const QString none = u(text::kNoProfile);
    int profiles = 0;
    for (const QComboBox* list : form->findChildren<QComboBox*>()) {
        if (!list->isVisible())
            continue;
        const QString what =
            QStringLiteral("%1 at %2 px: ").arg(list->objectName()).arg(list->width());
        // The suffix matches both profileCombo and releaseProfileCombo. A new control value has no
        // profile, so each of these lists must show the no-profile text whole.
        if (list->objectName().endsWith(QLatin1String("rofileCombo"))) {
            ++profiles;
            QCOMPARE(list->currentText(), none);
            QVERIFY2(showsWhole(*list, none, false), qPrintable(what + none));
            continue;
        }
        QVERIFY(list->count() > 0);
        // Every entry is checked, not only the current one, because choosing any of them puts it
        // in the closed field. Icon room is reserved only for entries that have an icon.
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(showsWhole(*list, list->itemText(i), !list->itemIcon(i).isNull()),
                     qPrintable(what + list->itemText(i)));
    }
    // Exactly two profile lists, alarm and release, must have been visible.
    QCOMPARE(profiles, 2);
}

void MeasureFormsTest::floatThresholdTypedAndRefused() {
    EditorFixture f;
    qlm_snmp_control_value* value = newControlValue(f, 10);
    value->set_comparer(comparer_greater);
    // The threshold is stored as a little-endian double in the alarm value's bytes, and the form
    // shows it as 25.5.
    blob_le::put_double(value->alarm_value().data(), 25.5);
    auto form = showControlValue(f, 0);
    auto* edit = child<QLineEdit>(*form, "valueEdit");
    QCOMPARE(edit->text(), QStringLiteral("25.5"));
    QCOMPARE(child<QComboBox>(*form, "comparerCombo")->currentText(), u("больше"));

    typeAndLeave(f.doc, edit, QStringLiteral("30.0"));
    QCOMPARE(value->measure_type()->value_to_double(value->alarm_value()), 30.0);
    // The field is rewritten from the stored double, so 30.0 comes back as 30.
    QCOMPARE(edit->text(), QStringLiteral("30"));
    QVERIFY(f.doc.isModified());

    typeAndLeave(f.doc, child<QLineEdit>(*form, "releaseValueEdit"), QStringLiteral("-1.5e1"));
    // Exponent notation is accepted: -1.5e1 is stored as -15 in the release value.
    QCOMPARE(value->measure_type()->value_to_double(value->release_value()), -15.0);

    // A lone dot is not a number, so the stored 30 stays and the field message shows.
    typeAndLeave(f.doc, edit, QStringLiteral("."));
    QCOMPARE(value->measure_type()->value_to_double(value->alarm_value()), 30.0);
    QCOMPARE(edit->text(), QStringLiteral("30"));
    QVERIFY(child<QLabel>(*form, "fieldMessage")->isVisible());
}

void MeasureFormsTest::arrayThresholdChosenByValueName() {
    EditorFixture f;
    qlm_snmp_control_value* value = newControlValue(f, 30);  // "LPG": two value names
    auto form = showControlValue(f, 0);
    auto* names = child<QComboBox>(*form, "valueNameCombo");
    QCOMPARE(names->count(), 2);
    QCOMPARE(names->itemText(0), u(ov::standard_text::kGasLeak));
    QCOMPARE(names->currentIndex(), 0);
    // Choosing value name position 1 stores the integer 1 as the four little-endian bytes of the
    // alarm value. The release value keeps 0 until its own list is used.
    choose(names, 1);
    QCOMPARE(value->alarm_value().size(), size_t{4});
    QCOMPARE(blob_le::get_i32(value->alarm_value().data()), 1);
    QCOMPARE(blob_le::get_i32(value->release_value().data()), 0);
    choose(child<QComboBox>(*form, "releaseValueNameCombo"), 1);
    QCOMPARE(blob_le::get_i32(value->release_value().data()), 1);
    QVERIFY(f.doc.isModified());
}

void MeasureFormsTest::volumeThresholdTakesUnitAndWholeMegabytes() {
    EditorFixture f;
    qlm_snmp_control_value* value = newControlValue(f, 25);
    // A stored period record with unit code 4 and amount 700 makes the form show the week unit and
    // 700.
    Volume::period_record stored;
    stored.unit_code = 4;  // weeks
    stored.amount = 700;
    value->alarm_value() = stored.to_bytes();
    auto form = showControlValue(f, 0);
    auto* unit = child<QComboBox>(*form, "unitCombo");
    auto* edit = child<QLineEdit>(*form, "valueEdit");
    QCOMPARE(unit->currentText(), u(text::kUnitWeek));
    QCOMPARE(edit->text(), QStringLiteral("700"));
    // A new block's unit code (2) is the hour in the model's codes.
    QCOMPARE(child<QComboBox>(*form, "releaseUnitCombo")->currentText(), u(text::kUnitHour));

    // The amount and the unit are committed separately, and the record read back holds both:
    // amount 1500 and code 3 for list position 3.
    typeAndLeave(f.doc, edit, QStringLiteral("1500"));
    choose(unit, 3);  // "День"
    Volume::period_record now = Volume::period_record::from_bytes(value->alarm_value());
    QCOMPARE(now.amount, int64_t{1500});
    QCOMPARE(now.unit_code, 3);
    // A fraction cannot be typed into the megabytes.
    QTest::keyClicks(edit, QStringLiteral(".,-"));
    // The megabyte field's validator refuses the dot, the comma and the minus sign, so the text
    // stays 1500.
    QCOMPARE(edit->text(), QStringLiteral("1500"));
}

void MeasureFormsTest::checkNameGoesToCheckAndControlValue() {
    EditorFixture f;
    qlm_snmp_measure_control_value* check = f.sample.check;
    QVERIFY(check);
    f.doc.selection().measure = f.sample.measure;
    f.doc.selection().check = check;
    // In mode 1 the form takes the control value of the selected check and shows the check's icon.
    auto form = showControlValue(f, 1);
    QCOMPARE(form->controlValue(), check->control_value());
    QCOMPARE(form->formIconIndex(), check->icon_index());
    // Two notifications are expected, one for the check and one for its control value, since both
    // take the name.
    QSignalSpy changed(&f.doc, &EditorDocument::objectChanged);
    typeAndLeave(f.doc, child<QLineEdit>(*form, "nameEdit"), u("Перегрев батарей"));
    QCOMPARE(check->name(), std::string("Перегрев батарей"));
    QCOMPARE(check->control_value()->name(), std::string("Перегрев батарей"));
    QCOMPARE(changed.count(), 2);

    // With no check selected the form stays empty and its controls change nothing.
    f.doc.selection().check = nullptr;
    // With no check in the selection, the form holds no control value and its name field stays
    // empty.
    auto empty = showControlValue(f, 1);
    QCOMPARE(empty->controlValue(), nullptr);
    QVERIFY(child<QLineEdit>(*empty, "nameEdit")->text().isEmpty());
}

void MeasureFormsTest::profileChoiceAndDeletedProfile() {
    EditorFixture f;
    qlm_snmp_control_value* value = newControlValue(f, 10);
    qlm_snmp_alarm* profile = f.sample.profile;
    auto form = showControlValue(f, 0);
    auto* alarm = child<QComboBox>(*form, "profileCombo");
    // The position is offset by one past the no-profile entry at position 0.
    const int position = f.doc.config()->alarms().index_of(profile) + 1;
    choose(alarm, position);
    QCOMPARE(value->alarm(), profile);
    choose(child<QComboBox>(*form, "releaseProfileCombo"), position);
    QCOMPARE(value->release_alarm(), profile);
    choose(alarm, 0);
    QCOMPARE(value->alarm(), nullptr);

    // The release side still holds the profile when the profile is deleted, yet a form built
    // afterwards shows none there.
    f.doc.selection().profile = profile;
    deleteNotificationProfile(f.doc);
    auto reloaded = showControlValue(f, 0);
    QCOMPARE(child<QComboBox>(*reloaded, "releaseProfileCombo")->currentText(),
             u(text::kNoProfile));
}

void MeasureFormsTest::listOfAMeasureShowsItsChecksAndOpensThem() {
    EditorFixture f;
    qlm_snmp_measure* measure = f.sample.measure;
    qlm_snmp_measure_control_value* check = f.sample.check;
    QVERIFY(measure && check);
    check->set_enabled(1);
    check->set_release_enabled(1);
    f.doc.selection().measure = measure;

    CfrmControlValueList form(f.host);
    form.setMode(1);
    form.OnInitialUpdate();
    QTreeWidget* grid = form.grid();
    // There are ten columns in measure mode. Column 2 shows the active text for an enabled check,
    // and column 6 does so for an enabled release.
    QCOMPARE(grid->columnCount(), 10);
    QCOMPARE(grid->headerItem()->text(6), u(text::kColumnReleaseActivity));
    QCOMPARE(grid->topLevelItemCount(), measure->check_count());
    QTreeWidgetItem* row = grid->topLevelItem(0);
    // Each row carries its check, which controlValueRowObject reads back. The first row is the
    // sample check.
    QCOMPARE(controlValueRowObject(row), check);
    QCOMPARE(row->text(0), ov::gui::toQString(check->control_value()->name()));
    QCOMPARE(row->text(2), u(text::kActive));
    QCOMPARE(row->text(6), u(text::kActive));
    QVERIFY(!row->icon(0).isNull());

    // Making a row current selects its check in the document and makes it the host's command
    // target.
    grid->setCurrentItem(row);
    QCOMPARE(f.doc.selection().selectedObject, check);
    QCOMPARE(f.host.commandTargets.back(), check);

    // A context menu on a row asks the host for the Devices menu aimed at that check.
    emit grid->customContextMenuRequested(grid->visualItemRect(row).center());
    QCOMPARE(f.host.menus.size(), size_t{1});
    QCOMPARE(f.host.menus[0].menu, MenuId::Devices);
    QCOMPARE(f.host.menus[0].target, check);

    // A double click clears the selection and asks the host to navigate to the check under its
    // measure.
    emit grid->itemDoubleClicked(row, 0);
    QCOMPARE(f.doc.selection().selectedObject, nullptr);
    QCOMPARE(f.host.navigations.size(), size_t{1});
    QCOMPARE(f.host.navigations[0].first, check);
    QCOMPARE(f.host.navigations[0].second, measure);

    // RemoveObjectRow takes out only the row. The check stays with the measure, so the row count
    // ends one below check_count.
    form.RemoveObjectRow(check);
    QCOMPARE(grid->topLevelItemCount(), measure->check_count() - 1);
}

void MeasureFormsTest::listOfAMeasureTypeShowsItsControlValues() {
    EditorFixture f;
    // A volume control value with amount 1500 and the greater comparer; its unit code keeps the
    // record's default.
    qlm_snmp_control_value* volume = newControlValue(f, 25);
    Volume::period_record record;
    record.amount = 1500;
    volume->alarm_value() = record.to_bytes();
    volume->set_comparer(comparer_greater);

    CfrmControlValueList form(f.host);
    form.setMode(0);
    form.OnInitialUpdate();
    form.resize(700, 300);
    form.show();
    QTreeWidget* grid = form.grid();
    QCOMPARE(grid->topLevelItemCount(), 1);
    QTreeWidgetItem* row = grid->topLevelItem(0);
    // In type mode, column 3 shows the comparer, column 4 the threshold amount, and column 2 stays
    // empty.
    QCOMPARE(row->text(3), u("больше"));
    QCOMPARE(row->text(4), QStringLiteral("1500"));
    QVERIFY(row->text(2).isEmpty());
    grid->setCurrentItem(row);
    // Opens the current row's control value, which is navigated to with no measure as the second
    // element.
    form.OnSelectControlValue();
    QCOMPARE(f.host.navigations.size(), size_t{1});
    QCOMPARE(f.host.navigations[0].first, volume);
    QCOMPARE(f.host.navigations[0].second, nullptr);

    // With no row the context menu is the type's.
    grid->setCurrentItem(nullptr);
    // A point near the bottom of the viewport lies below the only row, so no row is under it.
    emit grid->customContextMenuRequested(QPoint(2, grid->viewport()->height() - 2));
    QCOMPARE(f.host.menus.back().menu, MenuId::ControlValues);
    // With no row under the point, the menu targets the selected measure type.
    QCOMPARE(f.host.menus.back().target, f.doc.selection().measureType);
}

void MeasureFormsTest::anEmptyListSaysWhyAndHowToFillIt_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("checks of a measure") << 1;
    QTest::newRow("control values of a type") << 0;
}

void MeasureFormsTest::anEmptyListSaysWhyAndHowToFillIt() {
    QFETCH(int, mode);
    EditorFixture f;
    qlm_snmp_measure* measure = f.sample.measure;
    QVERIFY(measure->check_count() > 0);
    f.doc.selection().measure = measure;
    f.doc.selection().measureType = measure->measure_type();
    // The expected note names the measure in mode 1 and its type in mode 0, with the commands that
    // fill each list substituted into the text.
    const QString name =
        ov::gui::toQString(mode == 1 ? measure->name() : measure->measure_type()->name());
    const QString why =
        mode == 1 ? u(text::kNoChecksOfMeasure)
                        .arg(name, u(text::kCmdAddCheckFromList), u(text::kCmdAddNewCheck))
                  : u(text::kNoControlValuesOfType).arg(name, u(text::kCmdCreateControlValue));

    CfrmControlValueList form(f.host);
    form.setMode(mode);
    form.OnInitialUpdate();
    form.resize(700, 300);
    form.show();
    QTreeWidget* grid = form.grid();
    QVERIFY(grid->topLevelItemCount() > 0);
    // Reads the note only while it is visible; a missing or hidden note counts as no text.
    const auto shownNote = [&form]() -> QString {
        auto* note = form.findChild<QLabel*>(QStringLiteral("emptyNote"));
        return note && note->isVisible() ? note->text() : QString();
    };
    QCOMPARE(shownNote(), QString());

    // The rows go as the document deletes their objects; the last one leaves the reason.
    while (grid->topLevelItemCount() > 0)
        form.RemoveObjectRow(controlValueRowObject(grid->topLevelItem(0)));
    // The note appears only once the last row is gone.
    QCOMPARE(shownNote(), why);
}

void MeasureFormsTest::chooserAddsACheckOfTheChosenControlValue() {
    EditorFixture f;
    qlm_snmp_measure* measure = f.sample.measure;
    qlm_snmp_control_value* chosen = f.sample.controlValue;
    QVERIFY(measure && chosen && chosen->measure_type() == measure->measure_type());
    f.doc.selection().measure = measure;
    f.doc.setModified(false);
    // Recorded so that the new check can be found at index before.
    const int before = measure->check_count();

    // Each default is the opposite of the expected outcome, so a chooser that never opened fails
    // the checks below.
    int rows = -1;
    bool okBeforeChoice = true;
    bool noteShown = true;
    // Registered before the blocking call, so the handler runs inside the chooser's modal loop.
    whenChooserOpens([&](CdialogControlValuesList& dialog) {
        rows = dialog.grid()->topLevelItemCount();
        QCOMPARE(dialog.windowTitle(), u(text::kChooseControlValue));
        // OK must be disabled until a row is current.
        okBeforeChoice = dialog.findChild<QPushButton*>(QStringLiteral("ok"))->isEnabled();
        auto* empty = dialog.findChild<QLabel*>(QStringLiteral("emptyNote"));
        noteShown = empty && empty->isVisible();
        dialog.grid()->setCurrentItem(dialog.grid()->topLevelItem(0));
        dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    // Blocks until the scheduled answer closes the dialog.
    const EditResult result = addCheckFromChooser(f.doc, nullptr);
    QVERIFY(rows >= 1);
    QVERIFY(!okBeforeChoice);
    QVERIFY(!noteShown);
    QVERIFY(result.changed);
    QCOMPARE(measure->check_count(), before + 1);
    // The new check is appended after the existing ones and refers to the first row's control
    // value, which the test expects to be the sample one.
    QCOMPARE(measure->check_at(before)->control_value(), chosen);
    QVERIFY(f.doc.isModified());

    // Cancel adds nothing.
    whenChooserOpens([](CdialogControlValuesList& dialog) {
        dialog.grid()->setCurrentItem(dialog.grid()->topLevelItem(0));
        dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    // Cancel, even after a row was picked, reports no change and leaves the count at before + 1.
    QVERIFY(!addCheckFromChooser(f.doc, nullptr).changed);
    QCOMPARE(measure->check_count(), before + 1);
}

void MeasureFormsTest::chooserWithoutControlValuesAddsNothing() {
    EditorFixture f;
    qlm_snmp_measure* measure = f.sample.measure;
    // A type no control value has.
    measure->set_measure_type(f.doc.config()->find_measure_type(20));
    f.doc.selection().measure = measure;
    const int before = measure->check_count();
    // These values pass only if the chooser opened and its handler recorded them.
    int rows = -1;
    bool okOffered = true;
    QString note;
    whenChooserOpens([&](CdialogControlValuesList& dialog) {
        rows = dialog.grid()->topLevelItemCount();
        // The empty list says why and where a control value is made; "Добавить" has nothing
        // to add.
        okOffered = dialog.findChild<QPushButton*>(QStringLiteral("ok"))->isEnabled();
        if (auto* empty = dialog.findChild<QLabel*>(QStringLiteral("emptyNote"));
            empty && empty->isVisible())
            note = empty->text();
        dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    QVERIFY(!addCheckFromChooser(f.doc, nullptr).changed);
    QCOMPARE(rows, 0);
    QVERIFY(!okOffered);
    // The chooser's note names the measure's type and the add-new-check command, while the list
    // form's note for the same case names the create-control-value command.
    QCOMPARE(note, u(text::kNoControlValuesOfType)
                       .arg(ov::gui::toQString(measure->measure_type()->name()),
                            u(text::kCmdAddNewCheck)));
    QCOMPARE(measure->check_count(), before);
}

void MeasureFormsTest::catalogueMakesTheFormsWithTheirModes() {
    EditorFixture f;
    // Each created form is owned here by a unique_ptr. The casts check that the id gave the
    // expected class and, for the two forms that take a mode, that the mode arrived.
    std::unique_ptr<QWidget> measure(makeForm({FormId::Measure}, f.host, nullptr));
    QVERIFY(qobject_cast<CfrmMeasure*>(measure.get()));
    std::unique_ptr<QWidget> trap(makeForm({FormId::Trap}, f.host, nullptr));
    QVERIFY(qobject_cast<CfrmTrap*>(trap.get()));
    std::unique_ptr<QWidget> value(makeForm({FormId::ControlValue, 0}, f.host, nullptr));
    QCOMPARE(qobject_cast<CfrmControlValue*>(value.get())->fromCheck(), 0);
    std::unique_ptr<QWidget> list(makeForm({FormId::ControlValueList, 0}, f.host, nullptr));
    QCOMPARE(qobject_cast<CfrmControlValueList*>(list.get())->measureMode(), 0);
}

// Builds the application object the widgets need and runs the test functions.
QTEST_MAIN(MeasureFormsTest)
#include "measure_forms_test.moc"
