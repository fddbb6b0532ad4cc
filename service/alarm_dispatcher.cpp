/*
 * Turns alarm records into self-contained notification actions and delivers them through the
 * notifier library's exports on one worker thread. make_alarm_action copies the channel settings
 * and builds a profile whose texts are expanded per channel, so an action does not refer back to
 * the configuration. add_action builds each action on the caller's thread under m_config_mutex and
 * queues it under m_mutex. The worker pops actions oldest first and repeats run_pass until it
 * returns true. Each pass walks pass_steps, and run_step skips done channels, calls the export
 * through call_channel, fills PassResult and writes a success or failure event.
 */
#include "service/alarm_dispatcher.h"

#include <pthread.h>

#include <cctype>
#include <exception>

#include "model/config.h"
#include "model/event_log_helper.h"
#include "model/service_helpers.h"
#include "platform/numbers.h"

namespace ov::service {
namespace {

// These are passed to every report_event call of this file: the category, and the level used for
// successes and for failures.
constexpr uint16_t notification_category = 2;
constexpr int32_t success_level = 2;
constexpr int32_t error_level = 7;

// The longest prefix of at most limit bytes that ends at a UTF-8 character boundary.
std::string cut_utf8(std::string text, size_t limit) {
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // Steps back over continuation bytes (10xxxxxx), so a character that straddles the limit is
    // dropped whole. Example: "abcd", a two-byte character and then "f" is 7 bytes; with limit 5,
    // text[5] is a continuation byte, end falls to 4, and the result is "abcd".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string decimal(int64_t value) {
    return std::to_string(value);
}

// Builds a null-terminated array of pointers into texts, so texts must outlive the returned
// vector. The library calls receive data() together with a separate count.
std::vector<const char*> text_pointers(const std::vector<std::string>& texts) {
    std::vector<const char*> out;
    out.reserve(texts.size() + 1);
    for (const auto& t : texts)
        out.push_back(t.c_str());
    out.push_back(nullptr);
    return out;
}

// Every recipient is followed by a space, the last one included, so the report appends the next
// label directly after the list.
std::string recipient_list(const std::vector<std::string>& recipients) {
    std::string out;
    for (const auto& r : recipients)
        out += r + " ";
    return out;
}

// The PIN is a secret: the event log shows that one is used, never which.
std::string pin_shown(const ChannelSettings& s) {
    return s.modem_pin_usage ? "***" : "нет";
}
// Returns null when the PIN is not used; otherwise it returns a pointer into the settings, which
// lives as long as the action.
const char* pin_passed(const ChannelSettings& s) {
    return s.modem_pin_usage ? s.modem_pin_code.c_str() : nullptr;
}

// One row of the step table. The member pointers select the progress flag and the profile's need
// field, so run_step handles every channel with one code path.
struct ChannelStep {
    notification_channel channel;
    bool ActionProgress::*done;
    int32_t NotificationProfile::*need;
    uint32_t success_id;
    uint32_t error_id;
};

// The steps of a pass, in the order they run.
constexpr ChannelStep pass_steps[] = {
    {channel_email, &ActionProgress::mail_done, &NotificationProfile::need_email, event_mail_sent,
     event_mail_failed},
    {channel_sms, &ActionProgress::sms_done, &NotificationProfile::need_sms, event_sms_sent,
     event_sms_failed},
    {channel_voice_call, &ActionProgress::voice_call_done, &NotificationProfile::need_voice_call,
     event_voice_call_done, event_voice_call_failed},
    {channel_icq, &ActionProgress::icq_done, &NotificationProfile::need_icq, event_icq_sent,
     event_icq_failed},
    {channel_sound, &ActionProgress::sound_done, &NotificationProfile::need_sound,
     event_sound_or_command_done, event_sound_failed},
    {channel_command, &ActionProgress::command_done, &NotificationProfile::need_command,
     event_sound_or_command_done, event_command_failed},
};

// The call of one channel: the report text and the library's answer.
struct ChannelCall {
    std::string report;
    int32_t result = 0;
    // Set through the library's char** out-parameter; run_step copies it into a std::string right
    // after the call.
    const char* message = nullptr;
    // Set when a needed export is null. The call is then skipped and result stays 0, so run_step
    // must test this field before it looks at result.
    const char* missing_export = nullptr;
};

// The report is built before the export check, so a channel whose export is missing still gets its
// report text.
ChannelCall call_channel(notification_channel channel, const alarm_action& action,
                         const NotifierExports& x) {
    const NotificationProfile& p = *action.profile;
    const ChannelSettings& s = action.settings;
    ChannelCall c;
    char* message = nullptr;
    switch (channel) {
        case channel_email: {
            c.report = "Send Mail> Сервер " + s.email_server + "[порт " +
                       decimal(s.email_server_port) + "] " +
                       (s.email_server_authorization ? "с авторизацией" : "без авторизации") + " " +
                       s.email_server_user_name + ", Отправитель:" + s.email_address +
                       " Получатели:" + recipient_list(p.mail_recipients) +
                       "Тема:" + p.mail_subject + "Текст:" + p.mail_text;
            if (!x.SendEMail) {
                c.missing_export = "SendEMail";
                break;
            }
            // Bit 0 marks authorization and bit 1 marks SSL; for example, authorization with SSL
            // gives 3.
            const int32_t flags = (s.email_server_authorization ? 1 : 0) + (s.email_ssl ? 2 : 0);
            auto list = text_pointers(p.mail_recipients);
            c.result = x.SendEMail(
                s.email_server.c_str(), static_cast<uint16_t>(s.email_server_port), flags,
                s.email_server_user_name.c_str(), s.email_server_password.c_str(),
                s.email_address.c_str(), s.email_address.c_str(),
                static_cast<int32_t>(p.mail_recipients.size()), list.data(), list.data(),
                p.mail_subject.c_str(), p.mail_text.c_str(), &message, 0, 1);
            break;
        }
        case channel_sms: {
            // The report shows the port one-based, so modem_com_port 0 reads as COM-1, while the
            // call gets the zero-based value narrowed to uint8.
            c.report = "Send SMS> COM-" + decimal(s.modem_com_port + 1) + " Скорость " +
                       decimal(s.modem_speed) + " PIN " + pin_shown(s) +
                       ",Получатели:" + recipient_list(p.sms_recipients) + "Текст:" + p.sms_text;
            if (!x.SendSMS) {
                c.missing_export = "SendSMS";
                break;
            }
            auto list = text_pointers(p.sms_recipients);
            c.result = x.SendSMS(static_cast<uint8_t>(s.modem_com_port), s.modem_speed,
                                 pin_passed(s), static_cast<int32_t>(p.sms_recipients.size()),
                                 list.data(), p.sms_text.c_str(), &message, 0, 10, 1);
            break;
        }
        case channel_voice_call: {
            c.report = "Execute Voice Call> COM-" + decimal(s.modem_com_port + 1) + " PIN " +
                       pin_shown(s) + ",Получатели:" + recipient_list(p.voice_call_recipients);
            if (!x.VoiceCall) {
                c.missing_export = "VoiceCall";
                break;
            }
            auto list = text_pointers(p.voice_call_recipients);
            c.result = x.VoiceCall(static_cast<uint8_t>(s.modem_com_port), pin_passed(s),
                                   static_cast<int32_t>(p.voice_call_recipients.size()),
                                   list.data(), &message, 0, 10, 1);
            break;
        }
        case channel_icq: {
            // The configured sender and every recipient text go through read_number, so a
            // non-numeric text becomes 0.
            const uint32_t uin = read_number(s.icq_number);
            c.report = "Send ICQ> Отправитель " + decimal(uin) +
                       ", Получатели:" + recipient_list(p.icq_recipients) + "Текст:" + p.icq_text;
            if (!x.SendICQ) {
                c.missing_export = "SendICQ";
                break;
            }
            std::vector<uint32_t> numbers;
            for (const auto& r : p.icq_recipients)
                numbers.push_back(read_number(r));
            c.result = x.SendICQ(uin, s.icq_password.c_str(), static_cast<int32_t>(numbers.size()),
                                 numbers.data(), p.icq_text.c_str(), &message, 0, 1);
            break;
        }
        case channel_sound: {
            c.report = "Play Sound>" + p.sound_file;
            if (!x.StopPlaySoundFile || !x.StartPlaySoundFile) {
                c.missing_export = x.StopPlaySoundFile ? "StartPlaySoundFile" : "StopPlaySoundFile";
                break;
            }
            // Any playing sound is stopped first. Playback starts only when the stop returned 0;
            // otherwise the stop's result is the channel's result.
            c.result = x.StopPlaySoundFile(&message, 1);
            if (c.result == 0)
                c.result = x.StartPlaySoundFile(&message, p.sound_file.c_str(), nullptr, 1);
            break;
        }
        case channel_command: {
            c.report = "Execute Command>" + p.command_line;
            if (!x.ExecuteCommand) {
                c.missing_export = "ExecuteCommand";
                break;
            }
            auto environment = text_pointers(p.command_environment);
            // The environment entries are name=value strings built by make_profile, with
            // text_pointers adding the terminating null.
            c.result = x.ExecuteCommand(&message, p.command_line.c_str(), 1, environment.data());
            break;
        }
    }
    // The report is cut here, after the switch, so every channel's report stays within
    // report_text_limit without splitting a character.
    c.report = cut_utf8(std::move(c.report), report_text_limit);
    c.message = message;
    return c;
}

// One channel of a pass; returns the channel's done flag.
bool run_step(const ChannelStep& step, const alarm_action& action, ActionProgress& progress,
              NotifierLibrary& notifier, PassResult& result) {
    // A reference into progress, so setting it persists across passes and the channel is skipped
    // on every later pass.
    bool& done = progress.*(step.done);
    if (done)
        return true;
    try {
        // Without a profile the step is never done, so each pass returns false until the tries run
        // out.
        if (!action.profile)
            return false;
        // A channel the profile does not use counts as done without binding the library.
        if (action.profile.get()->*(step.need) == 0) {
            done = true;
            return true;
        }
        // bind() is reached only for a channel that must be sent. A null result leaves the step
        // undone, so it is tried again in a later pass.
        const NotifierExports* exports = notifier.bind();
        if (!exports)
            return false;
        ChannelCall call = call_channel(step.channel, action, *exports);
        // Kept even when the call fails; on success it becomes the event text.
        progress.report_text = call.report;
        if (call.missing_export) {
            result.message =
                std::string(notifier_library_name) + " has no export " + call.missing_export;
            result.result_code = -1;
            report_event(step.error_id, event_type_error, notification_category, result.message,
                         error_level);
            return false;
        }
        result.message = call.message ? call.message : "";
        // The result is narrowed to int16 for PassResult; 0 means the channel was delivered.
        result.result_code = static_cast<int16_t>(call.result);
        if (call.result == 0) {
            done = true;
            report_event(step.success_id, event_type_information, notification_category,
                         progress.report_text, success_level);
        } else {
            report_event(step.error_id, event_type_error, notification_category, result.message,
                         error_level);
        }
        // After a failed call done stays false, so the channel is tried again in the next pass
        // while tries remain.
        return done;
    } catch (const std::exception& e) {
        report_event(step.error_id, event_type_error, notification_category, e.what(), error_level);
        result.message = "Exception";
        return false;
    }
}

std::shared_ptr<const NotificationProfile> make_profile(const qlm_snmp_alarm_record& record,
                                                        const qlm_snmp_alarm& alarm) {
    // A new profile is made for each action and shared as const, so it cannot change after it is
    // queued.
    auto p = std::make_shared<NotificationProfile>();
    p->id = alarm.id();
    p->name = alarm.name();
    p->need_email = alarm.need_email();
    p->need_sms = alarm.need_sms();
    p->need_voice_call = alarm.need_voice_call();
    p->need_icq = alarm.need_icq();
    p->need_sound = alarm.need_sound();
    p->need_command = alarm.need_command();
    // Only the texts of channels in use are expanded.
    if (p->need_email) {
        p->mail_recipients = alarm.mail_recipients();
        // The subject is expanded for a mail header and then cut to mail_subject_limit bytes at a
        // character boundary; the body is not cut here.
        p->mail_subject = cut_utf8(
            expand_alarm_text(record, alarm.mail_subject(), alarm_text_sink::mail_subject).text,
            mail_subject_limit);
        p->mail_text =
            expand_alarm_text(record, alarm.mail_text(), alarm_text_sink::plain_text).text;
    }
    if (p->need_sms) {
        p->sms_recipients = alarm.sms_recipients();
        p->sms_text = expand_alarm_text(record, alarm.sms_text(), alarm_text_sink::sms_text).text;
    }
    if (p->need_voice_call)
        p->voice_call_recipients = alarm.voice_call_recipients();
    if (p->need_icq) {
        p->icq_recipients = alarm.icq_recipients();
        p->icq_text = expand_alarm_text(record, alarm.icq_text(), alarm_text_sink::plain_text).text;
    }
    if (p->need_sound)
        p->sound_file =
            expand_alarm_text(record, alarm.sound_file(), alarm_text_sink::file_path).text;
    if (p->need_command) {
        // The expansion returns both the command text and name/value pairs. Each pair is joined as
        // name=value for the environment passed to ExecuteCommand.
        auto expanded =
            expand_alarm_text(record, alarm.command_line(), alarm_text_sink::command_line);
        p->command_line = std::move(expanded.text);
        for (auto& [name, value] : expanded.environment)
            p->command_environment.push_back(name + "=" + value);
    }
    return p;
}

void name_this_thread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

}  // namespace

// Every setting is copied by value, so an action built from it holds no reference into the
// configuration.
ChannelSettings settings_of(const qlm_snmp_config& config) {
    ChannelSettings s;
    s.email_address = config.email_address();
    s.email_server = config.email_server();
    s.email_server_port = config.email_server_port();
    s.email_server_authorization = config.email_server_authorization();
    s.email_server_user_name = config.email_server_user_name();
    s.email_server_password = config.email_server_password();
    s.email_ssl = config.email_ssl();
    s.icq_number = config.icq_number();
    s.icq_password = config.icq_password();
    s.modem_com_port = config.modem_com_port();
    s.modem_speed = config.modem_speed();
    s.modem_pin_usage = config.modem_pin_usage();
    s.modem_pin_code = config.modem_pin_code();
    return s;
}

uint32_t read_number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // The check after each digit stops before the 64-bit value can overflow and saturates
        // instead. Example: "  42x" skips two blanks, reads 4 and 2, and stops at 'x', giving 42;
        // "abc" gives 0.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

// A record without a source gives -1. A released alarm notifies only if it is of check type, and
// then through release_alarm_id. A raised check or trap alarm uses alarm_id, and any other type
// gives -1.
int32_t pick_profile_id(const qlm_snmp_alarm_record& record) {
    if (!record.has_source())
        return -1;
    if (record.is_released())
        return record.type() == alarm_type_check ? record.origin().release_alarm_id : -1;
    if (record.type() == alarm_type_check || record.type() == alarm_type_trap)
        return record.origin().alarm_id;
    return -1;
}

alarm_action make_alarm_action(const qlm_snmp_alarm_record& record, const qlm_snmp_config* config) {
    alarm_action action;
    action.record = AlarmRecordPtr::hold(const_cast<qlm_snmp_alarm_record*>(&record));
    action.released = record.is_released();
    // Without a configuration the action keeps only the record and the released flag, with default
    // settings and no profile.
    if (!config)
        return action;
    action.settings = settings_of(*config);
    const int32_t id = pick_profile_id(record);
    if (id == -1)
        return action;
    const int index = config->index_of_alarm(id);
    // An id that matches no alarm of the configuration leaves the action without a profile.
    if (index < 0)
        return action;
    action.profile = make_profile(record, *config->alarm_at(index));
    return action;
}

bool run_pass(const alarm_action& action, ActionProgress& progress, NotifierLibrary& notifier,
              PassResult& result) {
    // Starts as OK. Each step that runs may overwrite message and result_code, and source ends as
    // the last channel's number.
    result.message = "OK";
    // With no tries left the pass returns true without running a step, and this ends the worker's
    // loop for an action that never completes. Example: repeat_count 3 allows three passes that
    // run steps, and the fourth call returns true.
    if (progress.tries_left < 1)
        return true;
    --progress.tries_left;
    bool all_done = true;
    // Every step runs, whatever the ones before it did.
    for (const auto& step : pass_steps) {
        result.source = step.channel;
        if (!run_step(step, action, progress, notifier, result))
            all_done = false;
    }
    return all_done;
}

alarm_dispatcher::alarm_dispatcher(const qlm_snmp_config* config, int32_t repeat_count,
                                   std::shared_ptr<NotifierLibrary> notifier)
    : m_repeat_count(repeat_count),
      m_notifier(std::move(notifier)),
      m_config(config),
      m_worker([this](std::stop_token stop) { worker(stop); }) {}

alarm_dispatcher::~alarm_dispatcher() {
    // request_stop wakes the worker's wait. join then blocks until the worker has emptied the
    // queue and returned.
    m_worker.request_stop();
    if (m_worker.joinable())
        m_worker.join();
}

void alarm_dispatcher::add_action(qlm_snmp_alarm_record* record) {
    if (!record)
        return;
    // An alarm the engine restored after a restart was announced by the run that raised it,
    // whether or not a store took it then (its database may have been away): the people on
    // duty heard of it once, and a restart is no news. Its release after the restart is.
    if (record->announced_before())
        return;
    std::shared_ptr<const alarm_action> action;
    {
        // Building under m_config_mutex keeps forget_configuration from clearing m_config while
        // make_alarm_action reads it. m_mutex is taken separately, so building does not block the
        // worker.
        std::lock_guard lock(m_config_mutex);
        action = std::make_shared<const alarm_action>(make_alarm_action(*record, m_config));
    }
    {
        std::lock_guard lock(m_mutex);
        m_actions.push_back(std::move(action));
    }
    // The worker is notified after m_mutex is released, so it can take the lock at once.
    m_wake.notify_one();
}

void alarm_dispatcher::forget_configuration() {
    std::lock_guard lock(m_config_mutex);
    // Later add_action calls pass null and produce actions without a profile. Actions already
    // queued keep their own copies.
    m_config = nullptr;
}

void alarm_dispatcher::wait_idle() {
    std::unique_lock lock(m_mutex);
    // m_busy covers the time after the worker pops an action, when the queue is already empty but
    // the sending has not finished.
    m_idle.wait(lock, [this] { return m_actions.empty() && !m_busy; });
}

size_t alarm_dispatcher::pending() const {
    std::lock_guard lock(m_mutex);
    return m_actions.size();
}

void alarm_dispatcher::worker(std::stop_token stop) {
    name_this_thread("dispatcher");
    for (;;) {
        std::shared_ptr<const alarm_action> action;
        {
            std::unique_lock lock(m_mutex);
            // The predicate is checked under the lock, so an action queued between two waits
            // is never missed; a stop still sends what is queued.
            m_wake.wait(lock, stop, [this] { return !m_actions.empty(); });
            // The wait returns with an empty queue only when a stop was requested, so this is the
            // loop's exit.
            if (m_actions.empty())
                break;
            action = std::move(m_actions.front());
            m_actions.pop_front();
            m_busy = true;
        }
        // Each action gets fresh progress: tries_left starts at m_repeat_count and every channel
        // starts undone.
        ActionProgress progress(m_repeat_count);
        PassResult result;
        // Passes repeat until run_pass returns true, which happens once all channels are done or
        // the tries are spent.
        while (!run_pass(*action, progress, *m_notifier, result)) {
        }
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        // notify_all, because several threads may be waiting in wait_idle.
        m_idle.notify_all();
    }
    {
        // This also runs on exit, so threads in wait_idle re-check their condition once the worker
        // has stopped.
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    m_idle.notify_all();
}

}  // namespace ov::service
