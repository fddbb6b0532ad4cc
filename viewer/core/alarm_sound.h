#pragma once
// The alarm pop-up's sound: the notification library's sound-file exports, so the viewer
// plays alarm sounds the same way the service does. The library is loaded once per process
// on first use and stays loaded; without it the pop-up shows without sound.
#include <QString>
#include <cstdint>
#include <string>

namespace ov::viewer {

class AlarmSound {
  public:
    // StartPlaySoundFile's result; kNotPlayed when the library or its export is missing.
    static constexpr int32_t kNotPlayed = -1;

    virtual ~AlarmSound();
    // Stops what plays and starts the file.
    virtual int32_t play(const QString& soundFile) = 0;
    virtual void stop() = 0;
};

// OVAlarmer.so from the program's folder.
class AlarmerSound final : public AlarmSound {
  public:
    int32_t play(const QString& soundFile) override;
    void stop() override;

    // Whether the library and both exports could be bound; the cause otherwise.
    static bool available(std::string* error = nullptr);
};

}  // namespace ov::viewer
