/*
 * Tests alarm_dispatcher and its single pass, run_pass, against a stub notifier library loaded
 * from stub_folder("log"), which logs every call it gets in a journal and can be given preset
 * results or a gate that blocks its callers. The event log's reports are caught by CapturedEvents.
 * Some tests queue records with add_action and wait with wait_idle, so the dispatcher's worker
 * does the sending. Others build an alarm_action with make_alarm_action and call run_pass
 * directly, so a single pass can be checked in isolation.
 */
#include "service/alarm_dispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/config.h"
#include "service_test_support.h"

namespace ov::service {
namespace {

using test::CapturedEvents;
using test::journal_lines;
using test::stub_folder;
using test::TempFolder;

// These ids tie records to profiles: check_alarm names raise_profile_id as its alarm and
// release_profile_id as its release alarm. A profile's tag shows in the mail subject, so the
// subject tells which profile sent.
constexpr int32_t raise_profile_id = 1;
constexpr int32_t release_profile_id = 2;
constexpr int32_t trap_profile_id = 3;

// Mail-only profile: two recipients, subject "<tag> %DEVICE%". For a device "router1" and tag
// "raise", the subject becomes "raise router1".
std::unique_ptr<qlm_snmp_alarm> profile(int32_t id, const std::string& tag) {
    auto p = std::make_unique<qlm_snmp_alarm>(id, "profile " + tag, 0);
    p->set_need_email(1);
    p->set_mail_recipients({"a@x.ru", "b@x.ru"});
    p->set_mail_subject(tag + " %DEVICE%");
    p->set_mail_text("Устройство %DEVICE% %CV%");
    return p;
}

// A configuration with channel settings and three profiles; the raise profile uses every
// channel.
std::unique_ptr<qlm_snmp_config> make_config() {
    auto config = std::make_unique<qlm_snmp_config>();
    config->set_email_address("mon@x.ru");
    config->set_email_server("smtp.local");
    config->set_email_server_port(2525);
    config->set_email_server_authorization(1);
    config->set_email_server_user_name("user1");
    config->set_email_server_password("secret");
    config->set_email_ssl(true);
    // The leading space and letters are dropped before use: the report says "Отправитель 12345"
    // and the library gets uin=12345. The recipient "222x" likewise reaches the library as 222 but
    // is reported as written.
    config->set_icq_number(" 12345abc");
    config->set_icq_password("icqpass");
    // Port 2 is reported as "COM-3" but reaches the library as port=2.
    config->set_modem_com_port(2);
    config->set_modem_speed(9600);
    config->set_modem_pin_usage(1);
    config->set_modem_pin_code("1234");

    auto all = profile(raise_profile_id, "raise");
    all->set_need_sms(1);
    all->set_sms_recipients({"+700", "+701"});
    all->set_sms_text("SMS %DEVICE%");
    all->set_need_voice_call(1);
    all->set_voice_call_recipients({"+702"});
    all->set_need_icq(1);
    all->set_icq_recipients({"111", "222x"});
    all->set_icq_text("ICQ %DEVICE%");
    all->set_need_sound(1);
    all->set_sound_file("/snd/%DEVICE%.wav");
    all->set_need_command(1);
    all->set_command_line("echo %DEVICE%");
    config->add_alarm(std::move(all));
    config->add_alarm(profile(release_profile_id, "release"));
    config->add_alarm(profile(trap_profile_id, "trap"));
    return config;
}

// A check alarm on device 7 whose origin names both the raise and the release profile. Its name
// and source name are both "cpu", which is what %CV% turns into in the mail text.
AlarmRecordPtr check_alarm(const std::string& device = "router1") {
    auto record = qlm_snmp_alarm_record::create();
    AlarmOrigin o;
    o.device_id = 7;
    o.device_name = device;
    o.device_address = "127.0.0.1";
    o.source_id = 40;
    o.source_kind = kind_measure_control_value;
    o.source_name = "cpu";
    o.measure_id = 30;
    o.measure_name = "load";
    o.control_value_id = 20;
    o.alarm_id = raise_profile_id;
    o.alarm_name = "profile raise";
    o.release_alarm_id = release_profile_id;
    o.release_alarm_name = "profile release";
    record->set_type(alarm_type_check);
    record->set_origin(o);
    record->set_name("cpu");
    record->set_raise_time(1700000000);
    record->set_raise_value(95.0);
    return record;
}

// A trap alarm names only the trap profile and no release profile. ReleasedTrapAlarmSendsNothing
// depends on this.
AlarmRecordPtr trap_alarm() {
    auto record = qlm_snmp_alarm_record::create();
    AlarmOrigin o;
    o.device_id = 7;
    o.device_name = "router1";
    o.source_id = 50;
    o.source_kind = kind_trap;
    o.alarm_id = trap_profile_id;
    record->set_type(alarm_type_trap);
    record->set_origin(o);
    record->set_raise_time(1700000000);
    return record;
}

class Dispatcher : public ::testing::Test {
  protected:
    // The stub's journal and preset results are process-wide, so they are reset first. Otherwise
    // one test's calls or forced failures would leak into the next.
    void SetUp() override {
        stub_journal_clear();
        stub_reset_results();
        config = make_config();
        notifier = std::make_shared<NotifierLibrary>(stub_folder("log"));
    }
    std::unique_ptr<qlm_snmp_config> config;
    std::shared_ptr<NotifierLibrary> notifier;
    CapturedEvents events;
};

TEST_F(Dispatcher, SendsEveryChannelInOrderWithItsReport) {
    {
        // The inner scope destroys the dispatcher before the events are read, so its worker has
        // finished with the record.
        alarm_dispatcher dispatcher(config.get(), 1, notifier);
        auto record = check_alarm();
        dispatcher.add_action(record.get());
        dispatcher.wait_idle();
    }
    const auto e = events.events();
    // There is one report per channel in a fixed order: mail, SMS, voice call, ICQ, sound,
    // command. Sound and command share id 0x128.
    ASSERT_EQ(e.size(), 6u);
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0x124,
         "Send Mail> Сервер smtp.local[порт 2525] с авторизацией user1, Отправитель:mon@x.ru "
         "Получатели:a@x.ru b@x.ru Тема:raise router1Текст:Устройство router1 cpu"},
        {0x125, "Send SMS> COM-3 Скорость 9600 PIN ***,Получатели:+700 +701 Текст:SMS router1"},
        {0x12B, "Execute Voice Call> COM-3 PIN ***,Получатели:+702 "},
        {0x126, "Send ICQ> Отправитель 12345, Получатели:111 222x Текст:ICQ router1"},
        {0x128, "Play Sound>/snd/router1.wav"},
        {0x128, "Execute Command>echo \"${ORV_DEVICE}\""},
    };
    // Every report is information in category 2. The PIN shows as "***" while the library further
    // down gets 1234.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(e[i].event_id, expected[i].first) << i;
        EXPECT_EQ(e[i].type, ov::platform::event_type_information) << i;
        EXPECT_EQ(e[i].category, 2) << i;
        EXPECT_EQ(e[i].text, expected[i].second) << i;
    }
    // The library gets the real settings, the PIN among them; the sound is stopped first.
    EXPECT_EQ(journal_lines("Send").size(), 3u);
    // The mail call carries the real password. flags=3 is what this configuration, with
    // authorization and SSL both on, produces.
    EXPECT_EQ(journal_lines("SendEMail"),
              std::vector<std::string>{
                  "SendEMail smtp.local:2525 flags=3 user=user1 password=secret "
                  "from=mon@x.ru/mon@x.ru to=a@x.ru,b@x.ru/a@x.ru,b@x.ru subject=raise router1 "
                  "text=Устройство router1 cpu 0,1"});
    EXPECT_EQ(journal_lines("SendSMS"),
              std::vector<std::string>{
                  "SendSMS port=2 speed=9600 pin=1234 to=+700,+701 text=SMS router1 0,10,1"});
    EXPECT_EQ(journal_lines("VoiceCall"),
              std::vector<std::string>{"VoiceCall port=2 pin=1234 to=+702 0,10,1"});
    EXPECT_EQ(journal_lines("SendICQ"),
              std::vector<std::string>{"SendICQ uin=12345 password=icqpass to=111,222 "
                                       "text=ICQ router1 test=0 debug=1"});
    // The prefix "St" catches both the stop and the start, so the order is checked: the sound is
    // stopped before it is played.
    EXPECT_EQ(journal_lines("St"), (std::vector<std::string>{"StopPlaySoundFile",
                                                             "StartPlaySoundFile "
                                                             "/snd/router1.wav debug=1"}));
    // %DEVICE% is not pasted into the command. It becomes a quoted "${ORV_DEVICE}" and the name is
    // passed through the environment.
    EXPECT_EQ(journal_lines("ExecuteCommand"),
              std::vector<std::string>{"ExecuteCommand echo \"${ORV_DEVICE}\" "
                                       "env=ORV_DEVICE=router1 debug=1"});
}

