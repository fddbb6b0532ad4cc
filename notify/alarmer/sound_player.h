#pragma once
// The sound-file channel behind StartPlaySoundFile, StopPlaySoundFile and
// GetStatusSoundFile: one sound at a time for the process, under one lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "notify/alarmer/audio_device.h"
#include "notify/alarmer/debug_sink.h"

struct _Mix_Music;

namespace ov::notify::alarmer {

namespace sound_text {
inline constexpr char ok[] = "OK";
inline constexpr char open_failed[] = "Сбой при открытии звукового устройства.";
inline constexpr char play_failed[] = "Сбой при произгрывании звукового файла.";
}  // namespace sound_text

inline constexpr char sound_debug_title[] = "Проигрывание звукового файла запущено";

struct SoundResult {
    int32_t code = 0;
    const char* message = sound_text::ok;  // static
};

class SoundPlayer {
  public:
    explicit SoundPlayer(AudioDevice& device);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Stops what plays, then opens the output and plays the file once.
    SoundResult start(const char* file_name, const DebugReporter& debug);
    // Stops the sound and lets the output go.
    void stop();
    // The output is open for a sound and the sound plays.
    bool playing() const;

  private:
    struct MusicDeleter {
        void operator()(_Mix_Music* music) const;
    };

    void close_locked();

    AudioDevice& m_device;
    mutable std::mutex m_mutex;
    std::optional<AudioDevice::Lease> m_lease;          // guarded by m_mutex
    std::unique_ptr<_Mix_Music, MusicDeleter> m_music;  // guarded by m_mutex
};

}  // namespace ov::notify::alarmer
