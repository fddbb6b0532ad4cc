// The device form, the group form and the measure-and-trap lists over a loaded sample
// document: what they load, what reaches the model and when, and what they ask of the frame.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/fill_combos.h"
#include "configeditor/forms/frm_device.h"
#include "configeditor/forms/frm_group.h"
#include "configeditor/forms/frm_measure_and_trap_list.h"
#include "configeditor/forms_device/detection_script.h"
#include "configeditor/support/editor_fixture.h"

using namespace ov::editor;
using namespace ov::editor::testing;

namespace {

// Looks a child widget up by type and object name and returns null when none matches, so a test
// that dereferences the result without a QVERIFY depends on the form having built that widget.
template <typename T>
T* child(QWidget& form, const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
}

// Typing as a person does (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* field, const QString& text) {
    // Sends one click per character, with the character as the event text and Qt::Key_unknown as
    // the key, so Cyrillic text goes through the line edit's normal key handling; a selection is
    // replaced by the first character.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Delivers a focus-out event straight to the field without moving real focus; in these tests that
// event is the moment a form writes pending text to the model.
void loseFocus(QWidget* field) {
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(field, &out);
}

// A device form over the fixture's selected device, as the frame shows it.
std::unique_ptr<CfrmDevice> deviceForm(EditorFixture& fixture, qlm_snmp_device* device) {
    // The selection is set before the form is constructed and initialised because OnInitialUpdate
    // is where the form loads its fields; a null device gives the empty form that
    // formWithoutDeviceChangesNothing checks.
    fixture.doc.selection().device = device;
    auto form = std::make_unique<CfrmDevice>(fixture.host);
    form->OnInitialUpdate();
    return form;
}

// Reads column 0 of top-level rows only, so children of group rows are left out; itemTrees relies
// on this to show that an item sits at the root.
QStringList topTexts(const QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

}  // namespace

// Every slot builds its own EditorFixture, so nothing done to the document or the prompter carries
// over to the next test; each row of a _data slot gets a fresh run.
class DeviceFormsTest : public QObject {
    Q_OBJECT

  private slots:
    void deviceFieldsLoad();
    void typedTextReachesTheModelOnFocusLoss_data();
    void typedTextReachesTheModelOnFocusLoss();
    void readPeriodTakesWholeSecondsFromOne();
    void typeChoiceRebuildsTheDevice_data();
    void typeChoiceRebuildsTheDevice();
    void replacingAWorkingDeviceAsksFirst_data();
    void replacingAWorkingDeviceAsksFirst();
    void formWithoutDeviceChangesNothing();
    void groupName();
    void itemTrees();
    void itemTreesOfADeviceType();
    void itemTreeSelectionOpenAndMenu();
};

// The community and the period are changed in the model before the form is built, so the
// comparisons prove the form shows current model values and that Cyrillic text survives the UTF-8
// conversion.
void DeviceFormsTest::deviceFieldsLoad() {
    EditorFixture fixture;
    QVERIFY(fixture.loaded);
    qlm_snmp_device* device = fixture.sample.device;
    device->set_read_community("секрет");
    device->set_read_period(45);
    auto form = deviceForm(fixture, device);

    QCOMPARE(form->caption(), QString::fromUtf8(text::kDeviceCaption));
    QCOMPARE(child<QLineEdit>(*form, "address")->text(), QStringLiteral("192.0.2.10"));
    QCOMPARE(child<QLineEdit>(*form, "community")->text(), QString::fromUtf8("секрет"));
    QCOMPARE(child<QLineEdit>(*form, "name")->text(),
             QString::fromUtf8("ИБП серверной № 1, корпус Б, второй этаж"));
    QCOMPARE(child<QSpinBox>(*form, "period")->value(), 45);
    auto* types = child<QComboBox>(*form, "deviceType");
    // The combo is expected to hold one entry per device type of the configuration, no more and no
    // fewer.
    QCOMPARE(types->count(), fixture.doc.config()->device_types().count());
    QCOMPARE(types->currentText(), QString::fromUtf8(fixture.sample.deviceType->name()));
    QCOMPARE(form->formIconIndex(), device->icon_index());
    QCOMPARE(child<QPushButton>(*form, "detect")->text(), QString::fromUtf8("Определить"));
    QCOMPARE(child<QPushButton>(*form, "detect")->toolTip(),
             QString::fromUtf8("Нажмите для тестирования и определения типа устройства. Все "
                               "контрольные значения устройства будут удалены."));
    // Loading marks nothing.
    QVERIFY(!fixture.doc.isModified());

    // A device without a type selects none.
    qlm_snmp_device* untyped = untypedDevice(*fixture.doc.config());
    QVERIFY(untyped);
    // A second form is built over the same fixture, so the selection now points at the untyped
    // device; the first form is not re-initialised.
    auto other = deviceForm(fixture, untyped);
    QCOMPARE(child<QComboBox>(*other, "deviceType")->currentIndex(), -1);
}

void DeviceFormsTest::typedTextReachesTheModelOnFocusLoss_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("address") << "address"
                             << "10.0.0.7";
    QTest::newRow("community") << "community" << QString::fromUtf8("частное");
    QTest::newRow("name") << "name" << QString::fromUtf8("Шкаф № 2");
}