TEST_F(Dispatcher, FailedChannelIsReportedAndTheOthersStillRun) {
    // A negative SMS result becomes event 0xC0000103, an error whose text is the library's
    // message. A stop result of 1 becomes 0xC0000105.
    stub_set_result("SendSMS", -305, "Модем не отвечает");
    stub_set_result("StopPlaySoundFile", 1, "busy");
    alarm_action action = make_alarm_action(*check_alarm(), config.get());
    ActionProgress progress(1);
    PassResult result;
    EXPECT_FALSE(run_pass(action, progress, *notifier, result));
    EXPECT_EQ(result.source, channel_command);
    EXPECT_EQ(events.ids(),
              (std::vector<uint32_t>{0x124, 0xC0000103, 0x12B, 0x126, 0xC0000105, 0x128}));
    const auto failure = events.events()[1];
    EXPECT_EQ(failure.type, ov::platform::event_type_error);
    EXPECT_EQ(failure.category, 2);
    EXPECT_EQ(failure.text, "Модем не отвечает");
    // The sound stayed stopped: no start after a failed stop.
    EXPECT_TRUE(journal_lines("StartPlaySoundFile").empty());
    // One try: the next pass completes the action without calling anything again.
    events.clear();
    // The second pass uses the same progress. Channels already tried, failed ones included, are
    // not called again, and the pass reports success.
    stub_journal_clear();
    EXPECT_TRUE(run_pass(action, progress, *notifier, result));
    EXPECT_TRUE(events.events().empty());
    EXPECT_TRUE(stub_journal().empty());
    for (const auto& e : events.events())
        EXPECT_EQ(e.text.find("1234"), std::string::npos);
}

