/*
 * Serves the editor's test calls. testAlarm reads the configuration bytes handed over, under the
 * configuration lock tried for up to 10 s, then runs one of two tests. A negative alarm id runs a
 * settings test, where each selected channel calls one notifier export through SettingsTests::run.
 * Otherwise a profile test raises a synthetic alarm on invented objects and runs one action pass
 * for the selected channels. testStorage opens the storage library and calls its
 * dllfCreateDatabaseObjects, whose messages reach the call's result through a thread-local pointer
 * set by StorageMessageScope.
 */
#include "service/test_methods.h"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

#include "model/alarm_record.h"
#include "model/config.h"
#include "model/config_blob.h"
#include "model/config_items.h"
#include "model/event_log_helper.h"
#include "platform/cp1251.h"
#include "platform/shared_library.h"
#include "service/plugin_loader.h"
#include "sqlstore/ovsql_api.h"

namespace ov::service {
namespace {

constexpr uint16_t notification_category = 2;
constexpr uint16_t service_category = 4;
constexpr int32_t error_level = 7;
// How long read_handed_config tries the configuration lock before it reads the bytes without it.
constexpr auto config_lock_wait = std::chrono::milliseconds(10000);

// The threshold values of the synthetic control value.
constexpr double test_alarm_value = 3.0;
constexpr double test_release_value = 2.0;

// The configuration lock for a while (try_lock_for); the test goes on without it after that.
using TimedLock = std::unique_lock<std::timed_mutex>;

// Null when PIN usage is off; otherwise a pointer into the settings' string, valid while they
// live.
const char* pin_of(const ChannelSettings& s) {
    return s.modem_pin_usage ? s.modem_pin_code.c_str() : nullptr;
}

// Eight bytes holding the double in the little-endian form that blob_le writes.
std::vector<uint8_t> double_block(double value) {
    std::vector<uint8_t> block(8);
    blob_le::put_double(block.data(), value);
    return block;
}

// The configuration the editor handed over, or null with the reader's cause.
std::unique_ptr<qlm_snmp_config> read_handed_config(const std::vector<uint8_t>& bytes,
                                                    std::timed_mutex& config_mutex,
                                                    std::string& why) {
    // Whether the lock was taken within the wait is not checked: reading goes on either way, and
    // an owned lock is released on return.
    TimedLock lock(config_mutex, config_lock_wait);
    try {
        auto config = std::make_unique<qlm_snmp_config>();
        config_blob blob = config_blob::for_reading(bytes);
        if (const int rc = config->deserialize(blob); rc != config_ok) {
            why = config_error_text(rc);
            return nullptr;
        }
        return config;
    } catch (const std::exception& e) {
        // A length field of damaged bytes may ask for more memory than there is.
        why = e.what();
        return nullptr;
    }
}

// The channels run in a fixed order: mail, ICQ, SMS, voice call. Each selected one overwrites the
// result's code and text. For example, if the mail test fails (0) and the SMS test succeeds (1),
// the result is 1 with the SMS text. With no channel selected, code_set stays false.
AlarmTestResult settings_test(const qlm_snmp_config& config, const TestChannels& channels,
                              NotifierLibrary& notifier) {
    SettingsTests tests(settings_of(config), notifier);
    AlarmTestResult result;
    // The library's own code is collected in this variable and dropped; only run()'s 1 or 0
    // reaches the result.
    int32_t library_code = 0;
    using Test = int (SettingsTests::*)(std::string&, int32_t&);
    const std::pair<bool, Test> order[] = {
        {channels.mail, &SettingsTests::test_mail},
        {channels.icq, &SettingsTests::test_icq},
        {channels.sms, &SettingsTests::test_sms},
        {channels.call, &SettingsTests::test_voice_call},
    };
    for (const auto& [selected, test] : order) {
        if (!selected)
            continue;
        result.code = static_cast<int16_t>((tests.*test)(result.text, library_code));
        result.code_set = true;
    }
    return result;
}

// The alarm of a profile test and the objects it is raised on; they live for one test.
class SyntheticAlarm {
  public:
    // Members are built in declaration order. m_type is the configuration's first measure type, or
    // null when it has none; m_measure and m_control_value take it, and m_check takes their
    // addresses, so all four must exist before m_check.
    SyntheticAlarm(const qlm_snmp_config& config, qlm_snmp_alarm& profile)
        : m_type(config.measure_type_count() > 0 ? config.measure_type_at(0) : nullptr),
          m_device(test_device_id, test_device_name, 0, 60, "testDevice", "public"),
          m_measure(test_measure_id, test_measure_name, 0, nullptr, snmp_oid{}, 1.0, m_type, 0.0),
          m_control_value(test_control_value_id, test_control_value_name, 0, m_type),
          m_check(test_check_id, test_check_name, 0, &m_measure, &m_control_value) {
        m_control_value.alarm_value() = double_block(test_alarm_value);
        m_control_value.release_value() = double_block(test_release_value);
        m_control_value.set_alarm(&profile);
        // The record is made last, from the finished device and check. Its release time, release
        // value and hold time are zeroed.
        m_record = qlm_snmp_alarm_record::for_check(m_device, m_check, 0, 1.0);
        m_record->set_release_time(0);
        m_record->set_release_value(0.0);
        m_record->set_hold_seconds(0);
    }

