/*
 * Plays one sound file at a time for the process. start releases whatever was open, leases the
 * output from the AudioDevice, loads the file with SDL2_mixer and plays it once; it keeps the
 * lease and the music only when every step succeeds. stop and the destructor release both. All
 * three public methods take m_mutex, and close_locked expects it held.
 */
#include "notify/alarmer/sound_player.h"

#include <SDL_mixer.h>

#include <string>

namespace ov::notify::alarmer {

void SoundPlayer::MusicDeleter::operator()(_Mix_Music* music) const {
    Mix_FreeMusic(music);
}

SoundPlayer::SoundPlayer(AudioDevice& device) : m_device(device) {}

SoundPlayer::~SoundPlayer() {
    stop();
}

SoundResult SoundPlayer::start(const char* file_name, const DebugReporter& debug) {
    std::lock_guard hold(m_mutex);
    // Closing comes before opening, so a start that fails still leaves the earlier sound stopped
    // and its output released.
    close_locked();

    std::optional<AudioDevice::Lease> lease = m_device.open();
    if (!lease) {
        debug.report(sound_debug_title, sound_text::open_failed, OVALARMER_SOUND_NO_DEVICE);
        return SoundResult{OVALARMER_SOUND_NO_DEVICE, sound_text::open_failed};
    }
    std::unique_ptr<_Mix_Music, MusicDeleter> music(
        Mix_LoadMUS(file_name != nullptr ? file_name : ""));
    if (!music) {
        debug.report(sound_debug_title, sound_text::open_failed, OVALARMER_SOUND_BAD_FILE);
        return SoundResult{OVALARMER_SOUND_BAD_FILE, sound_text::open_failed};
    }
    if (Mix_PlayMusic(music.get(), 0) != 0) {
        debug.report(sound_debug_title, sound_text::play_failed, OVALARMER_SOUND_PLAY_FAILED);
        return SoundResult{OVALARMER_SOUND_PLAY_FAILED, sound_text::play_failed};
    }
    // On the early returns, lease and music are locals whose destructors release them, so a failed
    // start keeps nothing open.
    m_lease = std::move(lease);
    m_music = std::move(music);
    return SoundResult{0, sound_text::ok};
}

void SoundPlayer::stop() {
    std::lock_guard hold(m_mutex);
    close_locked();
}

bool SoundPlayer::playing() const {
    std::lock_guard hold(m_mutex);
    // The mixer's playing state is global, so holding both members is what ties it to a sound this
    // player started.
    return m_lease && m_music && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

void SoundPlayer::close_locked() {
    if (m_music) {
        // The music is halted before it is freed.
        Mix_HaltMusic();
        m_music.reset();
    }
    m_lease.reset();  // the last lease closes the output
}

}  // namespace ov::notify::alarmer