TEST_F(Dispatcher, PassResultCarriesTheLibraryAnswerNarrowed) {
    // 0x10001 (65537) must come back as result_code 1.
    stub_set_result("ExecuteCommand", 0x10001, "exit status 1");
    alarm_action action = make_alarm_action(*check_alarm(), config.get());
    ActionProgress progress(1);
    PassResult result;
    EXPECT_FALSE(run_pass(action, progress, *notifier, result));
    EXPECT_EQ(result.source, channel_command);
    EXPECT_EQ(result.message, "exit status 1");
    EXPECT_EQ(result.result_code, 1);
}

TEST_F(Dispatcher, WithoutPinTheReportSaysNoAndTheModemGetsNone) {
    // With PIN usage off, the reports say "нет" instead of "***", and the library receives a null
    // PIN.
    config->set_modem_pin_usage(0);
    alarm_action action = make_alarm_action(*check_alarm(), config.get());
    ActionProgress progress(1);
    PassResult result;
    EXPECT_TRUE(run_pass(action, progress, *notifier, result));
    EXPECT_EQ(events.events()[1].text,
              "Send SMS> COM-3 Скорость 9600 PIN нет,Получатели:+700 +701 Текст:SMS router1");
    EXPECT_EQ(events.events()[2].text, "Execute Voice Call> COM-3 PIN нет,Получатели:+702 ");
    EXPECT_NE(journal_lines("SendSMS")[0].find("pin=(null)"), std::string::npos);
}

TEST_F(Dispatcher, RaiseAndReleaseQueuedWhileBusyEachKeepTheirProfile) {
    alarm_dispatcher dispatcher(config.get(), 1, notifier);
    // The closed gate holds the worker inside its first mail. The next two add_action calls then
    // have to queue.
    stub_gate_close();
    auto first = check_alarm("first");
    dispatcher.add_action(first.get());
    stub_gate_wait_for_caller();  // the worker waits inside its first mail
    auto record = check_alarm("second");
    dispatcher.add_action(record.get());
    // The same record is released after its raise was queued. A pending count of 2 shows the
    // release became a separate action. The subjects show the raise still used the raise profile
    // and the release used the release profile.
    record->release(1700000100, 10.0);
    dispatcher.add_action(record.get());
    EXPECT_EQ(dispatcher.pending(), 2u);
    stub_gate_open();
    dispatcher.wait_idle();
    std::vector<std::string> subjects;
    for (const auto& line : journal_lines("SendEMail")) {
        const auto from = line.find("subject=") + 8;
        subjects.push_back(line.substr(from, line.find(" text=") - from));
    }
    EXPECT_EQ(subjects,
              (std::vector<std::string>{"raise first", "raise second", "release second"}));
}

// Announced again after a restart, an alarm was notified by the run that raised it, whether
// a store took it or not (the database was away): neither its raise nor a release that run
// already had is sent again.
TEST_F(Dispatcher, ARestoredAlarmIsNotNotifiedAgainWhateverTheStoreHolds) {
    alarm_dispatcher dispatcher(config.get(), 1, notifier);
    // With announced_before set, neither an open alarm nor an already-released one is queued,
    // whether or not it was written (0 or 1).
    for (const int32_t written : {0, 1}) {
        auto open = check_alarm();
        open->set_written(written);
        open->set_announced_before(true);
        auto ended = check_alarm();
        ended->release(1700000050, 10.0);
        ended->set_announced_before(true);
        for (auto* record : {open.get(), ended.get()})
            dispatcher.add_action(record);
        EXPECT_EQ(dispatcher.pending(), 0u) << written;
    }
    dispatcher.wait_idle();
    // The "Send" prefix covers mail, SMS and ICQ. Commands go through ExecuteCommand, so they are
    // checked on their own.
    EXPECT_TRUE(journal_lines("Send").empty());
    EXPECT_TRUE(journal_lines("ExecuteCommand").empty());
    // A release after the restart is new: it goes out with the release profile.
    auto record = check_alarm();
    record->set_announced_before(true);
    record->release(1700000100, 10.0);
    dispatcher.add_action(record.get());
    dispatcher.wait_idle();
    ASSERT_EQ(journal_lines("SendEMail").size(), 1u);
    EXPECT_NE(journal_lines("SendEMail")[0].find("subject=release router1"), std::string::npos);
}

