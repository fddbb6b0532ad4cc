// Accounts of the access list: their SID texts, their names from the name service, what a
// typed text names, and who is an administrator.
#include "configeditor/core/unix_accounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "editorcore/document_fixture.h"
#include "fakes/name_service/fixture_name_service.h"
#include "model/config.h"

namespace ov::editor {
namespace {

using testing::FixtureNameService;
using testing::sampleNameService;

std::vector<std::string> sidsOf(const std::vector<Account>& accounts) {
    std::vector<std::string> out;
    for (const Account& a : accounts)
        out.push_back(a.sid);
    return out;
}

TEST(UnixAccounts, SidTextsNameUsersGroupsAndTheWellKnownGroups) {
    EXPECT_EQ(userSid(1001), "S-1-22-1-1001");
    EXPECT_EQ(groupSid(0), "S-1-22-2-0");
    struct Case {
        const char* text;
        std::optional<AccountKind> kind;
        uint32_t id;
    };
    for (const Case& c :
         {Case{"S-1-22-1-1001", AccountKind::User, 1001},
          Case{"S-1-22-1-0042", AccountKind::User, 42},
          Case{"S-1-22-2-4294967295", AccountKind::Group, 4294967295u},
          Case{"S-1-1-0", AccountKind::WellKnownGroup, 0},
          Case{"S-1-5-11", AccountKind::WellKnownGroup, 0},
          Case{"S-1-5-21-1-2-3-500", AccountKind::Other, 0},
          Case{"S-1-22-1", AccountKind::Other, 0}, Case{"S-1-22-1-4294967296", std::nullopt, 0},
          Case{"S-1-22-1-x", std::nullopt, 0}, Case{"1001", std::nullopt, 0},
          Case{"", std::nullopt, 0}}) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseSid(c.text);
        ASSERT_EQ(parsed.has_value(), c.kind.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->kind, *c.kind);
            EXPECT_EQ(parsed->id, c.id);
        }
    }
}

TEST(UnixAccounts, ASidIsShownByTheNameServicesNameOrNotAtAll) {
    const FixtureNameService names = sampleNameService();
    const Account user = lookupSid(names, "S-1-22-1-1001");
    EXPECT_EQ(user.name, QStringLiteral("ivanova"));
    EXPECT_EQ(user.domain, QStringLiteral("monitor-01"));
    EXPECT_EQ(user.kind, AccountKind::User);
    // An account the directory does not enumerate still resolves.
    EXPECT_EQ(lookupSid(names, "S-1-22-2-5000").name, QStringLiteral("ldap-staff"));
    EXPECT_EQ(lookupSid(names, "S-1-1-0").name, gui::toQString(text::kEveryone));
    EXPECT_EQ(lookupSid(names, "S-1-5-11").kind, AccountKind::WellKnownGroup);
    // Gone from the name service, or never one of ours: the SID stays, with no name.
    for (const char* sid : {"S-1-22-1-7777", "S-1-22-2-7777", "S-1-5-21-1-2-3-500"}) {
        const Account unknown = lookupSid(names, sid);
        EXPECT_FALSE(unknown.resolved()) << sid;
        EXPECT_EQ(unknown.sid, sid);
    }
}

TEST(UnixAccounts, ThePickerListsUsersThenGroupsByNameThenTheWellKnownGroups) {
    const FixtureNameService names = sampleNameService();
    EXPECT_EQ(sidsOf(allAccounts(names)),
              (std::vector<std::string>{"S-1-22-1-1003", "S-1-22-1-1001", "S-1-22-1-1002",
                                        "S-1-22-1-0", "S-1-22-2-1003", "S-1-22-2-2001",
                                        "S-1-22-2-1001", "S-1-22-2-2000", "S-1-22-2-1002",
                                        "S-1-22-2-0", "S-1-1-0", "S-1-5-11"}));
}