    const qlm_snmp_alarm_record& record() const { return *m_record; }

  private:
    qlm_snmp_measure_type* m_type;
    qlm_snmp_device m_device;
    qlm_snmp_measure m_measure;
    qlm_snmp_control_value m_control_value;
    qlm_snmp_measure_control_value m_check;
    AlarmRecordPtr m_record;
};

// An alarm id that is not in the configuration gives code 0 and the missing-profile text with the
// id. No source is set, and no pass runs.
AlarmTestResult profile_test(const qlm_snmp_config& config, const TestChannels& channels,
                             int16_t alarm_id, NotifierLibrary& notifier) {
    AlarmTestResult result;
    const int index = config.index_of_alarm(alarm_id);
    if (index < 0) {
        result.code_set = true;
        result.code = 0;
        result.text = test_profile_missing_text + std::to_string(alarm_id);
        return result;
    }
    // The synthetic objects live on this frame until the result is returned, so the action built
    // from them never outlives them.
    SyntheticAlarm alarm(config, *config.alarm_at(index));
    const alarm_action action = make_alarm_action(alarm.record(), &config);

    ActionProgress progress(1);
    // A channel the editor did not select counts as done, so the pass leaves it alone.
    progress.mail_done = !channels.mail;
    progress.sms_done = !channels.sms;
    progress.voice_call_done = !channels.call;
    progress.icq_done = !channels.icq;
    progress.sound_done = !channels.sound;
    progress.command_done = !channels.exec;

    // The pass fills in the source and the message that the result reports.
    PassResult pass;
    const bool passed = run_pass(action, progress, notifier, pass);
    // The library binds all at once or not at all, so a pass that could not bind it made
    // no call and has only the "OK" it started with.
    if (!passed && !notifier.bind())
        pass.message = notifier_not_loaded_text;
    result.source_set = true;
    result.source = static_cast<int16_t>(pass.source);
    result.code_set = true;
    // Code 1 only when the pass reported success; otherwise 0 with the pass's message.
    result.code = passed ? 1 : 0;
    result.text = pass.message;
    return result;
}

// ---- The storage message of the call running on this thread.

thread_local std::string* t_storage_message = nullptr;

// Clears the message and points the thread-local pointer at it for the scope's lifetime. The
// previous pointer is restored on exit, so nested scopes on one thread each get their own
// messages, and messages arriving outside any scope are dropped.
class StorageMessageScope {
  public:
    explicit StorageMessageScope(std::string& message) : m_previous(t_storage_message) {
        message.clear();
        t_storage_message = &message;
    }
    ~StorageMessageScope() { t_storage_message = m_previous; }
    StorageMessageScope(const StorageMessageScope&) = delete;
    StorageMessageScope& operator=(const StorageMessageScope&) = delete;

