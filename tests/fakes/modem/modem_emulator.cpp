/*
 * Emulates a modem behind a pseudo-terminal whose slave end the code under test opens. One
 * background thread, run(), polls the master end and passes each byte to on_byte. on_byte echoes
 * the byte and builds a command line for on_command or a PDU for on_pdu. Those queue replies in
 * m_pending through answer(), and run() writes out the ones that are due on the optional
 * VirtualClock. Everything the test reads is copied under m_mutex, and each getter first calls
 * settle(), which waits for two more loop passes so that input already written has been handled.
 */
#include "tests/fakes/modem/modem_emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "tests/fakes/modem/virtual_clock.h"

namespace ov::fakes {
namespace {

// Ctrl-Z ends a PDU and is echoed; ESC cancels a PDU or is only logged, and is never echoed.
constexpr char kCtrlZ = '\x1A';
constexpr char kEscape = '\x1B';

// Upper-casing touches only ASCII letters, so commands match in any case; on_command still takes
// the PIN and the dialled number from the line as typed.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Strips spaces and tabs at both ends; a line of nothing but blanks becomes empty, and on_byte
// then drops it.
std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

ModemEmulator::ModemEmulator(ModemBehaviour behaviour, VirtualClock* clock)
    : m_behaviour(std::move(behaviour)), m_clock(clock), m_sim_state(m_behaviour.sim_state) {
    // If any step fails, the master is closed if it was opened, and then the constructor throws.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        if (m_master >= 0)
            ::close(m_master);
        throw std::runtime_error("modem emulator: cannot create a pseudo-terminal");
    }
    m_device_path = name;
    // The slave stays open for the emulator's whole life; raw mode passes bytes through unchanged,
    // and a non-blocking master keeps run() and send_now from stalling on it.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &tio) != 0) {
        ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
        throw std::runtime_error("modem emulator: cannot open " + m_device_path);
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // The thread starts only once both descriptors are ready. The listener makes every clock
    // notification block until the loop has run twice.
    m_thread = std::thread([this] { run(); });
    if (m_clock != nullptr)
        m_clock->set_listener([this] { settle(); });
}

// The listener is removed first so the clock cannot call settle() during teardown. run() polls
// with a 2 ms timeout, so it sees m_stop within one pass and join returns.
ModemEmulator::~ModemEmulator() {
    if (m_clock != nullptr)
        m_clock->set_listener(nullptr);
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_slave);
    ::close(m_master);
}

void ModemEmulator::settle() const {
    std::unique_lock lock(m_mutex);
    // Two passes are needed because the pass already running may have done its read before the
    // test wrote; the second pass starts after this call. The wait is capped at 2 s of real time,
    // so a loop that no longer runs only delays the caller.
    const uint64_t target = m_passes + 2;
    m_passed.wait_for(lock, std::chrono::seconds(2), [&] { return m_passes >= target; });
}

