// The form base: a form with its caption and the object's icon, and the empty pane.
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/shots/shot_registry.h"

using namespace ov::editor;

OV_EDITOR_SHOTS("form base") {
    auto& fixture = ctx.fixture();
    CBitmapFrm form(fixture.host, QStringLiteral("Устройство"));
    form.SetFormIcon(fixture.sample.device ? fixture.sample.device->icon_index() : 0);
    ctx.save(form, QStringLiteral("form_base"), QSize(520, 200));
    CfrmEmpty empty;
    ctx.save(empty, QStringLiteral("empty_pane"), QSize(520, 200));
}
