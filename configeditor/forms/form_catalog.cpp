#include "configeditor/forms/form_catalog.h"

#include "configeditor/forms/bitmap_form.h"
#include "configeditor/forms/device_type_form.h"
#include "configeditor/forms/device_type_group_form.h"
#include "configeditor/forms/device_type_measure_form.h"
#include "configeditor/forms/device_type_trap_form.h"
#include "configeditor/forms/icon_list_form.h"

namespace ov::editor {

namespace {

// A form that is not built yet: its caption and nothing else.
CBitmapFrm* placeholder(FormId id, FormHost& host, QWidget* parent) {
    return new CBitmapFrm(host, QString::fromLatin1(formClassName(id)), parent);
}

CBitmapFrm* makeBitmapForm(FormId id, FormHost& host, QWidget* parent) {
    // One line per form; the forms not listed are still placeholders.
    switch (id) {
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
        default:
            return placeholder(id, host, parent);
    }
}

}  // namespace

QWidget* makeForm(const FormSlot& slot, FormHost& host, QWidget* parent) {
    if (slot.form == FormId::Empty)
        return new CfrmEmpty(parent);
    CBitmapFrm* form = makeBitmapForm(slot.form, host, parent);
    form->setObjectName(QString::fromLatin1(formClassName(slot.form)));
    form->setMode(slot.mode);
    return form;
}

}  // namespace ov::editor