// One run per field row; the same device and fixture setup serve all three fields.
void DeviceFormsTest::typedTextReachesTheModelOnFocusLoss() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    EditorFixture fixture;
    qlm_snmp_device* device = fixture.sample.device;
    auto form = deviceForm(fixture, device);
    auto* edit = form->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    // Picks the model getter that matches the row's field name; any name other than address or
    // community falls through to the device name.
    auto stored = [&] {
        const std::string& value = field == QLatin1String("address")     ? device->network_address()
                                   : field == QLatin1String("community") ? device->read_community()
                                                                         : device->name();
        return QString::fromUtf8(value.c_str());
    };
    const QString before = stored();

    // Selecting all first makes the typed text replace the field's content, so the stored value
    // can be compared with the typed text exactly.
    edit->selectAll();
    typeText(edit, typed);
    // Typing marks the document at once; the model waits for the focus to leave.
    QVERIFY(fixture.doc.isModified());
    QCOMPARE(stored(), before);
    loseFocus(edit);
    QCOMPARE(stored(), typed);
    QVERIFY(!form->editPending());

    // A focus loss without typing writes nothing.
    device->set_name("changed elsewhere");
    device->set_network_address("changed elsewhere");
    device->set_read_community("changed elsewhere");
    loseFocus(edit);
    QCOMPARE(stored(), QStringLiteral("changed elsewhere"));
}

// The period starts at 60 so that a refused entry and the value it snaps back to can be told
// apart.
void DeviceFormsTest::readPeriodTakesWholeSecondsFromOne() {
    EditorFixture fixture;
    qlm_snmp_device* device = fixture.sample.device;
    device->set_read_period(60);
    auto form = deviceForm(fixture, device);
    auto* period = child<QSpinBox>(*form, "period");
    // The spin box floor comes from the form's constant, while the error text below states that
    // floor as 1.
    QCOMPARE(period->minimum(), CfrmDevice::kMinReadPeriod);

    // 0 and letters are refused as typed; what is left is stored at each keystroke.
    period->selectAll();
    QTest::keyClicks(period, QStringLiteral("0"));
    QCOMPARE(device->read_period(), 60);
    QVERIFY(!fixture.doc.isModified());
    // Entered, it snaps back to the stored period, and the form says why.
    QVERIFY(fixture.prompter.errors.isEmpty());
    // QTRY_COMPARE polls while processing events, so the error may be reported after keyClick has
    // returned and still be caught.
    QTest::keyClick(period, Qt::Key_Return);
    QTRY_COMPARE(fixture.prompter.errors,
                 QStringList{QString::fromUtf8("Период опроса «0» не принят: введите целое число "
                                               "секунд не меньше 1. Оставлен период 60.")});
    QCOMPARE(period->value(), 60);
    QCOMPARE(device->read_period(), 60);
    period->selectAll();
    // The letter x is refused and each accepted keystroke is stored: after "4" the model holds 4
    // and after "5" it holds 45, which also marks the document.
    QTest::keyClicks(period, QStringLiteral("4x5"));
    QCOMPARE(period->text(), QStringLiteral("45"));
    QCOMPARE(device->read_period(), 45);
    QVERIFY(fixture.doc.isModified());
}

