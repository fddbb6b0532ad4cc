/*
 * Holds one notification profile: a life time value, plus settings for each delivery channel
 * (mail, SMS, voice call, ICQ, sound, command line), each paired with an int32 need_ value. The
 * channel data is recipient lists and texts; sound and command carry a single string instead. The
 * class plugs into the named-object base through kind, serialize and deserialize, whose bodies are
 * defined elsewhere. Callers read and change the profile only through the plain accessor pairs.
 */
#pragma once
// Notification profiles: who is told of an alarm, and how (mail, SMS, voice call, ICQ, a
// sound, a command).
#include <cstdint>
#include <string>
#include <vector>

#include "model/named_object.h"

// A notification profile.
class qlm_snmp_alarm : public qlm_snmp_named_object {
  public:
    // Fields not set by a constructor keep their in-class defaults: 0 for the numbers, empty for
    // the strings and lists.
    qlm_snmp_alarm();
    // Takes id, name and icon index.
    qlm_snmp_alarm(int32_t id, std::string name, int32_t icon_index);
    // Overrides the base destructor, so deleting a profile through a base pointer runs this one.
    ~qlm_snmp_alarm() override;

    // Overrides the base's type code, which marks the object as a notification profile among named
    // objects.
    int32_t kind() const override;
    // Writes the profile into a config_blob and returns an int status.
    int serialize(config_blob& blob) const override;
    // Reads the profile back from a config_blob. The config_references argument is passed in as
    // well as the blob.
    int deserialize(config_blob& blob, config_references& config) override;

    int32_t life_time() const { return m_life_time; }
    void set_life_time(int32_t value) { m_life_time = value; }

    const std::vector<std::string>& mail_recipients() const { return m_mail_recipients; }
    // Every list and string setter takes its argument by value and moves it in, so a caller that
    // passes a temporary avoids a second copy.
    void set_mail_recipients(std::vector<std::string> v) { m_mail_recipients = std::move(v); }
    const std::string& mail_subject() const { return m_mail_subject; }
    void set_mail_subject(std::string v) { m_mail_subject = std::move(v); }
    const std::string& mail_text() const { return m_mail_text; }
    void set_mail_text(std::string v) { m_mail_text = std::move(v); }
    int32_t need_email() const { return m_need_email; }
    void set_need_email(int32_t v) { m_need_email = v; }

    const std::vector<std::string>& sms_recipients() const { return m_sms_recipients; }
    void set_sms_recipients(std::vector<std::string> v) { m_sms_recipients = std::move(v); }
    const std::string& sms_text() const { return m_sms_text; }
    void set_sms_text(std::string v) { m_sms_text = std::move(v); }
    int32_t need_sms() const { return m_need_sms; }
    void set_need_sms(int32_t v) { m_need_sms = v; }

    const std::vector<std::string>& voice_call_recipients() const {
        return m_voice_call_recipients;
    }
    void set_voice_call_recipients(std::vector<std::string> v) {
        m_voice_call_recipients = std::move(v);
    }
    int32_t need_voice_call() const { return m_need_voice_call; }
    void set_need_voice_call(int32_t v) { m_need_voice_call = v; }

    const std::vector<std::string>& icq_recipients() const { return m_icq_recipients; }
    void set_icq_recipients(std::vector<std::string> v) { m_icq_recipients = std::move(v); }
    const std::string& icq_text() const { return m_icq_text; }
    void set_icq_text(std::string v) { m_icq_text = std::move(v); }
    int32_t need_icq() const { return m_need_icq; }
    void set_need_icq(int32_t v) { m_need_icq = v; }

    const std::string& sound_file() const { return m_sound_file; }
    void set_sound_file(std::string v) { m_sound_file = std::move(v); }
    int32_t need_sound() const { return m_need_sound; }
    void set_need_sound(int32_t v) { m_need_sound = v; }

    const std::string& command_line() const { return m_command_line; }
    void set_command_line(std::string v) { m_command_line = std::move(v); }
    int32_t need_command() const { return m_need_command; }
    void set_need_command(int32_t v) { m_need_command = v; }

  private:
    // Each need_ value defaults to 0 here, as does the life time.
    int32_t m_life_time = 0;
    std::vector<std::string> m_mail_recipients;
    std::string m_mail_subject;
    std::string m_mail_text;
    int32_t m_need_email = 0;
    std::vector<std::string> m_sms_recipients;
    std::string m_sms_text;
    int32_t m_need_sms = 0;
    std::vector<std::string> m_voice_call_recipients;
    int32_t m_need_voice_call = 0;
    std::vector<std::string> m_icq_recipients;
    std::string m_icq_text;
    int32_t m_need_icq = 0;
    std::string m_sound_file;
    int32_t m_need_sound = 0;
    std::string m_command_line;
    int32_t m_need_command = 0;
};
