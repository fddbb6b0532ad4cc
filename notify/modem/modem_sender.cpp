/*
 * Runs the SMS and voice-call exports. The recipient list is checked first, then the device's
 * process-wide mutex is held while one ModemSession initializes the modem and sends to each number
 * in turn. The first failure ends the call, goes to the debug sink when one is set, and returns
 * its code. In test mode no recipients are parsed, so only initialization runs.
 */
#include "notify/modem/modem_sender.h"

#include "notify/modem/pdu.h"
#include "notify/modem/port_lock.h"
#include "platform/serial_port.h"

namespace ov::notify::modem {
namespace {

constexpr char kSmsTestFailed[] = "Сбой при тестировании SMS.";
constexpr char kSmsSendFailed[] = "Сбой при отправке SMS сообщения.";
constexpr char kCallTestFailed[] = "Сбой при тестировании голосового вызова.";
constexpr char kCallFailed[] = "Сбой при отправке голосового вызов.";

// The result carries the code's own text from modem_error_text; the title and detail text reach
// only the debug sink.
ModemResult failed(const ModemEnvironment& environment, const char* title, const char* text,
                   int code) {
    if (environment.debug)
        environment.debug(title, text, code);
    return ModemResult{code, modem_error_text(code)};
}

// The recipients as numbers, blank slots left out; nothing when one of them is no number.
bool recipient_numbers(const std::vector<std::string>& recipients,
                       std::vector<PhoneNumber>& numbers) {
    for (const std::string& text : recipients) {
        CheckedNumber checked = check_phone_number(text);
        if (checked.check == NumberCheck::blank)
            continue;
        // One unusable entry rejects the whole list, so nothing is sent to any recipient.
        if (checked.check != NumberCheck::ok)
            return false;
        numbers.push_back(checked.number);
    }
    return true;
}

// Without a supplied clock, sessions sleep in real time; a supplied clock replaces every pause.
ModemClock& clock_of(const ModemEnvironment& environment) {
    return environment.clock != nullptr ? *environment.clock : real_modem_clock();
}

}  // namespace

std::string modem_device_path(uint8_t port_number, const std::string& device_setting) {
    if (!device_setting.empty())
        return device_setting;
    // Port numbers count from 0: port_number 0 becomes "COM1" and 2 becomes "COM3". The addition
    // is done in int, so 255 gives "COM256".
    return platform::serial_device_path("COM" + std::to_string(port_number + 1));
}

ModemResult send_sms(const ModemRequest& request, const ModemEnvironment& environment) {
    std::vector<PhoneNumber> numbers;
    // Numbers are checked before the lock is taken, so a bad list fails without opening the port
    // or waiting behind another sender.
    if (!request.test_only && !recipient_numbers(request.recipients, numbers)) {
        return failed(environment, modem_text::sms_title, kSmsSendFailed, modem_error_number);
    }
    std::shared_ptr<std::mutex> port_lock = modem_port_lock(request.device);
    // Senders using the same device path take turns here, so their AT commands never interleave on
    // one modem.
    std::lock_guard hold(*port_lock);
    // The session closes the port on every way out.
    ModemSession session(request.device, request.pin, clock_of(environment), environment.timings);

    if (int rc = session.modem_init(); rc != modem_ok) {
        return failed(environment, modem_text::sms_title, kSmsTestFailed, rc);
    }
    // In test mode the list is empty, so the loop does nothing and success reports sms_tested.
    for (const PhoneNumber& number : numbers) {
        if (int rc = session.modem_send_sms(number, request.text); rc != modem_ok) {
            return failed(environment, modem_text::sms_title, kSmsSendFailed, rc);
        }
    }
    return ModemResult{modem_ok, request.test_only ? modem_text::sms_tested : modem_text::sms_sent};
}

ModemResult voice_call(const ModemRequest& request, const ModemEnvironment& environment) {
    std::vector<PhoneNumber> numbers;
    if (!request.test_only && !recipient_numbers(request.recipients, numbers)) {
        return failed(environment, modem_text::call_title, kCallFailed, modem_error_number);
    }
    std::shared_ptr<std::mutex> port_lock = modem_port_lock(request.device);
    std::lock_guard hold(*port_lock);
    ModemSession session(request.device, request.pin, clock_of(environment), environment.timings);

    // A modem without SMS support can still call.
    if (int rc = session.modem_init(); rc != modem_ok && rc != modem_error_no_sms) {
        return failed(environment, modem_text::call_title, kCallTestFailed, rc);
    }
    for (const PhoneNumber& number : numbers) {
        if (int rc = session.modem_voice_call(number); rc != modem_ok) {
            return failed(environment, modem_text::call_title, kCallFailed, rc);
        }
    }
    return ModemResult{modem_ok,
                       request.test_only ? modem_text::call_tested : modem_text::call_made};
}

}  // namespace ov::notify::modem
