// SendEMail, SendICQ, SendSMS and VoiceCall through the exports, against the loopback SMTP
// server, the OSCAR server pair and the modem emulator, with their settings in the
// settings file. No password or PIN may reach a message or the event log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/modem/modem_emulator.h"
#include "tests/fakes/oscar/fake_oscar_server.h"
#include "tests/fakes/smtp/fake_smtp_server.h"
#include "tests/notify/alarmer/alarmer_test_support.h"

namespace ov::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Adds to the alarmer fixture a slot for the text each export hands back through its char**
// argument, and a check that a secret shows up neither in that text nor in any captured event.
class Channels : public AlarmerTest {
  protected:
    // No event and no message shows the secret.
    void expect_hidden(const std::string& secret, const char* message) {
        // logged searches the text of every captured event, whatever its id, so the secret may
        // appear in none of them.
        EXPECT_FALSE(logged(secret)) << "the event log shows " << secret;
        // A null message counts as empty text, so a call that hands back no text passes this half
        // of the check.
        EXPECT_THAT(std::string(message != nullptr ? message : ""),
                    ::testing::Not(HasSubstr(secret)));
    }
    // Each test passes its address to an export; it starts null, so EXPECT_STREQ sees null if the
    // call never sets it.
    char* m_message = nullptr;
};

// ---- E-mail

constexpr char kMailUser[] = "alarms";
constexpr char kMailPassword[] = "mail-Pa55word";

// Points SendEMail at the fake SMTP server on loopback with a fixed account, so the tests differ
// only in the password they pass.
class Mail : public Channels {
  protected:
    // The fake offers PLAIN and LOGIN and accepts only this user with this password, so any other
    // password argument ends in a refused authentication.
    static fakes::FakeSmtpOptions options() {
        fakes::FakeSmtpOptions o;
        o.auth_mechanisms = {"PLAIN", "LOGIN"};
        o.user = kMailUser;
        o.password = kMailPassword;
        return o;
    }
    // Both recipient arrays are the same two addresses with a count of 2; every other argument is
    // fixed, so only the port and the password change between tests.
    int32_t send(uint16_t port, const char* password) {
        const char* recipients[] = {"a@b", "ops@example.org"};
        return alarmer().SendEMail("127.0.0.1", port, 1, kMailUser, password, "orvane@example.org",
                                   "orvane@example.org", 2, recipients, recipients, "Авария",
                                   "Ёмкость ИБП 12 %", &m_message, 0, 1);
    }
};

TEST_F(Mail, LogsInAndSendsToTheQualifyingRecipients) {
    fakes::FakeSmtpServer server(options());
    EXPECT_EQ(send(server.port(), kMailPassword), 0);
    EXPECT_STREQ(m_message, "OK");
    const fakes::SmtpSession session = server.last_session();
    EXPECT_TRUE(session.auth_ok);
    EXPECT_EQ(session.mail_from, "orvane@example.org");
    EXPECT_THAT(session.rcpt_to, ElementsAre("ops@example.org"));  // "a@b" is too short
    EXPECT_TRUE(session.message_accepted);
}

// A refused login returns 1 with the client's fixed text, the fake never accepts a message, and
// the wrong password must appear nowhere.
TEST_F(Mail, AWrongPasswordFailsWithTheClientsText) {
    fakes::FakeSmtpServer server(options());
    EXPECT_EQ(send(server.port(), "wrong-Pa55word"), 1);
    EXPECT_STREQ(m_message, "SMTP authentication failed");
    EXPECT_FALSE(server.last_session().message_accepted);
    expect_hidden("wrong-Pa55word", m_message);
}

// ---- ICQ

constexpr uint32_t kUin = 123456789;
constexpr char kIcqPassword[] = "icq-s3cret";

// SendICQ takes no login server argument: it is read from ICQLoginHost and ICQLoginPort in the
// settings file, which use points at the fake.
class Icq : public Channels {
  protected:
    void use(const FakeOscarServer& server) {
        settings().set_text("ICQLoginHost", "127.0.0.1");
        settings().set_number("ICQLoginPort", server.loginPort());
    }
    // The only account the fake accepts; any other password is refused at login.
    static FakeOscarOptions account() {
        FakeOscarOptions o;
        o.uin = kUin;
        o.password = kIcqPassword;
        return o;
    }
};

// Two recipients give two messages in the order given, and the password is checked against every
// event written.
TEST_F(Icq, DeliversToEveryRecipientWithTheLoginServerOfTheSettings) {
    FakeOscarServer server(account());
    use(server);
    const uint32_t recipients[] = {111, 222};
    EXPECT_EQ(alarmer().SendICQ(kUin, kIcqPassword, 2, recipients, "Авария", &m_message, 0, 1), 0);
    EXPECT_STREQ(m_message, "OK");
    const FakeOscarReport report = server.report();
    EXPECT_THAT(report.problems, IsEmpty());
    ASSERT_EQ(report.messages.size(), 2u);
    EXPECT_EQ(report.messages[0].to, 111u);
    EXPECT_EQ(report.messages[1].to, 222u);
    // Debug 1: every FLAP was dumped, none with the password.
    EXPECT_FALSE(event_texts(0x4000011A).empty());
    expect_hidden(kIcqPassword, m_message);
}

