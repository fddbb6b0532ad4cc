#pragma once
// Makes the forms of the right pane by their id, so the frame needs no form's header.
#include "configeditor/core/right_pane.h"

class QWidget;

namespace ov::editor {

class FormHost;

// Makes the form of the slot with its object name set (formClassName) and its mode told; the
// caller adds it to the pane and then calls OnInitialUpdate on a CBitmapFrm. FormId::Empty
// gives a CfrmEmpty.
QWidget* makeForm(const FormSlot& slot, FormHost& host, QWidget* parent);

}  // namespace ov::editor
