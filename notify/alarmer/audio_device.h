#pragma once
// The process's one audio output (SDL2 with SDL2_mixer), shared by the sound files and the
// beep: open while anyone holds a lease on it, closed when the last lease ends, so an idle
// library holds no device. SDL_AUDIODRIVER chooses the driver ("disk" and "dummy" in
// tests).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace ov::notify::alarmer {

class AudioDevice {
  public:
    // The output's format: signed 16-bit samples in the machine's byte order, interleaved.
    struct Format {
        int frequency = 0;
        int channels = 0;
    };

    // Keeps the output open; move-only.
    class Lease {
      public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        const Format& format() const { return m_format; }

      private:
        friend class AudioDevice;
        Lease(AudioDevice* device, Format format) : m_device(device), m_format(format) {}
        AudioDevice* m_device;
        Format m_format;
    };

    // Never destroyed: SDL's audio thread may still run while the process ends.
    static AudioDevice& instance();

    // Opens the output unless it is open. Nothing, with the reason in *error (SDL's text),
    // when no output can be opened.
    std::optional<Lease> open(std::string* error = nullptr);

  private:
    AudioDevice() = default;
    void release();

    std::mutex m_mutex;
    int m_users = 0;  // guarded by m_mutex
    Format m_format;  // guarded by m_mutex; valid while m_users > 0
};

}  // namespace ov::notify::alarmer
