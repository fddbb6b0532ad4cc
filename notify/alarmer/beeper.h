#pragma once
// The beep behind StartBeep and StopBeep: a thread of the library sounds the remaining
// beeps one after another, each followed by a pause; a new count replaces the remaining
// one, and stopping lets the beep that sounds complete.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

#include "notify/alarmer/audio_device.h"

namespace ov::notify::alarmer {

// Sounds one tone and returns when it has ended.
class ToneOutput {
  public:
    virtual ~ToneOutput();
    virtual void sound(int frequency_hz, std::chrono::milliseconds duration) = 0;
};

// A sine tone through the audio output; where no output opens, the bell of the
// controlling terminal (when the process has one) and the tone's time in silence.
class AudioToneOutput final : public ToneOutput {
  public:
    explicit AudioToneOutput(AudioDevice& device);
    void sound(int frequency_hz, std::chrono::milliseconds duration) override;

  private:
    AudioDevice& m_device;
};

struct BeepTiming {
    int frequency_hz = 220;
    std::chrono::milliseconds tone{500};
    std::chrono::milliseconds pause{500};
};

class Beeper {
  public:
    explicit Beeper(ToneOutput& output, BeepTiming timing = {});
    // Ends the thread after the beep that sounds.
    ~Beeper();
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;

    // count beeps from now (count below 1: none).
    void start(int32_t count);
    // No further beep.
    void stop();
    int32_t remaining() const;
    // Waits until the thread has ended by itself (tests).
    void wait_until_idle();

  private:
    void run(std::stop_token stop);

    ToneOutput& m_output;
    const BeepTiming m_timing;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    int32_t m_remaining = 0;  // guarded by m_mutex
    bool m_running = false;   // guarded by m_mutex
    std::jthread m_thread;    // guarded by m_mutex
};

}  // namespace ov::notify::alarmer
