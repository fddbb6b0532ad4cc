// testAlarm and testStorage through the service's client interface, with the real
// OVAlarmer.so against the loopback SMTP server and the modem emulator, and the real
// OVSQL.so against a throwaway PostgreSQL cluster. Each test gets a plug-in folder of its
// own, made of links to the built libraries, so a missing library is one link left out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/modem/modem_emulator.h"
#include "fakes/oscar/fake_oscar_server.h"
#include "fakes/pg/pg_cluster.h"
#include "fakes/smtp/fake_smtp_server.h"
#include "file_text.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "notify/mail/parsed_message.h"
#include "platform/data_folder.h"
#include "platform/settings.h"
#include "service/alarm_dispatcher.h"
#include "service/client_interface.h"
#include "service/plugin_loader.h"
#include "service/server_object.h"
#include "service/test_methods.h"
#include "service_test_support.h"

namespace ov::service::test {
namespace {

using rpc::Bytes;
using rpc::S_OK;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Both the sender address and the recipient of the settings mail test.
constexpr char kSender[] = "orvane@example.org";
constexpr int32_t kProfileId = 300;
// Values the outputs hold before a call, to see which ones it sets.
constexpr int16_t kUntouched = -7;
// Every output starts at this value, so a test can tell which outputs a call set.
constexpr char kUntouchedText[] = "untouched";

// real links the built OVSQL.so. missing links nothing. without_export links the notifier library
// under the storage name, so the library loads but lacks the storage export. reporting_stub links
// the library named by OV_STORAGE_REPORT_STUB.
enum class SqlLibrary { real, missing, without_export, reporting_stub };

// What testAlarm handed back.
struct AlarmAnswer {
    // -1 until the call answers.
    rpc::HResult hr = -1;
    int16_t source = kUntouched;
    int16_t code = kUntouched;
    std::string text = kUntouchedText;
};

struct StorageAnswer {
    rpc::HResult hr = -1;
    int32_t code = kUntouched;
    std::string text = kUntouchedText;
};

// Serializes into a buffer of 1024 and expects the serialization to succeed; only the written
// bytes are returned.
Bytes blob_of(const qlm_snmp_config& config) {
    config_blob blob(1024);
    EXPECT_EQ(config.serialize(blob), config_ok);
    return blob.written();
}

// The channel settings point at the fakes; one float measure type; one profile (id 300)
// that mails the operator and runs the command line given.
std::unique_ptr<qlm_snmp_config> handed_config(uint16_t smtp_port, const std::string& command = "",
                                               int32_t profile_mail = 1) {
    auto config = std::make_unique<qlm_snmp_config>();
    config->set_email_address(kSender);
    config->set_email_server("127.0.0.1");
    config->set_email_server_port(smtp_port);
    config->set_email_server_authorization(0);
    config->set_modem_com_port(0);
    config->set_modem_speed(9600);
    config->add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(50, "temperature", 0, "°C"));
    auto profile = std::make_unique<qlm_snmp_alarm>(kProfileId, "operators", 0);
    profile->set_need_email(profile_mail);
    profile->set_mail_recipients({"operator@example.org"});
    // Subject and text are placeholders for the synthetic alarm; the profile mail test expects
    // "Test device" as the subject and the control value's name in the body.
    profile->set_mail_subject("%DEVICE%");
    profile->set_mail_text("%CV%");
    // The command flag is on only when a command line is given.
    profile->set_need_command(command.empty() ? 0 : 1);
    profile->set_command_line(command);
    config->add_alarm(std::move(profile));
    config->set_next_id(1000);
    return config;
}

using ov::test::read_text;

class TestMethods : public ::testing::Test {
  protected:
    // Clearing the journal first keeps records from earlier tests out of this one.
    void SetUp() override {
        stub_journal_clear();
        platform::set_data_folder(m_data.path());
        // OVAlarmer.so reads its settings (the modem device) from the same file.
        setenv("ORVANE3_SETTINGS", m_data.settings().c_str(), 1);
        platform::Settings(m_data.settings()).set_number("CommandTimeLimit", 20);
        // Commands run as "nobody" and write their proof here.
        ::chmod(m_exchange.path().c_str(), 0777);
        // The administrator has uid 0 and the operator uid 1001; both get a session only through
        // join in start.
        m_admin.connectionId = 11;
        m_admin.uid = 0;
        m_admin.gids = {0};
        m_admin.userName = "root";
        m_operator.connectionId = 12;
        m_operator.uid = 1001;
        m_operator.gids = {1001};
        m_operator.userName = "operator";
    }
    // The interface goes before the server because it was built on a reference to the server.
    void TearDown() override {
        m_interface.reset();
        m_server.reset();
        unsetenv("ORVANE3_SETTINGS");
    }

