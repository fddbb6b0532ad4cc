// SMS and voice calls against the modem emulator on a pseudo-terminal. The dialogue's pauses
// run on a virtual clock; only the short read time-out that ends each answer is real.
#include "notify/modem/modem_sender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "notify/modem/port_lock.h"
#include "tests/fakes/modem/modem_emulator.h"
#include "tests/fakes/modem/virtual_clock.h"

namespace ov::notify::modem {
namespace {

using namespace std::chrono_literals;
using ov::fakes::ModemBehaviour;
using ov::fakes::ModemEmulator;
using ov::fakes::VirtualClock;
using Commands = std::vector<std::string>;

// One call of the debug callback; the tests check its title, text and code, and that the PIN
// appears in none of them.
struct Report {
    std::string title;
    std::string text;
    int code;
};

class Modem : public ::testing::Test {
  protected:
    // The dialogue's pauses advance m_clock, while read_timeout is spent in real time. Each read
    // waits 60 ms by default, and the hanging cases shorten it.
    ModemEnvironment environment(std::chrono::milliseconds read_timeout = 60ms) {
        ModemEnvironment env;
        env.clock = &m_clock;
        env.timings.read_timeout = read_timeout;
        // The callback captures this, so the reports of every call within one test pile up in
        // m_reports; tests that make several calls clear the list or index into it.
        env.debug = [this](const char* title, const char* text, int code) {
            m_reports.push_back(Report{title, text, code});
        };
        return env;
    }
    // The device is the emulator's pseudo-terminal. The Cyrillic text makes the SMS tests check
    // how non-ASCII text is encoded.
    static ModemRequest request(const ModemEmulator& modem, std::vector<std::string> recipients,
                                std::string pin = {}) {
        ModemRequest r;
        r.device = modem.device_path();
        r.pin = std::move(pin);
        r.recipients = std::move(recipients);
        r.text = "Авария: Ёмкость ИБП";
        return r;
    }
    // Counts only exact matches of a whole command line.
    static size_t count(const Commands& commands, const std::string& command) {
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), command));
    }

    VirtualClock m_clock;
    std::vector<Report> m_reports;
};

// Spaces, parentheses and hyphens must be stripped; the leading '+' decides the address type,
// leaving the digits 79161234567.
const char kPlus7[] = "+7 (916) 123-45-67";

// Virtual time spent waiting for answers that never come: at least the tries' pauses, and at
// most a few pauses more (an immediate answer that missed a short real-time read).
void expect_bounded(std::chrono::milliseconds waited, std::chrono::milliseconds pauses) {
    // The upper slack of 1500 ms covers immediate answers that missed a short real read.
    EXPECT_GE(waited, pauses);
    EXPECT_LE(waited, pauses + 1500ms);
}

TEST_F(Modem, SmsInPduModeWithCyrillicText) {
    ModemEmulator modem(ModemBehaviour{}, &m_clock);
    ModemResult result = send_sms(request(modem, {kPlus7}), environment());
    EXPECT_EQ(result.code, modem_ok);
    EXPECT_STREQ(result.message, modem_text::sms_sent);
    // With no PIN set, the SIM state is never queried. The PDU goes out only after the AT+CMGS
    // prompt, and the announced 51 is checked against the decoded TPDU below.
    EXPECT_EQ(modem.commands(), (Commands{"AT", "AT+CSMS=0", "AT+CMGF=0", "AT+CMGS=51", "<pdu>"}));
    auto messages = modem.messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& sms = messages[0].decoded;
    ASSERT_TRUE(sms.valid) << sms.error;
    EXPECT_EQ(sms.tpdu_octets, messages[0].announced_length);
    EXPECT_EQ(sms.number, "79161234567");
    EXPECT_EQ(sms.address_type, 0x91);
    EXPECT_EQ(sms.data_coding, 0x08);
    EXPECT_EQ(sms.text, "Авария: Ёмкость ИБП");
    // A successful send reports nothing through debug.
    EXPECT_TRUE(m_reports.empty());
}

struct NumberCase {
    std::string name;
    std::string recipient;
    std::string digits;
    uint8_t type;
};

