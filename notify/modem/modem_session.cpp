#include "notify/modem/modem_session.h"

#include <cstdint>
#include <thread>

#include "notify/modem/modem_errors.h"
#include "platform/error.h"

namespace ov::notify::modem {
namespace {

constexpr size_t kReadChunk = 4096;
constexpr size_t kMaxAnswer = 8192;
constexpr size_t kMaxLastLine = 1024;
// A modem that keeps sending stops being read after this much, so one read of an answer
// ends even when the line never falls silent.
constexpr size_t kMaxReadPerAnswer = 16 * 1024;
constexpr int kSmsBaud = 9600;
constexpr int kVoiceBaud = 2400;
constexpr char kCtrlZ = '\x1A';
constexpr char kEscape = '\x1B';

class RealModemClock : public ModemClock {
  public:
    void sleep_for(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

std::string trimmed_upper(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A final answer that reports failure. "+CMS ERROR: n" and "+CME ERROR: n" are what
// modems answer to SMS and SIM commands, whatever the prefix flag says.
bool is_error_line(const std::string& line, bool prefix) {
    const std::string upper = trimmed_upper(line);
    if (upper == "ERROR")
        return true;
    if (prefix && starts_with(upper, "ERROR"))
        return true;
    return starts_with(upper, "+CMS ERROR") || starts_with(upper, "+CME ERROR");
}

bool is_ok_line(const std::string& line) {
    return trimmed_upper(line) == "OK";
}

bool contains(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos;
}

// A SIM PIN is 4 to 8 digits; anything else would change the AT+CPIN command itself.
bool valid_pin(const std::string& pin) {
    if (pin.size() < 4 || pin.size() > 8)
        return false;
    for (char c : pin) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The state after "+CPIN:" in an answer ("READY", "SIM PIN", ...); empty when absent.
std::string cpin_state(const std::string& answer) {
    auto at = answer.rfind("+CPIN:");
    if (at == std::string::npos)
        return {};
    auto end = answer.find_first_of("\r\n", at);
    return trimmed_upper(std::string_view(answer).substr(
        at + 6, end == std::string::npos ? std::string::npos : end - at - 6));
}

}  // namespace

ModemClock::~ModemClock() = default;

ModemClock& real_modem_clock() {
    static RealModemClock clock;
    return clock;
}

ModemSession::ModemSession(std::string device_path, std::string pin, ModemClock& clock,
                           const ModemTimings& timings)
    : m_device_path(std::move(device_path)),
      m_pin(std::move(pin)),
      m_clock(clock),
      m_timings(timings) {}

int ModemSession::modem_open() {
    if (m_port)
        return modem_ok;
    if (m_device_path.empty())
        return modem_error_open;
    try {
        m_port.emplace(m_device_path, kSmsBaud);
    } catch (const Error&) {
        return modem_error_open;
    }
    return modem_ok;
}

int ModemSession::modem_configure_port(int baud) {
    try {
        m_port->set_speed(baud);
    } catch (const Error&) {
        return modem_error_setup;
    }
    return modem_ok;
}

int ModemSession::modem_write(const std::string& text) {
    try {
        m_port->write(text);
    } catch (const Error&) {
        return modem_error_write;
    }
    return modem_ok;
}

int ModemSession::modem_read_line(ModemAnswer& answer) {
    answer = {};
    bool line_ended = true;
    size_t total = 0;
    uint8_t chunk[kReadChunk];
    try {
        for (;;) {
            size_t n = m_port->read(chunk, sizeof chunk, m_timings.read_timeout);
            if (n == 0)
                break;
            total += n;
            for (size_t i = 0; i < n; ++i) {
                const char c = static_cast<char>(chunk[i]);
                if (c == '\r' || c == '\n') {
                    line_ended = true;
                    continue;
                }
                if (line_ended) {
                    answer.last_line.clear();
                    line_ended = false;
                }
                if (answer.last_line.size() < kMaxLastLine)
                    answer.last_line += c;
            }
            answer.whole.append(reinterpret_cast<const char*>(chunk), n);
            // The end of a long answer carries the result words; keep that.
            if (answer.whole.size() > kMaxAnswer) {
                answer.whole.erase(0, answer.whole.size() - kMaxAnswer);
            }
            if (total >= kMaxReadPerAnswer)
                break;
        }
    } catch (const Error&) {
        return modem_error_read;
    }
    return modem_ok;
}

int ModemSession::modem_wait_result(int tries, bool prefix) {
    for (int attempt = 1; attempt <= tries; ++attempt) {
        ModemAnswer answer;
        if (int rc = modem_read_line(answer); rc != modem_ok)
            return rc;
        if (is_ok_line(answer.last_line))
            return modem_wait_ok;
        if (is_error_line(answer.last_line, prefix))
            return modem_wait_error;
        if (attempt < tries)
            m_clock.sleep_for(m_timings.retry_pause);
    }
    return modem_wait_exhausted;
}

int ModemSession::modem_enter_pin() {
    if (m_pin.empty())
        return modem_ok;
    if (!valid_pin(m_pin))
        return modem_error_pin;

    // The PIN goes to the SIM only when it asks for one: entering it again on a SIM that
    // is ready spends one of its three tries on some modems.
    if (int rc = modem_write("AT+CPIN?\r"); rc != modem_ok)
        return rc;
    std::string collected;
    bool final_answer = false;
    for (int attempt = 1; attempt <= m_timings.command_tries && !final_answer; ++attempt) {
        ModemAnswer answer;
        if (modem_read_line(answer) != modem_ok)
            return modem_error_pin;
        collected += answer.whole;
        final_answer = is_ok_line(answer.last_line) || is_error_line(answer.last_line, false);
        if (!final_answer && attempt < m_timings.command_tries) {
            m_clock.sleep_for(m_timings.retry_pause);
        }
    }
    const std::string state = cpin_state(collected);
    if (state == "READY")
        return modem_ok;
    if (state != "SIM PIN")
        return modem_error_pin;

    if (int rc = modem_write("AT+CPIN=\"" + m_pin + "\"\r"); rc != modem_ok)
        return rc;
    if (modem_wait_result(m_timings.command_tries, false) != modem_wait_ok)
        return modem_error_pin;
    return modem_ok;
}

int ModemSession::modem_init() {
    if (modem_open() != modem_ok)
        return modem_error_open;
    if (modem_configure_port(kSmsBaud) != modem_ok)
        return modem_error_setup;
    // Whatever the modem said before this call is no answer to it. (Nothing of ours is
    // waiting to be sent: setting the speed drained the output.)
    m_port->flush();
    if (modem_write("AT\r") != modem_ok)
        return modem_error_write;
    if (modem_wait_result(m_timings.command_tries, false) != modem_wait_ok)
        return modem_error_no_at;
    if (int rc = modem_enter_pin(); rc != modem_ok)
        return rc;
    if (int rc = modem_write("AT+CSMS=0\r"); rc != modem_ok)
        return rc;
    if (modem_wait_result(m_timings.command_tries, false) != modem_wait_ok)
        return modem_error_no_sms;
    return modem_ok;
}

int ModemSession::modem_send_sms(const PhoneNumber& number, std::string_view text_utf8) {
    if (modem_open() != modem_ok)
        return modem_error_open;
    if (modem_configure_port(kSmsBaud) != modem_ok)
        return modem_error_setup;
    const std::string pdu = pdu_build_submit(number, text_utf8);
    if (int rc = modem_enter_pin(); rc != modem_ok)
        return rc;
    if (int rc = modem_write("AT+CMGF=0\r"); rc != modem_ok)
        return rc;
    if (modem_wait_result(m_timings.command_tries, false) != modem_wait_ok)
        return modem_error_no_sms;

    for (int attempt = 0; attempt < m_timings.sms_attempts; ++attempt) {
        const std::string command = "AT+CMGS=" + std::to_string(pdu_tpdu_length(pdu)) + "\r";
        if (int rc = modem_write(command); rc != modem_ok)
            return rc;
        // The PDU goes out only after the prompt: sent at any other time it would be read
        // as a command line.
        bool prompt = false;
        for (int read = 0; read < m_timings.prompt_reads && !prompt; ++read) {
            ModemAnswer answer;
            if (modem_read_line(answer) != modem_ok)
                return modem_error_sms;
            const std::string line = trimmed_upper(answer.last_line);
            if (!line.empty() && line.front() == '>') {
                prompt = true;
            } else if (is_error_line(line, true)) {
                break;
            }
        }
        if (!prompt) {
            // A modem that is waiting for text after all gives it up on ESC.
            if (int rc = modem_write(std::string(1, kEscape)); rc != modem_ok)
                return rc;
            continue;
        }
        if (int rc = modem_write(pdu + kCtrlZ); rc != modem_ok)
            return rc;
        if (modem_wait_result(m_timings.sms_result_tries, true) == modem_wait_ok)
            return modem_ok;
    }
    return modem_error_sms;
}

int ModemSession::modem_voice_call(const PhoneNumber& number) {
    if (modem_open() != modem_ok)
        return modem_error_open;
    if (modem_configure_port(kVoiceBaud) != modem_ok)
        return modem_error_setup;
    if (int rc = modem_enter_pin(); rc != modem_ok)
        return rc;

    m_clock.sleep_for(m_timings.dial_pause);
    if (int rc = modem_write("ATD" + number.dial_string() + ";\r"); rc != modem_ok) {
        // Part of the command may have reached the modem: hang up all the same.
        (void)modem_write("ATH\r");
        return rc;
    }

    m_clock.sleep_for(m_timings.call_settle);
    bool made = false;
    for (int poll = 0; poll < m_timings.call_polls; ++poll) {
        ModemAnswer answer;
        if (modem_read_line(answer) != modem_ok)
            break;
        // BUSY (rejected), NO ANSWER (rang out) and NO CARRIER (answered and ended, or
        // dropped after ringing) all mean the phone rang.
        if (contains(answer.whole, "BUSY") || contains(answer.whole, "NO CARRIER") ||
            contains(answer.whole, "NO ANSWER")) {
            made = true;
            break;
        }
        if (contains(answer.whole, "ERROR") || contains(answer.whole, "NO DIALTONE"))
            break;
        m_clock.sleep_for(m_timings.retry_pause);
    }
    // Every attempt ends with the line hung up, whatever became of it.
    if (modem_write("ATH\r") == modem_ok)
        (void)modem_wait_result(m_timings.command_tries, false);
    return made ? modem_ok : modem_error_voice;
}

}  // namespace ov::notify::modem
