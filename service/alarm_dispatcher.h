#pragma once
// Sends the notifications of raised and released alarms. The poll thread only queues: each
// action is built completely when it is queued (the state of the alarm, its notification
// profile, recipients, texts expanded for each channel, the channel settings), so it never
// points into a configuration that a later restart destroys, and a raise handled after its
// release still sends the raise's profile. One worker thread sends the actions oldest first,
// channel by channel: e-mail, SMS, voice call, ICQ, sound, command.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/alarm_record.h"
#include "service/notifier_library.h"

class qlm_snmp_config;
class qlm_snmp_alarm;

namespace ov::service {

// The channel numbers a pass reports as its result source.
enum notification_channel : int32_t {
    channel_email = 0,
    channel_sms = 1,
    channel_voice_call = 2,
    channel_sound = 3,
    channel_command = 4,
    channel_icq = 5,
};

// Event ids of delivered notifications and of failures (category 2).
inline constexpr uint32_t event_mail_sent = 0x124;
inline constexpr uint32_t event_sms_sent = 0x125;
inline constexpr uint32_t event_icq_sent = 0x126;
inline constexpr uint32_t event_sound_or_command_done = 0x128;
inline constexpr uint32_t event_voice_call_done = 0x12B;
inline constexpr uint32_t event_mail_failed = 0xC0000102;
inline constexpr uint32_t event_sms_failed = 0xC0000103;
inline constexpr uint32_t event_icq_failed = 0xC0000104;
inline constexpr uint32_t event_sound_failed = 0xC0000105;
inline constexpr uint32_t event_command_failed = 0xC0000106;
inline constexpr uint32_t event_voice_call_failed = 0xC000012A;

// The report text of a step holds at most this many bytes.
inline constexpr size_t report_text_limit = 6143;
// An expanded mail subject holds at most this many bytes.
inline constexpr size_t mail_subject_limit = 1023;

// The usual decimal reading of a number the user typed (an ICQ number): leading blanks
// skipped, digits up to the first other character, 0 when there is none, saturated at
// the largest 32-bit value.
uint32_t read_number(const std::string& text);

// The channel settings of the configuration, copied when an action is made.
struct ChannelSettings {
    std::string email_address;
    std::string email_server;
    int32_t email_server_port = 25;
    int32_t email_server_authorization = 0;
    std::string email_server_user_name;
    std::string email_server_password;
    bool email_ssl = false;
    std::string icq_number;
    std::string icq_password;
    int32_t modem_com_port = 0;
    int32_t modem_speed = 0;
    int32_t modem_pin_usage = 0;
    std::string modem_pin_code;
};

ChannelSettings settings_of(const qlm_snmp_config& config);

// The part of a notification profile that one action sends, its texts expanded for the alarm.
struct NotificationProfile {
    int32_t id = -1;
    std::string name;
    int32_t need_email = 0;
    std::vector<std::string> mail_recipients;
    std::string mail_subject;  // expanded for a mail header
    std::string mail_text;
    int32_t need_sms = 0;
    std::vector<std::string> sms_recipients;
    std::string sms_text;  // expanded for the modem
    int32_t need_voice_call = 0;
    std::vector<std::string> voice_call_recipients;
    int32_t need_icq = 0;
    std::vector<std::string> icq_recipients;
    std::string icq_text;
    int32_t need_sound = 0;
    std::string sound_file;  // expanded as a file name
    int32_t need_command = 0;
    std::string command_line;                      // placeholders became environment references
    std::vector<std::string> command_environment;  // "ORV_<NAME>=value"
};

// One queued notification; never changed after it is made.
struct alarm_action {
    AlarmRecordPtr record;
    bool released = false;
    // No profile (a released trap alarm, a source that is gone): nothing is sent.
    std::shared_ptr<const NotificationProfile> profile;
    ChannelSettings settings;
};

// What a pass has done for an action so far.
struct ActionProgress {
    explicit ActionProgress(int32_t repeat_count) : tries_left(repeat_count) {}
    bool mail_done = false;
    bool sms_done = false;
    bool voice_call_done = false;
    bool icq_done = false;
    bool sound_done = false;
    bool command_done = false;
    int32_t tries_left;
    std::string report_text;  // the last notification's event text
};

// The outcome of a pass or a step, as the notification test hands it to clients.
struct PassResult {
    int32_t source = 0;       // the channel of the last step run
    std::string message;      // the notification library's message of the last call
    int16_t result_code = 0;  // that call's result
};

// Builds an action for the record from the configuration (which stays the caller's and is
// only read during the call); null configuration: an action without profile.
alarm_action make_alarm_action(const qlm_snmp_alarm_record& record, const qlm_snmp_config* config);

// The profile id an alarm in its current state notifies, -1 for none.
int32_t pick_profile_id(const qlm_snmp_alarm_record& record);

// One pass over the six channels of an action. True when every channel is done (or the
// action has no tries left).
bool run_pass(const alarm_action& action, ActionProgress& progress, NotifierLibrary& notifier,
              PassResult& result);

class alarm_dispatcher {
  public:
    alarm_dispatcher(const qlm_snmp_config* config, int32_t repeat_count,
                     std::shared_ptr<NotifierLibrary> notifier);
    // Sends what is still queued, then ends the worker.
    ~alarm_dispatcher();
    alarm_dispatcher(const alarm_dispatcher&) = delete;
    alarm_dispatcher& operator=(const alarm_dispatcher&) = delete;

    // Poll thread: queues the notification of a raise or a release. A record restored after
    // a restart in the state it was announced in (announced_before) is not queued again,
    // whether a store took it or not.
    void add_action(qlm_snmp_alarm_record* record);
    // The configuration is about to be destroyed: later actions get no profile.
    void forget_configuration();

    // Waits until the queue is empty and the worker idle.
    void wait_idle();
    size_t pending() const;

  private:
    void worker(std::stop_token stop);

    const int32_t m_repeat_count;
    const std::shared_ptr<NotifierLibrary> m_notifier;

    std::mutex m_config_mutex;
    const qlm_snmp_config* m_config;  // guarded by m_config_mutex

    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<const alarm_action>> m_actions;  // guarded by m_mutex
    bool m_busy = false;                                        // guarded by m_mutex
    std::jthread m_worker;  // last: starts after everything above is ready
};

}  // namespace ov::service