class ModemNumbers : public Modem, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ModemNumbers, NationalAndInternational) {
    ModemEmulator modem(ModemBehaviour{}, &m_clock);
    ASSERT_EQ(send_sms(request(modem, {GetParam().recipient}), environment()).code, modem_ok);
    auto messages = modem.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].decoded.number, GetParam().digits);
    EXPECT_EQ(messages[0].decoded.address_type, GetParam().type);
}

// The '+' number gets one address type, and the national and short numbers get the other; the
// national number keeps its leading 8.
INSTANTIATE_TEST_SUITE_P(Numbers, ModemNumbers,
                         ::testing::Values(NumberCase{"International", kPlus7, "79161234567", 0x91},
                                           NumberCase{"National", "8 916 123-45-67", "89161234567",
                                                      0x81},
                                           NumberCase{"Short", "0611", "0611", 0x81}),
                         [](const auto& p) { return p.param.name; });

TEST_F(Modem, EveryRecipientInOrderAndBlankSlotsSkipped) {
    ModemEmulator modem(ModemBehaviour{}, &m_clock);
    // The empty slot is skipped without an error, and the other two are sent in the order given.
    ModemResult result =
        send_sms(request(modem, {"+79161234567", "", "89031112233"}), environment());
    EXPECT_EQ(result.code, modem_ok);
    auto messages = modem.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].decoded.number, "79161234567");
    EXPECT_EQ(messages[1].decoded.number, "89031112233");
}

TEST_F(Modem, PinEnteredOnlyWhenTheSimAsks) {
    ModemBehaviour behaviour;
    behaviour.sim_state = "SIM PIN";
    ModemEmulator modem(behaviour, &m_clock);
    ModemResult result = send_sms(request(modem, {kPlus7}, "1234"), environment());
    EXPECT_EQ(result.code, modem_ok) << result.message;
    const Commands commands = modem.commands();
    // Asked before the check's PIN entry and again before the SMS; entered once.
    EXPECT_EQ(count(commands, "AT+CPIN?"), 2u);
    EXPECT_EQ(count(commands, "AT+CPIN=\"1234\""), 1u);
    // The emulator's SIM moved to READY, so the later query found no PIN to enter.
    EXPECT_EQ(modem.sim_state(), "READY");
    EXPECT_EQ(modem.messages().size(), 1u);
}

// With a PIN configured, the state is queried twice even though the SIM is ready, but the PIN is
// never sent.
TEST_F(Modem, PinNotEnteredWhenTheSimIsReady) {
    ModemEmulator modem(ModemBehaviour{}, &m_clock);
    ModemResult result = send_sms(request(modem, {kPlus7}, "1234"), environment());
    EXPECT_EQ(result.code, modem_ok) << result.message;
    const Commands commands = modem.commands();
    EXPECT_EQ(count(commands, "AT+CPIN?"), 2u);
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.rfind("AT+CPIN=", 0) == 0; }),
              0);
}

struct PinCase {
    std::string name;
    std::string sim_state;
    std::string pin;
    // pin_sent says whether the PIN may reach the modem at all. Only the well-formed wrong PIN
    // does; a PUK state and PINs with quotes, control characters or too few digits are refused
    // without sending.
    bool pin_sent;
};

class ModemPinFailure : public Modem, public ::testing::WithParamInterface<PinCase> {};

