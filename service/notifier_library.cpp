#include "service/notifier_library.h"

#include <dlfcn.h>

#include <utility>

namespace ov::service {
namespace {
template <typename Ptr>
void resolve(void* library, Ptr& out, const char* name) {
    out = reinterpret_cast<Ptr>(dlsym(library, name));
}
}  // namespace

NotifierLibrary::NotifierLibrary(std::string folder) : m_folder(std::move(folder)) {}

const NotifierExports* NotifierLibrary::bind() {
    std::lock_guard lock(m_mutex);
    if (m_bound)
        return &m_exports;
    const std::string path = m_folder + notifier_library_name;
    // Never closed: its static message texts are handed out to callers.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char* why = dlerror();
        m_failure = why ? why : path + ": cannot be loaded";
        return nullptr;
    }
    resolve(library, m_exports.StartPlaySoundFile, "StartPlaySoundFile");
    resolve(library, m_exports.StopPlaySoundFile, "StopPlaySoundFile");
    resolve(library, m_exports.StartBeep, "StartBeep");
    resolve(library, m_exports.StopBeep, "StopBeep");
    resolve(library, m_exports.ExecuteCommand, "ExecuteCommand");
    resolve(library, m_exports.SendICQ, "SendICQ");
    resolve(library, m_exports.SendEMail, "SendEMail");
    resolve(library, m_exports.SendSMS, "SendSMS");
    resolve(library, m_exports.VoiceCall, "VoiceCall");
    m_failure.clear();
    m_bound = true;
    return &m_exports;
}

std::string NotifierLibrary::failure_text() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

}  // namespace ov::service
