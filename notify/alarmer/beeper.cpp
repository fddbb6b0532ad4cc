/*
 * Plays a counted series of beeps on a worker thread. run takes one beep at a time from
 * m_remaining under the mutex and sounds it with the lock released. It then waits out the pause,
 * which a stop request or a zero count cuts short. AudioToneOutput leases the shared device for
 * each tone, synthesises a sine wave in the device's format and plays it through SDL_mixer.
 */
#include "notify/alarmer/beeper.h"

#include <SDL_mixer.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/unique_fd.h"

namespace ov::notify::alarmer {
namespace {

constexpr double kAmplitude = 0.3 * 32767.0;
// Rising and falling edges keep the tone free of clicks.
constexpr std::chrono::milliseconds kEdge{5};

struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};

std::vector<int16_t> sine_tone(const AudioDevice::Format& format, int frequency_hz,
                               std::chrono::milliseconds duration) {
    // At 44100 Hz, a 500 ms tone has 22050 frames and an edge of min(11025, 220) = 220 frames. On
    // two channels that is 44100 samples, with each frame's value repeated in both.
    const size_t frames =
        static_cast<size_t>(format.frequency) * static_cast<size_t>(duration.count()) / 1000;
    const size_t edge = std::min(frames / 2, static_cast<size_t>(format.frequency) *
                                                 static_cast<size_t>(kEdge.count()) / 1000);
    const size_t channels = static_cast<size_t>(std::max(format.channels, 1));
    std::vector<int16_t> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        double envelope = 1.0;
        if (edge > 0 && i < edge)
            envelope = static_cast<double>(i) / static_cast<double>(edge);
        else if (edge > 0 && frames - i <= edge)
            envelope = static_cast<double>(frames - i - 1) / static_cast<double>(edge);
        const double phase =
            2.0 * std::numbers::pi * frequency_hz * static_cast<double>(i) / format.frequency;
        const auto value =
            static_cast<int16_t>(std::lround(kAmplitude * envelope * std::sin(phase)));
        std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(i * channels), channels, value);
    }
    return samples;
}

void ring_terminal_bell() {
    // O_NOCTTY keeps the open from acquiring a controlling terminal and O_NONBLOCK keeps the write
    // from blocking. Without a terminal the open fails and nothing is written.
    platform::UniqueFd tty(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (tty.valid()) {
        const char bell = '\a';
        [[maybe_unused]] ssize_t written = ::write(tty.get(), &bell, 1);
    }
}

}  // namespace

ToneOutput::~ToneOutput() = default;

AudioToneOutput::AudioToneOutput(AudioDevice& device) : m_device(device) {}

void AudioToneOutput::sound(int frequency_hz, std::chrono::milliseconds duration) {
    std::optional<AudioDevice::Lease> lease = m_device.open();
    if (!lease) {
        ring_terminal_bell();
        std::this_thread::sleep_for(duration);
        return;
    }
    std::vector<int16_t> samples = sine_tone(lease->format(), frequency_hz, duration);
    // chunk is declared after samples, so it is freed before the buffer it was loaded from.
    std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk(
        Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(samples.data()),
                          static_cast<Uint32>(samples.size() * sizeof(int16_t))));
    const int channel = chunk ? Mix_PlayChannel(-1, chunk.get(), 0) : -1;
    // A tone lasts its time even when it could not be played, so the rhythm holds.
    std::this_thread::sleep_for(duration);
    if (channel >= 0)
        Mix_HaltChannel(channel);
}

Beeper::Beeper(ToneOutput& output, BeepTiming timing) : m_output(output), m_timing(timing) {}

Beeper::~Beeper() {
    std::jthread thread;
    {
        std::lock_guard hold(m_mutex);
        // The thread is moved out under the lock and destroyed after the lock is released. The
        // jthread destructor requests a stop and joins, and run needs m_mutex to see that stop and
        // return.
        thread = std::move(m_thread);
    }
    // The jthread asks the loop to stop and joins it; a sounding tone completes.
}

void Beeper::start(int32_t count) {
    std::lock_guard hold(m_mutex);
    // A negative count is stored as 0, which also ends a running thread's pause and makes it exit.
    m_remaining = std::max(count, 0);
    // With a thread already running, only the count is replaced, and the thread takes the new
    // value at its next beep.
    if (m_remaining > 0 && !m_running) {
        // A thread that has ended by itself is still to be joined; it takes no lock once it
        // has cleared m_running.
        if (m_thread.joinable())
            m_thread.join();
        m_running = true;
        m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    m_changed.notify_all();
}

void Beeper::stop() {
    std::lock_guard hold(m_mutex);
    m_remaining = 0;
    m_changed.notify_all();
}

int32_t Beeper::remaining() const {
    std::lock_guard hold(m_mutex);
    return m_remaining;
}

void Beeper::wait_until_idle() {
    std::unique_lock hold(m_mutex);
    m_changed.wait(hold, [this] { return !m_running; });
}

void Beeper::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "beep");
    for (;;) {
        {
            std::lock_guard hold(m_mutex);
            if (stop.stop_requested() || m_remaining <= 0) {
                m_running = false;
                m_changed.notify_all();
                return;
            }
            --m_remaining;
        }
        m_output.sound(m_timing.frequency_hz, m_timing.tone);
        std::unique_lock hold(m_mutex);
        // A new positive count from start wakes this wait, but the predicate stays false, so the
        // pause runs to its end.
        m_changed.wait_for(hold, stop, m_timing.pause, [this] { return m_remaining <= 0; });
    }
}

}  // namespace ov::notify::alarmer