void DeviceFormsTest::typeChoiceRebuildsTheDevice_data() {
    QTest::addColumn<int>("defineResult");
    QTest::newRow("service defines the device") << 0;
    QTest::newRow("service finds nothing") << -1;
}

// The rows set the definition result the script returns: 0 means the service defines the device,
// and -1 means it finds nothing.
void DeviceFormsTest::typeChoiceRebuildsTheDevice() {
    QFETCH(int, defineResult);
    EditorFixture fixture;
    qlm_snmp_config& config = *fixture.doc.config();
    qlm_snmp_device* device = untypedDevice(config);
    QVERIFY(device);
    qlm_snmp_device_type* type = fixture.sample.deviceType;
    auto script = std::make_shared<DetectionScript>();
    script->defineResult = static_cast<int16_t>(defineResult);
    // The service's item ids start 100 above the configuration's next id and the last sequence 110
    // above it, away from the ids the loaded sample already uses.
    script->deviceData = serviceDevice(config, config.next_id() + 100, type->id(), "agent");
    script->lastSequence = static_cast<uint32_t>(config.next_id() + 110);
    fixture.doc.setWorkerClientFactory(scriptedFactory(script));

    auto form = deviceForm(fixture, device);
    auto* types = child<QComboBox>(*form, "deviceType");
    const int index = findComboObject(*types, type);
    QVERIFY(index >= 0);
    types->setCurrentIndex(index);
    // activated is emitted by hand because setCurrentIndex alone emits only currentIndexChanged;
    // the form reacts to activated.
    emit types->activated(index);  // runs the wait box modally until the service answered

    // A choice in the list asks only for a definition, never a detection, and the script records
    // the type id the form sent.
    QCOMPARE(script->defineCount(), 1);
    QCOMPARE(script->detectCount(), 0);
    QCOMPARE(script->definedTypeId, static_cast<int16_t>(type->id()));
    QCOMPARE(device->device_type(), type);
    if (defineResult >= 0) {
        QCOMPARE(itemNames(*device),
                 (std::vector<std::string>{"Датчик 1", "Датчик 2", "|", "Авария питания"}));
        QVERIFY(fixture.prompter.errors.isEmpty());
    } else {
        // The device keeps what the type gave it: the activity measure and the copies.
        QCOMPARE(device->measure_count(), 1 + type->measure_count());
        QCOMPARE(device->trap_count(), type->trap_count());
        QCOMPARE(fixture.prompter.errors.size(), 1);
    }
    QVERIFY(fixture.doc.isModified());
    // Either way the device's items were rebuilt: the frame must rebuild its navigation.
    QCOMPARE(fixture.host.typeChanges, std::vector<qlm_snmp_device*>{device});
}

void DeviceFormsTest::replacingAWorkingDeviceAsksFirst_data() {
    QTest::addColumn<bool>("detect");
    QTest::addColumn<bool>("yes");
    QTest::newRow("detect, cancelled") << true << false;
    QTest::newRow("detect, confirmed") << true << true;
    QTest::newRow("type choice, cancelled") << false << false;
    QTest::newRow("type choice, confirmed") << false << true;
}

