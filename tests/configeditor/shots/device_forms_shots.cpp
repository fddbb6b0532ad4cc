// The device, group and measure-and-trap list forms with the sample device, the detection box
// while it waits for the service, and the message about a device that did not answer.
#include <QScopeGuard>

#include "configeditor/core/device_detection.h"
#include "desktop/common/error_dlg.h"

#include "configeditor/dialogs/wait_device_ask_dlg.h"
#include "configeditor/forms/frm_device.h"
#include "configeditor/forms/frm_group.h"
#include "configeditor/forms/frm_measure_and_trap_list.h"
#include "configeditor/forms_device/detection_script.h"
#include "configeditor/shots/shot_registry.h"

using namespace ov::editor;

OV_EDITOR_SHOTS("device forms") {
    auto& fixture = ctx.fixture();
    Selection& selection = fixture.doc.selection();
    selection.device = fixture.sample.device;
    selection.group = fixture.sample.group;
    selection.deviceType = fixture.sample.deviceType;

    CfrmDevice device(fixture.host);
    device.OnInitialUpdate();
    ctx.save(device, QStringLiteral("device_form"), QSize(720, device.designHeight()));

    CfrmGroup group(fixture.host);
    group.OnInitialUpdate();
    ctx.save(group, QStringLiteral("group_form"), QSize(720, 140));

    CfrmMeasureAndTrapList items(fixture.host);
    items.OnInitialUpdate();
    ctx.save(items, QStringLiteral("device_items_form"), QSize(720, 320));

    CfrmMeasureAndTrapList typeItems(fixture.host);
    typeItems.setMode(0);
    typeItems.OnInitialUpdate();
    ctx.save(typeItems, QStringLiteral("device_type_items_form"), QSize(720, 320));

    // A device without a type: the type list selects nothing.
    selection.device = testing::untypedDevice(*fixture.doc.config());
    CfrmDevice untyped(fixture.host);
    untyped.OnInitialUpdate();
    ctx.save(untyped, QStringLiteral("device_form_untyped"), QSize(720, untyped.designHeight()));
}

OV_EDITOR_SHOTS("device detection box") {
    auto& fixture = ctx.fixture();
    auto script = std::make_shared<testing::DetectionScript>();
    script->holdDetect = true;
    fixture.doc.setWorkerClientFactory(testing::scriptedFactory(script));
    auto release = qScopeGuard([&] { script->release(); });
    CdlgWaitDeviceAsk wait(fixture.doc, fixture.sample.device, DetectionMode::Detect);
    ctx.save(wait, QStringLiteral("wait_device_ask"));
    wait.reject();

    // The service asked an address without a port on its own agent port, and said which.
    qlm_snmp_device& device = *fixture.sample.device;
    device.set_network_address("10.20.0.7");
    const DetectionRequest request =
        makeDetectionRequest(fixture.doc, device, DetectionMode::Detect);
    DetectionAnswer silent;
    silent.noAnswer = true;
    silent.agentPort = 24161;
    fixture.prompter.errors.clear();
    applyDeviceDetection(fixture.doc, device, request, silent);
    if (!ctx.require(fixture.prompter.errors.size() == 1,
                     QStringLiteral("detection_no_answer: no message")))
        return;
    ov::gui::CErrorDlg message(fixture.prompter.errors.front());
    ctx.save(message, QStringLiteral("detection_no_answer"));
}
