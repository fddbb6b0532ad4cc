/*
 * Builds the Account records that the access list and its picker show, by turning SID texts into
 * uids and gids and asking a NameService for the names. SystemNameService answers from the
 * process's NSS calls and host name. A user or group SID is recognised by a fixed prefix followed
 * by exactly one decimal id, and the two well-known SIDs are handled on their own. Typed picker
 * text goes through accountsForText, which treats it as a SID, a numeric id or a name, and
 * filterAccounts merges those hits into the enumerated list. The same SID parsing decides
 * membership for an identity, and isAdministrator applies it to the configuration's access
 * entries.
 */
#include "configeditor/core/unix_accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <set>
#include <string_view>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

namespace ov::editor {

using gui::toQString;
using gui::toStdString;

namespace {

// Compared literally, so callers pass text that canonical_sid_text has already produced.
constexpr std::string_view kUserPrefix = "S-1-22-1-";
constexpr std::string_view kGroupPrefix = "S-1-22-2-";

// The one decimal sub-authority after the prefix of a canonical SID text.
std::optional<uint32_t> trailingId(std::string_view sid, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix simply compares
    // unequal.
    if (sid.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    const std::string_view digits = sid.substr(prefix.size());
    uint32_t id = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, id);
    // Rejects an empty tail, a value beyond uint32, a sign, and any trailing non-digit: for
    // "S-1-22-1-5-6" parsing stops at the second '-'.
    if (digits.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return id;
}

// Only a whole string of decimal digits that fits in 32 bits counts as an id; the caller trims
// blanks first.
std::optional<uint32_t> parseId(const std::string& text) {
    uint32_t id = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, id);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return id;
}

// The domain is the host name, asked of the name service afresh for every account built.
Account userAccount(const NameService& names, const UnixUser& user) {
    return {userSid(user.uid), AccountKind::User, user.uid, toQString(user.name),
            toQString(names.hostName())};
}

Account groupAccount(const NameService& names, const UnixGroup& group) {
    return {groupSid(group.gid), AccountKind::Group, group.gid, toQString(group.name),
            toQString(names.hostName())};
}

// Well-known groups carry id 0 and an empty domain.
Account wellKnown(const char* sid, const char* name) {
    return {sid, AccountKind::WellKnownGroup, 0, toQString(name), {}};
}

// Case-insensitive name order, with the id breaking ties so accounts of the same name keep a fixed
// order; "adm" sorts before "Admin".
bool nameLess(const Account& a, const Account& b) {
    const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
    return byName != 0 ? byName < 0 : a.id < b.id;
}

// Runs one of the reentrant NSS lookups with a buffer that grows while the entry does not fit,
// and converts the entry while the buffer its texts point into is still alive.
template <typename Entry, typename Lookup, typename Convert>
auto reentrantLookup(Lookup lookup, Convert convert) -> std::optional<decltype(convert(Entry{}))> {
    std::vector<char> buffer(4096);
    while (true) {
        Entry entry{};
        Entry* result = nullptr;
        // The lookup returns an errno-style code, and leaves result null when no entry matched.
        const int rc = lookup(&entry, buffer.data(), buffer.size(), &result);
        // ERANGE means the texts did not fit: the buffer doubles from 4096 bytes up to 1 MiB, and
        // an ERANGE at 1 MiB ends in nullopt.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // Any other error and a plain not-found both give nullopt, so callers cannot tell them
        // apart.
        if (rc != 0 || result == nullptr)
            return std::nullopt;
        // Converting here copies the strings out before the buffer is freed on return.
        return convert(entry);
    }
}

// A null name becomes an empty string.
UnixUser fromPasswd(const passwd& pw) {
    return {pw.pw_name ? pw.pw_name : "", static_cast<uint32_t>(pw.pw_uid),
            static_cast<uint32_t>(pw.pw_gid)};
}

UnixGroup fromGroup(const group& gr) {
    return {gr.gr_name ? gr.gr_name : "", static_cast<uint32_t>(gr.gr_gid)};
}

}  // namespace

// uid 1000 gives "S-1-22-1-1000".
std::string userSid(uint32_t uid) {
    return std::string(kUserPrefix) + std::to_string(uid);
}

std::string groupSid(uint32_t gid) {
    return std::string(kGroupPrefix) + std::to_string(gid);
}

std::optional<SidName> parseSid(const std::string& sidText) {
    // Canonicalised first, so the prefix and well-known comparisons see one spelling; an empty
    // result means the text is no SID.
    const std::string sid = canonical_sid_text(sidText);
    if (sid.empty())
        return std::nullopt;
    if (sid == kEveryoneSid || sid == kAuthenticatedSid)
        return SidName{AccountKind::WellKnownGroup, 0};
    if (auto uid = trailingId(sid, kUserPrefix))
        return SidName{AccountKind::User, *uid};
    if (auto gid = trailingId(sid, kGroupPrefix))
        return SidName{AccountKind::Group, *gid};
    // A well-formed SID with another prefix, or with a user or group prefix but more than one
    // trailing number, is Other, not nullopt.
    return SidName{AccountKind::Other, 0};
}

NameService::~NameService() = default;

std::vector<UnixUser> SystemNameService::users() const {
    std::vector<UnixUser> out;
    std::set<uint32_t> seen;
    // setpwent rewinds the process-wide enumeration. Each getpwent result is copied at once
    // because the next call overwrites it.
    setpwent();
    while (const passwd* pw = getpwent()) {
        // The same account can come from two sources (files and a directory).
        if (seen.insert(static_cast<uint32_t>(pw->pw_uid)).second)
            out.push_back(fromPasswd(*pw));
    }
    endpwent();
    return out;
}

std::vector<UnixGroup> SystemNameService::groups() const {
    std::vector<UnixGroup> out;
    std::set<uint32_t> seen;
    // As in users(), duplicates are dropped by id, and the first source that lists a gid wins.
    setgrent();
    while (const group* gr = getgrent()) {
        if (seen.insert(static_cast<uint32_t>(gr->gr_gid)).second)
            out.push_back(fromGroup(*gr));
    }
    endgrent();
    return out;
}

std::optional<UnixUser> SystemNameService::userByName(const std::string& name) const {
    return reentrantLookup<passwd>([&](passwd* e, char* b, size_t n,
                                       passwd** r) { return getpwnam_r(name.c_str(), e, b, n, r); },
                                   fromPasswd);
}

std::optional<UnixUser> SystemNameService::userById(uint32_t uid) const {
    return reentrantLookup<passwd>(
        [&](passwd* e, char* b, size_t n, passwd** r) {
            return getpwuid_r(static_cast<uid_t>(uid), e, b, n, r);
        },
        fromPasswd);
}

std::optional<UnixGroup> SystemNameService::groupByName(const std::string& name) const {
    return reentrantLookup<group>([&](group* e, char* b, size_t n,
                                      group** r) { return getgrnam_r(name.c_str(), e, b, n, r); },
                                  fromGroup);
}

std::optional<UnixGroup> SystemNameService::groupById(uint32_t gid) const {
    return reentrantLookup<group>(
        [&](group* e, char* b, size_t n, group** r) {
            return getgrgid_r(static_cast<gid_t>(gid), e, b, n, r);
        },
        fromGroup);
}

std::vector<uint32_t> SystemNameService::groupsOf(const UnixUser& user) const {
    std::vector<gid_t> gids(32);
    int count = static_cast<int>(gids.size());
    // getgrouplist returns -1 when the array is too small and sets count to the number it needs.
    while (getgrouplist(user.name.c_str(), static_cast<gid_t>(user.gid), gids.data(), &count) < 0) {
        // If count was not raised above the current size, the size is doubled anyway so each pass
        // grows.
        if (count <= static_cast<int>(gids.size()))
            count = static_cast<int>(gids.size()) * 2;
        // Past 65536 entries it gives up and reports only the primary group.
        if (count > 65536)
            return {user.gid};
        gids.resize(static_cast<size_t>(count));
    }
    // On success count is the number of gids filled, which can be below the array's size; the
    // passed primary gid is among them.
    return std::vector<uint32_t>(gids.begin(), gids.begin() + count);
}

std::string SystemNameService::hostName() const {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the array leaves the last byte zero, so even a truncated name
    // stays terminated.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

NameService& systemNameService() {
    // A function-local static, built on first use and shared by every caller.
    static SystemNameService service;
    return service;
}

Account lookupSid(const NameService& names, const std::string& sidText) {
    Account account;
    // The account keeps the canonical SID even when no name is found, so an unknown entry still
    // shows its SID.
    account.sid = canonical_sid_text(sidText);
    const std::optional<SidName> parsed = parseSid(account.sid);
    // Not a SID at all: kind stays Other, id 0 and no name.
    if (!parsed)
        return account;
    account.kind = parsed->kind;
    account.id = parsed->id;
    switch (parsed->kind) {
        case AccountKind::User:
            if (auto user = names.userById(parsed->id))
                return userAccount(names, *user);
            // A user or group the service does not know stays unresolved, but keeps its kind and
            // id.
            break;
        case AccountKind::Group:
            if (auto group = names.groupById(parsed->id))
                return groupAccount(names, *group);
            break;
        case AccountKind::WellKnownGroup:
            // parseSid gives WellKnownGroup only for the two known SIDs, so the other branch is
            // the authenticated one.
            return account.sid == kEveryoneSid ? wellKnown(kEveryoneSid, text::kEveryone)
                                               : wellKnown(kAuthenticatedSid, text::kAuthenticated);
        case AccountKind::Other:
            break;
    }
    return account;
}

std::vector<Account> allAccounts(const NameService& names) {
    std::vector<Account> users;
    for (const UnixUser& user : names.users())
        users.push_back(userAccount(names, user));
    std::vector<Account> groups;
    for (const UnixGroup& group : names.groups())
        groups.push_back(groupAccount(names, group));
    // Users and groups are sorted apart so that every user precedes every group; the two
    // well-known entries are appended last.
    std::sort(users.begin(), users.end(), nameLess);
    std::sort(groups.begin(), groups.end(), nameLess);
    std::vector<Account> out = std::move(users);
    out.insert(out.end(), groups.begin(), groups.end());
    out.push_back(wellKnown(kEveryoneSid, text::kEveryone));
    out.push_back(wellKnown(kAuthenticatedSid, text::kAuthenticated));
    return out;
}

std::vector<Account> accountsForText(const NameService& names, const QString& typed) {
    const std::string text = toStdString(typed.trimmed());
    std::vector<Account> out;
    if (text.empty())
        return out;
    // A text longer than two characters that starts with "S-" or "s-" is treated only as a SID:
    // "s-1-1-0" becomes "S-1-1-0". If it does not canonicalise, nothing is returned and no name
    // lookup is tried.
    if (text.size() > 2 && (text[0] == 'S' || text[0] == 's') && text[1] == '-') {
        std::string sid = text;
        sid[0] = 'S';
        if (canonical_sid_text(sid).empty())
            return out;
        // Taken even when unresolved, because the SID may name an account that exists only where
        // the service runs.
        out.push_back(lookupSid(names, sid));
        return out;
    }
    // A number is tried both as a uid and as a gid, so "1000" can give the user and the group
    // 1000; digits are never looked up as a name.
    if (const std::optional<uint32_t> id = parseId(text)) {
        if (auto user = names.userById(*id))
            out.push_back(userAccount(names, *user));
        if (auto group = names.groupById(*id))
            out.push_back(groupAccount(names, *group));
        return out;
    }
    // Otherwise the text is a name, tried both as a user and as a group.
    if (auto user = names.userByName(text))
        out.push_back(userAccount(names, *user));
    if (auto group = names.groupByName(text))
        out.push_back(groupAccount(names, *group));
    return out;
}

std::vector<Account> filterAccounts(const std::vector<Account>& listed, const NameService& names,
                                    const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return listed;
    // The lookups run once per call; exact holds what the text names, even accounts the list
    // lacks.
    const std::vector<Account> exact = accountsForText(names, text);
    const auto isExact = [&](const Account& a) {
        return std::any_of(exact.begin(), exact.end(),
                           [&](const Account& e) { return e.sid == a.sid; });
    };
    std::vector<Account> out;
    for (const Account& account : listed)
        if (account.name.contains(text, Qt::CaseInsensitive) || isExact(account))
            out.push_back(account);
    // Lookup hits not already shown are appended after the listed rows, with duplicates removed by
    // SID.
    for (const Account& account : exact)
        if (std::none_of(out.begin(), out.end(),
                         [&](const Account& a) { return a.sid == account.sid; }))
            out.push_back(account);
    return out;
}

UnixIdentity processIdentity() {
    UnixIdentity identity;
    // The real uid and gid are used, not the effective ones.
    identity.uid = static_cast<uint32_t>(getuid());
    identity.gids.push_back(static_cast<uint32_t>(getgid()));
    // A zero-size call returns the number of supplementary groups. The primary gid may then appear
    // twice, which the membership search tolerates.
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> gids(static_cast<size_t>(count));
        // Only the entries actually returned are read; a failed call gives -1 and adds none.
        const int got = getgroups(count, gids.data());
        for (int i = 0; i < got; ++i)
            identity.gids.push_back(static_cast<uint32_t>(gids[static_cast<size_t>(i)]));
    }
    return identity;
}

std::optional<UnixIdentity> identityOfUser(const NameService& names, const std::string& name) {
    const std::optional<UnixUser> user = names.userByName(name);
    if (!user)
        return std::nullopt;
    // groupsOf includes the primary group, so this list is built the same way as
    // processIdentity's.
    return UnixIdentity{user->uid, names.groupsOf(*user)};
}

bool isMember(const UnixIdentity& identity, const std::string& sidText) {
    const std::optional<SidName> parsed = parseSid(sidText);
    if (!parsed)
        return false;
    switch (parsed->kind) {
        case AccountKind::WellKnownGroup:
            // Either well-known SID counts every identity as a member.
            return true;
        case AccountKind::User:
            return identity.uid == parsed->id;
        case AccountKind::Group:
            return std::find(identity.gids.begin(), identity.gids.end(), parsed->id) !=
                   identity.gids.end();
        case AccountKind::Other:
            // Other SIDs never match any identity.
            break;
    }
    return false;
}

bool isAdministrator(const qlm_snmp_config& config, const UnixIdentity& identity) {
    if (config.access_entry_count() == 0)
        return true;
    for (const qlm_snmp_access_entry* entry : config.access_entries())
        if (entry->admin() != 0 && entry->has_sid() && isMember(identity, entry->sid()))
            return true;
    return false;
}

}  // namespace ov::editor