TEST_P(ModemPinFailure, FailsWithThePinCodeAndNeverReportsThePin) {
    ModemBehaviour behaviour;
    behaviour.sim_state = GetParam().sim_state;
    ModemEmulator modem(behaviour, &m_clock);
    ModemResult result = send_sms(request(modem, {kPlus7}, GetParam().pin), environment());
    EXPECT_EQ(result.code, modem_error_pin);
    EXPECT_STREQ(result.message, "Ошибка загрузки PIN кода");
    const Commands commands = modem.commands();
    EXPECT_EQ(count(commands, "AT+CPIN=\"" + GetParam().pin + "\""), GetParam().pin_sent ? 1u : 0u);
    EXPECT_TRUE(modem.messages().empty());
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].title, "Отправка SMS сообщения");
    EXPECT_EQ(m_reports[0].text, "Сбой при тестировании SMS.");
    EXPECT_EQ(m_reports[0].code, modem_error_pin);
    // Whatever the case, the PIN text appears in no report's title or text.
    for (const Report& r : m_reports) {
        EXPECT_EQ(r.title.find(GetParam().pin), std::string::npos);
        EXPECT_EQ(r.text.find(GetParam().pin), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Pins, ModemPinFailure,
                         ::testing::Values(PinCase{"WrongPin", "SIM PIN", "4321", true},
                                           PinCase{"PukRequired", "SIM PUK", "1234", false},
                                           PinCase{"PinWithCommand", "SIM PIN", "12\"\r+CMGS",
                                                   false},
                                           PinCase{"PinTooShort", "SIM PIN", "12", false}),
                         [](const auto& p) { return p.param.name; });

TEST_F(Modem, TestOnlyChecksAndEntersThePinWithoutSending) {
    ModemBehaviour behaviour;
    behaviour.sim_state = "SIM PIN";
    ModemEmulator modem(behaviour, &m_clock);
    // Test mode needs no recipients.
    ModemRequest r = request(modem, {}, "1234");
    r.test_only = true;
    ModemResult result = send_sms(r, environment());
    EXPECT_EQ(result.code, modem_ok);
    EXPECT_STREQ(result.message, modem_text::sms_tested);
    // Test mode stops after AT+CSMS=0: no AT+CMGF and no AT+CMGS follow.
    EXPECT_EQ(modem.commands(), (Commands{"AT", "AT+CPIN?", "AT+CPIN=\"1234\"", "AT+CSMS=0"}));
    EXPECT_EQ(modem.sim_state(), "READY");
}

TEST_F(Modem, RecipientThatIsNoNumberIsRefusedBeforeTheModemIsTouched) {
    ModemEmulator modem(ModemBehaviour{}, &m_clock);
    // The valid first number does not get through either, so every recipient is checked before the
    // port is used. The same emulator serves both bad inputs, and its command log stays empty to
    // the end.
    for (const char* bad : {"+7916;\rAT+CMGD=1,4", "ops@example.org"}) {
        m_reports.clear();
        ModemResult sms = send_sms(request(modem, {kPlus7, bad}), environment());
        EXPECT_EQ(sms.code, modem_error_number);
        EXPECT_STREQ(sms.message, "Недопустимый номер телефона");
        ModemResult call = voice_call(request(modem, {bad}), environment());
        EXPECT_EQ(call.code, modem_error_number);
        // Each pass makes two reports, one from the SMS and one from the voice call.
        ASSERT_EQ(m_reports.size(), 2u);
        EXPECT_EQ(m_reports[0].text, "Сбой при отправке SMS сообщения.");
        EXPECT_EQ(m_reports[1].text, "Сбой при отправке голосового вызов.");
    }
    EXPECT_TRUE(modem.commands().empty());
}

TEST_F(Modem, ErrorInsteadOfThePrompt) {
    ModemBehaviour behaviour;
    behaviour.cmgs = ModemBehaviour::Prompt::error;
    ModemEmulator modem(behaviour, &m_clock);
    ModemResult result = send_sms(request(modem, {kPlus7}), environment());
    EXPECT_EQ(result.code, modem_error_sms);
    EXPECT_STREQ(result.message, "Ошибка отправки СМС сообщения");
    const Commands commands = modem.commands();
    // The prompt request is tried three times, and the PDU is never written after an error.
    EXPECT_EQ(count(commands, "AT+CMGS=51"), 3u);
    EXPECT_EQ(count(commands, "<pdu>"), 0u);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].text, "Сбой при отправке SMS сообщения.");
    EXPECT_EQ(m_reports[0].code, modem_error_sms);
}

