/*
 * Converts between a notification profile's three recipient lists and the rows of the form,
 * writing a list back only when the rows would change it.
 */
#include "configeditor/core/recipient_lists.h"

#include "desktop/common/qt_text.h"
#include "model/config_items.h"

namespace ov::editor {

using gui::toQString;
using gui::toStdString;

namespace {

const std::vector<std::string>& listOf(const qlm_snmp_alarm& profile, RecipientList list) {
    // VoiceCall, and any value outside the enum, fall through to the voice-call list.
    switch (list) {
        case RecipientList::Mail:
            return profile.mail_recipients();
        case RecipientList::Sms:
            return profile.sms_recipients();
        case RecipientList::VoiceCall:
            break;
    }
    return profile.voice_call_recipients();
}

}  // namespace

std::vector<std::string> recipientsFromRows(RecipientList list, const QStringList& rows) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(rows.size()));
    for (const QString& row : rows) {
        // Example: SMS rows "123", "  " and "" give just "123"; the same rows as mail rows keep
        // all three.
        if (list != RecipientList::Mail && row.trimmed().isEmpty())
            continue;
        out.push_back(toStdString(row));
    }
    return out;
}

QStringList recipientRows(const qlm_snmp_alarm& profile, RecipientList list) {
    QStringList rows;
    for (const std::string& recipient : listOf(profile, list))
        rows << toQString(recipient);
    return rows;
}

bool setRecipientsFromRows(qlm_snmp_alarm& profile, RecipientList list, const QStringList& rows) {
    std::vector<std::string> recipients = recipientsFromRows(list, rows);
    // Comparing first leaves the profile untouched and returns false when the rows give the stored
    // list again; mail rows "a" and "" against a stored "a" still count as a change.
    if (recipients == listOf(profile, list))
        return false;
    switch (list) {
        case RecipientList::Mail:
            profile.set_mail_recipients(std::move(recipients));
            break;
        case RecipientList::Sms:
            profile.set_sms_recipients(std::move(recipients));
            break;
        case RecipientList::VoiceCall:
            profile.set_voice_call_recipients(std::move(recipients));
            break;
    }
    return true;
}

}  // namespace ov::editor
