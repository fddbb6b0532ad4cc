/*
 * Maps each right-pane layout to the rows of forms it stacks, each with its mode switch, and maps
 * each form to the class name its widget carries.
 */
#include "configeditor/core/right_pane.h"

namespace ov::editor {

std::vector<FormSlot> rightPaneForms(RightLayout layout) {
    using F = FormId;
    switch (layout) {
        // An empty list tells the frame to leave the current forms in place.
        case RightLayout::Unchanged:
            return {};
        case RightLayout::Empty:
            return {{F::Empty}};
        case RightLayout::Service:
            return {{F::ServiceControl}};
        case RightLayout::Storage:
            return {{F::DataFile}};
        case RightLayout::Channels:
            return {{F::SetupExec}};
        case RightLayout::Icons:
            return {{F::IconList}};
        case RightLayout::Users:
            // Users is the only settings layout with two rows.
            return {{F::UserList}, {F::ActiveUserList}};
        // Every device-list layout from here to Check puts the device form on top, and all its
        // rows keep the default mode 1.
        case RightLayout::Device:
            return {{F::Device}, {F::MeasureAndTrapList}};
        case RightLayout::Measure:
            return {{F::Device}, {F::Measure}, {F::ControlValueList}};
        case RightLayout::Trap:
            return {{F::Device}, {F::Trap}};
        case RightLayout::Group:
            return {{F::Device}, {F::Group}};
        case RightLayout::Check:
            // A check shows the same control-value form as the ControlValue layout below, but in
            // mode 1 beside its device and measure instead of mode 0 alone.
            return {{F::Device}, {F::Measure}, {F::ControlValue}};
        case RightLayout::DeviceType:
            // The device type's measure and trap list runs in mode 0, unlike the same form under a
            // device.
            return {{F::DeviceType}, {F::MeasureAndTrapList, 0}};
        case RightLayout::TypeMeasure:
            return {{F::DeviceType}, {F::DeviceTypeMeasure}};
        case RightLayout::TypeTrap:
            return {{F::DeviceType}, {F::DeviceTypeTrap}};
        case RightLayout::TypeGroup:
            return {{F::DeviceType}, {F::DeviceTypeGroup}};
        case RightLayout::MeasureType:
            return {{F::ControlValueList, 0}};
        case RightLayout::ControlValue:
            return {{F::ControlValue, 0}};
        case RightLayout::Notification:
            return {{F::Alarm}};
    }
    // A value outside the enum falls back to the empty form rather than leaving the pane
    // unchanged.
    return {{F::Empty}};
}

const char* formClassName(FormId form) {
    switch (form) {
        case FormId::Empty:
            return "CfrmEmpty";
        case FormId::ServiceControl:
            return "CfrmServiceControl";
        case FormId::DataFile:
            return "CfrmDataFile";
        case FormId::SetupExec:
            return "CfrmSetupExec";
        case FormId::IconList:
            return "CfrmIconList";
        case FormId::UserList:
            return "CfrmUserList";
        case FormId::ActiveUserList:
            return "CfrmActiveUserList";
        case FormId::Device:
            return "CfrmDevice";
        case FormId::MeasureAndTrapList:
            return "CfrmMeasureAndTrapList";
        case FormId::Measure:
            return "CfrmMeasure";
        case FormId::ControlValueList:
            return "CfrmControlValueList";
        case FormId::Trap:
            return "CfrmTrap";
        case FormId::Group:
            return "CfrmGroup";
        case FormId::ControlValue:
            return "CfrmControlValue";
        case FormId::DeviceType:
            return "CfrmDeviceType";
        case FormId::DeviceTypeMeasure:
            return "CfrmDeviceTypeMeasure";
        case FormId::DeviceTypeTrap:
            return "CfrmDeviceTypeTrap";
        case FormId::DeviceTypeGroup:
            return "CfrmDeviceTypeGroup";
        case FormId::Alarm:
            return "CfrmAlarm";
    }
    // Likewise an unknown form id is named as the empty form.
    return "CfrmEmpty";
}

}  // namespace ov::editor
