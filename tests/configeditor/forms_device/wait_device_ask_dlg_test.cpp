// The detection box over a scripted service that every worker connection reaches: what the
// device becomes for each answer, that failures leave it as it was, and that Cancel closes
// the box at once while a late answer is dropped.
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/wait_device_ask_dlg.h"
#include "configeditor/forms_device/detection_script.h"
#include "configeditor/support/editor_fixture.h"

using namespace ov::editor;
using namespace ov::editor::testing;

namespace {

constexpr int kDeadline = 10000;

QString utf8(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

class WaitDeviceAskTest : public QObject {
    Q_OBJECT

  private slots:
    void answers_data();
    void answers();
    void cancelClosesAtOnceAndDropsTheLateAnswer();
};

void WaitDeviceAskTest::answers_data() {
    QTest::addColumn<int>("mode");    // DetectionMode
    QTest::addColumn<bool>("typed");  // the device has the sample type
    // "sample", "none", "unknown", "silent" (":port" the port the service names), "fails"
    QTest::addColumn<QString>("detected");
    QTest::addColumn<int>("defineResult");  // the service's result of the definition
    QTest::addColumn<bool>("connectFails");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("defineCalls");
    QTest::addColumn<QString>("error");  // a part of the message shown, "" for none

    const int detect = static_cast<int>(DetectionMode::Detect);
    const int define = static_cast<int>(DetectionMode::Define);
    QTest::newRow("found") << detect << false << "sample" << 0 << false << true << 1 << "";
    // The texts as the person reads them.
    QTest::newRow("not found, no type")
        << detect << false << "none" << 0 << false << false << 0
        << QString::fromUtf8(
               "Устройство по адресу 192.0.2.30 ответило, но его идентификатор "
               "(sysObjectID) не подходит ни к одному типу устройств конфигурации; служба "
               "записала этот идентификатор в свой журнал. Тип устройства можно выбрать "
               "вручную в списке «Тип устройства».");
    // The port is the one the service says it asked on (its setting for an address without
    // one), read as the 16 bits of an unsigned port.
    QTest::newRow("no answer, no type")
        << detect << false << "silent:40161" << 0 << false << false << 0
        << QString::fromUtf8(
               "Устройство не ответило: адрес 192.0.2.30, порт 40161, read community "
               "«public». Проверьте адрес, порт и read community, и что устройство "
               "включено и доступно с сервера.");
    // A silent device is not rebuilt from its own type either.
    QTest::newRow("no answer, own type not redefined")
        << detect << true << "silent:24161" << 0 << false << false << 0
        << QString::fromUtf8("Устройство не ответило: адрес 192.0.2.10, порт 24161");
    // A service that does not say which port it asked: none is named.
    QTest::newRow("no answer, port not told")
        << detect << false << "silent" << 0 << false << false << 0
        << QString::fromUtf8(
               "Устройство не ответило: адрес 192.0.2.30, read community «public». Проверьте "
               "адрес, порт и read community, и что устройство включено и доступно с сервера.");
    QTest::newRow("not found, own type kept")
        << detect << true << "none" << 0 << false << true << 1 << "";
    QTest::newRow("unknown type id, no type")
        << detect << false << "unknown" << 0 << false << false << 0
        << QString::fromUtf8(
               "Служба определила тип устройства номер 999, которого нет в этой "
               "конфигурации.");
    QTest::newRow("unknown type id, own type kept")
        << detect << true << "unknown" << 0 << false << true << 1 << "";
    QTest::newRow("detection call fails")
        << detect << true << "fails" << 0 << false << false << 0 << utf8(text::kCannotDetect);
    QTest::newRow("define fails after detection")
        << detect << true << "sample" << -1 << false << false << 1 << utf8(text::kNoItemsFound);
    QTest::newRow("define mode") << define << true << "none" << 0 << false << true << 1 << "";
    QTest::newRow("define mode fails")
        << define << true << "none" << -1 << false << false << 1 << utf8(text::kNoItemsFound);
    QTest::newRow("no connection")
        << detect << true << "sample" << 0 << true << false << 0 << utf8(text::kCannotConnect);
}

void WaitDeviceAskTest::answers() {
    QFETCH(int, mode);
    QFETCH(bool, typed);
    QFETCH(QString, detected);
    QFETCH(int, defineResult);
    QFETCH(bool, connectFails);
    QFETCH(bool, accepted);
    QFETCH(int, defineCalls);
    QFETCH(QString, error);

    EditorFixture fixture;
    QVERIFY(fixture.loaded);
    qlm_snmp_config& config = *fixture.doc.config();
    qlm_snmp_device* device = typed ? fixture.sample.device : untypedDevice(config);
    QVERIFY(device);
    const int16_t sampleType = static_cast<int16_t>(fixture.sample.deviceType->id());

    auto script = std::make_shared<DetectionScript>();
    script->agentPort = static_cast<uint16_t>(detected.section(QLatin1Char(':'), 1).toUInt());
    detected = detected.section(QLatin1Char(':'), 0, 0);
    script->detectedTypeId = detected == QLatin1String("sample")    ? sampleType
                             : detected == QLatin1String("unknown") ? int16_t{999}
                             : detected == QLatin1String("silent")  ? kDetectedNoAnswer
                                                                    : int16_t{-1};
    script->detectFails = detected == QLatin1String("fails");
    script->defineResult = static_cast<int16_t>(defineResult);
    const int32_t firstId = config.next_id() + 100;
    script->deviceData = serviceDevice(config, firstId, sampleType, "agent-sysname");
    script->lastSequence = static_cast<uint32_t>(firstId + 10);
    script->connectFails = connectFails;
    fixture.doc.setWorkerClientFactory(scriptedFactory(script));

    const auto before = itemNames(*device);
    const qlm_snmp_named_item* firstItem = device->measure_at(0);
    const int32_t id = device->id();
    const int32_t period = device->read_period();
    const std::string name = device->name();
    const qlm_snmp_device_type* type = device->device_type();
    const uint32_t sequence = static_cast<uint32_t>(config.next_id());

    // The user looks at one of the device's items.
    Selection& selection = fixture.doc.selection();
    selection.device = device;
    selection.selectedObject = device->measure_at(0);

    CdlgWaitDeviceAsk dialog(fixture.doc, device, static_cast<DetectionMode>(mode));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    QPointer<DetectionWorker> worker = dialog.worker();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kDeadline);
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), kDeadline);

    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(script->defineCount(), defineCalls);
    QCOMPARE(script->detectCount(),
             mode == static_cast<int>(DetectionMode::Detect) && !connectFails ? 1 : 0);
    if (error.isEmpty()) {
        QVERIFY2(fixture.prompter.errors.isEmpty(),
                 qPrintable(fixture.prompter.errors.join(QLatin1Char('\n'))));
    } else {
        QCOMPARE(fixture.prompter.errors.size(), 1);
        QVERIFY2(fixture.prompter.errors.front().contains(error),
                 qPrintable(fixture.prompter.errors.front()));
    }
    // The device keeps what the user and the stored data know it by.
    QCOMPARE(device->id(), id);
    QCOMPARE(device->read_period(), period);
    if (accepted) {
        QCOMPARE(script->definedTypeId, typed && detected != QLatin1String("sample")
                                            ? static_cast<int16_t>(type->id())
                                            : sampleType);
        QCOMPARE(script->sentSequence, sequence);
        QCOMPARE(script->sentUserId, kWorkerSession);
        QCOMPARE(itemNames(*device),
                 (std::vector<std::string>{"Датчик 1", "Датчик 2", "|", "Авария питания"}));
        QCOMPARE(device->name(), std::string("agent-sysname"));
        QCOMPARE(device->device_type(), fixture.sample.deviceType);
        // The service's ids are never handed out again.
        QVERIFY(config.next_id() >= firstId + 10);
        QVERIFY(fixture.doc.isModified());
        // The replaced items are selected no more.
        QVERIFY(selection.selectedObject == device);
    } else {
        QVERIFY(selection.selectedObject == firstItem);
        QCOMPARE(itemNames(*device), before);
        QCOMPARE(device->measure_at(0), firstItem);
        QCOMPARE(device->name(), name);
        QCOMPARE(device->device_type(), type);
        QVERIFY(!fixture.doc.isModified());
    }
}

