// The editor's main window over the sample configuration: the settings list, a device (or a
// check) selected in both modes,
// the device-type group open in expert mode, and the device list of a configuration without
// devices.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "configeditor/core/default_config.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/shots/shot_registry.h"

using namespace ov::editor;

namespace {

constexpr QSize kWindowSize{1100, 720};

// Shows the window at its picture's size and lets the queued rebuild of the right pane run.
void settle(CMainFrame& frame, RightLayout layout) {
    frame.resize(kWindowSize);
    frame.show();
    QElapsedTimer waited;
    waited.start();
    while ((frame.rightLayout() != layout || waited.elapsed() < 50) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

OV_EDITOR_SHOTS("main window") {
    auto& fixture = ctx.fixture();
    const auto& s = fixture.sample;
    {
        CMainFrame frame(fixture.doc, false);
        frame.navigation()->SelectSettingsEntry(SettingsEntry::Service);
        settle(frame, RightLayout::Service);
        ctx.save(frame, QStringLiteral("main_normal_settings"), kWindowSize);
    }
    {
        CMainFrame frame(fixture.doc, false);
        frame.navigation()->OpenGroup(NavGroup::Devices);
        frame.navigation()->SelectInDeviceList(s.device);
        settle(frame, RightLayout::Device);
        ctx.save(frame, QStringLiteral("main_normal_device"), kWindowSize);
    }
    {
        CMainFrame frame(fixture.doc, true);
        frame.navigation()->OpenGroup(NavGroup::Devices);
        frame.navigation()->SelectInDeviceList(
            s.check ? static_cast<qlm_snmp_named_object*>(s.check) : s.device);
        settle(frame, s.check ? RightLayout::Check : RightLayout::Device);
        ctx.save(frame, QStringLiteral("main_expert_check"), kWindowSize);
    }
    {
        CMainFrame frame(fixture.doc, true);
        frame.navigation()->OpenGroup(NavGroup::DeviceTypes);
        frame.navigation()->SelectInDeviceTypeTree(s.templateMeasure);
        settle(frame, RightLayout::TypeMeasure);
        ctx.save(frame, QStringLiteral("main_expert_device_types"), kWindowSize);
    }
    {
        ov::editor::testing::EditorFixture empty(
            [](qlm_snmp_config& config) { addStandardMeasureTypes(config); });
        CMainFrame frame(empty.doc, false);
        frame.navigation()->OpenGroup(NavGroup::Devices);
        settle(frame, RightLayout::Empty);
        ctx.save(frame, QStringLiteral("main_empty_device_list"), kWindowSize);
    }
}