// The rows cross the two ways of replacing a device's type with the two answers to the question.
void DeviceFormsTest::replacingAWorkingDeviceAsksFirst() {
    QFETCH(bool, detect);
    QFETCH(bool, yes);
    EditorFixture fixture;
    qlm_snmp_config& config = *fixture.doc.config();
    qlm_snmp_device* device = fixture.sample.device;
    qlm_snmp_device_type* type = fixture.sample.deviceType;
    const std::string name = device->name();
    const int items = device->measure_count();
    // items counts every entry of the measure list, while measures counts only the entries that
    // are qlm_snmp_measure, since the question quotes that narrower number; a group plus two
    // measures gives 3 and 2.
    int measures = 0;
    for (const qlm_snmp_named_item* item : device->measures())
        measures += dynamic_cast<const qlm_snmp_measure*>(item) ? 1 : 0;
    const int checks = fixture.sample.measure->check_count();
    QVERIFY(checks > 0);
    auto script = std::make_shared<DetectionScript>();
    script->detectedTypeId = static_cast<int16_t>(type->id());
    script->deviceData = serviceDevice(config, config.next_id() + 100, type->id(), "agent");
    script->lastSequence = static_cast<uint32_t>(config.next_id() + 110);
    fixture.doc.setWorkerClientFactory(scriptedFactory(script));
    // The prompter's canned answer decides the confirmation question; No plays the part of Cancel.
    fixture.prompter.answer =
        yes ? DocumentPrompter::SaveAnswer::Yes : DocumentPrompter::SaveAnswer::No;

    auto form = deviceForm(fixture, device);
    auto* types = child<QComboBox>(*form, "deviceType");
    // The index is recorded before anything changes, so the cancelled detection path can show that
    // the combo never moved.
    const int shownBefore = types->currentIndex();
    if (detect) {
        child<QPushButton>(*form, "detect")->click();
    } else {
        // Another type of the configuration, chosen in the list.
        auto* other = config.add_device_type(
            std::make_unique<qlm_snmp_device_type>(config.new_id(), "Другой тип", 15));
        form->OnInitialUpdate();
        const int index = findComboObject(*types, other);
        QVERIFY(index >= 0);
        types->setCurrentIndex(index);
        emit types->activated(index);
    }

    // The question names what goes: the name, the measures and the checks.
    QCOMPARE(fixture.prompter.questions.size(), 1);
    const QString question = fixture.prompter.questions.front();
    QVERIFY2(question.contains(QString::fromUtf8(name)), qPrintable(question));
    QVERIFY2(question.contains(QString::fromUtf8("показатели (%1)").arg(measures)),
             qPrintable(question));
    QVERIFY2(question.contains(QString::fromUtf8("проверки контрольных значений (%1)").arg(checks)),
             qPrintable(question));
    QVERIFY(question.startsWith(detect ? QString::fromUtf8("Определить тип устройства «")
                                       : QString::fromUtf8("Назначить устройству «")));
    if (!yes) {
        // Cancel changes nothing: no call to the service, the device and the list as they were.
        QCOMPARE(script->detectCount() + script->defineCount(), 0);
        QCOMPARE(device->name(), name);
        QCOMPARE(device->measure_count(), items);
        QCOMPARE(fixture.sample.measure->check_count(), checks);
        QCOMPARE(device->device_type(), type);
        // Detection leaves the combo where it was, whereas the list path had already moved it with
        // setCurrentIndex, so on cancel the form must put it back on the device's own type.
        QCOMPARE(types->currentIndex(), detect ? shownBefore : findComboObject(*types, type));
        QVERIFY(fixture.host.typeChanges.empty());
        return;
    }
    // Once confirmed, both paths end in exactly one definition call and one type-change
    // notification.
    QCOMPARE(script->defineCount(), 1);
    QCOMPARE(fixture.host.typeChanges, std::vector<qlm_snmp_device*>{device});
}

void DeviceFormsTest::formWithoutDeviceChangesNothing() {
    EditorFixture fixture;
    // With no device the fields are disabled; activated is emitted by hand past the disabled
    // combo, so the form itself must ignore it.
    auto form = deviceForm(fixture, nullptr);
    QVERIFY(!child<QLineEdit>(*form, "name")->isEnabled());
    QVERIFY(!child<QComboBox>(*form, "deviceType")->isEnabled());
    QCOMPARE(child<QComboBox>(*form, "deviceType")->currentIndex(), -1);
    emit child<QComboBox>(*form, "deviceType")->activated(0);
    QVERIFY(fixture.host.typeChanges.empty());
    QVERIFY(!fixture.doc.isModified());
}

