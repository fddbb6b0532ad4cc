// The notification profile form and the access list form with its account picker.
#include <QLineEdit>
#include <QTreeWidget>

#include "configeditor/dialogs/account_picker.h"
#include "configeditor/forms/frm_alarm.h"
#include "configeditor/forms/frm_user_list.h"
#include "configeditor/shots/shot_registry.h"
#include "fakes/name_service/fixture_name_service.h"

using namespace ov::editor;

namespace {

// Appends an access entry with the given SID and admin flag. A measure is attached only when one
// is passed, so by default an entry carries none.
void addEntry(qlm_snmp_config& config, const char* sid, int32_t admin,
              qlm_snmp_measure* measure = nullptr) {
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    entry->set_sid(sid);
    entry->set_admin(admin);
    if (measure)
        entry->add_measure(measure);
    // The unique_ptr is moved, so the configuration takes ownership of the entry.
    config.add_access_entry(std::move(entry));
}

}  // namespace

// The empty list is shot first. Then four entries are added, three of them are selected in turn,
// and the account picker is shot with three searches.
OV_EDITOR_SHOTS("access list") {
    auto& fixture = ctx.fixture();
    qlm_snmp_config* config = fixture.doc.config();
    // Ends the whole shot function when there is no configuration, because every later step uses
    // it.
    if (!ctx.require(config != nullptr, QStringLiteral("the document holds no configuration")))
        return;
    // As a function-local static it is built on the first call only. The forms and the picker
    // below all share it.
    static const testing::FixtureNameService names = testing::sampleNameService();
    {
        // No entry yet: the form says that every client then administers.
        CfrmUserList empty(fixture.host);
        empty.setNameService(names);
        empty.OnInitialUpdate();
        ctx.save(empty, QStringLiteral("user_list_form_empty_list"), QSize(760, 360));
    }
    // Order matters: the access_entry_at calls below take 0 for the administrator, 1 for the entry
    // with a measure, and 2 for the removed account.
    addEntry(*config, "S-1-22-1-1001", 1);
    addEntry(*config, "S-1-22-2-2000", 0, fixture.sample.measure);
    addEntry(*config, "S-1-22-1-7777", 0);  // an account removed since
    addEntry(*config, "S-1-1-0", 0);

    CfrmUserList form(fixture.host);
    form.setNameService(names);
    form.OnInitialUpdate();
    // The first entry shows selected, with its rights.
    ctx.save(form, QStringLiteral("user_list_form_first_entry"), QSize(760, 360));
    // selectEntry switches the same form to another entry, and each switch is saved as its own
    // picture.
    form.selectEntry(config->access_entry_at(1));
    ctx.save(form, QStringLiteral("user_list_form_group_rights"), QSize(760, 360));
    form.selectEntry(config->access_entry_at(0));
    ctx.save(form, QStringLiteral("user_list_form_administrator"), QSize(760, 360));
    form.selectEntry(config->access_entry_at(2));
    ctx.save(form, QStringLiteral("user_list_form_unknown_sid"), QSize(760, 360));

    CdlgAccountPicker picker(names);
    ctx.save(picker, QStringLiteral("account_picker"), QSize(520, 420));
    // The same picker's search field is typed into three times, each text replacing the last: a
    // name, an unknown SID, and a text that matches nothing.
    picker.searchField()->setText(QStringLiteral("ivan"));
    ctx.save(picker, QStringLiteral("account_picker_typed_name"), QSize(520, 420));
    picker.searchField()->setText(QStringLiteral("S-1-22-1-9999"));
    ctx.save(picker, QStringLiteral("account_picker_unknown_sid"), QSize(520, 420));
    picker.searchField()->setText(QStringLiteral("nobody"));
    ctx.save(picker, QStringLiteral("account_picker_nothing_found"), QSize(520, 420));
}

// One profile with the mail, command and SMS channels filled and switched on. Then the same
// profile with those three switched off and no mail recipients.
OV_EDITOR_SHOTS("notification profile") {
    auto& fixture = ctx.fixture();
    qlm_snmp_alarm* profile = fixture.sample.profile;
    if (!ctx.require(profile != nullptr,
                     QStringLiteral("the sample configuration holds no notification profile")))
        return;
    profile->set_mail_recipients(
        {"dezhurny@example.org", "Главный инженер <chief.engineer@example.org>"});
    // The subject and texts carry %NAME% placeholders as literal text.
    profile->set_mail_subject("Авария на %DEVICE% (%DEVICE_IP%): %MEASURE%");
    profile->set_mail_text("%ALARM_TYPE%: %CV%\nЗначение %VALUE% при пороге %CVAL%\nВремя: %TIME%");
    profile->set_need_email(1);
    profile->set_command_line("/usr/local/bin/notify-duty \"%DEVICE%\" \"%ALARM%\"");
    profile->set_need_command(1);
    profile->set_sound_file("/usr/share/sounds/alarm.wav");
    profile->set_sms_recipients({"+79001112233", "+79004445566"});
    profile->set_sms_text("%DEVICE%: %ALARM_TYPE% %MEASURE% = %VALUE%");
    profile->set_need_sms(1);
    // Unlike the other channels, voice-call recipients get no need flag here.
    profile->set_voice_call_recipients({"+79007778899"});
    fixture.doc.selection().profile = profile;

    CfrmAlarm form(fixture.host);
    form.OnInitialUpdate();
    ctx.save(form, QStringLiteral("alarm_form"), QSize(720, 1000));
    // The same form is saved again, this time at a height of 520 instead of 1000.
    ctx.save(form, QStringLiteral("alarm_form_scrolled"), QSize(720, 520));

    profile->set_need_email(0);
    profile->set_need_command(0);
    profile->set_need_sms(0);
    profile->set_mail_recipients({});
    // A new form is built so that its own OnInitialUpdate reads the changed profile.
    CfrmAlarm off(fixture.host);
    off.OnInitialUpdate();
    ctx.save(off, QStringLiteral("alarm_form_channels_off"), QSize(720, 1000));
}
