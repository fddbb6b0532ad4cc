#pragma once
// The three recipient lists of a notification profile as the profile form shows them: one row
// per recipient. After every edit, addition, deletion or move the profile's list is made anew
// from the rows, so what the service sends to is always what the form shows.
#include <QStringList>
#include <string>
#include <vector>

class qlm_snmp_alarm;

namespace ov::editor {

enum class RecipientList { Mail, Sms, VoiceCall };

// The profile's list from the rows in row order. A mail row is kept even when blank (the mail
// sender skips blank addresses, and the row stays where the person put it); an SMS or voice-call
// row that is blank after trimming is dropped, as a blank number cannot be dialled. Kept rows
// are stored as typed, untrimmed.
std::vector<std::string> recipientsFromRows(RecipientList list, const QStringList& rows);

// The rows the form shows for the profile's list.
QStringList recipientRows(const qlm_snmp_alarm& profile, RecipientList list);

// Replaces the profile's list with the one made from the rows; true when it changed.
bool setRecipientsFromRows(qlm_snmp_alarm& profile, RecipientList list, const QStringList& rows);

}  // namespace ov::editor