// A group name follows the same rule as the device fields: typing marks the document at once, and
// the model changes only when focus leaves.
void DeviceFormsTest::groupName() {
    EditorFixture fixture;
    QVERIFY(fixture.sample.group);
    fixture.doc.selection().group = fixture.sample.group;
    CfrmGroup form(fixture.host);
    form.OnInitialUpdate();
    QCOMPARE(form.caption(), QString::fromUtf8(text::kGroupCaption));
    auto* name = child<QLineEdit>(form, "name");
    QCOMPARE(name->text(), QString::fromUtf8(fixture.sample.group->name()));
    QCOMPARE(form.formIconIndex(), fixture.sample.group->icon_index());

    // The sample group's name is expected to be the one in the comparison below until the
    // focus-out.
    name->selectAll();
    typeText(name, QString::fromUtf8("Вводы"));
    QVERIFY(fixture.doc.isModified());
    QCOMPARE(fixture.sample.group->name(), std::string("Батареи"));
    loseFocus(name);
    QCOMPARE(fixture.sample.group->name(), std::string("Вводы"));
}

void DeviceFormsTest::itemTrees() {
    EditorFixture fixture;
    qlm_snmp_device* device = fixture.sample.device;
    // An item whose group comes later in the list stays visible, at the root.
    auto lateGroup = std::make_unique<qlm_snmp_group_item>(9001, "Поздняя группа", 11);
    auto early = std::make_unique<qlm_snmp_measure>(9002, "Ранний датчик", 1, nullptr, snmp_oid{},
                                                    1.0, nullptr, 0.0);
    early->set_parent(lateGroup.get());
    device->append_measure_item(std::move(early));
    device->append_measure_item(std::move(lateGroup));
    fixture.doc.selection().device = device;

    CfrmMeasureAndTrapList form(fixture.host);
    // With mode 1 the owner is the selected device; itemTreesOfADeviceType shows that mode 0 takes
    // the selected device type even when a device is also selected.
    form.setMode(1);
    form.OnInitialUpdate();
    QCOMPARE(form.owner(), device);
    QTreeWidget* measures = form.measureTree();
    int shown = 0;
    // The iterator walks rows at every depth, so the count matches measure_count only if each
    // item, the early measure and the late group included, appears exactly once.
    for (QTreeWidgetItemIterator it(measures); *it; ++it)
        ++shown;
    QCOMPARE(shown, device->measure_count());
    // The sample's group holds its measure, expanded.
    QTreeWidgetItem* groupItem = nullptr;
    for (int i = 0; i < measures->topLevelItemCount(); ++i)
        if (CfrmMeasureAndTrapList::itemObject(measures->topLevelItem(i)) == fixture.sample.group)
            groupItem = measures->topLevelItem(i);
    QVERIFY(groupItem);
    QVERIFY(groupItem->childCount() >= 1);
    QVERIFY(groupItem->isExpanded());
    QVERIFY(topTexts(measures).contains(QString::fromUtf8("Ранний датчик")));
    QCOMPARE(topTexts(form.trapTree()).size(), device->trap_count());

    // RemoveObjectItem returns true when it found and removed the row, and false on the second
    // call because the row is gone; the model's trap count is untouched, so the tree has one row
    // fewer.
    QVERIFY(form.RemoveObjectItem(fixture.sample.trap));
    QCOMPARE(form.trapTree()->topLevelItemCount(), device->trap_count() - 1);
    QVERIFY(!form.RemoveObjectItem(fixture.sample.trap));
}

void DeviceFormsTest::itemTreesOfADeviceType() {
    EditorFixture fixture;
    fixture.doc.selection().deviceType = fixture.sample.deviceType;
    fixture.doc.selection().device = fixture.sample.device;
    CfrmMeasureAndTrapList form(fixture.host);
    form.setMode(0);
    form.OnInitialUpdate();
    QCOMPARE(form.owner(), fixture.sample.deviceType);
    int shown = 0;
    for (QTreeWidgetItemIterator it(form.measureTree()); *it; ++it)
        ++shown;
    QCOMPARE(shown, fixture.sample.deviceType->measure_count());
}

