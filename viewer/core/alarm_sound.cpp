#include "viewer/core/alarm_sound.h"

#include "desktop/common/qt_text.h"
#include "notify/alarmer/ovalarmer_api.h"
#include "platform/data_folder.h"
#include "platform/shared_library.h"

namespace ov::viewer {

namespace {

struct SoundExports {
    std::string error;
    StartPlaySoundFile_ptr start = nullptr;
    StopPlaySoundFile_ptr stop = nullptr;
};

// Bound once for the process; the library is never unmapped, so the pointers stay valid
// after the owner's handle is gone.
const SoundExports& soundExports() {
    static const SoundExports exports = [] {
        SoundExports e;
        const std::string path = ov::platform::executable_folder() + "OVAlarmer.so";
        const auto library = ov::platform::SharedLibrary::open(path, &e.error);
        if (!library)
            return e;
        e.start = library.get<StartPlaySoundFile_ptr>("StartPlaySoundFile");
        e.stop = library.get<StopPlaySoundFile_ptr>("StopPlaySoundFile");
        if (!e.start || !e.stop)
            e.error = path + ": lacks StartPlaySoundFile or StopPlaySoundFile";
        return e;
    }();
    return exports;
}

}  // namespace

AlarmSound::~AlarmSound() = default;

bool AlarmerSound::available(std::string* error) {
    const SoundExports& e = soundExports();
    if (error)
        *error = e.error;
    return e.start && e.stop;
}

int32_t AlarmerSound::play(const QString& soundFile) {
    const SoundExports& e = soundExports();
    if (!e.start || !e.stop)
        return kNotPlayed;
    char* message = nullptr;
    e.stop(&message, 0);
    // The path goes to the library as a file name; nothing interprets it.
    const std::string path = ov::gui::toStdString(soundFile);
    return e.start(&message, path.c_str(), nullptr, 0);
}

void AlarmerSound::stop() {
    const SoundExports& e = soundExports();
    if (e.stop) {
        char* message = nullptr;
        e.stop(&message, 0);
    }
}

}  // namespace ov::viewer
