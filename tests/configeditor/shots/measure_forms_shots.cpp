// The measure and trap forms of a device, the control-value form for each kind of measure
// type, the control-value lists and the chooser (filled, and empty with the reason).
#include <QLineEdit>

#include "configeditor/core/editing_operations.h"
#include "configeditor/dialogs/control_values_list_dialog.h"
#include "configeditor/forms/control_value_form.h"
#include "configeditor/forms/control_value_list_form.h"
#include "configeditor/forms/measure_form.h"
#include "configeditor/forms/trap_form.h"
#include "configeditor/shots/shot_registry.h"
#include "model/config.h"
#include "model/measure_types.h"

using namespace ov::editor;

namespace {

// A control value of the standard type with that id, with a profile on both sides.
qlm_snmp_control_value* controlValueOf(testing::EditorFixture& f, int32_t typeId,
                                       const char* name) {
    // The measure type is put in the selection before createControlValue is called on the
    // document. The helper relies on that order to give the new value the type with typeId.
    f.doc.selection().measureType = f.doc.config()->find_measure_type(typeId);
    // The select member of createControlValue's result is cast to a control value. The helper then
    // names it, gives it the sample profile as its alarm, and sets a greater / less-or-equal
    // comparer pair that callers may override.
    auto* value = static_cast<qlm_snmp_control_value*>(createControlValue(f.doc).select);
    value->set_name(name);
    value->set_alarm(f.sample.profile);
    // These defaults hold for every value made here unless a caller changes them, as the contacts
    // case does by setting equal on both sides.
    value->set_comparer(comparer_greater);
    value->set_release_comparer(comparer_less_or_equal);
    return value;
}

// Selects the value, builds a new form in mode 0 and saves it at 820x300. Because each call builds
// a new form, each picture shows only the value selected just before it.
void saveControlValue(shots::ShotContext& ctx, qlm_snmp_control_value* value, const char* name) {
    auto& f = ctx.fixture();
    f.doc.selection().controlValue = value;
    CfrmControlValue form(f.host);
    // The mode is set before OnInitialUpdate so that the form's first fill already uses it.
    form.setMode(0);
    form.OnInitialUpdate();
    ctx.save(form, QString::fromLatin1(name), QSize(820, 300));
}

}  // namespace

// Four pictures: the measure form with expert mode on and then off, a contact measure after a
// typed multiplier is refused, and the trap form.
OV_EDITOR_SHOTS("measure and trap forms") {
    auto& f = ctx.fixture();
    qlm_snmp_measure* measure = f.sample.measure;
    // Making the measure active and giving it a multiplier of 0.1 gives the forms values other
    // than the defaults to show.
    measure->set_active(1);
    measure->set_multiplier(0.1);
    f.doc.selection().measure = measure;
    {
        CfrmMeasure form(f.host);
        form.OnInitialUpdate();
        ctx.save(form, QStringLiteral("measure_form_expert"), QSize(520, 230));
    }
    // Expert mode is switched off for the second form, which is saved at a height of 160 instead
    // of 230.
    f.host.expert = false;
    {
        CfrmMeasure form(f.host);
        form.OnInitialUpdate();
        ctx.save(form, QStringLiteral("measure_form"), QSize(520, 160));
    }
    // A contact measure reading gas: the type list with its icons; a typed multiplier that is
    // not a number was refused.
    measure->set_measure_type(f.doc.config()->find_measure_type(30));
    measure->set_icon_index(56);
    // Expert mode is switched back on, because the step above left it off.
    f.host.expert = true;
    {
        CfrmMeasure form(f.host);
        form.OnInitialUpdate();
        // The edit is found by its object name. Its whole text is then replaced with 1,5e, which
        // has a comma and a trailing e with no exponent digits.
        auto* multiplier = form.findChild<QLineEdit*>(QStringLiteral("multiplierEdit"));
        multiplier->selectAll();
        multiplier->insert(QStringLiteral("1,5e"));
        // commitPending pushes the typed text to the document before the picture is taken, so the
        // saved form shows the state after that text was handled.
        f.doc.commitPending();
        ctx.save(form, QStringLiteral("measure_form_contact"), QSize(520, 260));
    }
    // The trap gets the sample profile and is made active before it is selected and its form is
    // built.
    f.sample.trap->set_alarm(f.sample.profile);
    f.sample.trap->set_active(1);
    f.doc.selection().trap = f.sample.trap;
    CfrmTrap trap(f.host);
    trap.OnInitialUpdate();
    ctx.save(trap, QStringLiteral("trap_form"), QSize(520, 170));
}

