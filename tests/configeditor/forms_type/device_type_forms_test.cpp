// The device-type forms over the sample configuration: what each control writes into the
// device type, that every change marks the document, the OID rule of every OID field, the
// identification pairs and the trap variables as they reach the saved configuration.
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "configeditor/core/editing_operations.h"
#include "configeditor/forms/device_type_form.h"
#include "configeditor/forms/device_type_group_form.h"
#include "configeditor/forms/device_type_measure_form.h"
#include "configeditor/forms/device_type_trap_form.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

using namespace ov::editor;
using ov::editor::testing::EditorFixture;
using ov::gui::toQString;

namespace {

// The OID every OID field is given before its form opens. In `oidRule`, "1.3.6.1.4.1.9999" is the
// text expected before typing, and also after any refused entry.
const snmp_oid kStoredOid{1, 3, 6, 1, 4, 1, 9999};

// Rebuilds a configuration from the bytes the fake server received on save. It returns null
// whenever `deserialize` reports anything other than `config_ok`, so callers check the pointer
// before reading it.
std::unique_ptr<qlm_snmp_config> readBlob(const Bytes& bytes) {
    auto config = std::make_unique<qlm_snmp_config>();
    config_blob blob = config_blob::for_reading(bytes);
    if (config->deserialize(blob) != config_ok)
        return nullptr;
    return config;
}

// Linear search by id through the configuration's device types; null when no id matches. The id
// links the object edited in the document to its copy in a configuration reread from saved bytes.
qlm_snmp_device_type* typeById(qlm_snmp_config& config, int32_t id) {
    for (qlm_snmp_device_type* type : config.device_types())
        if (type->id() == id)
            return type;
    return nullptr;
}

// The person's typing: key by key where the text has only Latin letters, so the field's
// validator sees it; otherwise the text as an input method would put it.
void typeInto(QLineEdit* field, const QString& text) {
    // Selecting everything and pressing Delete empties the field through the keyboard path, so
    // typed text replaces the old value instead of joining it. With an empty `text` this leaves
    // the field empty, which `multiplierRefusal` relies on.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    // `latin` stays true only while every character is below 0x80. For example, "0,25" and
    // "1.3.6.x.1" are typed key by key, while "Коммутатор доступа" takes the `setText` branch.
    // Empty text counts as Latin and types nothing.
    bool latin = true;
    for (QChar c : text)
        latin = latin && c.unicode() < 0x80;
    if (latin) {
        QTest::keyClicks(field, text);
    } else {
        // `setText` alone does not emit `textEdited`, so the signal is emitted by hand to reach
        // the form's handlers as user input would.
        field->setText(text);
        emit field->textEdited(text);
    }
}

// `setCurrentIndex` does not emit `activated`, the signal of a user's choice, so it is emitted
// here with the same index.
void choose(QComboBox* choice, int index) {
    choice->setCurrentIndex(index);
    emit choice->activated(index);
}

// A form of the sample's device type, opened as the frame opens it.
template <typename Form>
std::unique_ptr<Form> openForm(EditorFixture& f) {
    // The selection names the sample's type, group, template measure and template trap before the
    // form is built and initialised. `formsWithoutTheirObject` skips this step and expects empty,
    // disabled fields.
    Selection& sel = f.doc.selection();
    sel.deviceType = f.sample.deviceType;
    sel.group = f.sample.typeGroup;
    sel.templateMeasure = f.sample.templateMeasure;
    sel.trap = f.sample.templateTrap;
    auto form = std::make_unique<Form>(f.host);
    form->OnInitialUpdate();
    return form;
}

// Finds a control by object name anywhere under the form. A missing name stops the whole run
// through `qFatal` instead of returning null, so callers dereference the result directly.
template <typename T>
T* child(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// One change a person can make on a form, and what it must have written.
struct Change {
    // Row tag of the data-driven test, and the name `openForm` lookups are reported under.
    const char* name;
    // Opens a form on the given fixture and performs the change. The returned form is kept alive
    // until the checks finish, so its pending edits can still be committed.
    std::function<std::unique_ptr<QWidget>(EditorFixture&)> make;
    // The object that the last `objectChanged` emission must carry for this change.
    std::function<qlm_snmp_named_object*(EditorFixture&)> object;
    // Reads the model after the commit and says whether the change arrived.
    std::function<bool(EditorFixture&)> written;
};

// The table of changes, built once and indexed by the data rows. Each entry takes the fixture as
// an argument, so every test row works on its own fresh `EditorFixture`.
const std::vector<Change>& changes() {
    using F = EditorFixture;
    // These four selectors return the sample object that each form edits, typed as the common
    // named-object pointer the spy reports.
    auto type = [](F& f) -> qlm_snmp_named_object* { return f.sample.deviceType; };
    auto group = [](F& f) -> qlm_snmp_named_object* { return f.sample.typeGroup; };
    auto measure = [](F& f) -> qlm_snmp_named_object* { return f.sample.templateMeasure; };
    auto trap = [](F& f) -> qlm_snmp_named_object* { return f.sample.templateTrap; };
    // A function-local static that captures nothing, so the same list serves both the data
    // function and every test row.
    static const std::vector<Change> list{
        {"type name",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceType>(f);
             typeInto(child<QLineEdit>(*form, "name"), QStringLiteral("Коммутатор доступа"));
             return form;
         },
         type, [](F& f) { return f.sample.deviceType->name() == "Коммутатор доступа"; }},
        {"type vendor",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceType>(f);
             typeInto(child<QLineEdit>(*form, "vendor"), QStringLiteral("Acme Networks"));
             return form;
         },
         type, [](F& f) { return f.sample.deviceType->vendor() == "Acme Networks"; }},
        {"type icon",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceType>(f);
             // The expectation equates combo index 3 with stored icon index 3, so the icon combo's
             // rows are taken in icon-index order.
             choose(child<QComboBox>(*form, "icon"), 3);
             return form;
         },
         type, [](F& f) { return f.sample.deviceType->icon_index() == 3; }},
        {"type detection function",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceType>(f);
             // `detection_function_one_wire` is used both as the combo index and as the expected
             // stored code, so this row needs the combo's order to match the codes.
             choose(child<QComboBox>(*form, "detection"), detection_function_one_wire);
             return form;
         },
         type,
         [](F& f) {
             return f.sample.deviceType->detection_function_code() == detection_function_one_wire;
         }},
        {"group icon",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceTypeGroup>(f);
             choose(child<QComboBox>(*form, "icon"), 2);
             return form;
         },
         group, [](F& f) { return f.sample.typeGroup->icon_index() == 2; }},
        {"group name",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceTypeGroup>(f);
             typeInto(child<QLineEdit>(*form, "name"), QStringLiteral("Вводы питания"));
             return form;
         },
         group, [](F& f) { return f.sample.typeGroup->name() == "Вводы питания"; }},
        {"measure type",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceTypeMeasure>(f);
             // Combo row 1 must store the configuration's `measure_types().at(1)`, which ties the
             // combo's order to the configuration's list of measure types.
             choose(child<QComboBox>(*form, "measureType"), 1);
             return form;
         },
         measure,
         [](F& f) {
             return f.sample.templateMeasure->measure_type() ==
                    f.doc.config()->measure_types().at(1);
         }},
        {"measure icon",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceTypeMeasure>(f);
             choose(child<QComboBox>(*form, "icon"), 4);
             return form;
         },
         measure, [](F& f) { return f.sample.templateMeasure->icon_index() == 4; }},
        {"measure name",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceTypeMeasure>(f);
             typeInto(child<QLineEdit>(*form, "name"), QStringLiteral("Ток нагрузки"));
             return form;
         },
         measure, [](F& f) { return f.sample.templateMeasure->name() == "Ток нагрузки"; }},
        {"measure multiplier in the user's locale",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceTypeMeasure>(f);
             // Under the Russian default locale set in `initTestCase`, the comma is the decimal
             // separator, so "0,25" must be read as 0.25.
             typeInto(child<QLineEdit>(*form, "multiplier"), QStringLiteral("0,25"));
             return form;
         },
         measure, [](F& f) { return f.sample.templateMeasure->multiplier() == 0.25; }},
        {"trap icon",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceTypeTrap>(f);
             choose(child<QComboBox>(*form, "icon"), 5);
             return form;
         },
         trap, [](F& f) { return f.sample.templateTrap->icon_index() == 5; }},
        {"trap name",
         [](F& f) -> std::unique_ptr<QWidget> {
             auto form = openForm<CfrmDeviceTypeTrap>(f);
             typeInto(child<QLineEdit>(*form, "name"), QStringLiteral("Возврат от батарей"));
             return form;
         },
         trap, [](F& f) { return f.sample.templateTrap->name() == "Возврат от батарей"; }},
        {"trap variable text source",
         [](F& f) -> std::unique_ptr<QWidget> {
             // The sample trap starts without variables, so one is appended (value source 0, OID
             // `kStoredOid`). Row 0 is then selected so the value-source combo edits that
             // variable.
             f.sample.templateTrap->append_value(
                 std::make_unique<qlm_snmp_trap_value_common>(900, "ups", 0, kStoredOid));
             auto form = openForm<CfrmDeviceTypeTrap>(f);
             child<QTableWidget>(*form, "variables")->selectRow(0);
             choose(child<QComboBox>(*form, "valueSource"), value_source_oid);
             return form;
         },
         trap,
         [](F& f) {
             return f.sample.templateTrap->value_at(0)->value_source_code() == value_source_oid;
         }},
    };
    return list;
}