void WaitDeviceAskTest::cancelClosesAtOnceAndDropsTheLateAnswer() {
    EditorFixture fixture;
    QVERIFY(fixture.loaded);
    qlm_snmp_config& config = *fixture.doc.config();
    qlm_snmp_device* device = fixture.sample.device;
    auto script = std::make_shared<DetectionScript>();
    script->holdDetect = true;
    script->detectedTypeId = static_cast<int16_t>(fixture.sample.deviceType->id());
    script->deviceData =
        serviceDevice(config, config.next_id() + 100, script->detectedTypeId, "late");
    fixture.doc.setWorkerClientFactory(scriptedFactory(script));
    // A failing check must not leave the worker waiting for ever.
    auto release = qScopeGuard([&] { script->release(); });
    const auto before = itemNames(*device);

    QPointer<DetectionWorker> worker;
    {
        CdlgWaitDeviceAsk dialog(fixture.doc, device, DetectionMode::Detect);
        dialog.open();
        worker = dialog.worker();
        QVERIFY(worker);
        QTRY_COMPARE_WITH_TIMEOUT(script->detectCount(), 1, kDeadline);

        // The box's own texts, as the person reads them.
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Определение типа устройства"));
        auto* waiting = dialog.findChild<QLabel*>(QStringLiteral("text"));
        QVERIFY(waiting);
        QCOMPARE(waiting->text(), QString::fromUtf8("Подождите пока определится тип утройства..."));
        auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancel"));
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QString::fromUtf8("Отменить"));
        QCOMPARE(cancel->toolTip(), QString::fromUtf8("Остановить определение типа устройства"));
        cancel->click();
        // Closed before the service answered, with the worker still blocked.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(worker && worker->isRunning());
    }
    script->release();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), kDeadline);
    QCoreApplication::processEvents();
    // The answer found a type, yet nothing was applied and no definition was asked for.
    QCOMPARE(script->defineCount(), 0);
    QCOMPARE(itemNames(*device), before);
    QVERIFY(!fixture.doc.isModified());
    QVERIFY(fixture.prompter.errors.isEmpty());
}

QTEST_MAIN(WaitDeviceAskTest)
#include "wait_device_ask_dlg_test.moc"