TEST(UnixAccounts, ATypedTextNamesAccountsByNameIdOrSid) {
    const FixtureNameService names = sampleNameService();
    struct Case {
        const char* typed;
        std::vector<std::string> sids;
    };
    for (const Case& c : {
             // A user's private group has the user's name and id: both are offered.
             Case{"ivanova", {"S-1-22-1-1001", "S-1-22-2-1001"}},
             Case{" operators ", {"S-1-22-2-2000"}},
             Case{"ldap.sidorov", {"S-1-22-1-5001"}},  // found though never enumerated
             Case{"1002", {"S-1-22-1-1002", "S-1-22-2-1002"}},
             Case{"2001", {"S-1-22-2-2001"}},
             Case{"5001", {"S-1-22-1-5001"}},
             Case{"S-1-22-1-1001", {"S-1-22-1-1001"}},
             Case{"s-1-22-2-0002000", {"S-1-22-2-2000"}},
             // A SID of the service's machine that this one does not know is still taken.
             Case{"S-1-22-1-9999", {"S-1-22-1-9999"}},
             Case{"S-1-1-0", {"S-1-1-0"}},
             Case{"Ivanova", {}},  // names are case-sensitive
             Case{"9999", {}},
             Case{"S-1-22-1-", {}},
             Case{"-5", {}},
             Case{"", {}},
         }) {
        EXPECT_EQ(sidsOf(accountsForText(names, gui::toQString(c.typed))), c.sids) << c.typed;
    }
    const auto unknown = accountsForText(names, QStringLiteral("S-1-22-1-9999"));
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_FALSE(unknown[0].resolved());
}

TEST(UnixAccounts, ThePickerNarrowsItsListAsTheTextIsTyped) {
    const FixtureNameService names = sampleNameService();
    const std::vector<Account> listed = allAccounts(names);
    const auto rows = [&](const char* typed) {
        return sidsOf(filterAccounts(listed, names, gui::toQString(typed)));
    };
    EXPECT_EQ(rows("  ").size(), listed.size());
    EXPECT_EQ(rows("PETR"), (std::vector<std::string>{"S-1-22-1-1002", "S-1-22-2-1002"}));
    EXPECT_EQ(rows("shift"), (std::vector<std::string>{"S-1-22-2-2001"}));
    // By id: the account with that uid or gid, not every name holding the digits.
    EXPECT_EQ(rows("2000"), (std::vector<std::string>{"S-1-22-2-2000"}));
    // Found only by lookup, appended after the listed matches.
    EXPECT_EQ(rows("ldap.sidorov"), (std::vector<std::string>{"S-1-22-1-5001"}));
    EXPECT_EQ(rows("S-1-22-1-9999"), (std::vector<std::string>{"S-1-22-1-9999"}));
    EXPECT_TRUE(rows("nobody").empty());
}

TEST(UnixAccounts, AdministratorsAreMembersOfAnAdminEntryOrEveryoneWithoutEntries) {
    const FixtureNameService names = sampleNameService();
    const UnixIdentity dispatcher = *identityOfUser(names, "dispatcher");
    EXPECT_EQ(dispatcher.uid, 1003u);
    EXPECT_EQ(dispatcher.gids, (std::vector<uint32_t>{1003, 2000, 2001}));
    EXPECT_FALSE(identityOfUser(names, "nobody-here"));

    qlm_snmp_config config;
    EXPECT_TRUE(isAdministrator(config, dispatcher));  // no entries: everyone
    const auto add = [&](const char* sid, int32_t admin) {
        auto entry = std::make_unique<qlm_snmp_access_entry>();
        entry->set_sid(sid);
        entry->set_admin(admin);
        config.add_access_entry(std::move(entry));
    };
    add("S-1-22-1-1003", 0);
    add("S-1-22-2-2001", 0);
    EXPECT_FALSE(isAdministrator(config, dispatcher));
    add("S-1-22-2-2000", 1);  // a group the user belongs to
    EXPECT_TRUE(isAdministrator(config, dispatcher));
    config.access_entry_at(2)->set_admin(0);
    add("S-1-5-11", 1);  // every authenticated caller
    EXPECT_TRUE(isAdministrator(config, dispatcher));
    config.remove_access_entry(3);
    add("S-1-22-1-1001", 1);
    EXPECT_FALSE(isAdministrator(config, dispatcher));
}