    // The service on a plug-in folder of links: the stub configuration store that keeps
    // "Orvane.cfg" in the data folder, the built OVAlarmer.so unless left out, and OVSQL.so
    // as chosen.
    void start(bool with_alarmer = true, SqlLibrary sql = SqlLibrary::real) {
        const std::string folder = m_plugins.path();
        // Stub client libraries are linked; the stub configuration store among them reads and
        // writes "Orvane.cfg" in the data folder.
        for (const char* name : {"OVCfgRdr.so", "OVWrtr.so", "OVRdr.so", "OVLogReader.so"})
            link(stub_folder("clients") + name, folder + name);
        if (with_alarmer)
            link(bin_folder() + notifier_library_name, folder + notifier_library_name);
        switch (sql) {
            case SqlLibrary::real:
                link(bin_folder() + storage_library_name, folder + storage_library_name);
                break;
            case SqlLibrary::missing:
                break;
            case SqlLibrary::without_export:
                link(bin_folder() + notifier_library_name, folder + storage_library_name);
                break;
            case SqlLibrary::reporting_stub:
                link(std::string(OV_STORAGE_REPORT_STUB), folder + storage_library_name);
                break;
        }
        ServerOptions options;
        options.plugin_folder = folder;
        options.settings_path = m_data.settings();
        m_server = std::make_unique<server_object>(options);
        // What the tests look at begins here, not with the start's own events (polling off).
        m_events.clear();
        m_interface = std::make_unique<COrvane3Srv>(
            *m_server, ClientInterfaceOptions{m_data.path(), m_data.settings()});
        // GetConfig gives each caller a session; the caller with connection 99 in the permission
        // test never gets one.
        join(m_admin);
        join(m_operator);
    }

    static void link(const std::string& target, const std::string& name) {
        std::error_code ec;
        std::filesystem::create_symlink(target, name, ec);
        // A failed ASSERT leaves only this helper, so start goes on and builds the service without
        // that link.
        ASSERT_FALSE(ec) << name << ": " << ec.message();
    }

    void join(const rpc::CallerContext& caller) {
        Bytes config, icn, bcn;
        int32_t id = 0;
        // Only the session matters here; the outputs are thrown away.
        m_interface->GetConfig(caller, "desk", 2, config, icn, bcn, id);
    }

    AlarmAnswer test_alarm(const Bytes& config, const TestChannels& c, int16_t alarm_id) {
        return test_alarm_as(m_admin, config, c, alarm_id);
    }
    AlarmAnswer test_alarm_as(const rpc::CallerContext& caller, const Bytes& config,
                              const TestChannels& c, int16_t alarm_id) {
        AlarmAnswer a;
        // Outputs are passed by reference from a fresh AlarmAnswer, so those the call leaves alone
        // keep kUntouched.
        a.hr = m_interface->testAlarm(caller, config, c.mail, c.exec, c.icq, c.sms, c.sound, c.call,
                                      alarm_id, a.source, a.code, a.text);
        return a;
    }
    StorageAnswer test_storage(const std::string& host, const std::string& database,
                               int16_t os_account, const std::string& user,
                               const std::string& password,
                               const rpc::CallerContext* caller = nullptr) {
        StorageAnswer a;
        // The administrator calls unless the test names another caller.
        a.hr = m_interface->testStorage(caller ? *caller : m_admin, host, database, os_account,
                                        user, password, a.code, a.text);
        return a;
    }