TEST_F(Modem, NoPromptAtAllCancelsTheInputAndNeverSendsThePdu) {
    ModemBehaviour behaviour;
    behaviour.cmgs = ModemBehaviour::Prompt::none;
    ModemEmulator modem(behaviour, &m_clock);
    ModemResult result = send_sms(request(modem, {kPlus7}), environment());
    EXPECT_EQ(result.code, modem_error_sms);
    // Each prompt that never comes is cancelled with an escape before the next try, so no later
    // command lands in the modem's text input.
    EXPECT_EQ(modem.commands(), (Commands{"AT", "AT+CSMS=0", "AT+CMGF=0", "AT+CMGS=51", "<escape>",
                                          "AT+CMGS=51", "<escape>", "AT+CMGS=51", "<escape>"}));
}

TEST_F(Modem, RefusedPduIsTriedThreeTimes) {
    ModemBehaviour behaviour;
    behaviour.sms_fails = true;
    ModemEmulator modem(behaviour, &m_clock);
    ModemResult result = send_sms(request(modem, {kPlus7, "+79031112233"}), environment());
    EXPECT_EQ(result.code, modem_error_sms);
    // The failing first recipient ends the call; the second is not served.
    auto messages = modem.messages();
    // Each of the three tries sends the same PDU to the first number.
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& m : messages)
        EXPECT_EQ(m.decoded.number, "79161234567");
}

TEST_F(Modem, ModemWithoutSmsSupport) {
    ModemBehaviour behaviour;
    behaviour.reject_csms = true;
    ModemEmulator modem(behaviour, &m_clock);
    ModemResult sms = send_sms(request(modem, {kPlus7}), environment());
    EXPECT_EQ(sms.code, modem_error_no_sms);
    EXPECT_STREQ(sms.message, "Нет подддержки отправки СМС сообщений в модеме");
    // A voice call goes on after the same refusal.
    ModemResult call = voice_call(request(modem, {kPlus7}), environment());
    EXPECT_EQ(call.code, modem_ok);
    // The dialled number keeps its '+' but loses the formatting.
    EXPECT_EQ(modem.dialled(), std::vector<std::string>{"+79161234567"});
}

struct HangCase {
    std::string name;
    ModemBehaviour behaviour;
    int code;
    std::chrono::milliseconds slept;  // virtual time the dialogue waited
};

// A plain function pointer, so only captureless lambdas fit; it lets each HangCase build its
// behaviour in place.
ModemBehaviour behaviour_with(void (*change)(ModemBehaviour&)) {
    ModemBehaviour b;
    change(b);
    return b;
}

class ModemSlowOrHung : public Modem, public ::testing::WithParamInterface<HangCase> {};

TEST_P(ModemSlowOrHung, WaitsBoundedByItsTries) {
    ModemEmulator modem(GetParam().behaviour, &m_clock);
    ModemRequest r = request(modem, {});
    r.test_only = true;
    // In test mode the dialogue is short, and m_clock starts at zero in each test, so now() is
    // exactly the virtual time spent.
    ModemResult result = send_sms(r, environment());
    EXPECT_EQ(result.code, GetParam().code);
    EXPECT_STREQ(result.message,
                 GetParam().code == 0 ? modem_text::sms_tested : modem_error_text(GetParam().code));
    EXPECT_EQ(m_clock.now(), GetParam().slept);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ModemSlowOrHung,
    ::testing::Values(
        // Answers 500 ms late arrive at the third read, 600 ms after the first.
        HangCase{"SlowButInTime", behaviour_with([](ModemBehaviour& b) { b.answer_delay = 500ms; }),
                 0, 1200ms},
        HangCase{"TooSlow", behaviour_with([](ModemBehaviour& b) { b.answer_delay = 700ms; }),
                 modem_error_no_at, 600ms},
        HangCase{"Silent", behaviour_with([](ModemBehaviour& b) { b.silent = true; }),
                 modem_error_no_at, 600ms},
        HangCase{"EndlessNoise", behaviour_with([](ModemBehaviour& b) { b.babble = true; }),
                 modem_error_no_at, 600ms}),
    [](const auto& p) { return p.param.name; });

