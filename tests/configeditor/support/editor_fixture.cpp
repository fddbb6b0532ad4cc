/*
 * Builds the setup the editor tests share. buildSampleConfig makes the sample by running the
 * editor's own add commands on a throwaway document served by a fake client, then copies the
 * result out through serialization. The EditorFixture constructor serializes whatever its build
 * function made into a fresh fake client and loads its document from it. Loading makes new
 * objects, so findSampleObjects then looks up the sample objects again. ensureApplication creates
 * one QApplication with its settings in a temporary folder.
 */
#include "configeditor/support/editor_fixture.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "configeditor/core/default_config.h"
#include "configeditor/core/editing_operations.h"
#include "desktop/common/russian_locale.h"
#include "model/config_blob.h"

namespace ov::editor::testing {

namespace {

// Returns the first item of `kind` cast to T, or null when there is none. The static cast is right
// only because each call pairs a kind with its matching class.
template <typename T>
T* firstOfKind(const OwnedList<qlm_snmp_named_item>& items, int32_t kind) {
    for (qlm_snmp_named_item* item : items)
        if (item->kind() == kind)
            return static_cast<T*>(item);
    return nullptr;
}

// Copies by serializing and reading back. A failed serialization leaves `to` untouched, and the
// result of deserialize is not checked.
void copyConfig(const qlm_snmp_config& from, qlm_snmp_config& to) {
    config_blob blob;
    if (from.serialize(blob) != config_ok)
        return;
    // The reading blob is made over exactly the bytes that were written.
    config_blob reading = config_blob::for_reading(blob.written());
    to.deserialize(reading);
}

// The shipped icon lists from the build's program folder, so forms show real icons; empty
// when the tests run without it.
Bytes shippedIconList(const char* name) {
    // The file is OV_TEST_BIN_DIR, a slash and `name`. A file that cannot be opened gives empty
    // bytes, and the document then has no icons.
    QFile file(qEnvironmentVariable("OV_TEST_BIN_DIR") + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

}  // namespace

void ensureApplication() {
    // These are static because QApplication keeps argc and argv and needs them valid for its whole
    // life.
    static int argc = 1;
    static char name[] = "editor_tests";
    static char* argv[] = {name, nullptr};
    // Only the first call creates the application; later calls, and test programs that already
    // made one, change nothing.
    if (!QApplication::instance()) {
        // The frames keep the certificates the tests trust in a settings file of their own.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Offscreen is the default only when the environment names no platform.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* app = new QApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("OrvaneTest"));
        // As the program starts: Russian dates whatever the system locale.
        gui::installRussianLocale(*app);
    }
}

void buildSampleConfig(qlm_snmp_config& config) {
    // The sample is made with the editor's own commands, so it is what a user would make.
    auto client = std::make_unique<FakeServiceClient>();
    // The fake client serves a configuration that holds only the standard measure types, so the
    // sample starts from what a new configuration holds.
    qlm_snmp_config standard;
    addStandardMeasureTypes(standard);
    config_blob blob;
    standard.serialize(blob);
    client->config = blob.written();
    RecordingPrompter prompter;
    EditorDocument doc(prompter);
    doc.setClient(std::move(client));
    // If the document fails to load, `config` is left as it was.
    if (!doc.load())
        return;
    qlm_snmp_config& c = *doc.config();
    Selection& sel = doc.selection();

    // Each add command reports the new object in `.select`, and the casts rely on each command
    // making an object of that class. The selection is updated after each step because the next
    // command adds under it: the group goes under the type, and the first template measure under
    // the group.
    auto* type = static_cast<qlm_snmp_device_type*>(addDeviceType(doc).select);
    type->set_name("ИБП серии «Смарт» с сетевой картой мониторинга");
    sel.deviceType = type;
    auto* typeGroup = static_cast<qlm_snmp_group_item*>(addTemplateMeasureGroup(doc).select);
    typeGroup->set_name("Батареи");
    sel.group = typeGroup;
    auto* templateMeasure = static_cast<qlm_snmp_measure_common*>(addTemplateMeasure(doc).select);
    templateMeasure->set_name("Температура батарейного отсека");
    // Clearing the group puts the second template measure directly under the device type.
    sel.group = nullptr;
    auto* second = static_cast<qlm_snmp_measure_common*>(addTemplateMeasure(doc).select);
    second->set_name("Напряжение на входе");
    auto* trap = static_cast<qlm_snmp_trap_common*>(addTemplateTrap(doc).select);
    trap->set_name("Переход на батареи");

    auto* device = static_cast<qlm_snmp_device*>(addDevice(doc).select);
    device->set_name("ИБП серверной № 1, корпус Б, второй этаж");
    device->set_network_address("192.0.2.10");
    // Giving the device its type is what gives it measures, so the first one can be found just
    // below.
    device->set_device_type(type, c);
    sel.device = device;
    sel.measure = firstOfKind<qlm_snmp_measure>(device->measures(), kind_measure);
    // addNewControlValueForMeasure works on the selected measure. It runs only when the device got
    // a measure, so the sample has a check for findSampleObjects to find.
    if (sel.measure)
        addNewControlValueForMeasure(doc);

    auto* second_device = static_cast<qlm_snmp_device*>(addDevice(doc).select);
    second_device->set_name("Коммутатор ядра");
    second_device->set_network_address("192.0.2.20");
    // A device without a type is dropped when the configuration is read back, so it would
    // never reach the tests.
    second_device->set_device_type(type, c);

    auto* profile = static_cast<qlm_snmp_alarm*>(addNotificationProfile(doc).select);
    profile->set_name("Дежурная смена");
    // The result is copied out only after every command has run on the document's own
    // configuration.
    copyConfig(c, config);
}

SampleObjects findSampleObjects(qlm_snmp_config& config) {
    SampleObjects s;
    // Each sample object is the front of its list, and null when the list is empty.
    s.deviceType = config.device_types().empty() ? nullptr : config.device_types().front();
    if (s.deviceType) {
        s.typeGroup = firstOfKind<qlm_snmp_group_item>(s.deviceType->measures(), kind_group_item);
        s.templateMeasure =
            firstOfKind<qlm_snmp_measure_common>(s.deviceType->measures(), kind_measure_common);
        s.templateTrap = firstOfKind<qlm_snmp_trap_common>(s.deviceType->traps(), kind_trap_common);
    }
    s.device = config.devices().empty() ? nullptr : config.devices().front();
    if (s.device) {
        s.group = firstOfKind<qlm_snmp_group_item>(s.device->measures(), kind_group_item);
        // The loop prefers a measure that has a check. The first measure is taken, then replaced
        // by the first one whose check_count is above 0, whose first check becomes `check`. For
        // example, with A (no checks) and B (two checks), A is taken first, then B replaces it and
        // B's check 0 is kept. Once `check` is set, later measures are ignored.
        for (qlm_snmp_named_item* item : s.device->measures())
            if (item->kind() == kind_measure) {
                auto* measure = static_cast<qlm_snmp_measure*>(item);
                if (!s.measure || (!s.check && measure->check_count() > 0))
                    s.measure = measure;
                if (!s.check && measure->check_count() > 0)
                    s.check = measure->check_at(0);
            }
        s.trap = firstOfKind<qlm_snmp_trap>(s.device->traps(), kind_trap);
    }
    s.controlValue = config.control_values().empty() ? nullptr : config.control_values().front();
    // The measure type is read from the control value, so it is null whenever no control value
    // exists.
    s.measureType = s.controlValue ? s.controlValue->measure_type() : nullptr;
    s.profile = config.alarms().empty() ? nullptr : config.alarms().front();
    return s;
}

// The pointer to the fake is kept before ownership moves into the document, so tests can script it
// afterwards.
EditorFixture::EditorFixture(const std::function<void(qlm_snmp_config&)>& build) {
    auto client = std::make_unique<FakeServiceClient>();
    fake = client.get();
    qlm_snmp_config stored;
    build(stored);
    config_blob blob;
    stored.serialize(blob);
    fake->config = blob.written();
    fake->configIcn = shippedIconList("Orvane.icn");
    fake->configIcnBig = shippedIconList("Orvane.Bcn");
    fake->userId = 7;
    doc.setClient(std::move(client));
    // When loading fails, `loaded` stays false and every sample pointer stays null.
    loaded = doc.load();
    if (loaded)
        sample = findSampleObjects(*doc.config());
    // The load's own calls are cleared, so tests see only the calls they cause.
    fake->calls.clear();
}

}  // namespace ov::editor::testing