    void use_modem(const fakes::ModemEmulator& modem) {
        // The tests call this after start, so the modem device counts only if it is read when a
        // test runs.
        platform::Settings(m_data.settings()).set_text("ModemDevice", modem.device_path());
    }

    rpc::CallerContext m_admin;
    rpc::CallerContext m_operator;
    TempFolder m_data;
    TempFolder m_plugins;
    TempFolder m_exchange;
    CapturedEvents m_events;
    std::unique_ptr<server_object> m_server;
    std::unique_ptr<COrvane3Srv> m_interface;
};

// Only the mail channel is selected.
TestChannels only_mail() {
    TestChannels c;
    c.mail = true;
    return c;
}

// ---- Settings tests -------------------------------------------------------------------------

TEST_F(TestMethods, TheMailTestSendsOneTestMailToTheSendersOwnAddress) {
    fakes::FakeSmtpServer smtp({});
    start();
    // Alarm id -1 asks for the settings test, not a profile test.
    const AlarmAnswer a = test_alarm(blob_of(*handed_config(smtp.port())), only_mail(), -1);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.text, "OK");
    // A settings test leaves the source alone; profile tests below set it to channel_command.
    EXPECT_EQ(a.source, kUntouched);

    const auto sessions = smtp.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].mail_from, kSender);
    // The test mail goes only to the sender's own address, not to the profile's recipients.
    EXPECT_THAT(sessions[0].rcpt_to, ElementsAre(kSender));
    ASSERT_TRUE(sessions[0].message_accepted);
    const auto parsed = notify::mail::parse(sessions[0].message);
    EXPECT_EQ(notify::mail::decode_subject(notify::mail::header(parsed, "Subject")),
              "Это тест Orvane");
    EXPECT_THAT(parsed.body, HasSubstr("Это тест Orvane"));
}

// Mail and SMS selected: the SMS test runs last and decides, whichever of the two fails.
struct DecidingCase {
    const char* name;
    bool mail_refused;
    std::string sim_state;
    int16_t code;
    std::string text;
    // When non-zero, the event that must have been raised.
    uint32_t error_event;  // 0: none
};

// Names each case by its name in the test output.
void PrintTo(const DecidingCase& c, std::ostream* os) {
    *os << c.name;
}

class SmsDecides : public TestMethods, public ::testing::WithParamInterface<DecidingCase> {};

