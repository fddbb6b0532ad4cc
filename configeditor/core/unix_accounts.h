#pragma once
// The accounts an access entry can name, as this machine's name service (NSS: local files,
// LDAP, SSSD) knows them, and their SID texts: a user is "S-1-22-1-<uid>", a group
// "S-1-22-2-<gid>", "S-1-1-0" is everyone and "S-1-5-11" every authenticated caller. The
// name service is an interface so the access list and its picker are tested over a fixture.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class qlm_snmp_config;

namespace ov::editor {

inline constexpr const char* kEveryoneSid = "S-1-1-0";
inline constexpr const char* kAuthenticatedSid = "S-1-5-11";

std::string userSid(uint32_t uid);
std::string groupSid(uint32_t gid);

enum class AccountKind {
    User,
    Group,
    WellKnownGroup,  // everyone, every authenticated caller
    Other,           // a well-formed SID of no kind this system gives out
};

struct SidName {
    AccountKind kind = AccountKind::Other;
    uint32_t id = 0;  // the uid or gid
};
// What a SID text names; std::nullopt for a text that is not a SID.
std::optional<SidName> parseSid(const std::string& sidText);

struct UnixUser {
    std::string name;
    uint32_t uid = 0;
    uint32_t gid = 0;  // the primary group
};

struct UnixGroup {
    std::string name;
    uint32_t gid = 0;
};

class NameService {
  public:
    virtual ~NameService();
    // Every user and group the service enumerates (some, like SSSD by default, enumerate
    // none of theirs; those are still found by name or id).
    virtual std::vector<UnixUser> users() const = 0;
    virtual std::vector<UnixGroup> groups() const = 0;
    virtual std::optional<UnixUser> userByName(const std::string& name) const = 0;
    virtual std::optional<UnixUser> userById(uint32_t uid) const = 0;
    virtual std::optional<UnixGroup> groupByName(const std::string& name) const = 0;
    virtual std::optional<UnixGroup> groupById(uint32_t gid) const = 0;
    // The user's groups: its primary group and every group that lists it.
    virtual std::vector<uint32_t> groupsOf(const UnixUser& user) const = 0;
    // The machine's name, the "folder" every account of this service is shown in.
    virtual std::string hostName() const = 0;
};

// This machine's name service (getpwent, getgrent, getpwnam_r and friends, getgrouplist).
class SystemNameService : public NameService {
  public:
    std::vector<UnixUser> users() const override;
    std::vector<UnixGroup> groups() const override;
    std::optional<UnixUser> userByName(const std::string& name) const override;
    std::optional<UnixUser> userById(uint32_t uid) const override;
    std::optional<UnixGroup> groupByName(const std::string& name) const override;
    std::optional<UnixGroup> groupById(uint32_t gid) const override;
    std::vector<uint32_t> groupsOf(const UnixUser& user) const override;
    std::string hostName() const override;
};

// The process-wide system name service.
NameService& systemNameService();

// An account as the access list and the picker show it.
struct Account {
    std::string sid;  // canonical SID text
    AccountKind kind = AccountKind::Other;
    uint32_t id = 0;
    QString name;    // empty when the name service does not know the SID
    QString domain;  // the machine's name for users and groups
    bool resolved() const { return !name.isEmpty(); }
    bool operator==(const Account&) const = default;
};

// The account a SID text names; unresolved (no name) when the name service knows no such
// user or group, or the text is no SID.
Account lookupSid(const NameService& names, const std::string& sidText);
// The picker's list: the enumerated users, then the groups, each by name, then everyone and
// the authenticated callers.
std::vector<Account> allAccounts(const NameService& names);
// The accounts a typed text names: a user or group name, a uid or gid (a number names the
// user and the group with that id, where they exist), or a SID text, which is taken even
// when nothing here resolves it (the account may exist only on the service's machine). Blanks
// around the text are ignored; empty when it names nothing.
std::vector<Account> accountsForText(const NameService& names, const QString& typed);

// The picker's rows while a text is typed: the listed accounts whose name holds it (in any
// case) or whose id or SID it is, then those that only a lookup of the text finds (accounts a
// directory does not enumerate, SID texts). Every listed account for a blank text.
std::vector<Account> filterAccounts(const std::vector<Account>& listed, const NameService& names,
                                    const QString& typed);

// Who a caller of the service is: the uid and every group it belongs to.
struct UnixIdentity {
    uint32_t uid = 0;
    std::vector<uint32_t> gids;
};
// This process's user and groups, as the service sees a caller on its local socket.
UnixIdentity processIdentity();
// A named user and its groups, as the service sees a caller who logs in with that name;
// std::nullopt when the name service does not know the name.
std::optional<UnixIdentity> identityOfUser(const NameService& names, const std::string& name);

// Whether the identity belongs to the account the SID text names (as the service decides).
bool isMember(const UnixIdentity& identity, const std::string& sidText);
// Whether the access list makes the identity an administrator: a member of an entry with the
// administrator flag, or the list is empty (then every caller is).
bool isAdministrator(const qlm_snmp_config& config, const UnixIdentity& identity);

}  // namespace ov::editor
