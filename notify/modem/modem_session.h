#pragma once
// The AT command dialogue with a GSM modem during one export call: the port is opened by
// the modem check, configured again for each SMS or call, and closed with the session.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "notify/modem/pdu.h"
#include "platform/serial_port.h"

namespace ov::notify::modem {

// How the modem dialogue waits. Tests put a virtual clock in its place.
class ModemClock {
  public:
    virtual ~ModemClock();
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The clock of the real world (std::this_thread::sleep_for).
ModemClock& real_modem_clock();

struct ModemTimings {
    // A read returns after this long without data; an answer is complete after such a read.
    std::chrono::milliseconds read_timeout{300};
    std::chrono::milliseconds retry_pause{300};   // between reads while waiting for a result
    std::chrono::milliseconds dial_pause{300};    // before ATD
    std::chrono::milliseconds call_settle{1000};  // after ATD, before watching the call
    int command_tries = 3;                        // reads for the answer to a command
    int sms_result_tries = 15;                    // reads for the answer to a sent PDU
    int prompt_reads = 3;                         // reads for the ">" prompt of AT+CMGS
    int sms_attempts = 3;                         // AT+CMGS attempts per SMS
    int call_polls = 100;                         // reads while a call is in progress
};

// What one read of the modem's answer brought.
struct ModemAnswer {
    std::string last_line;  // the last non-empty line, at most 1024 characters
    std::string whole;      // everything read, at most its last 8192 bytes
};

// Results of modem_wait_result besides the error codes (negative).
inline constexpr int modem_wait_ok = 0;
inline constexpr int modem_wait_error = 1;
inline constexpr int modem_wait_exhausted = 2;

class ModemSession {
  public:
    // pin: empty when no PIN is to be used.
    ModemSession(std::string device_path, std::string pin, ModemClock& clock,
                 const ModemTimings& timings);
    ModemSession(const ModemSession&) = delete;
    ModemSession& operator=(const ModemSession&) = delete;

    // Opens and checks the modem: AT, the PIN when the SIM asks for it, AT+CSMS=0.
    int modem_init();
    int modem_send_sms(const PhoneNumber& number, std::string_view text_utf8);
    int modem_voice_call(const PhoneNumber& number);
    void close() { m_port.reset(); }

  private:
    int modem_open();
    int modem_configure_port(int baud);
    int modem_write(const std::string& text);
    int modem_read_line(ModemAnswer& answer);
    int modem_wait_result(int tries, bool prefix);
    int modem_enter_pin();

    std::string m_device_path;
    std::string m_pin;
    ModemClock& m_clock;
    ModemTimings m_timings;
    std::optional<platform::SerialPort> m_port;
};

}  // namespace ov::notify::modem