// One picture for each kind of value: float thresholds, integer contact states, a volume record,
// and a counter left at the helper's defaults. Then the form reached through a measure's check.
OV_EDITOR_SHOTS("control-value forms") {
    auto& f = ctx.fixture();
    qlm_snmp_control_value* temperature = controlValueOf(f, 10, "Перегрев батарейного отсека");
    // Thresholds are written as little-endian doubles into the value's own byte buffers: 45.5 for
    // the alarm and 40 for the release.
    blob_le::put_double(temperature->alarm_value().data(), 45.5);
    blob_le::put_double(temperature->release_value().data(), 40);
    saveControlValue(ctx, temperature, "control_value_float");

    qlm_snmp_control_value* contacts = controlValueOf(f, 30, "Утечка газа в котельной");
    // Contact values are 32-bit integers: 0 for the alarm and 1 for the release. Both are compared
    // with equal.
    blob_le::put_i32(contacts->alarm_value().data(), 0);
    blob_le::put_i32(contacts->release_value().data(), 1);
    contacts->set_comparer(comparer_equal);
    contacts->set_release_comparer(comparer_equal);
    saveControlValue(ctx, contacts, "control_value_array");

    using Volume = qlm_snmp_measure_type_CounterVolume;
    qlm_snmp_control_value* volume = controlValueOf(f, 25, "Трафик за неделю");
    // This type holds a period record instead of a plain number. The record's bytes replace the
    // whole alarm buffer, and the release buffer stays as createControlValue made it.
    Volume::period_record record;
    record.unit_code = 4;
    record.amount = 1500;
    volume->alarm_value() = record.to_bytes();
    saveControlValue(ctx, volume, "control_value_volume");

    // No threshold bytes are written, so the counter form shows only what the helper set.
    saveControlValue(ctx, controlValueOf(f, 26, "Счётчик октетов"), "control_value_counter");

    // The check's form under a measure: the check's control value, the check's icon.
    f.doc.selection().measure = f.sample.measure;
    // Unlike saveControlValue, this form gets no setMode call. The controlValue selection left
    // over from the counter shot also stays set.
    f.doc.selection().check = f.sample.check;
    CfrmControlValue check(f.host);
    check.OnInitialUpdate();
    ctx.save(check, QStringLiteral("control_value_of_check"), QSize(820, 300));
}

// Two lists, one for the measure and one for its type, then an empty list for type 20. After that,
// the chooser dialog, filled and then empty once the measure's own type is changed to 20.
OV_EDITOR_SHOTS("control-value lists and chooser") {
    auto& f = ctx.fixture();
    qlm_snmp_measure* measure = f.sample.measure;
    f.doc.selection().measure = measure;
    // A second check with release enabled, from a value with thresholds and profiles.
    qlm_snmp_control_value* hot =
        controlValueOf(f, measure->measure_type()->id(), "Температура выше допустимой для батарей");
    // The new value has thresholds 45.5 and 40 and a release profile as well as its alarm profile.
    blob_le::put_double(hot->alarm_value().data(), 45.5);
    blob_le::put_double(hot->release_value().data(), 40);
    hot->set_release_alarm(f.sample.profile);
    // addCheckFromList adds a check. The code takes the one at check_count() - 1 to be that new
    // check and enables its release.
    addCheckFromList(f.doc, hot);
    measure->check_at(measure->check_count() - 1)->set_release_enabled(1);
    {
        CfrmControlValueList list(f.host);
        // Mode 1 is set while only the measure is selected.
        list.setMode(1);
        list.OnInitialUpdate();
        ctx.save(list, QStringLiteral("control_value_list_measure"), QSize(820, 220));
    }
    {
        // The measure's own type is selected and mode 0 is used for the list built from that type.
        f.doc.selection().measureType = measure->measure_type();
        CfrmControlValueList list(f.host);
        list.setMode(0);
        list.OnInitialUpdate();
        ctx.save(list, QStringLiteral("control_value_list_type"), QSize(820, 220));
    }
    {
        // Type 20 is selected for the empty list, which is saved at a height of 160 instead of
        // 220.
        f.doc.selection().measureType = f.doc.config()->find_measure_type(20);
        CfrmControlValueList list(f.host);
        list.setMode(0);
        list.OnInitialUpdate();
        ctx.save(list, QStringLiteral("control_value_list_empty"), QSize(820, 160));
    }
    // The chooser is built from the document alone. At this point the selection still holds type
    // 20, while the measure keeps its own type.
    CdialogControlValuesList chooser(f.doc);
    ctx.save(chooser, QStringLiteral("control_value_chooser"), QSize(820, 300));
    // The chooser of a measure whose type has no control values says why it is empty.
    measure->set_measure_type(f.doc.config()->find_measure_type(20));
    // A second dialog is built after the measure's type is changed, so this picture shows the
    // chooser for type 20.
    CdialogControlValuesList empty(f.doc);
    ctx.save(empty, QStringLiteral("control_value_chooser_empty"), QSize(820, 300));
}