TEST_F(Dispatcher, ReleasedTrapAlarmSendsNothing) {
    alarm_dispatcher dispatcher(config.get(), 1, notifier);
    auto record = trap_alarm();
    // The trap names no release profile, so its release produces neither a call nor an event.
    record->release(1700000030, 0.0);
    dispatcher.add_action(record.get());
    dispatcher.wait_idle();
    EXPECT_TRUE(events.events().empty());
    EXPECT_TRUE(journal_lines("Send").empty());
    // Its raise goes out with the trap's profile.
    auto raised = trap_alarm();
    dispatcher.add_action(raised.get());
    dispatcher.wait_idle();
    ASSERT_EQ(journal_lines("SendEMail").size(), 1u);
    EXPECT_NE(journal_lines("SendEMail")[0].find("subject=trap router1"), std::string::npos);
}

TEST_F(Dispatcher, ProfileWithoutChannelsOrLibrarySendsNothing) {
    // Profile 0 is the raise profile, since it was added first. With every channel off, the pass
    // has nothing to do, succeeds, and calls nothing.
    config->alarm_at(0)->set_need_email(0);
    for (auto* p : {config->alarm_at(0)}) {
        p->set_need_sms(0);
        p->set_need_voice_call(0);
        p->set_need_icq(0);
        p->set_need_sound(0);
        p->set_need_command(0);
    }
    alarm_action quiet = make_alarm_action(*check_alarm(), config.get());
    ActionProgress progress(1);
    PassResult result;
    EXPECT_TRUE(run_pass(quiet, progress, *notifier, result));
    EXPECT_TRUE(stub_journal().empty());

    // A library that cannot be loaded: the used channels stay undone, without an event.
    TempFolder empty;
    // An empty folder holds no library, so the pass fails. No event is written, and the reason,
    // naming OVAlarmer.so, is kept in failure_text.
    NotifierLibrary missing(empty.path());
    // The configuration is a temporary that is destroyed once this statement ends. The action must
    // not depend on it afterwards.
    alarm_action mail = make_alarm_action(*check_alarm(), make_config().get());
    ActionProgress progress2(1);
    EXPECT_FALSE(run_pass(mail, progress2, missing, result));
    EXPECT_TRUE(events.events().empty());
    EXPECT_NE(missing.failure_text().find("OVAlarmer.so"), std::string::npos);
}

TEST_F(Dispatcher, DeviceNameNeverRunsAsACommand) {
    TempFolder folder;
    const std::string d = folder.path();
    // This name contains a command separator, $(), backticks and a closing quote, each of which
    // would create a file if a shell ran it.
    const std::string device =
        "x; touch " + d + "a $(touch " + d + "b) `touch " + d + "c` \"; touch " + d + "e";
    config->alarm_at(0)->set_command_line("echo %DEVICE% > " + d + "out");
    alarm_action action = make_alarm_action(*check_alarm(device), config.get());
    ActionProgress progress(1);
    PassResult result;
    run_pass(action, progress, *notifier, result);
    std::ifstream out(d + "out");
    std::stringstream text;
    text << out.rdbuf();
    // The name must come out exactly as given with echo's newline, and none of the four files may
    // exist.
    EXPECT_EQ(text.str(), device + "\n");
    for (const char* name : {"a", "b", "c", "e"})
        EXPECT_FALSE(std::filesystem::exists(d + name)) << name;
}

TEST_F(Dispatcher, ActionOutlivesTheConfigurationItWasMadeFrom) {
    auto record = check_alarm();
    alarm_action action = make_alarm_action(*record, config.get());
    // Destroying the configuration before the pass checks that the action holds the settings it
    // sends with, rather than reading them from the configuration.
    config.reset();
    ActionProgress progress(1);
    PassResult result;
    EXPECT_TRUE(run_pass(action, progress, *notifier, result));
    EXPECT_EQ(journal_lines("SendEMail").size(), 1u);
}

}  // namespace
}  // namespace ov::service
