#include "notify/alarmer/audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <utility>

namespace ov::notify::alarmer {
namespace {

constexpr int kChunkSamples = 2048;

void set_error(std::string* error, const char* what) {
    if (error != nullptr)
        *error = std::string(what) + ": " + SDL_GetError();
}

}  // namespace

AudioDevice::Lease::Lease(Lease&& other) noexcept
    : m_device(std::exchange(other.m_device, nullptr)), m_format(other.m_format) {}

AudioDevice::Lease& AudioDevice::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        if (m_device != nullptr)
            m_device->release();
        m_device = std::exchange(other.m_device, nullptr);
        m_format = other.m_format;
    }
    return *this;
}

AudioDevice::Lease::~Lease() {
    if (m_device != nullptr)
        m_device->release();
}

AudioDevice& AudioDevice::instance() {
    static AudioDevice* const device = new AudioDevice();
    return *device;
}

std::optional<AudioDevice::Lease> AudioDevice::open(std::string* error) {
    std::lock_guard hold(m_mutex);
    if (m_users == 0) {
        // The audio subsystem brings SDL's event subsystem, which would otherwise take over
        // SIGINT and SIGTERM from the host program.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            set_error(error, "SDL audio");
            return std::nullopt;
        }
        // Decoders beyond WAV, where the system has them; a missing one only limits the
        // files that play.
        Mix_Init(MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OGG);
        // No format changes allowed: SDL converts, so the beep's samples can be made for
        // the format asked for.
        if (Mix_OpenAudioDevice(MIX_DEFAULT_FREQUENCY, AUDIO_S16SYS, MIX_DEFAULT_CHANNELS,
                                kChunkSamples, nullptr, 0) != 0) {
            set_error(error, "audio output");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return std::nullopt;
        }
        int frequency = 0;
        uint16_t format = 0;
        int channels = 0;
        Mix_QuerySpec(&frequency, &format, &channels);
        m_format = Format{frequency, channels};
    }
    ++m_users;
    return Lease(this, m_format);
}

void AudioDevice::release() {
    std::lock_guard hold(m_mutex);
    if (m_users <= 0)
        return;
    if (--m_users == 0) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace ov::notify::alarmer
