#pragma once
// SMS and voice calls through a GSM modem: the sending logic behind the notification
// library's SendSMS and VoiceCall exports. A call blocks until the modem has answered and
// holds the port's process-wide lock throughout.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "notify/modem/modem_errors.h"
#include "notify/modem/modem_session.h"

namespace ov::notify::modem {

// Setting (platform::Settings, text): the device of the modem ("/dev/ttyUSB0"), used in
// place of the configured COM port number where a modem sits on USB.
inline constexpr char setting_modem_device[] = "ModemDevice";

// The device for the configured port number (0 = COM1 = /dev/ttyS0), or the device
// setting when it is not empty.
std::string modem_device_path(uint8_t port_number, const std::string& device_setting);

// Result messages on success (static).
namespace modem_text {
inline constexpr char sms_tested[] = "Возможность отправки SMS успешно протестирована.";
inline constexpr char sms_sent[] = "SMS сообщение успешно отправлено.";
inline constexpr char call_tested[] = "Возможность голосового вызова успешно протестирована.";
inline constexpr char call_made[] = "Голосовой вызов успешно соыершен.";
// The titles of the debug reports, also for failures found before the modem is reached.
inline constexpr char sms_title[] = "Отправка SMS сообщения";
inline constexpr char call_title[] = "Совершение голосового вызова";
}  // namespace modem_text

struct ModemResult {
    int code = modem_ok;
    const char* message = nullptr;  // static
};

struct ModemRequest {
    std::string device;  // device path
    std::string pin;     // empty: no PIN is used
    std::vector<std::string> recipients;
    std::string text;        // UTF-8; SMS only
    bool test_only = false;  // check the modem (and the PIN) without sending
};

// Receives failures when the caller asked for debug reports: the operation title, a
// failure text and the code. Never receives the PIN.
using ModemDebugSink = std::function<void(const char* title, const char* text, int code)>;

struct ModemEnvironment {
    ModemClock* clock = nullptr;  // null: real time
    ModemTimings timings;
    ModemDebugSink debug;  // empty: no reports
};

ModemResult send_sms(const ModemRequest& request, const ModemEnvironment& environment = {});
ModemResult voice_call(const ModemRequest& request, const ModemEnvironment& environment = {});

}  // namespace ov::notify::modem
