/*
 * Maps a FormSlot to a freshly built widget for the right pane. FormId::Empty gives a CfrmEmpty.
 * Every other id goes through makeBitmapForm, which builds the form class listed for it or a
 * placeholder CBitmapFrm. makeForm then names the form after formClassName and hands it the slot's
 * mode. The caller owns the widget through its parent and runs OnInitialUpdate afterwards.
 */
#include "configeditor/forms/form_catalog.h"

#include "configeditor/forms/active_user_list_form.h"
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/forms/control_value_form.h"
#include "configeditor/forms/control_value_list_form.h"
#include "configeditor/forms/data_file_form.h"
#include "configeditor/forms/device_type_form.h"
#include "configeditor/forms/device_type_group_form.h"
#include "configeditor/forms/device_type_measure_form.h"
#include "configeditor/forms/device_type_trap_form.h"
#include "configeditor/forms/frm_alarm.h"
#include "configeditor/forms/frm_device.h"
#include "configeditor/forms/frm_group.h"
#include "configeditor/forms/frm_measure_and_trap_list.h"
#include "configeditor/forms/frm_user_list.h"
#include "configeditor/forms/icon_list_form.h"
#include "configeditor/forms/measure_form.h"
#include "configeditor/forms/service_control_form.h"
#include "configeditor/forms/setup_exec_form.h"
#include "configeditor/forms/trap_form.h"

namespace ov::editor {

namespace {

// A form that is not built yet: its caption and nothing else.
CBitmapFrm* placeholder(FormId id, FormHost& host, QWidget* parent) {
    // The placeholder's caption is the form's class name, so an unbuilt form still shows which one
    // it stands for.
    return new CBitmapFrm(host, QString::fromLatin1(formClassName(id)), parent);
}

// Each case constructs its form with the same host and parent. A new form needs an include above
// and a case here, or it keeps falling to the placeholder.
CBitmapFrm* makeBitmapForm(FormId id, FormHost& host, QWidget* parent) {
    // One line per form; the forms not listed are still placeholders.
    switch (id) {
        case FormId::Device:
            return new CfrmDevice(host, parent);
        case FormId::Group:
            return new CfrmGroup(host, parent);
        case FormId::MeasureAndTrapList:
            return new CfrmMeasureAndTrapList(host, parent);
        case FormId::Measure:
            return new CfrmMeasure(host, parent);
        case FormId::Trap:
            return new CfrmTrap(host, parent);
        case FormId::ControlValue:
            return new CfrmControlValue(host, parent);
        case FormId::ControlValueList:
            return new CfrmControlValueList(host, parent);
        case FormId::Alarm:
            return new CfrmAlarm(host, parent);
        case FormId::UserList:
            return new CfrmUserList(host, parent);
        case FormId::ServiceControl:
            return new CfrmServiceControl(host, parent);
        case FormId::DataFile:
            return new CfrmDataFile(host, parent);
        case FormId::SetupExec:
            return new CfrmSetupExec(host, parent);
        case FormId::ActiveUserList:
            return new CfrmActiveUserList(host, parent);
        case FormId::DeviceType:
            return new CfrmDeviceType(host, parent);
        case FormId::DeviceTypeGroup:
            return new CfrmDeviceTypeGroup(host, parent);
        case FormId::DeviceTypeMeasure:
            return new CfrmDeviceTypeMeasure(host, parent);
        case FormId::DeviceTypeTrap:
            return new CfrmDeviceTypeTrap(host, parent);
        case FormId::IconList:
            return new CfrmIconList(host, parent);
        // Any id without a case, including ones added to FormId later, gets a placeholder rather
        // than a null pointer.
        default:
            return placeholder(id, host, parent);
    }
}

}  // namespace

QWidget* makeForm(const FormSlot& slot, FormHost& host, QWidget* parent) {
    // CfrmEmpty is no CBitmapFrm, so it gets neither the object name nor a mode.
    if (slot.form == FormId::Empty)
        return new CfrmEmpty(parent);
    CBitmapFrm* form = makeBitmapForm(slot.form, host, parent);
    // Names are set here, after construction, so every built form and every placeholder carries
    // its class name whatever its constructor did.
    form->setObjectName(QString::fromLatin1(formClassName(slot.form)));
    // The mode is set before the caller's OnInitialUpdate, so the form can read it while loading.
    form->setMode(slot.mode);
    return form;
}

}  // namespace ov::editor
