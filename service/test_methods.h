#pragma once
// The editor's tries of settings before it saves them: testAlarm sends test notifications
// with the channel settings and profiles of a configuration that the editor hands over (not
// the stored one), testStorage opens and closes a database connection. Both run on the
// calling thread and block it for the whole test. Every notification goes through
// OVAlarmer.so, whose per-port modem lock keeps a test and the alarm dispatcher apart.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "service/alarm_dispatcher.h"
#include "service/notifier_library.h"

namespace ov::service {

// Subject and body of the test mail.
inline constexpr const char* test_notification_text = "Это тест Orvane";
inline constexpr const char* notifier_not_loaded_text = "Невозможно загрузить библиотеку OVAlarm";
// The handed configuration cannot be read; the reader's cause follows.
inline constexpr const char* test_config_unreadable_text =
    "Невозможно прочитать переданную конфигурацию: ";
// The profile id the editor asked for is not in the handed configuration; the id follows.
inline constexpr const char* test_profile_missing_text =
    "В переданной конфигурации нет профиля оповещения с идентификатором ";

// The objects of the synthetic alarm of a profile test.
inline constexpr int32_t test_device_id = 987654;
inline constexpr int32_t test_measure_id = 987655;
inline constexpr int32_t test_control_value_id = 987656;
inline constexpr int32_t test_check_id = 987657;
inline constexpr const char* test_device_name = "Test device";
inline constexpr const char* test_measure_name = "test measure";
inline constexpr const char* test_control_value_name = "test control value";
inline constexpr const char* test_check_name = "Test measure Control Value";

// The storage message of one testStorage call holds at most this many bytes, NUL included.
inline constexpr size_t storage_message_size = 2048;
// testStorage's result when OVSQL.so or its export cannot be had (E_FAIL).
inline constexpr int32_t storage_not_loaded_result = static_cast<int32_t>(0x80004005u);
inline constexpr const char* storage_library_name = "OVSQL.so";

// The four settings tests of testAlarm: each checks one channel with the handed
// configuration's settings (a mail to the sender's own address, an ICQ login, a modem and
// PIN check for SMS and for calls) and returns 1 when OVAlarmer reported success, else 0.
// message receives OVAlarmer's text (or why it could not be called), result_code its
// code. A failure is written to the event log under the channel's error id.
class SettingsTests {
  public:
    SettingsTests(ChannelSettings settings, NotifierLibrary& notifier)
        : m_settings(std::move(settings)), m_notifier(notifier) {}

    int test_mail(std::string& message, int32_t& result_code);
    int test_icq(std::string& message, int32_t& result_code);
    int test_sms(std::string& message, int32_t& result_code);
    int test_voice_call(std::string& message, int32_t& result_code);

  private:
    template <typename Call>
    int run(uint32_t error_id, Call&& call, std::string& message, int32_t& result_code);

    const ChannelSettings m_settings;
    NotifierLibrary& m_notifier;
};

// The channels the editor selected.
struct TestChannels {
    bool mail = false;
    bool exec = false;
    bool icq = false;
    bool sms = false;
    bool sound = false;
    bool call = false;
};

// What testAlarm hands back; a field left empty stays as the caller had it.
struct AlarmTestResult {
    bool source_set = false;
    int16_t source = 0;
    bool code_set = false;
    int16_t code = 0;
    std::string text;
};

// testAlarm after the caller check.
class AlarmTest {
  public:
    // config_mutex: the configuration lock, held while the handed bytes are read.
    AlarmTest(NotifierLibrary& notifier, std::timed_mutex& config_mutex)
        : m_notifier(notifier), m_config_mutex(config_mutex) {}

    // alarm_id below 0: the settings tests of the selected channels among mail, ICQ, SMS
    // and call, in that order, the last one deciding the code (exec and sound are no
    // settings tests); none selected: an empty text and no code. alarm_id 0 or more: one
    // dispatcher pass of a synthetic alarm that notifies that profile on the selected
    // channels. The code is 0 when the bytes cannot be read or the profile is missing.
    AlarmTestResult run(const std::vector<uint8_t>& config, const TestChannels& channels,
                        int16_t alarm_id);

  private:
    NotifierLibrary& m_notifier;
    std::timed_mutex& m_config_mutex;
};

// What testStorage hands back.
struct StorageTestResult {
    int32_t code = 0;
    std::string text;
};

// testStorage after the caller check.
class StorageTest {
  public:
    // folder: where OVSQL.so lies, ending with "/".
    explicit StorageTest(std::string folder) : m_folder(std::move(folder)) {}

    // Opens and closes the user's connection through OVSQL.so. The code is OVSQL's and the
    // text the last report OVSQL made during this call (empty when it made none);
    // storage_not_loaded_result and a text naming the cause when the library or its export
    // cannot be had (also written to the event log).
    StorageTestResult run(const std::string& host, const std::string& database, bool os_account,
                          const std::string& user, const std::string& password);

  private:
    const std::string m_folder;
};

// OVSQL's report callback during testStorage: keeps the text (cut to the message size at a
// character boundary) as the message of the call running on this thread; outside a call
// it does nothing. The result is not used.
extern "C" void keepStorageMessage(const char* text, int32_t result);

}  // namespace ov::service