TEST_P(SmsDecides, TheLastTestGivesCodeAndText) {
    const DecidingCase& p = GetParam();
    fakes::FakeSmtpOptions smtp_options;
    if (p.mail_refused)
        smtp_options.error_replies[fakes::SmtpStage::mail_from] = "550 5.7.1 Sender refused";
    fakes::FakeSmtpServer smtp(smtp_options);
    fakes::ModemBehaviour behaviour;
    behaviour.sim_state = p.sim_state;
    // The SIM expects 4321; the handed configuration gives 1111.
    behaviour.pin = "4321";
    fakes::ModemEmulator modem(behaviour);
    start();
    use_modem(modem);
    auto config = handed_config(smtp.port());
    // The PIN of the handed configuration is wrong for the SIM.
    config->set_modem_pin_usage(1);
    config->set_modem_pin_code("1111");
    TestChannels c;
    c.mail = true;
    c.sms = true;

    const AlarmAnswer a = test_alarm(blob_of(*config), c, -1);
    // The SMS outcome decides either way: with mail sent and the SIM asking for a PIN, the code is
    // 0; with mail refused and the SIM ready, the code is 1.
    EXPECT_EQ(a.code, p.code);
    EXPECT_EQ(a.text, p.text);
    EXPECT_EQ(a.source, kUntouched);
    EXPECT_EQ(smtp.sessions().size(), 1u);
    // A test message never goes out.
    EXPECT_THAT(modem.messages(), IsEmpty());
    if (p.error_event != 0) {
        EXPECT_THAT(m_events.ids(), Contains(p.error_event));
    }
    // No SMS is ever sent, whether the SMS test passes or not.
    EXPECT_THAT(m_events.ids(), Not(Contains(event_sms_sent)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmsDecides,
    ::testing::Values(DecidingCase{"MailSentSmsFails", false, "SIM PIN", 0,
                                   "Ошибка загрузки PIN кода", event_sms_failed},
                      DecidingCase{"MailRefusedSmsPasses", true, "READY", 1,
                                   "Возможность отправки SMS успешно протестирована.",
                                   event_mail_failed}),
    [](const ::testing::TestParamInfo<DecidingCase>& param_info) { return param_info.param.name; });

TEST_F(TestMethods, TheIcqTestOnlyLogsInAndTheCallTestDialsNobody) {
    ov::test::FakeOscarOptions account;
    account.uin = 123456789;
    account.password = "icq-s3cret";
    ov::test::FakeOscarServer oscar(account);
    fakes::ModemEmulator modem(fakes::ModemBehaviour{});
    start();
    use_modem(modem);
    platform::Settings settings(m_data.settings());
    settings.set_text("ICQLoginHost", "127.0.0.1");
    settings.set_number("ICQLoginPort", oscar.loginPort());
    // The SMTP port does not matter here because mail is not selected.
    auto config = handed_config(2525);
    // The leading space must not keep the login from being accepted for uin 123456789.
    config->set_icq_number(" 123456789");
    config->set_icq_password("icq-s3cret");
    TestChannels c;
    c.icq = true;
    c.call = true;

    const AlarmAnswer a = test_alarm(blob_of(*config), c, -1);
    // The call test runs after the ICQ test, so its text decides when both pass.
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.text, "Возможность голосового вызова успешно протестирована.");
    const ov::test::FakeOscarReport report = oscar.report();
    EXPECT_EQ(report.loginsAccepted, 1);
    EXPECT_THAT(report.messages, IsEmpty());
    // The call test must not dial anyone.
    EXPECT_THAT(modem.dialled(), IsEmpty());

    // The ICQ test decides alone when its login is refused.
    config->set_icq_password("icq-wrong");
    // Without the call test, the refused ICQ login decides the code and text.
    c.call = false;
    const AlarmAnswer refused = test_alarm(blob_of(*config), c, -1);
    EXPECT_EQ(refused.code, 0);
    EXPECT_EQ(refused.text, "Сбой при подключении к ICQ.");
    EXPECT_THAT(m_events.ids(), Contains(event_icq_failed));
}

TEST_F(TestMethods, SoundAndCommandAloneAreNoSettingsTest) {
    fakes::FakeSmtpServer smtp({});
    start();
    const std::string proof = m_exchange.path() + "ran";
    const Bytes config = blob_of(*handed_config(smtp.port(), "touch '" + proof + "'"));
    TestChannels c;
    c.exec = true;
    c.sound = true;
    const AlarmAnswer a = test_alarm(config, c, -1);
    EXPECT_EQ(a.hr, S_OK);
    // With no settings channel selected, the text is set to empty while code and source stay
    // untouched.
    EXPECT_EQ(a.code, kUntouched);
    EXPECT_EQ(a.source, kUntouched);
    EXPECT_EQ(a.text, "");
    EXPECT_THAT(smtp.sessions(), IsEmpty());
    // The command is not run; neither is mail sent nor any event raised.
    EXPECT_FALSE(std::filesystem::exists(proof));
    EXPECT_THAT(m_events.ids(), IsEmpty());
}

// ---- Profile tests --------------------------------------------------------------------------

// One pass of the synthetic alarm; the command proves which alarm it was run for.
struct ProfileCase {
    const char* name;
    int32_t profile_mail;  // the profile's own mail flag
    bool select_mail;
    std::string command;  // %OUT% becomes the proof file
    int16_t code;
    std::string text;
    size_t mails;
    std::string proof;  // expected contents of the proof file
    uint32_t event;
};

void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileTest : public TestMethods, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileTest, OnePassOfTheSyntheticAlarmOnTheSelectedChannels) {
    const ProfileCase& p = GetParam();
    fakes::FakeSmtpServer smtp({});
    start();
    const std::string out = m_exchange.path() + "proof";
    std::string command = p.command;
    // Replaces the first "%OUT%" (5 characters) with the proof path; every case contains it.
    command.replace(command.find("%OUT%"), 5, out);
    TestChannels c;
    c.exec = true;
    c.mail = p.select_mail;

    const AlarmAnswer a =
        test_alarm(blob_of(*handed_config(smtp.port(), command, p.profile_mail)), c, kProfileId);
    EXPECT_EQ(a.hr, S_OK);
    // A profile test always reports the command channel as its source.
    EXPECT_EQ(a.source, channel_command);
    EXPECT_EQ(a.code, p.code);
    EXPECT_EQ(a.text, p.text);
    EXPECT_EQ(smtp.sessions().size(), p.mails);
    // The proof shows that the command ran and what it saw.
    EXPECT_EQ(read_text(out), p.proof);
    EXPECT_THAT(m_events.ids(), Contains(p.event));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileTest,
    ::testing::Values(
        // The profile would mail, but only the command was selected.
        ProfileCase{"CommandOnly", 1, false,
                    "printf '%s|%s|%s|%s|%s' %DEVICE% %CV% %MEASURE% %CVAL% %ALARM% > '%OUT%'", 1,
                    "OK", 0,
                    "Test device|Test measure Control Value|test measure|      3.0000|operators",
                    event_sound_or_command_done},
        // Mail selected, but the profile does not mail: the step counts as done.
        ProfileCase{"MailSelectedProfileDoesNotMail", 0, true, "printf ok > '%OUT%'", 1, "OK", 0,
                    "ok", event_sound_or_command_done},
        ProfileCase{"CommandFails", 1, true, "printf tried > '%OUT%'; exit 3", 0, "exit status 3",
                    1, "tried", event_command_failed}),
    [](const ::testing::TestParamInfo<ProfileCase>& param_info) { return param_info.param.name; });