TEST(UnixAccounts, TheProcessIdentityIsThisProcesssUserAndGroups) {
    const UnixIdentity own = processIdentity();
    EXPECT_EQ(own.uid, static_cast<uint32_t>(getuid()));
    EXPECT_TRUE(isMember(own, groupSid(static_cast<uint32_t>(getgid()))));
    // The system name service finds this process's own user by its id and name.
    const SystemNameService system;
    if (const auto me = system.userById(own.uid)) {
        EXPECT_EQ(system.userByName(me->name)->uid, own.uid);
        EXPECT_EQ(lookupSid(system, userSid(own.uid)).name, gui::toQString(me->name));
        EXPECT_EQ(lookupSid(system, userSid(own.uid)).domain, gui::toQString(system.hostName()));
    }
    EXPECT_TRUE(system.groupById(0).has_value());
}

// --- the document asks before a save that takes the own account's administrator rights ---

class OwnAdminTest : public testing::DocumentTest {
  protected:
    void extend(qlm_snmp_config& config) override {
        auto entry = std::make_unique<qlm_snmp_access_entry>();
        entry->set_sid("S-1-22-2-2000");  // operators, administrators
        config.add_access_entry(std::move(entry));
    }
    void addEntry(const char* sid, int32_t admin) {
        auto entry = std::make_unique<qlm_snmp_access_entry>();
        entry->set_sid(sid);
        entry->set_admin(admin);
        doc.config()->add_access_entry(std::move(entry));
        doc.setModified(true);
    }
    const FixtureNameService names = sampleNameService();
};

TEST_F(OwnAdminTest, ASaveThatTakesTheOwnRightsAsksAndNoKeepsTheChanges) {
    doc.setOwnIdentity(*identityOfUser(names, "ivanova"));  // a member of operators
    load();
    doc.config()->access_entry_at(0)->set_admin(0);
    doc.setModified(true);

    prompter.answer = DocumentPrompter::SaveAnswer::No;
    EXPECT_FALSE(doc.save());
    ASSERT_EQ(prompter.questions, std::vector<std::string>{text::kOwnAdminLost});
    EXPECT_EQ(fake->count("SetConfig"), 0);
    EXPECT_TRUE(doc.isModified());

    prompter.answer = DocumentPrompter::SaveAnswer::Cancel;
    EXPECT_FALSE(doc.save());
    EXPECT_EQ(fake->count("SetConfig"), 0);

    prompter.answer = DocumentPrompter::SaveAnswer::Yes;
    EXPECT_TRUE(doc.save());
    EXPECT_EQ(fake->count("SetConfig"), 1);
    EXPECT_EQ(testing::readBlob(fake->savedConfig)->access_entry_at(0)->admin(), 0);
}

TEST_F(OwnAdminTest, SavesThatKeepTheOwnRightsOrCannotJudgeThemDoNotAsk) {
    doc.setOwnIdentity(*identityOfUser(names, "ivanova"));
    load();
    // Another administrator entry and a rights change of someone else.
    addEntry("S-1-22-1-1002", 0);
    EXPECT_TRUE(doc.save());
    // Ivanova's own entry as administrator, then the group loses the flag: still an admin.
    addEntry("S-1-22-1-1001", 1);
    doc.config()->access_entry_at(0)->set_admin(0);
    EXPECT_TRUE(doc.save());
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_EQ(fake->count("SetConfig"), 2);

    // An editor whose account matched no administrator entry at load (the service knows it by
    // another identity) is not warned about a list it cannot judge.
    doc.setOwnIdentity(*identityOfUser(names, "petrov"));
    ASSERT_TRUE(doc.load());
    addEntry("S-1-22-1-1003", 0);
    EXPECT_TRUE(doc.save());
    EXPECT_TRUE(prompter.questions.empty());
}

class OwnAdminEmptyListTest : public testing::DocumentTest {};

TEST_F(OwnAdminEmptyListTest, TheFirstEntryForSomeoneElseLocksTheEditorOutAndAsks) {
    const FixtureNameService names = sampleNameService();
    doc.setOwnIdentity(*identityOfUser(names, "petrov"));
    load();
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    entry->set_sid("S-1-22-1-1001");
    doc.config()->add_access_entry(std::move(entry));
    doc.setModified(true);
    prompter.answer = DocumentPrompter::SaveAnswer::No;
    EXPECT_FALSE(doc.save());
    EXPECT_EQ(prompter.questions.size(), 1u);
}

}  // namespace
}  // namespace ov::editor