// No recipients and no text, with 1 where the delivering test passes 0: only the login runs, and a
// wrong password gives -110 and a failure event of the form title > text (ErrorCode=code).
TEST_F(Icq, AWrongPasswordFailsTheLoginOfATest) {
    FakeOscarServer server(account());
    use(server);
    EXPECT_EQ(alarmer().SendICQ(kUin, "icq-wrong", 0, nullptr, nullptr, &m_message, 1, 1), -110);
    EXPECT_STREQ(m_message, "Сбой при подключении к ICQ.");
    EXPECT_THAT(event_texts(0x4000011A),
                ::testing::Contains("Отправка ICQ сообщения > Сбой при подключении к ICQ. "
                                    "(ErrorCode=-110)"));
    expect_hidden("icq-wrong", m_message);
}

// ---- Modem

constexpr char kNumber[] = "+7 (916) 123-45-67";

// The serial device comes from ModemDevice in the settings, here the emulator's device path; the
// first argument of every modem export is 0 in these tests.
class Modem : public Channels {
  protected:
    void use(const fakes::ModemEmulator& modem) {
        settings().set_text("ModemDevice", modem.device_path());
    }
    // The emulated SIM asks for a PIN and accepts only 4321.
    static fakes::ModemBehaviour with_pin() {
        fakes::ModemBehaviour b;
        b.sim_state = "SIM PIN";
        b.pin = "4321";
        return b;
    }
};

// The dialled number reaches the modem with only its digits (79161234567), the text keeps its
// Cyrillic letters, and a success writes no event at all.
TEST_F(Modem, SendsTheSmsAfterEnteringThePin) {
    fakes::ModemEmulator modem(with_pin());
    use(modem);
    const char* recipients[] = {kNumber};
    EXPECT_EQ(alarmer().SendSMS(0, 9600, "4321", 1, recipients, "Тест Ё", &m_message, 0, 10, 1), 0);
    EXPECT_STREQ(m_message, "SMS сообщение успешно отправлено.");
    const auto messages = modem.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].decoded.number, "79161234567");
    EXPECT_EQ(messages[0].decoded.text, "Тест Ё");
    EXPECT_THAT(events(), IsEmpty());
}

// A rejected PIN fails with -310 before any message is stored; the event carries a different text
// from the one returned to the caller, and neither shows the PIN.
TEST_F(Modem, AWrongPinFailsWithItsCodeAndNeverShowsThePin) {
    fakes::ModemEmulator modem(with_pin());
    use(modem);
    const char* recipients[] = {kNumber};
    EXPECT_EQ(alarmer().SendSMS(0, 9600, "9876", 1, recipients, "Тест", &m_message, 0, 10, 1),
              -310);
    EXPECT_STREQ(m_message, "Ошибка загрузки PIN кода");
    EXPECT_THAT(
        event_texts(0x4000011A),
        ElementsAre("Отправка SMS сообщения > Сбой при тестировании SMS. (ErrorCode=-310)"));
    EXPECT_TRUE(modem.messages().empty());
    expect_hidden("9876", m_message);
}

// The emulator refuses AT+CSMS and answers the dial with BUSY; VoiceCall still dials and returns
// 0, so a busy line counts as a completed call.
TEST_F(Modem, ACallToABusyLineIsMadeEvenWithoutSmsSupport) {
    fakes::ModemBehaviour behaviour;
    behaviour.reject_csms = true;
    behaviour.call_result = "BUSY";
    fakes::ModemEmulator modem(behaviour);
    use(modem);
    const char* recipients[] = {"+79161234567"};
    // The PIN argument is null here; the next test passes an empty one instead.
    EXPECT_EQ(alarmer().VoiceCall(0, nullptr, 1, recipients, &m_message, 0, 10, 1), 0);
    EXPECT_STREQ(m_message, "Голосовой вызов успешно соыершен.");
    EXPECT_THAT(modem.dialled(), ElementsAre("+79161234567"));
}

// ERROR in answer to the dial fails the call with -313 and writes exactly one failure event.
TEST_F(Modem, ACallThatTheModemRefusesFails) {
    fakes::ModemBehaviour behaviour;
    behaviour.call_result = "ERROR";
    fakes::ModemEmulator modem(behaviour);
    use(modem);
    const char* recipients[] = {"+79161234567"};
    EXPECT_EQ(alarmer().VoiceCall(0, "", 1, recipients, &m_message, 0, 10, 1), -313);
    EXPECT_STREQ(m_message, "Ошибка отправки голосового сообщения");
    EXPECT_THAT(event_texts(0x4000011A),
                ElementsAre("Совершение голосового вызова > Сбой при отправке голосового "
                            "вызов. (ErrorCode=-313)"));
}

}  // namespace
}  // namespace ov::test