TEST_F(TestMethods, ASelectedMailOfTheProfileGoesToItsRecipientsWithExpandedTexts) {
    fakes::FakeSmtpServer smtp({});
    start();
    const AlarmAnswer a = test_alarm(blob_of(*handed_config(smtp.port())), only_mail(), kProfileId);
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.source, channel_command);
    EXPECT_EQ(a.text, "OK");
    const auto sessions = smtp.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_THAT(sessions[0].rcpt_to, ElementsAre("operator@example.org"));
    const auto parsed = notify::mail::parse(sessions[0].message);
    EXPECT_EQ(notify::mail::decode_subject(notify::mail::header(parsed, "Subject")), "Test device");
    EXPECT_THAT(parsed.body, HasSubstr("Test measure Control Value"));
    EXPECT_THAT(m_events.ids(), Contains(event_mail_sent));
}

TEST_F(TestMethods, AProfileThatIsNotInTheHandedConfigurationIsReportedAndNothingSent) {
    fakes::FakeSmtpServer smtp({});
    start();
    const AlarmAnswer a = test_alarm(blob_of(*handed_config(smtp.port())), only_mail(), 42);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.source, kUntouched);
    // The text names the missing id, here "42".
    EXPECT_EQ(a.text, std::string(test_profile_missing_text) + "42");
    EXPECT_THAT(smtp.sessions(), IsEmpty());
}

// ---- Failures around the tests --------------------------------------------------------------

