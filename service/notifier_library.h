#pragma once
// The notification library OVAlarmer.so, bound when a notification first needs it and kept
// for the life of the process. While it cannot be loaded every request tries again.
#include <mutex>
#include <string>

#include "notify/alarmer/ovalarmer_api.h"

namespace ov::service {

inline constexpr const char* notifier_library_name = "OVAlarmer.so";

// The exports a notification uses; any may be null when the library lacks it.
struct NotifierExports {
    StartPlaySoundFile_ptr StartPlaySoundFile = nullptr;
    StopPlaySoundFile_ptr StopPlaySoundFile = nullptr;
    StartBeep_ptr StartBeep = nullptr;
    StopBeep_ptr StopBeep = nullptr;
    ExecuteCommand_ptr ExecuteCommand = nullptr;
    SendICQ_ptr SendICQ = nullptr;
    SendEMail_ptr SendEMail = nullptr;
    SendSMS_ptr SendSMS = nullptr;
    VoiceCall_ptr VoiceCall = nullptr;
};

class NotifierLibrary {
  public:
    // folder ends with "/".
    explicit NotifierLibrary(std::string folder);

    // The exports, or null while the library cannot be loaded (the loader's text is then in
    // failure_text()). The result stays valid for the life of this object.
    const NotifierExports* bind();
    std::string failure_text() const;

  private:
    const std::string m_folder;
    mutable std::mutex m_mutex;
    bool m_bound = false;       // guarded by m_mutex
    NotifierExports m_exports;  // written once under m_mutex, read-only once m_bound is set
    std::string m_failure;      // guarded by m_mutex
};

}  // namespace ov::service
