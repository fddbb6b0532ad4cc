#pragma once
// Shared by the tests of OVAlarmer.so: the library loaded as a host loads it, a private
// folder with its settings file, and the events the library writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_text.h"
#include "notify/alarmer/ovalarmer_api.h"
#include "platform/event_log.h"
#include "platform/settings.h"
#include "platform/shared_library.h"

namespace ov::test {

// OVAlarmer.so from the build's program folder, loaded once per process as the service
// loads its plug-ins; null with the loader's text in *error when it cannot be loaded.
const platform::SharedLibrary* alarmer_handle(std::string* error = nullptr);

// The exports, bound by name. A test that uses them fails with the missing name.
struct AlarmerExports {
    setDebugEvent_ptr setDebugEvent = nullptr;
    StartPlaySoundFile_ptr StartPlaySoundFile = nullptr;
    StopPlaySoundFile_ptr StopPlaySoundFile = nullptr;
    GetStatusSoundFile_ptr GetStatusSoundFile = nullptr;
    StartBeep_ptr StartBeep = nullptr;
    StopBeep_ptr StopBeep = nullptr;
    ExecuteCommand_ptr ExecuteCommand = nullptr;
    SendICQ_ptr SendICQ = nullptr;
    SendEMail_ptr SendEMail = nullptr;
    SendSMS_ptr SendSMS = nullptr;
    VoiceCall_ptr VoiceCall = nullptr;
};
// Throws std::runtime_error naming the loader's text or the first missing export.
const AlarmerExports& alarmer();

class TempFolder {
  public:
    // mode: the folder's permission bits (0777 lets a command that runs as another
    // account write there).
    explicit TempFolder(std::filesystem::perms mode = std::filesystem::perms::owner_all);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

// A fixture whose settings file (ORVANE3_SETTINGS) lies in a private folder, and whose
// events are captured.
class AlarmerTest : public ::testing::Test {
  protected:
    AlarmerTest();
    ~AlarmerTest() override;

    platform::Settings& settings() { return m_settings; }
    std::vector<platform::LogEvent> events() const { return m_events->events(); }
    // The texts of the events with that id.
    std::vector<std::string> event_texts(uint32_t event_id) const;
    // True when any captured event text contains the text.
    bool logged(const std::string& text) const;

    TempFolder m_folder{std::filesystem::perms::all};
    platform::Settings m_settings;
    std::shared_ptr<platform::CapturingSink> m_events;
    platform::ScopedLogSink m_sink;
};

}  // namespace ov::test