TEST_F(TestMethods, AHandedConfigurationThatCannotBeReadIsReportedNotTested) {
    start();
    Bytes truncated = blob_of(*handed_config(2525));
    // Half a valid blob stands for a truncated transfer.
    truncated.resize(truncated.size() / 2);
    // Three unreadable inputs, each with the settings id and the profile id: six calls in all.
    for (const Bytes& bytes : {Bytes{}, Bytes{1, 2, 3}, truncated}) {
        for (int16_t id : {int16_t{-1}, int16_t{kProfileId}}) {
            const AlarmAnswer a = test_alarm(bytes, only_mail(), id);
            EXPECT_EQ(a.hr, S_OK);
            EXPECT_EQ(a.code, 0);
            EXPECT_EQ(a.source, kUntouched);
            EXPECT_THAT(a.text, StartsWith(test_config_unreadable_text)) << bytes.size();
            // The text adds a detail after the fixed prefix.
            EXPECT_GT(a.text.size(), std::string(test_config_unreadable_text).size());
        }
    }
}

TEST_F(TestMethods, WithoutTheNotificationLibraryBothTestsSaySo) {
    fakes::FakeSmtpServer smtp({});
    // The notification library is left out, so both the settings test and the profile test report
    // that it is not loaded.
    start(/*with_alarmer=*/false);
    const Bytes config = blob_of(*handed_config(smtp.port(), "true"));
    const AlarmAnswer settings = test_alarm(config, only_mail(), -1);
    EXPECT_EQ(settings.code, 0);
    EXPECT_EQ(settings.text, notifier_not_loaded_text);
    TestChannels c;
    c.exec = true;
    const AlarmAnswer profile = test_alarm(config, c, kProfileId);
    EXPECT_EQ(profile.code, 0);
    EXPECT_EQ(profile.source, channel_command);
    EXPECT_EQ(profile.text, notifier_not_loaded_text);
    EXPECT_THAT(smtp.sessions(), IsEmpty());
}

TEST_F(TestMethods, ANonAdministratorGetsNothingDoneAndNoOutputChanged) {
    // Only root administers; everyone else may look.
    qlm_snmp_config stored;
    for (auto [sid, admin_flag] : {std::pair{"S-1-22-1-0", 1}, std::pair{"S-1-1-0", 0}}) {
        auto entry = std::make_unique<qlm_snmp_access_entry>();
        entry->set_sid(sid);
        entry->set_admin(admin_flag);
        stored.add_access_entry(std::move(entry));
    }
    // The file is written before start so that the service reads these access entries through the
    // stub store.
    ASSERT_EQ(stored.write_file(m_data.path() + "Orvane.cfg"), 0);
    fakes::FakeSmtpServer smtp({});
    start();
    const Bytes config = blob_of(*handed_config(smtp.port()));

    const AlarmAnswer a = test_alarm_as(m_operator, config, only_mail(), -1);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.code, kUntouched);
    EXPECT_EQ(a.source, kUntouched);
    EXPECT_EQ(a.text, kUntouchedText);
    EXPECT_THAT(smtp.sessions(), IsEmpty());
    const StorageAnswer s = test_storage("h", "d", 0, "u", "p", &m_operator);
    EXPECT_EQ(s.hr, S_OK);
    EXPECT_EQ(s.code, kUntouched);
    EXPECT_EQ(s.text, kUntouchedText);
    // A caller without a session is no administrator either.
    rpc::CallerContext stranger = m_admin;
    // Same uid 0 as the administrator, but connection 99 never joined, so it has no session.
    stranger.connectionId = 99;
    EXPECT_EQ(test_alarm_as(stranger, config, only_mail(), -1).code, kUntouched);
    EXPECT_THAT(smtp.sessions(), IsEmpty());
    // The administrator may.
    EXPECT_EQ(test_alarm(config, only_mail(), -1).code, 1);
}

// ---- testStorage ----------------------------------------------------------------------------