// Like every getter below, it settles first and then returns a copy taken under the lock.
std::vector<std::string> ModemEmulator::commands() const {
    settle();
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<ReceivedSms> ModemEmulator::messages() const {
    settle();
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::string> ModemEmulator::dialled() const {
    settle();
    std::lock_guard lock(m_mutex);
    return m_dialled;
}

std::string ModemEmulator::sim_state() const {
    settle();
    std::lock_guard lock(m_mutex);
    return m_sim_state;
}

bool ModemEmulator::call_active() const {
    settle();
    std::lock_guard lock(m_mutex);
    return m_call_active;
}

// Without a clock, virtual time stays at zero and every queued answer is due at zero, so it goes
// out on the pass that queued it.
std::chrono::milliseconds ModemEmulator::now() const {
    return m_clock != nullptr ? m_clock->now() : std::chrono::milliseconds(0);
}

void ModemEmulator::run() {
    // The noise is built once; while babble is set, it is written on every pass.
    std::string noise;
    for (int i = 0; i < 16; ++i)
        noise += "\r\nRING\r\n\r\n+CLIP: \"+70000000000\",145\r\n";
    while (!m_stop) {
        pollfd pfd{m_master, POLLIN, 0};
        // Waits at most 2 ms of real time and reads up to 4096 bytes per pass; anything beyond
        // that is read on later passes.
        if (::poll(&pfd, 1, 2) > 0 && (pfd.revents & POLLIN)) {
            char chunk[4096];
            ssize_t n = ::read(m_master, chunk, sizeof chunk);
            for (ssize_t i = 0; i < n; ++i)
                on_byte(chunk[i]);
        }
        if (m_behaviour.babble)
            send_now(noise);
        // Answers leave in the order they were given once their virtual time has come.
        const auto current = now();
        // Uses an index because erase shifts the later entries; i moves on only past entries that
        // stay, so due answers leave in queue order.
        for (size_t i = 0; i < m_pending.size();) {
            if (m_pending[i].due <= current) {
                Pending due = std::move(m_pending[i]);
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
                // The call is marked inactive before its final result is written, so a test that
                // has seen the result reads false.
                if (due.ends_call) {
                    std::lock_guard lock(m_mutex);
                    m_call_active = false;
                }
                send_now(due.text);
            } else {
                ++i;
            }
        }
        {
            // The pass is counted and announced only after due answers were written, and settle()
            // relies on that.
            std::lock_guard lock(m_mutex);
            ++m_passes;
        }
        m_passed.notify_all();
    }
}

void ModemEmulator::send_now(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(m_master, text.data() + done, text.size() - done);
        if (n <= 0)
            return;  // a full line: the noise of a babbling modem is lost
        done += static_cast<size_t>(n);
    }
}

void ModemEmulator::answer(const std::string& text, std::chrono::milliseconds extra,
                           bool ends_call) {
    // Silent and babbling modems queue nothing. Example with a clock: answer_delay 100 ms, extra
    // 3000 ms, virtual time 500 ms gives a due time of 3600 ms.
    if (m_behaviour.silent || m_behaviour.babble)
        return;
    auto due = m_clock != nullptr ? now() + m_behaviour.answer_delay + extra
                                  : std::chrono::milliseconds(0);
    m_pending.push_back(Pending{due, text, ends_call});
}

void ModemEmulator::on_byte(char c) {
    const bool echo = m_behaviour.echo && !m_behaviour.silent && !m_behaviour.babble;
    // In PDU mode, CR and LF are kept as part of the PDU. Ctrl-Z hands the collected text to
    // on_pdu, and the swap leaves m_line empty.
    if (m_pdu_mode) {
        if (c == kCtrlZ) {
            m_pdu_mode = false;
            if (echo)
                send_now(std::string(1, c));
            std::string pdu;
            pdu.swap(m_line);
            on_pdu(pdu);
        } else if (c == kEscape) {
            // ESC cancels the PDU without an echo and throws away what was collected.
            m_pdu_mode = false;
            m_line.clear();
            std::lock_guard lock(m_mutex);
            m_commands.push_back("<escape>");
        } else {
            if (echo)
                send_now(std::string(1, c));
            m_line += c;
        }
        return;
    }
    // Outside PDU mode, ESC is only logged; a partly typed line stays in m_line.
    if (c == kEscape) {
        std::lock_guard lock(m_mutex);
        m_commands.push_back("<escape>");
        return;
    }
    if (echo)
        send_now(std::string(1, c));
    // CR ends a command and LF is dropped, but both were already echoed above.
    if (c == '\r') {
        std::string line = trim(m_line);
        m_line.clear();
        if (!line.empty())
            on_command(line);
    } else if (c != '\n') {
        m_line += c;
    }
}

void ModemEmulator::on_command(const std::string& line) {
    std::string state;
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(line);
        // The SIM state is read once under the lock, so the whole command sees a single state.
        state = m_sim_state;
    }
    const std::string command = upper(line);
    auto wrap = [](const std::string& text) { return "\r\n" + text + "\r\n"; };
    auto set_state = [this](const std::string& s) {
        std::lock_guard lock(m_mutex);
        m_sim_state = s;
    };

    if (command == "AT") {
        answer(wrap("OK"));
    } else if (command == "ATE0" || command == "ATE1") {
        m_behaviour.echo = command == "ATE1";
        answer(wrap("OK"));
    } else if (command == "AT+CPIN?") {
        answer(wrap("+CPIN: " + state) + wrap("OK"));
    } else if (starts_with(command, "AT+CPIN=")) {
        // Taken from the line as typed, not upper-cased; AT+CPIN="1234" yields 1234 once the
        // quotes are stripped.
        std::string pin = line.substr(8);
        if (pin.size() >= 2 && pin.front() == '"' && pin.back() == '"') {
            pin = pin.substr(1, pin.size() - 2);
        }
        if (state == "SIM PIN" && pin == m_behaviour.pin) {
            set_state("READY");
            answer(wrap("OK"));
        } else if (state == "SIM PIN") {
            // The third wrong PIN moves the SIM to "SIM PUK"; after that, AT+CPIN= falls to the
            // last branch because the state is no longer "SIM PIN".
            if (++m_wrong_pins >= 3)
                set_state("SIM PUK");
            answer(wrap("+CME ERROR: 16"));
        } else {
            answer(wrap("+CME ERROR: 3"));
        }
    } else if (command == "AT+CSMS=0") {
        answer(m_behaviour.reject_csms ? wrap("ERROR") : wrap("+CSMS: 1,1,1") + wrap("OK"));
    } else if (starts_with(command, "AT+CMGF=")) {
        if (state != "READY") {
            answer(wrap("+CME ERROR: 11"));
        } else {
            // Any AT+CMGF= value other than 1 selects PDU mode.
            m_text_mode = command == "AT+CMGF=1";
            answer(wrap("OK"));
        }
    } else if (starts_with(command, "AT+CMGS=")) {
        if (state != "READY") {
            answer(wrap("+CMS ERROR: 311"));
        } else if (m_text_mode) {
            answer(wrap("+CMS ERROR: 302"));
        } else {
            // AT+CMGS=23 gives 23; strtoul stops at the first non-digit and gives 0 if there are
            // no digits. on_pdu compares the PDU against this number.
            m_announced = static_cast<size_t>(std::strtoul(command.c_str() + 8, nullptr, 10));
            switch (m_behaviour.cmgs) {
                case ModemBehaviour::Prompt::prompt:
                    m_pdu_mode = true;
                    answer("\r\n> ");
                    break;
                case ModemBehaviour::Prompt::error:
                    answer(wrap("ERROR"));
                    break;
                // Enters PDU mode without sending the "> " prompt.
                case ModemBehaviour::Prompt::none:
                    m_pdu_mode = true;
                    break;
            }
        }
    } else if (starts_with(command, "ATD")) {
        // "ATD+123;" gives "+123". The number is recorded even when the SIM is not ready.
        std::string number = line.substr(3);
        if (!number.empty() && number.back() == ';')
            number.pop_back();
        {
            std::lock_guard lock(m_mutex);
            m_dialled.push_back(number);
        }
        if (state != "READY") {
            answer(wrap("+CME ERROR: 11"));
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_call_active = true;
        }
        answer(wrap("OK"));
        if (!m_behaviour.call_result.empty()) {
            // The final result is queued call_duration later than the OK and marked ends_call, so
            // run() clears the call and ATH can withdraw it.
            answer(wrap(m_behaviour.call_result), m_behaviour.call_duration, true);
        }
    } else if (command == "ATH" || command == "ATH0") {
        // Hang-up removes only queued call results, so a call that was hung up never reports
        // later; other queued answers stay.
        for (size_t i = 0; i < m_pending.size();) {
            if (m_pending[i].ends_call) {
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_call_active = false;
        }
        answer(wrap("OK"));
    } else {
        answer(wrap("ERROR"));
    }
}

void ModemEmulator::on_pdu(const std::string& pdu) {
    // The message is recorded before any decision to answer, so it shows in messages() even when
    // sms_unanswered is set.
    ReceivedSms sms;
    sms.pdu = pdu;
    sms.announced_length = m_announced;
    sms.decoded = decode_submit(pdu);
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back("<pdu>");
        m_messages.push_back(sms);
    }
    auto wrap = [](const std::string& text) { return "\r\n" + text + "\r\n"; };
    if (m_behaviour.sms_unanswered)
        return;
    // Also rejects a PDU whose TPDU length (octets after the service-centre address) differs from
    // the AT+CMGS number, for example 24 octets announced as 23.
    if (!sms.decoded.valid || sms.decoded.tpdu_octets != m_announced) {
        answer(wrap("+CMS ERROR: 304"));
    } else if (m_behaviour.sms_fails) {
        answer(wrap("+CMS ERROR: 500"));
    } else {
        // References count 1, 2, 3 and so on, over successful sends only.
        answer(wrap("+CMGS: " + std::to_string(++m_message_reference)) + wrap("OK"));
    }
}

}  // namespace ov::fakes