TEST_F(Modem, UnansweredPduIsBoundedByItsTries) {
    ModemBehaviour behaviour;
    behaviour.sms_unanswered = true;
    ModemEmulator modem(behaviour, &m_clock);
    // A 15 ms read keeps the real time of the many unanswered reads short.
    ModemEnvironment env = environment(15ms);
    ModemResult result = send_sms(request(modem, {kPlus7}), env);
    EXPECT_EQ(result.code, modem_error_sms);
    // Each of the three tries writes the PDU and then waits in vain.
    EXPECT_EQ(count(modem.commands(), "<pdu>"), 3u);
    // Three attempts of fifteen reads, with a pause between reads (and a few more should a
    // prompt answer miss its short read).
    expect_bounded(m_clock.now(), 3 * 14 * env.timings.retry_pause);
}

TEST_F(Modem, MissingPort) {
    ModemRequest r;
    r.device = "/dev/nonexistent-modem";
    r.recipients = {kPlus7};
    ModemResult result = send_sms(r, environment());
    // The failing open gives its own code and text.
    EXPECT_EQ(result.code, modem_error_open);
    EXPECT_STREQ(result.message, "Ошибка создания файла MODEM");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].code, modem_error_open);
    EXPECT_EQ(voice_call(r, environment()).code, modem_error_open);
    // m_reports[1] is the voice call's report, added after the SMS one; its title and text differ
    // from the SMS wording.
    EXPECT_EQ(m_reports[1].title, "Совершение голосового вызова");
    EXPECT_EQ(m_reports[1].text, "Сбой при тестировании голосового вызова.");
}

struct CallCase {
    std::string name;
    // An empty call_result means the emulator never reports the call's end.
    std::string call_result;
    int code;
};

class ModemCall : public Modem, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ModemCall, EndsWithHangUp) {
    ModemBehaviour behaviour;
    behaviour.call_result = GetParam().call_result;
    ModemEmulator modem(behaviour, &m_clock);
    // A call that never ends polls a hundred times: keep each poll's real wait short.
    ModemEnvironment env = environment(GetParam().call_result.empty() ? 15ms : 40ms);
    ModemResult result = voice_call(request(modem, {kPlus7}), env);
    // BUSY, NO CARRIER and NO ANSWER all count as success; ERROR, NO DIALTONE and a call that
    // never ends fail with modem_error_voice.
    EXPECT_EQ(result.code, GetParam().code);
    EXPECT_STREQ(result.message, GetParam().code == 0 ? modem_text::call_made
                                                      : "Ошибка отправки голосового сообщения");
    EXPECT_EQ(modem.dialled(), std::vector<std::string>{"+79161234567"});
    const Commands commands = modem.commands();
    ASSERT_FALSE(commands.empty());
    // Whatever the outcome, the last command is ATH, and afterwards the emulator has no active
    // call.
    EXPECT_EQ(commands.back(), "ATH");
    EXPECT_FALSE(modem.call_active());
    if (GetParam().call_result.empty()) {
        // Bounded: the pause before dialling, the settling second and a hundred polls.
        expect_bounded(m_clock.now(), env.timings.dial_pause + env.timings.call_settle +
                                          env.timings.call_polls * env.timings.retry_pause);
    }
}

INSTANTIATE_TEST_SUITE_P(Results, ModemCall,
                         ::testing::Values(CallCase{"Busy", "BUSY", 0},
                                           CallCase{"NoCarrier", "NO CARRIER", 0},
                                           CallCase{"NoAnswer", "NO ANSWER", 0},
                                           CallCase{"Error", "ERROR", modem_error_voice},
                                           CallCase{"NoDialTone", "NO DIALTONE", modem_error_voice},
                                           CallCase{"TimesOut", "", modem_error_voice}),
                         [](const auto& p) { return p.param.name; });

TEST_F(Modem, CallWithPinAndTestOnly) {
    ModemBehaviour behaviour;
    behaviour.sim_state = "SIM PIN";
    ModemEmulator modem(behaviour, &m_clock);
    ModemRequest r = request(modem, {kPlus7}, "1234");
    r.test_only = true;
    ModemResult tested = voice_call(r, environment());
    EXPECT_EQ(tested.code, modem_ok);
    EXPECT_STREQ(tested.message, modem_text::call_tested);
    // Test mode dials nothing.
    EXPECT_TRUE(modem.dialled().empty());

    r.test_only = false;
    r.recipients = {kPlus7, "8 903 111-22-33"};
    ModemResult called = voice_call(r, environment());
    EXPECT_EQ(called.code, modem_ok);
    // Both numbers are dialled in order, the national one stripped of its formatting.
    EXPECT_EQ(modem.dialled(), (std::vector<std::string>{"+79161234567", "89031112233"}));
    // Two hang-ups, one per dialled number; the test-only call sent none.
    EXPECT_EQ(count(modem.commands(), "ATH"), 2u);
}

