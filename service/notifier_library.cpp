/*
 * Loads the notification library on first need and resolves its nine exports, all under one mutex,
 * so callers that arrive together bind it once. A failed open leaves m_bound false and keeps the
 * loader's text, so the next bind() tries again. A missing export is not a failure and simply
 * stays null.
 */
#include "service/notifier_library.h"

#include <utility>

#include "platform/shared_library.h"

namespace ov::service {

NotifierLibrary::NotifierLibrary(std::string folder) : m_folder(std::move(folder)) {}

const NotifierExports* NotifierLibrary::bind() {
    std::lock_guard lock(m_mutex);
    if (m_bound)
        return &m_exports;
    // The code stays mapped once the handle goes: its static message texts are handed out
    // to callers.
    const auto library =
        ov::platform::SharedLibrary::open(m_folder + notifier_library_name, &m_failure);
    if (!library)
        return nullptr;
    const auto resolve = [&library]<typename Ptr>(Ptr& out, const char* name) {
        out = library.get<Ptr>(name);
    };
    resolve(m_exports.StartPlaySoundFile, "StartPlaySoundFile");
    resolve(m_exports.StopPlaySoundFile, "StopPlaySoundFile");
    resolve(m_exports.StartBeep, "StartBeep");
    resolve(m_exports.StopBeep, "StopBeep");
    resolve(m_exports.ExecuteCommand, "ExecuteCommand");
    resolve(m_exports.SendICQ, "SendICQ");
    resolve(m_exports.SendEMail, "SendEMail");
    resolve(m_exports.SendSMS, "SendSMS");
    resolve(m_exports.VoiceCall, "VoiceCall");
    // Drops the text of an earlier failed attempt once the library has loaded.
    m_failure.clear();
    m_bound = true;
    return &m_exports;
}

std::string NotifierLibrary::failure_text() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

}  // namespace ov::service
