/*
 * Writes and reads an alarm, the notification profile. Its record is the named object fields, then
 * a life time and the recipients and texts of each channel, then a sound file and a command line.
 * Six int flags come last, one per channel. deserialize mirrors serialize field for field, and
 * both stop at the first error. On a failed read, the fields before the failure already hold new
 * values, and those after it keep their old ones.
 */
#include "model/notification_profiles.h"

qlm_snmp_alarm::qlm_snmp_alarm() = default;

qlm_snmp_alarm::qlm_snmp_alarm(int32_t id, std::string name, int32_t icon_index)
    : qlm_snmp_named_object(id, std::move(name), icon_index) {}

qlm_snmp_alarm::~qlm_snmp_alarm() = default;

int32_t qlm_snmp_alarm::kind() const {
    return kind_alarm;
}

int qlm_snmp_alarm::serialize(config_blob& blob) const {
    if (int rc = qlm_snmp_named_object::serialize(blob))
        return rc;
    if (int rc = write_int(blob, m_life_time))
        return rc;
    if (int rc = write_string_list(blob, m_mail_recipients))
        return rc;
    if (int rc = write_string(blob, m_mail_subject))
        return rc;
    if (int rc = write_string(blob, m_mail_text))
        return rc;
    if (int rc = write_string_list(blob, m_sms_recipients))
        return rc;
    if (int rc = write_string(blob, m_sms_text))
        return rc;
    if (int rc = write_string_list(blob, m_voice_call_recipients))
        return rc;
    if (int rc = write_string_list(blob, m_icq_recipients))
        return rc;
    if (int rc = write_string(blob, m_icq_text))
        return rc;
    if (int rc = write_string(blob, m_sound_file))
        return rc;
    if (int rc = write_string(blob, m_command_line))
        return rc;
    // The six flags come last, in channel order.
    for (int32_t flag :
         {m_need_email, m_need_sms, m_need_voice_call, m_need_icq, m_need_sound, m_need_command}) {
        if (int rc = write_int(blob, flag))
            return rc;
    }
    return config_ok;
}

int qlm_snmp_alarm::deserialize(config_blob& blob, config_references& config) {
    if (int rc = qlm_snmp_named_object::deserialize(blob, config))
        return rc;
    if (int rc = read_int(blob, m_life_time))
        return rc;
    if (int rc = read_string_list(blob, m_mail_recipients))
        return rc;
    if (int rc = read_string(blob, m_mail_subject))
        return rc;
    if (int rc = read_string(blob, m_mail_text))
        return rc;
    if (int rc = read_string_list(blob, m_sms_recipients))
        return rc;
    if (int rc = read_string(blob, m_sms_text))
        return rc;
    if (int rc = read_string_list(blob, m_voice_call_recipients))
        return rc;
    if (int rc = read_string_list(blob, m_icq_recipients))
        return rc;
    if (int rc = read_string(blob, m_icq_text))
        return rc;
    if (int rc = read_string(blob, m_sound_file))
        return rc;
    if (int rc = read_string(blob, m_command_line))
        return rc;
    // Pointers are needed here so that each read lands in the member itself and not in a copy.
    for (int32_t* flag : {&m_need_email, &m_need_sms, &m_need_voice_call, &m_need_icq,
                          &m_need_sound, &m_need_command}) {
        if (int rc = read_int(blob, *flag))
            return rc;
    }
    return config_ok;
}