void DeviceFormsTest::itemTreeSelectionOpenAndMenu() {
    EditorFixture fixture;
    qlm_snmp_device* device = fixture.sample.device;
    fixture.doc.selection().device = device;
    CfrmMeasureAndTrapList form(fixture.host);
    form.OnInitialUpdate();

    // The focus alone makes a tree's first item current; the selection stays where it was.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(form.measureTree(), &in);
    QVERIFY(fixture.doc.selection().selectedObject == nullptr);

    QTreeWidgetItem* measureItem = nullptr;
    for (QTreeWidgetItemIterator it(form.measureTree()); *it; ++it)
        if (CfrmMeasureAndTrapList::itemObject(*it) == fixture.sample.measure)
            measureItem = *it;
    QVERIFY(measureItem);
    // Making a row current by code pushes the measure, the selected object and the measure's
    // parent group into the selection.
    form.measureTree()->setCurrentItem(measureItem);
    const Selection& selection = fixture.doc.selection();
    QCOMPARE(selection.measure, fixture.sample.measure);
    QCOMPARE(selection.selectedObject, fixture.sample.measure);
    QCOMPARE(selection.group, fixture.sample.measure->parent());
    // The menu and the toolbar follow the row, as after a selection in the navigation.
    QVERIFY(!fixture.host.commandTargets.empty());
    QCOMPARE(fixture.host.commandTargets.back(), fixture.sample.measure);

    // A double-click and "Выбрать показатель(датчик)" open the measure in the navigation.
    emit form.measureTree()->itemDoubleClicked(measureItem, 0);
    QCOMPARE(fixture.host.navigations.size(), std::size_t{1});
    QCOMPARE(fixture.host.navigations.back().first, fixture.sample.measure);
    QCOMPARE(fixture.host.navigations.back().second, fixture.sample.device);
    QVERIFY(form.onFrameCommand(static_cast<int>(CommandId::SelectMeasure)));
    QCOMPARE(fixture.host.navigations.size(), std::size_t{2});
    QCOMPARE(fixture.host.navigations.back().first, fixture.sample.measure);
    // onFrameCommand returns false for commands the list does not handle, which leaves them to the
    // frame.
    QVERIFY(!form.onFrameCommand(static_cast<int>(CommandId::DeleteDevice)));

    // A right-click selects the trap under the cursor and offers its one command,
    // "Выбрать ловушку".
    QTreeWidget* traps = form.trapTree();
    // The resize gives the tree a size, so the first row has a rectangle inside the viewport whose
    // centre hits it.
    traps->resize(300, 200);
    QTreeWidgetItem* trapItem = traps->topLevelItem(0);
    QVERIFY(trapItem);
    const QPoint at = traps->visualItemRect(trapItem).center();
    emit traps->customContextMenuRequested(at);
    QCOMPARE(selection.trap, fixture.sample.trap);
    QCOMPARE(fixture.host.commandTargets.back(), fixture.sample.trap);
    QCOMPARE(fixture.host.commandMenus.size(), size_t{1});
    QCOMPARE(fixture.host.commandMenus.front().target, fixture.sample.trap);
    QCOMPARE(fixture.host.commandMenus.front().commands,
             std::vector<CommandId>{CommandId::SelectTrap});
    // The trap's menu goes through commandMenus with its single command, while menus stays empty
    // until the measure tree asks for the device menu below.
    QVERIFY(fixture.host.menus.empty());
    // The measure tree keeps the device menu.
    QTreeWidget* measures = form.measureTree();
    measures->resize(300, 200);
    emit measures->customContextMenuRequested(measures->visualItemRect(measureItem).center());
    QCOMPARE(fixture.host.menus.size(), size_t{1});
    QVERIFY(fixture.host.menus.front().menu == MenuId::Devices);
    // Selecting marks nothing.
    QVERIFY(!fixture.doc.isModified());
}

// QTEST_MAIN builds the application object the widgets need, and the moc include is required
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(DeviceFormsTest)
#include "device_forms_test.moc"
