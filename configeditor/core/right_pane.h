#pragma once
// Which forms the right pane of the editor's frame stacks for each layout, top row first, and
// the mode each form is told before it reads its object.
#include <vector>

#include "configeditor/core/navigation_model.h"

namespace ov::editor {

// Every form of the right pane. The object names of the form widgets are the names
// formClassName gives, so tests and the frame find them.
enum class FormId {
    Empty,
    ServiceControl,
    DataFile,
    SetupExec,
    IconList,
    UserList,
    ActiveUserList,
    Device,
    MeasureAndTrapList,
    Measure,
    ControlValueList,
    Trap,
    Group,
    ControlValue,
    DeviceType,
    DeviceTypeMeasure,
    DeviceTypeTrap,
    DeviceTypeGroup,
    Alarm,
};

// One row of the right pane: the form and its mode switch (1 inside a device layout, 0 when
// the form stands alone; forms without a mode ignore it).
struct FormSlot {
    FormId form;
    int mode = 1;
    bool operator==(const FormSlot&) const = default;
};

// The rows of a layout, top row first; Unchanged gives none (the pane stays as it is).
std::vector<FormSlot> rightPaneForms(RightLayout layout);

// "CfrmDevice" and so on: the form's class name, also its widget's object name.
const char* formClassName(FormId form);

}  // namespace ov::editor