TEST_F(TestMethods, StorageTestOpensTheUsersConnectionAndReportsOvsqlsOutcome) {
    start();
    ov::test::PgCluster& cluster = ov::test::PgCluster::shared();
    const std::string user = ov::test::PgCluster::admin_user;
    const std::string password = ov::test::PgCluster::admin_password;

    // A wrong password gives a negative code and the server's message, without the password
    // itself.
    const StorageAnswer wrong = test_storage(cluster.tcp_host(), "postgres", 0, user, "not-it-77");
    EXPECT_EQ(wrong.hr, S_OK);
    EXPECT_LT(wrong.code, 0);
    EXPECT_THAT(wrong.text, HasSubstr("password authentication failed"));
    EXPECT_THAT(wrong.text, Not(HasSubstr("not-it-77")));

    // The next call's text is its own, never the earlier failure.
    const StorageAnswer good = test_storage(cluster.tcp_host(), "postgres", 0, user, password);
    EXPECT_EQ(good.code, 0);
    EXPECT_THAT(good.text, HasSubstr("успешно"));
    EXPECT_THAT(good.text, Not(HasSubstr("ошибка")));

    const StorageAnswer no_database =
        test_storage(cluster.tcp_host(), "no_such_database", 0, user, password);
    EXPECT_LT(no_database.code, 0);
    EXPECT_THAT(no_database.text, HasSubstr("no_such_database"));
}

struct LoadCase {
    const char* name;
    SqlLibrary sql;
    std::string names;  // what the text must name
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class StorageLibrary : public TestMethods, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(StorageLibrary, ALibraryOrExportThatCannotBeHadFailsWithItsName) {
    start(true, GetParam().sql);
    // Only storage_not_loaded_result is accepted, so the call must fail on the library, whatever
    // the address.
    const StorageAnswer a = test_storage("127.0.0.1:1", "d", 0, "u", "p");
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.code, storage_not_loaded_result);
    EXPECT_THAT(a.text, HasSubstr(GetParam().names));
    EXPECT_THAT(m_events.ids(), Contains(event_store_failure));
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageLibrary,
                         ::testing::Values(LoadCase{"Missing", SqlLibrary::missing, "OVSQL.so"},
                                           LoadCase{"WithoutExport", SqlLibrary::without_export,
                                                    "dllfCreateDatabaseObjects"}),
                         [](const ::testing::TestParamInfo<LoadCase>& param_info) {
                             return param_info.param.name;
                         });

TEST_F(TestMethods, StorageTestHandsOnlyTheUsersConnectionAndKeepsTheLastReportOfTheCall) {
    start(true, SqlLibrary::reporting_stub);
    // An OS account of 5 is reported as user_os=1, and 0 below as user_os=0; the report shows the
    // fields the storage call was handed.
    const StorageAnswer os = test_storage("db-host", "orvane", 5, "svc", "pw");
    EXPECT_EQ(os.code, 0);
    EXPECT_EQ(os.text,
              "success=1 create=0 login=0 script=0 host='db-host' database='orvane' admin_os=0 "
              "admin=none admin_password=none user_os=1 user='svc' password='pw'");
    EXPECT_THAT(test_storage("db-host", "orvane", 0, "svc", "pw").text, HasSubstr("user_os=0"));

    // Longer than the message: cut whole letters only.
    const StorageAnswer long_report = test_storage("long", "orvane", 0, "svc", "pw");
    EXPECT_EQ(long_report.code, -5);
    // 2046 bytes: the report is cut to fit 2047 bytes less one, and never inside "Ж", which takes
    // 2 bytes in UTF-8, so "xyЖ" is the first 4 bytes.
    EXPECT_EQ(long_report.text.size(), 2047u - 1u);
    EXPECT_EQ(long_report.text.substr(0, 4), "xyЖ");
    EXPECT_EQ(long_report.text.substr(long_report.text.size() - 2), "Ж");

    // A call that reports nothing hands back no earlier call's text.
    const StorageAnswer silent = test_storage("silent", "orvane", 0, "svc", "pw");
    // The code of this call is kept while its text is empty, not the long report's text.
    EXPECT_EQ(silent.code, 7);
    EXPECT_EQ(silent.text, "");
}

}  // namespace
}  // namespace ov::service::test