// An OID field of one of the forms, with the object whose OID it edits.
struct OidField {
    // Owns the opened form; `field` points into it and is valid only while this member lives.
    std::unique_ptr<CBitmapFrm> form;
    QLineEdit* field = nullptr;
    // Reads the OID currently stored in the model object, captured by pointer when the field is
    // opened.
    std::function<snmp_oid()> stored;
};

// `which` picks one of four fields. Any text other than the first three names opens the
// trap-variable OID. Each branch stores `kStoredOid` before opening, so the field starts from
// known text.
OidField openOidField(EditorFixture& f, const QString& which) {
    OidField o;
    if (which == QLatin1String("system OID")) {
        auto* type = f.sample.deviceType;
        type->set_system_oid(kStoredOid);
        o.form = openForm<CfrmDeviceType>(f);
        o.field = child<QLineEdit>(*o.form, "sysOid");
        o.stored = [type] { return type->system_oid(); };
    } else if (which == QLatin1String("measure OID")) {
        auto* measure = f.sample.templateMeasure;
        measure->set_oid(kStoredOid);
        o.form = openForm<CfrmDeviceTypeMeasure>(f);
        o.field = child<QLineEdit>(*o.form, "oid");
        o.stored = [measure] { return measure->oid(); };
    } else if (which == QLatin1String("trap OID")) {
        auto* trap = f.sample.templateTrap;
        trap->set_oid(kStoredOid);
        o.form = openForm<CfrmDeviceTypeTrap>(f);
        o.field = child<QLineEdit>(*o.form, "oid");
        o.stored = [trap] { return trap->oid(); };
    } else {
        // `append_value` returns the appended variable. The lambda keeps that pointer, so `stored`
        // reads this variable even if rows are later selected differently.
        auto* variable = f.sample.templateTrap->append_value(
            std::make_unique<qlm_snmp_trap_value_common>(900, "ups", 0, kStoredOid));
        o.form = openForm<CfrmDeviceTypeTrap>(f);
        child<QTableWidget>(*o.form, "variables")->selectRow(0);
        o.field = child<QLineEdit>(*o.form, "variableOid");
        o.stored = [variable] { return variable->oid(); };
    }
    return o;
}

