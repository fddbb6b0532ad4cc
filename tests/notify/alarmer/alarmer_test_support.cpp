/*
 * Loads OVAlarmer.so once per process and binds its exports into an AlarmerExports table for the
 * alarmer tests. alarmer_handle opens the library on first use, and alarmer() binds every export
 * on its first call, throwing if the load or any name fails. AlarmerTest points ORVANE3_SETTINGS
 * at a settings file in its own folder and captures platform events, which event_texts and logged
 * then search.
 */
#include "tests/notify/alarmer/alarmer_test_support.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/data_folder.h"

namespace ov::test {
namespace {

// The program folder of the build: where CTest says, else the test program's own folder
// (both land in bin/).
std::string library_path() {
    // OV_TEST_BIN_DIR wins when it is set. executable_folder's result is joined without an added
    // slash, so it must end in one.
    const char* bin = std::getenv("OV_TEST_BIN_DIR");
    return (bin != nullptr ? std::string(bin) + "/" : platform::executable_folder()) +
           "OVAlarmer.so";
}

template <typename F>
void bind(const platform::SharedLibrary& library, const char* name, F& out) {
    out = library.get<F>(name);
    if (out == nullptr)
        throw std::runtime_error(std::string("OVAlarmer.so has no export ") + name);
}

AlarmerExports bind_all() {
    std::string error;
    const platform::SharedLibrary* handle = alarmer_handle(&error);
    if (handle == nullptr)
        throw std::runtime_error("OVAlarmer.so cannot be loaded: " + error);
    AlarmerExports e;
    bind(*handle, "setDebugEvent", e.setDebugEvent);
    bind(*handle, "StartPlaySoundFile", e.StartPlaySoundFile);
    bind(*handle, "StopPlaySoundFile", e.StopPlaySoundFile);
    bind(*handle, "GetStatusSoundFile", e.GetStatusSoundFile);
    bind(*handle, "StartBeep", e.StartBeep);
    bind(*handle, "StopBeep", e.StopBeep);
    bind(*handle, "ExecuteCommand", e.ExecuteCommand);
    bind(*handle, "SendICQ", e.SendICQ);
    bind(*handle, "SendEMail", e.SendEMail);
    bind(*handle, "SendSMS", e.SendSMS);
    bind(*handle, "VoiceCall", e.VoiceCall);
    return e;
}

}  // namespace

// The library is opened on the first call only. A failed load stays failed for the rest of the
// process, and its error text is kept so later callers still receive it.
const platform::SharedLibrary* alarmer_handle(std::string* error) {
    static std::string load_error;
    static const platform::SharedLibrary library =
        platform::SharedLibrary::open(library_path(), &load_error);
    if (!library) {
        if (error != nullptr)
            *error = load_error;
        return nullptr;
    }
    return &library;
}

// If bind_all throws, the static stays uninitialized and the next call tries again.
const AlarmerExports& alarmer() {
    static const AlarmerExports exports = bind_all();
    return exports;
}

TempFolder::TempFolder(std::filesystem::perms mode) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-alarmer-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so pattern then holds the
    // created path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    std::filesystem::permissions(m_path, mode);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(m_path, ec);
}

// m_settings takes its path from m_folder, so m_folder must be declared, and thus constructed,
// before m_settings.
AlarmerTest::AlarmerTest()
    : m_settings(m_folder.file("settings.conf")),
      m_events(std::make_shared<platform::CapturingSink>()),
      m_sink(m_events) {
    // The final 1 overwrites any value already set for the variable.
    setenv("ORVANE3_SETTINGS", m_settings.path().c_str(), 1);
}

AlarmerTest::~AlarmerTest() {
    unsetenv("ORVANE3_SETTINGS");
}

std::vector<std::string> AlarmerTest::event_texts(uint32_t event_id) const {
    std::vector<std::string> out;
    for (const auto& event : events())
        if (event.event_id == event_id)
            out.push_back(event.text);
    return out;
}

bool AlarmerTest::logged(const std::string& text) const {
    for (const auto& event : events())
        if (event.text.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace ov::test
