// The device-type forms with the sample device type (its identification and a trap with
// variables filled in as a user would), and the icon-list form with the shipped icons.
#include <QListWidget>
#include <QTableWidget>

#include "configeditor/forms/device_type_form.h"
#include "configeditor/forms/device_type_group_form.h"
#include "configeditor/forms/device_type_measure_form.h"
#include "configeditor/forms/device_type_trap_form.h"
#include "configeditor/forms/icon_list_form.h"
#include "configeditor/shots/shot_registry.h"

using namespace ov::editor;

namespace {

// Fills the sample device type as a user would: vendor, system OID, detection code, two
// identification values, the template measure's OID and multiplier, and a trap with two variables.
// It then points the document's selection at the type, its group, the template measure and the
// trap. The forms below are given only the host, so the selection is what decides the objects they
// show.
void fillSampleType(testing::EditorFixture& f) {
    qlm_snmp_device_type* type = f.sample.deviceType;
    type->set_vendor("ООО «Энергосистемы» — источники бесперебойного питания");
    type->set_system_oid({1, 3, 6, 1, 4, 1, 318, 1, 3, 27});
    type->set_detection_function_code(1);
    type->append_oid_value(std::make_unique<qlm_snmp_oid_value>(
        snmp_oid{1, 3, 6, 1, 2, 1, 1, 1, 0}, "Smart-UPS 3000 RM, сетевая карта AP9631"));
    type->append_oid_value(std::make_unique<qlm_snmp_oid_value>(
        snmp_oid{1, 3, 6, 1, 4, 1, 318, 1, 1, 1, 1, 1, 1, 0}, "SMART-UPS 3000"));
    f.sample.templateMeasure->set_oid({1, 3, 6, 1, 4, 1, 318, 1, 1, 1, 2, 2, 2, 0});
    f.sample.templateMeasure->set_multiplier(0.1);
    qlm_snmp_trap_common* trap = f.sample.templateTrap;
    trap->set_oid({1, 3, 6, 1, 4, 1, 318, 0, 5});
    // The two variables use different value sources, one a value and one an OID, so the trap
    // form's table shows both kinds.
    auto* first = trap->append_value(std::make_unique<qlm_snmp_trap_value_common>(
        9001, "Описание события", 0, snmp_oid{1, 3, 6, 1, 4, 1, 318, 2, 3, 3, 0}));
    first->set_value_source_code(value_source_value);
    auto* second = trap->append_value(std::make_unique<qlm_snmp_trap_value_common>(
        9002, "upsBasicOutputStatus", 0, snmp_oid{1, 3, 6, 1, 4, 1, 318, 1, 1, 1, 4, 1, 1, 0}));
    second->set_value_source_code(value_source_oid);
    Selection& sel = f.doc.selection();
    sel.deviceType = type;
    sel.group = f.sample.typeGroup;
    sel.templateMeasure = f.sample.templateMeasure;
    sel.trap = trap;
}

}  // namespace

// Each form is built on the fixture's host and filled by OnInitialUpdate before it is saved. The
// device type form takes its height from designHeight; the others use fixed sizes.
OV_EDITOR_SHOTS("device type forms") {
    auto& f = ctx.fixture();
    fillSampleType(f);
    CfrmDeviceType type(f.host);
    type.OnInitialUpdate();
    ctx.save(type, QStringLiteral("device_type_form"), QSize(640, type.designHeight()));
    CfrmDeviceTypeGroup group(f.host);
    group.OnInitialUpdate();
    ctx.save(group, QStringLiteral("device_type_group_form"), QSize(640, 200));
    CfrmDeviceTypeMeasure measure(f.host);
    measure.OnInitialUpdate();
    ctx.save(measure, QStringLiteral("device_type_measure_form"), QSize(640, 280));
    CfrmDeviceTypeTrap trap(f.host);
    trap.OnInitialUpdate();
    // Row 1 is the second variable, the OID-sourced one, so the shot shows a selected row.
    trap.findChild<QTableWidget*>(QStringLiteral("variables"))->selectRow(1);
    ctx.save(trap, QStringLiteral("device_type_trap_form"), QSize(640, 420));
}

// fillSampleType is not called here, so the trap form comes up over the selection the fixture
// left.
OV_EDITOR_SHOTS("device type forms, nothing selected") {
    auto& f = ctx.fixture();
    CfrmDeviceTypeTrap trap(f.host);
    trap.OnInitialUpdate();
    ctx.save(trap, QStringLiteral("device_type_trap_form_empty"), QSize(640, 420));
}

OV_EDITOR_SHOTS("icon list form") {
    auto& f = ctx.fixture();
    CfrmIconList icons(f.host);
    icons.OnInitialUpdate();
    // Row 3 of the big list is made current so the shot shows a selected icon.
    icons.bigList()->setCurrentRow(3);
    ctx.save(icons, QStringLiteral("icon_list_form"), QSize(640, 480));
}

OV_EDITOR_SHOTS("icon list form, small list unreadable") {
    auto& f = ctx.fixture();
    // Four bytes replace the small icon list and the document loads again, so the form is shown
    // over a small list it cannot read.
    f.fake->configIcn = Bytes{1, 2, 3, 4};
    f.doc.load();
    CfrmIconList icons(f.host);
    icons.OnInitialUpdate();
    ctx.save(icons, QStringLiteral("icon_list_form_unreadable"), QSize(640, 480));
}
