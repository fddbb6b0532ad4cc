// The profile's recipient lists are made anew from the form's rows after every change.
#include "configeditor/core/recipient_lists.h"

#include <gtest/gtest.h>

#include "desktop/common/qt_text.h"
#include "model/config_items.h"

namespace ov::editor {
namespace {

using Strings = std::vector<std::string>;

// Turns UTF-8 literals into form rows as the table shows them after an edit.
QStringList rows(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out << gui::toQString(t);
    return out;
}

// One table row: which of the three lists is edited, the profile's list before, the rows after the
// user's change and the list the profile must end with.
struct RebuildCase {
    const char* name;
    RecipientList list;
    Strings before;
    QStringList rowsAfter;  // the rows once the edit, addition, deletion or move is done
    Strings expected;
};

// Names the row in gtest output.
void PrintTo(const RebuildCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs once per table row below, each run named by the row's name field.
class RecipientRebuild : public ::testing::TestWithParam<RebuildCase> {};

TEST_P(RecipientRebuild, TheProfileHoldsWhatTheRowsShow) {
    const RebuildCase& c = GetParam();
    qlm_snmp_alarm profile;
    // Fills only the list under test and leaves the other two empty, so the checks at the end can
    // see a stray write.
    const auto set = [&](Strings v) {
        switch (c.list) {
            case RecipientList::Mail:
                profile.set_mail_recipients(std::move(v));
                break;
            case RecipientList::Sms:
                profile.set_sms_recipients(std::move(v));
                break;
            case RecipientList::VoiceCall:
                profile.set_voice_call_recipients(std::move(v));
                break;
        }
    };
    set(c.before);
    // The form starts from what the profile holds...
    QStringList shown = recipientRows(profile, c.list);
    // recipientRows gives one row per stored recipient, so the form starts in step with the
    // profile.
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(c.before.size()));
    // ...and the profile ends with what the rows hold.
    const bool changed = setRecipientsFromRows(profile, c.list, c.rowsAfter);
    // The return value reports a change of the stored list, not of the rows: in SmsBlankRowDropped
    // the rows gain a blank line, yet the list stays the same and the result is false.
    EXPECT_EQ(changed, c.before != c.expected);
    // Reads back the list under test; anything other than Mail or Sms reads the voice-call list.
    const Strings& got = c.list == RecipientList::Mail  ? profile.mail_recipients()
                         : c.list == RecipientList::Sms ? profile.sms_recipients()
                                                        : profile.voice_call_recipients();
    EXPECT_EQ(got, c.expected);
    // The other lists are untouched.
    if (c.list != RecipientList::Mail) {
        EXPECT_TRUE(profile.mail_recipients().empty());
    }
    if (c.list != RecipientList::Sms) {
        EXPECT_TRUE(profile.sms_recipients().empty());
    }
}

// Shared starting lists: three mail entries, one with a display name, and two phone numbers.
const Strings kMail{"ops@example.org", "Дежурный <duty@example.org>", "boss@example.org"};
const Strings kPhones{"+79001112233", "+79004445566"};

// The rows show two rules. Mail keeps each row as written, a blank one included, while the sms and
// voice-call lists drop blank rows yet keep spaces around a number. Order follows the rows, so
// moves and deletions come through as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, RecipientRebuild,
    ::testing::Values(
        RebuildCase{"MailEdit",
                    RecipientList::Mail,
                    kMail,
                    rows({"ops@example.org", "night@example.org", "boss@example.org"}),
                    {"ops@example.org", "night@example.org", "boss@example.org"}},
        RebuildCase{"MailAdd",
                    RecipientList::Mail,
                    kMail,
                    rows({"ops@example.org", "Дежурный <duty@example.org>", "boss@example.org",
                          "new@example.org"}),
                    {"ops@example.org", "Дежурный <duty@example.org>", "boss@example.org",
                     "new@example.org"}},
        RebuildCase{"MailDeleteMiddle",
                    RecipientList::Mail,
                    kMail,
                    rows({"ops@example.org", "boss@example.org"}),
                    {"ops@example.org", "boss@example.org"}},
        RebuildCase{"MailMoveUp",
                    RecipientList::Mail,
                    kMail,
                    rows({"ops@example.org", "boss@example.org", "Дежурный <duty@example.org>"}),
                    {"ops@example.org", "boss@example.org", "Дежурный <duty@example.org>"}},
        // A blank mail row stays an (empty) address in its place; the sender skips it.
        RebuildCase{"MailBlankRowKept",
                    RecipientList::Mail,
                    kMail,
                    rows({"ops@example.org", "  ", "boss@example.org"}),
                    {"ops@example.org", "  ", "boss@example.org"}},
        RebuildCase{"MailDeleteAll", RecipientList::Mail, kMail, QStringList{}, {}},
        RebuildCase{"SmsEditKeepsBlanksAroundTheNumber",
                    RecipientList::Sms,
                    kPhones,
                    rows({" +79001112233", "+79007778899 "}),
                    {" +79001112233", "+79007778899 "}},
        RebuildCase{"SmsBlankRowDropped", RecipientList::Sms, kPhones,
                    rows({"+79001112233", " \t", "+79004445566"}), kPhones},
        RebuildCase{
            "SmsAddFirst", RecipientList::Sms, {}, rows({"+79001112233"}), {"+79001112233"}},
        RebuildCase{"SmsMoveDown",
                    RecipientList::Sms,
                    kPhones,
                    rows({"+79004445566", "+79001112233"}),
                    {"+79004445566", "+79001112233"}},
        RebuildCase{"CallDelete",
                    RecipientList::VoiceCall,
                    kPhones,
                    rows({"+79004445566"}),
                    {"+79004445566"}},
        RebuildCase{"CallBlankAddedRow", RecipientList::VoiceCall, kPhones,
                    rows({"+79001112233", "+79004445566", ""}), kPhones},
        RebuildCase{"CallUnchanged", RecipientList::VoiceCall, kPhones,
                    rows({"+79001112233", "+79004445566"}), kPhones}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ov::editor
