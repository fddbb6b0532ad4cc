#pragma once
// A GSM modem on the far end of a pseudo-terminal: AT commands with echo, SIM PIN states,
// PDU-mode SMS with the ">" prompt, voice calls with their final results, and the ways
// modems fail: ERROR answers, no answer at all, slow answers, endless noise. The code under
// test opens device_path() as a serial port. Answers can be held back on a VirtualClock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/modem/sms_pdu_decoder.h"

namespace ov::fakes {

class VirtualClock;

struct ModemBehaviour {
    bool echo = true;
    std::string sim_state = "READY";  // "READY", "SIM PIN", "SIM PUK"
    std::string pin = "1234";         // the SIM's PIN
    bool reject_csms = false;         // AT+CSMS=0 answers ERROR
    enum class Prompt { prompt, error, none } cmgs = Prompt::prompt;
    bool sms_fails = false;       // a sent PDU gets "+CMS ERROR: 500"
    bool sms_unanswered = false;  // a sent PDU gets no answer
    // The final result of a call: "BUSY", "NO CARRIER", "NO ANSWER", "ERROR", or "" for a
    // call that never ends by itself. It comes call_duration (virtual) after ATD.
    std::string call_result = "NO CARRIER";
    std::chrono::milliseconds call_duration{3000};
    // Every answer (not the echo) comes this long (virtual) after its command.
    std::chrono::milliseconds answer_delay{0};
    bool silent = false;  // reads everything, answers nothing, echoes nothing
    bool babble = false;  // sends noise without pause and answers nothing
};

struct ReceivedSms {
    std::string pdu;
    size_t announced_length = 0;  // the AT+CMGS argument
    DecodedSubmit decoded;
};

class ModemEmulator {
  public:
    // clock: holds back delayed answers; without one, delays are ignored.
    explicit ModemEmulator(ModemBehaviour behaviour, VirtualClock* clock = nullptr);
    ~ModemEmulator();
    ModemEmulator(const ModemEmulator&) = delete;
    ModemEmulator& operator=(const ModemEmulator&) = delete;

    const std::string& device_path() const { return m_device_path; }

    // The getters below first let the emulator take in what was already written to it.
    // Command lines as received; a PDU shows as "<pdu>", a cancelling ESC as "<escape>".
    std::vector<std::string> commands() const;
    std::vector<ReceivedSms> messages() const;
    std::vector<std::string> dialled() const;
    std::string sim_state() const;
    bool call_active() const;

  private:
    struct Pending {
        std::chrono::milliseconds due;
        std::string text;
        bool ends_call = false;  // the final result of a call
    };
    void run();
    // Waits (a bounded real time) for two more passes of the emulator's loop: everything
    // written before the call has then been read and handled.
    void settle() const;
    void on_byte(char c);
    void on_command(const std::string& line);
    void on_pdu(const std::string& pdu);
    void answer(const std::string& text, std::chrono::milliseconds extra = {},
                bool ends_call = false);
    void send_now(const std::string& text);
    std::chrono::milliseconds now() const;

    ModemBehaviour m_behaviour;
    VirtualClock* m_clock;
    int m_master = -1;
    int m_slave = -1;  // kept open so the line is never hung up between clients
    std::string m_device_path;
    std::atomic<bool> m_stop{false};

    // Owned by the emulator thread.
    std::string m_line;
    bool m_pdu_mode = false;
    size_t m_announced = 0;
    bool m_text_mode = false;
    std::vector<Pending> m_pending;
    int m_wrong_pins = 0;
    int m_message_reference = 0;

    mutable std::mutex m_mutex;  // guards what the test reads
    mutable std::condition_variable m_passed;
    uint64_t m_passes = 0;
    std::vector<std::string> m_commands;
    std::vector<ReceivedSms> m_messages;
    std::vector<std::string> m_dialled;
    std::string m_sim_state;
    bool m_call_active = false;

    std::thread m_thread;
};

}  // namespace ov::fakes