  private:
    std::string* m_previous;
};

}  // namespace

// ---- Settings tests -----------------------------------------------------------------------

template <typename Call>
int SettingsTests::run(uint32_t error_id, Call&& call, std::string& message, int32_t& result_code) {
    // Returns 1 only when the library could be bound, the export existed and the call returned 0.
    // A library that cannot be bound gives 0 without an event. A missing export, a nonzero code or
    // an exception each report an event and give 0.
    try {
        const NotifierExports* exports = m_notifier.bind();
        if (!exports) {
            message = notifier_not_loaded_text;
            return 0;
        }
        const char* text = nullptr;
        const char* missing = nullptr;
        result_code = call(*exports, &text, missing);
        if (missing) {
            message = std::string(notifier_library_name) + " has no export " + missing;
            report_event(error_id, event_type_error, notification_category, message, error_level);
            return 0;
        }
        // The library's text is copied here; a null text becomes empty.
        message = text ? text : "";
        if (result_code != 0) {
            report_event(error_id, event_type_error, notification_category, message, error_level);
            return 0;
        }
        return 1;
    } catch (const std::exception& e) {
        report_event(error_id, event_type_error, notification_category, e.what(), error_level);
        message = "Exception";
        return 0;
    }
}

int SettingsTests::test_mail(std::string& message, int32_t& result_code) {
    const ChannelSettings& s = m_settings;
    return run(
        event_mail_failed,
        [&](const NotifierExports& x, const char** text, const char*& missing) -> int32_t {
            if (!x.SendEMail) {
                missing = "SendEMail";
                return -1;
            }
            // Server authorization adds 1 and SSL adds 2, so both together give 3.
            const int32_t flags = (s.email_server_authorization ? 1 : 0) + (s.email_ssl ? 2 : 0);
            // The sender's own address is the one recipient.
            const char* recipients[] = {s.email_address.c_str(), nullptr};
            // Filled by the library with its message text, which run() then copies.
            char* out = nullptr;
            const int32_t rc = x.SendEMail(
                s.email_server.c_str(), static_cast<uint16_t>(s.email_server_port), flags,
                s.email_server_user_name.c_str(), s.email_server_password.c_str(),
                s.email_address.c_str(), s.email_address.c_str(), 1, recipients, recipients,
                test_notification_text, test_notification_text, &out, 1, 1);
            *text = out;
            return rc;
        },
        message, result_code);
}

int SettingsTests::test_icq(std::string& message, int32_t& result_code) {
    const ChannelSettings& s = m_settings;
    return run(
        event_icq_failed,
        [&](const NotifierExports& x, const char** text, const char*& missing) -> int32_t {
            if (!x.SendICQ) {
                missing = "SendICQ";
                return -1;
            }
            char* out = nullptr;
            // A login without a message.
            const int32_t rc = x.SendICQ(read_number(s.icq_number), s.icq_password.c_str(), 0,
                                         nullptr, nullptr, &out, 1, 1);
            *text = out;
            return rc;
        },
        message, result_code);
}

int SettingsTests::test_sms(std::string& message, int32_t& result_code) {
    const ChannelSettings& s = m_settings;
    return run(
        event_sms_failed,
        [&](const NotifierExports& x, const char** text, const char*& missing) -> int32_t {
            if (!x.SendSMS) {
                missing = "SendSMS";
                return -1;
            }
            char* out = nullptr;
            // A modem and PIN check without a message.
            const int32_t rc = x.SendSMS(static_cast<uint8_t>(s.modem_com_port), s.modem_speed,
                                         pin_of(s), 0, nullptr, "", &out, 1, 10, 1);
            *text = out;
            return rc;
        },
        message, result_code);
}

int SettingsTests::test_voice_call(std::string& message, int32_t& result_code) {
    const ChannelSettings& s = m_settings;
    return run(
        event_voice_call_failed,
        [&](const NotifierExports& x, const char** text, const char*& missing) -> int32_t {
            if (!x.VoiceCall) {
                missing = "VoiceCall";
                return -1;
            }
            char* out = nullptr;
            // A modem and PIN check without a call.
            const int32_t rc = x.VoiceCall(static_cast<uint8_t>(s.modem_com_port), pin_of(s), 0,
                                           nullptr, &out, 1, 10, 1);
            *text = out;
            return rc;
        },
        message, result_code);
}

// ---- testAlarm ----------------------------------------------------------------------------

AlarmTestResult AlarmTest::run(const std::vector<uint8_t>& bytes, const TestChannels& channels,
                               int16_t alarm_id) {
    // Bytes that cannot be read as a configuration give code 0 with the unreadable text and the
    // reader's cause; no test runs.
    std::string why;
    const std::unique_ptr<qlm_snmp_config> config = read_handed_config(bytes, m_config_mutex, why);
    if (!config) {
        AlarmTestResult result;
        result.code_set = true;
        result.code = 0;
        result.text = test_config_unreadable_text + why;
        return result;
    }
    // A negative alarm id selects the settings test; zero or more names a profile.
    if (alarm_id < 0)
        return settings_test(*config, channels, m_notifier);
    return profile_test(*config, channels, alarm_id, m_notifier);
}

// ---- testStorage --------------------------------------------------------------------------

extern "C" void keepStorageMessage(const char* text, int32_t) {
    // Called by the storage library. Each message replaces the previous one, so the result keeps
    // the last. It is cut with utf8_prefix to at most storage_message_size - 1 bytes, and the
    // second argument is ignored.
    if (!t_storage_message)
        return;
    *t_storage_message =
        std::string(platform::utf8_prefix(text ? text : "", storage_message_size - 1));
}

StorageTestResult StorageTest::run(const std::string& host, const std::string& database,
                                   bool os_account, const std::string& user,
                                   const std::string& password) {
    StorageTestResult result;
    // The library is looked for in m_folder under storage_library_name.
    const std::string path = m_folder + storage_library_name;
    // Closed on every path; an OVSQL.so that the storage binding also holds stays mapped.
    std::string why;
    const auto library = platform::SharedLibrary::open(path, &why);
    // A library that cannot be opened gives storage_not_loaded_result, a text with the loader's
    // cause and an error event.
    if (!library) {
        result.code = storage_not_loaded_result;
        result.text =
            std::string("Невозможно загрузить библиотеку ") + storage_library_name + ": " + why;
        report_event(event_store_failure, event_type_error, service_category,
                     "testStorage: " + result.text, error_level);
        return result;
    }
    auto create = library.get<dllfCreateDatabaseObjects_ptr>("dllfCreateDatabaseObjects");
    // When the export is missing, the result names the function, and the event carries only the
    // function's name.
    if (!create) {
        result.code = storage_not_loaded_result;
        result.text = std::string("В библиотеке ") + storage_library_name +
                      " нет функции dllfCreateDatabaseObjects";
        report_event(event_store_failure, event_type_error, service_category,
                     "dllfCreateDatabaseObjects", error_level);
        return result;
    }
    // Only the user's connection is opened and closed; every step is reported to the
    // message of this call.
    StorageMessageScope scope(result.text);
    // The result's code is exactly what dllfCreateDatabaseObjects returns; keepStorageMessage is
    // passed as its message callback.
    result.code = create(1, &keepStorageMessage, 0, 0, 0, host.c_str(), database.c_str(), 0,
                         nullptr, nullptr, os_account ? 1 : 0, user.c_str(), password.c_str());
    return result;
}

}  // namespace ov::service