// 129 arcs of "1" joined by dots, for example "1.1.1…". `oidRule` expects this to be refused in
// all four fields.
QString longOid() {
    QStringList parts;
    for (int i = 0; i < 129; ++i)
        parts << QStringLiteral("1");
    return parts.join(QLatin1Char('.'));
}

}  // namespace

class DeviceTypeFormsTest : public QObject {
    Q_OBJECT

  private slots:
    // Sets the process-wide default locale to Russian, so number fields use a comma. For example,
    // 1.5 is shown as "1,50000" in `multiplierRefusal`.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // One data row per entry of `changes()`, tagged with its name and carrying its index into that
    // list.
    void everyChangeIsWrittenAndMarksTheDocument_data() {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < changes().size(); ++i)
            QTest::newRow(changes()[i].name) << int(i);
    }
    void everyChangeIsWrittenAndMarksTheDocument() {
        QFETCH(int, index);
        const Change& change = changes()[size_t(index)];
        EditorFixture f;
        QVERIFY(f.loaded);
        // The spy is created before the form opens, so any emission during opening or editing is
        // recorded. Only the last one is compared with the expected object.
        QSignalSpy changed(&f.doc, &EditorDocument::objectChanged);
        const std::unique_ptr<QWidget> form = change.make(f);
        // Writes edits that the forms still hold, such as typed line-edit text, before the model
        // is inspected.
        f.doc.commitPending();
        QVERIFY(change.written(f));
        QVERIFY(f.doc.isModified());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).value<qlm_snmp_named_object*>(), change.object(f));
        // A valid change must not raise any error through the prompter.
        QVERIFY(f.prompter.errors.isEmpty());
    }

    void oidRule_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        // Four rows per field. A valid OID is stored as typed, and a leading dot is dropped. Text
        // with a non-digit arc or with too many arcs is refused: one error is raised, and both the
        // field and the model keep `kStoredOid`.
        for (const char* field : {"system OID", "measure OID", "trap OID", "trap variable OID"}) {
            const QString name = QLatin1String(field);
            QTest::addRow("%s: valid", field)
                << name << QStringLiteral("1.3.6.1.4.1") << QStringLiteral("1.3.6.1.4.1") << false;
            QTest::addRow("%s: leading dot", field) << name << QStringLiteral(".1.3.6.1.2.1.1.2.0")
                                                    << QStringLiteral("1.3.6.1.2.1.1.2.0") << false;
            QTest::addRow("%s: invalid", field) << name << QStringLiteral("1.3.6.x.1")
                                                << QStringLiteral("1.3.6.1.4.1.9999") << true;
            QTest::addRow("%s: too long", field)
                << name << longOid() << QStringLiteral("1.3.6.1.4.1.9999") << true;
        }
    }
    void oidRule() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        EditorFixture f;
        OidField o = openOidField(f, field);
        // Precondition: the field shows the stored OID before anything is typed.
        QCOMPARE(o.field->text(), QStringLiteral("1.3.6.1.4.1.9999"));
        typeInto(o.field, typed);
        f.doc.commitPending();
        QCOMPARE(o.field->text(), shown);
        // The model's OID, turned back into text, must equal what the field shows, so the form and
        // the model cannot disagree.
        QCOMPARE(toQString(oid_to_text(o.stored())), shown);
        QCOMPARE(f.prompter.errors.size(), refused ? 1 : 0);
    }

    void identificationPairsReachTheSavedConfiguration() {
        EditorFixture f;
        qlm_snmp_device_type* type = f.sample.deviceType;
        type->append_oid_value(
            std::make_unique<qlm_snmp_oid_value>(snmp_oid{1, 3, 6, 1, 2, 1, 1, 5, 0}, "ups-1"));
        auto form = openForm<CfrmDeviceType>(f);
        // The form is shown and the test waits until its window is exposed before the
        // identification grid is used.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* grid = child<QTableWidget>(*form, "identification");
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("1.3.6.1.2.1.1.5.0"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("ups-1"));

        // "+" adds a pair and opens its OID for typing; the typed OID is written when the
        // document asks for pending edits (as it does before a save).
        child<QPushButton>(*form, "addIdentification")->click();
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(type->oid_value_count(), 2);
        QVERIFY(f.doc.isModified());
        // "+" is expected to have put a `QLineEdit` as the index widget on the new row's OID cell
        // (row 1, column 0). A null cast fails the test.
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(1, 0)));
        QVERIFY(editor);
        // Set without `textEdited`; the OID must still reach the cell and the model through
        // `commitPending`.
        editor->setText(QStringLiteral("1.3.6.1.2.1.1.1.0"));
        f.doc.commitPending();
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("1.3.6.1.2.1.1.1.0"));
        // Text cells are edited on the items directly. The save below proves both texts, including
        // the changed first one, reached the model.
        grid->item(1, 1)->setText(QStringLiteral("Смарт-ИБП 3000"));
        grid->item(0, 1)->setText(QStringLiteral("ups-2"));

        // A refused OID leaves the pair and its cell as they were.
        for (const QString& refused : {QStringLiteral("1.3..6"), QString()}) {
            // Both a malformed OID and an empty one are refused. The cell snaps back to the stored
            // OID, and each refusal adds one error, hence two.
            grid->item(0, 0)->setText(refused);
            QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("1.3.6.1.2.1.1.5.0"));
        }
        QCOMPARE(f.prompter.errors.size(), 2);

        // The save sends the configuration to the fake server; reading it back checks the order,
        // OIDs and texts of both pairs.
        QVERIFY(f.doc.save());
        auto saved = readBlob(f.fake->savedConfig);
        QVERIFY(saved);
        qlm_snmp_device_type* savedType = typeById(*saved, type->id());
        QVERIFY(savedType);
        QCOMPARE(savedType->oid_value_count(), 2);
        QCOMPARE(savedType->oid_value_at(0)->oid(), (snmp_oid{1, 3, 6, 1, 2, 1, 1, 5, 0}));
        QCOMPARE(savedType->oid_value_at(0)->text(), std::string("ups-2"));
        QCOMPARE(savedType->oid_value_at(1)->oid(), (snmp_oid{1, 3, 6, 1, 2, 1, 1, 1, 0}));
        QCOMPARE(savedType->oid_value_at(1)->text(), std::string("Смарт-ИБП 3000"));

        // "-" removes the selected pair; without a selection it removes nothing.
        grid->clearSelection();
        child<QPushButton>(*form, "deleteIdentification")->click();
        QCOMPARE(type->oid_value_count(), 2);
        QVERIFY(!f.doc.isModified());
        // Row 0 is the "ups-2" pair, so only the pair with OID 1.3.6.1.2.1.1.1.0 remains after the
        // delete and the second save.
        grid->selectRow(0);
        child<QPushButton>(*form, "deleteIdentification")->click();
        QCOMPARE(grid->rowCount(), 1);
        QVERIFY(f.doc.isModified());
        QVERIFY(f.doc.save());
        saved = readBlob(f.fake->savedConfig);
        savedType = typeById(*saved, type->id());
        QCOMPARE(savedType->oid_value_count(), 1);
        QCOMPARE(savedType->oid_value_at(0)->oid(), (snmp_oid{1, 3, 6, 1, 2, 1, 1, 1, 0}));
    }

    void trapVariableAddedEditedAndDeleted() {
        EditorFixture f;
        qlm_snmp_trap_common* trap = f.sample.templateTrap;
        auto form = openForm<CfrmDeviceTypeTrap>(f);
        auto* grid = child<QTableWidget>(*form, "variables");
        auto* name = child<QLineEdit>(*form, "variableName");
        auto* oid = child<QLineEdit>(*form, "variableOid");
        auto* source = child<QComboBox>(*form, "valueSource");
        // With no variables, the name, OID and source controls are disabled, and deleting does
        // nothing to the document.
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(!name->isEnabled() && !oid->isEnabled() && !source->isEnabled());
        form->OnDeleteTrapValue();
        QVERIFY(!f.doc.isModified());

        // Adding selects the new variable and enables its controls. Its default name is "assa",
        // and its source column reads "Значение".
        form->OnAddTrapValue();
        QCOMPARE(trap->value_count(), 1);
        QCOMPARE(grid->rowCount(), 1);
        QVERIFY(f.doc.isModified());
        QCOMPARE(form->selectedVariable(), trap->value_at(0));
        QVERIFY(name->isEnabled() && oid->isEnabled() && source->isEnabled());
        QCOMPARE(name->text(), QStringLiteral("assa"));
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("Значение"));

        typeInto(name, QStringLiteral("upsBatteryStatus"));
        typeInto(oid, QStringLiteral("1.3.6.1.4.1.318.1.1.1.2.1.1"));
        // Typed name and OID are committed before the source is changed; the grid row then shows
        // all three.
        f.doc.commitPending();
        choose(source, value_source_oid);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("upsBatteryStatus"));
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("1.3.6.1.4.1.318.1.1.1.2.1.1"));
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("Oid"));

        // Text typed for one variable stays with it when another row is selected.
        form->OnAddTrapValue();
        QCOMPARE(grid->rowCount(), 2);
        typeInto(name, QStringLiteral("upsLoad"));
        grid->selectRow(0);
        QCOMPARE(trap->value_at(1)->name(), std::string("upsLoad"));
        QCOMPARE(trap->value_at(0)->name(), std::string("upsBatteryStatus"));
        QCOMPARE(name->text(), QStringLiteral("upsBatteryStatus"));

        QVERIFY(f.doc.save());
        auto saved = readBlob(f.fake->savedConfig);
        QVERIFY(saved);
        const qlm_snmp_trap_common* savedTrap = nullptr;
        // The reread type's traps come as named items. The one whose id matches the sample trap is
        // cast to the trap type to read its variables.
        for (qlm_snmp_named_item* item : typeById(*saved, f.sample.deviceType->id())->traps())
            if (item->id() == trap->id())
                savedTrap = static_cast<qlm_snmp_trap_common*>(item);
        QVERIFY(savedTrap);
        QCOMPARE(savedTrap->value_count(), 2);
        QCOMPARE(savedTrap->value_at(0)->oid(),
                 (snmp_oid{1, 3, 6, 1, 4, 1, 318, 1, 1, 1, 2, 1, 1}));
        QCOMPARE(savedTrap->value_at(0)->value_source_code(), int32_t(value_source_oid));

        // Row 0 is still selected from above, so "upsBatteryStatus" is deleted and "upsLoad" moves
        // to index 0.
        form->OnDeleteTrapValue();
        QVERIFY(f.doc.isModified());
        QCOMPARE(trap->value_count(), 1);
        QCOMPARE(trap->value_at(0)->name(), std::string("upsLoad"));
        QCOMPARE(grid->rowCount(), 1);
        // The remaining row is selected explicitly before the last delete. Once no variable is
        // left, the name field is emptied and disabled.
        grid->selectRow(0);
        form->OnDeleteTrapValue();
        QCOMPARE(trap->value_count(), 0);
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(!name->isEnabled());
        QVERIFY(name->text().isEmpty());
    }

    // A form whose object is not selected shows nothing to edit and changes nothing.
    void formsWithoutTheirObject() {
        // Forms are built directly on the host without `openForm`, so no device type, group,
        // measure or trap is selected.
        EditorFixture f;
        std::vector<std::unique_ptr<CBitmapFrm>> forms;
        forms.push_back(std::make_unique<CfrmDeviceType>(f.host));
        forms.push_back(std::make_unique<CfrmDeviceTypeGroup>(f.host));
        forms.push_back(std::make_unique<CfrmDeviceTypeMeasure>(f.host));
        forms.push_back(std::make_unique<CfrmDeviceTypeTrap>(f.host));
        for (auto& form : forms) {
            form->OnInitialUpdate();
            for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
                QVERIFY(field->text().isEmpty());
                // `isEnabledTo` counts the field as disabled if it or any widget between it and
                // the form is disabled. This holds even though the forms are never shown.
                QVERIFY(!field->isEnabledTo(form.get()));
            }
        }
        // The casts follow the push order: index 0 holds `CfrmDeviceType`, index 3 holds
        // `CfrmDeviceTypeTrap`. Neither add may create anything without a selected object.
        static_cast<CfrmDeviceType*>(forms[0].get())->OnAddIdentification();
        static_cast<CfrmDeviceTypeTrap*>(forms[3].get())->OnAddTrapValue();
        f.doc.commitPending();
        QVERIFY(!f.doc.isModified());
        QCOMPARE(f.sample.deviceType->oid_value_count(), 0);
        QCOMPARE(f.sample.templateTrap->value_count(), 0);
    }

    // An emptied multiplier is no number: refused, the stored one shown again.
    void multiplierRefusal() {
        EditorFixture f;
        // With the Russian default locale, 1.5 is expected to appear as "1,50000".
        f.sample.templateMeasure->set_multiplier(1.5);
        auto form = openForm<CfrmDeviceTypeMeasure>(f);
        auto* field = child<QLineEdit>(*form, "multiplier");
        QCOMPARE(field->text(), QStringLiteral("1,50000"));
        // Empty text goes through `typeInto`'s keyboard branch and leaves the field empty. The
        // commit must refuse it, raise one error and restore "1,50000".
        typeInto(field, QString());
        f.doc.commitPending();
        QCOMPARE(f.prompter.errors.size(), 1);
        QCOMPARE(field->text(), QStringLiteral("1,50000"));
        QCOMPARE(f.sample.templateMeasure->multiplier(), 1.5);
    }
};

// `QTEST_MAIN` supplies `main`. The `.moc` include is needed because the `Q_OBJECT` class is
// declared in this source file.
QTEST_MAIN(DeviceTypeFormsTest)
#include "device_type_forms_test.moc"