TEST_F(Modem, OneSendAtATimePerPort) {
    ModemEmulator modem(ModemBehaviour{}, &m_clock);
    ModemResult first, second;
    {
        // Both threads open the same port at once. The jthreads join at the closing brace, so
        // first and second are set before they are checked.
        std::jthread a([&] { first = send_sms(request(modem, {"+79161234567"}), environment()); });
        std::jthread b([&] { second = send_sms(request(modem, {"+79031112233"}), environment()); });
    }
    // Without the lock the second open of the port fails, or the dialogues interleave.
    EXPECT_EQ(first.code, modem_ok);
    EXPECT_EQ(second.code, modem_ok);
    const Commands one = {"AT", "AT+CSMS=0", "AT+CMGF=0", "AT+CMGS=51", "<pdu>"};
    Commands both = one;
    both.insert(both.end(), one.begin(), one.end());
    // Two unbroken copies of the same sequence; because the copies are identical, the test holds
    // whichever thread goes first.
    EXPECT_EQ(modem.commands(), both);
    EXPECT_EQ(modem.messages().size(), 2u);
}

TEST(ModemPortLock, OneMutexPerDeviceWhateverItsSpelling) {
    const std::string link = ::testing::TempDir() + "ov-modem-link";
    // Removed first, so a link left by an earlier run does not make create_symlink fail.
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/dev/null", link);
    auto a = modem_port_lock("/dev/null");
    // The lock is keyed by the device itself, so the link and its target give the same object, and
    // another device gets another one.
    EXPECT_EQ(a, modem_port_lock(link));
    EXPECT_NE(a, modem_port_lock("/dev/zero"));
    std::lock_guard hold(*a);
    EXPECT_FALSE(modem_port_lock(link)->try_lock());
    std::filesystem::remove(link);
}

TEST(ModemDevicePath, PortNumberOrSetting) {
    // With an empty setting, the port number n maps to /dev/ttyS<n>; a non-empty setting is used
    // as it stands.
    EXPECT_EQ(modem_device_path(0, ""), "/dev/ttyS0");
    EXPECT_EQ(modem_device_path(2, ""), "/dev/ttyS2");
    EXPECT_EQ(modem_device_path(0, "/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST(ModemErrorText, EveryCode) {
    // Every code from -301 to -314, plus 0. Codes -303 and -304 share one text, and codes outside
    // the range, such as -1 and 1, fall back to a common text.
    const std::vector<std::pair<int, const char*>> table = {
        {0, "success"},
        {-301, "Ошибка создания файла MODEM"},
        {-302, "Ошибка построения Comm DCB"},
        {-303, "Ошибка установки параметров COM порта"},
        {-304, "Ошибка установки параметров COM порта"},
        {-305, "Ошибка получения значения Тайм-аута"},
        {-306, "Ошибка установки значения Тайм-аута"},
        {-307, "Ошибка записи в COM порт"},
        {-308, "Ошибка чтания из COM порта"},
        {-309, "Команды AT не поддерживаются модемом"},
        {-310, "Ошибка загрузки PIN кода"},
        {-311, "Нет подддержки отправки СМС сообщений в модеме"},
        {-312, "Ошибка отправки СМС сообщения"},
        {-313, "Ошибка отправки голосового сообщения"},
        {-314, "Недопустимый номер телефона"},
        {-1, "Неизветстный сбой"},
        {1, "Неизветстный сбой"},
    };
    for (const auto& [code, text] : table)
        EXPECT_STREQ(modem_error_text(code), text) << code;
}

}  // namespace
}  // namespace ov::notify::modem
