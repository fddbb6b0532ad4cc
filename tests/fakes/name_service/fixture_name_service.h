/*
 * Holds users and groups in two vectors and answers NameService queries from them. addUser and
 * addGroup append an entry and return *this, so a sample set chains its calls, as
 * sampleNameService() does. users() and groups() list only entries marked listed. The by-name and
 * by-id lookups scan every entry in insertion order and return the first match, so an unlisted
 * account is reachable only when its name or id is already known. Extra group memberships are kept
 * on the user entry and resolved by uid in groupsOf().
 */
#pragma once
// A name service held in memory: the users and groups a test or a screenshot names, with
// group memberships, and accounts that only answer lookups by name or id (as a directory
// that does not enumerate its accounts).
#include <algorithm>
#include <string>
#include <vector>

#include "configeditor/core/unix_accounts.h"

namespace ov::editor::testing {

class FixtureNameService : public NameService {
  public:
    struct User {
        UnixUser user;
        std::vector<uint32_t> extraGroups;
        bool listed = true;  // false: found by name or id only
    };
    struct Group {
        UnixGroup group;
        bool listed = true;
    };

    FixtureNameService& addUser(std::string name, uint32_t uid, uint32_t gid,
                                std::vector<uint32_t> extraGroups = {}, bool listed = true) {
        m_users.push_back({{std::move(name), uid, gid}, std::move(extraGroups), listed});
        return *this;
    }
    FixtureNameService& addGroup(std::string name, uint32_t gid, bool listed = true) {
        m_groups.push_back({{std::move(name), gid}, listed});
        return *this;
    }
    // Drops every entry with that uid and leaves its groups in place; groupsOf() for a removed
    // user then returns only the primary gid passed in.
    void removeUser(uint32_t uid) {
        std::erase_if(m_users, [uid](const User& u) { return u.user.uid == uid; });
    }

    std::vector<UnixUser> users() const override {
        std::vector<UnixUser> out;
        for (const User& u : m_users)
            if (u.listed)
                out.push_back(u.user);
        return out;
    }
    std::vector<UnixGroup> groups() const override {
        std::vector<UnixGroup> out;
        for (const Group& g : m_groups)
            if (g.listed)
                out.push_back(g.group);
        return out;
    }
    std::optional<UnixUser> userByName(const std::string& name) const override {
        for (const User& u : m_users)
            if (u.user.name == name)
                return u.user;
        return std::nullopt;
    }
    std::optional<UnixUser> userById(uint32_t uid) const override {
        for (const User& u : m_users)
            if (u.user.uid == uid)
                return u.user;
        return std::nullopt;
    }
    std::optional<UnixGroup> groupByName(const std::string& name) const override {
        for (const Group& g : m_groups)
            if (g.group.name == name)
                return g.group;
        return std::nullopt;
    }
    std::optional<UnixGroup> groupById(uint32_t gid) const override {
        for (const Group& g : m_groups)
            if (g.group.gid == gid)
                return g.group;
        return std::nullopt;
    }
    // Starts with the gid of the user passed in, then appends the extra groups of every entry with
    // the same uid, without removing repeats: for ivanova in the sample this gives {1001, 2000}.
    std::vector<uint32_t> groupsOf(const UnixUser& user) const override {
        std::vector<uint32_t> out{user.gid};
        for (const User& u : m_users)
            if (u.user.uid == user.uid)
                out.insert(out.end(), u.extraGroups.begin(), u.extraGroups.end());
        return out;
    }
    std::string hostName() const override { return host; }

    // hostName() returns this value, and a test may assign it.
    std::string host = "monitor-01";

  private:
    std::vector<User> m_users;
    std::vector<Group> m_groups;
};

// The accounts the access tests and the screenshots use.
inline FixtureNameService sampleNameService() {
    // ldap.sidorov and ldap-staff are unlisted: lookups find them, but enumeration does not.
    FixtureNameService names;
    names.addUser("root", 0, 0)
        .addUser("ivanova", 1001, 1001, {2000})
        .addUser("petrov", 1002, 1002)
        .addUser("dispatcher", 1003, 1003, {2000, 2001})
        .addUser("ldap.sidorov", 5001, 5000, {}, false)
        .addGroup("root", 0)
        .addGroup("ivanova", 1001)
        .addGroup("petrov", 1002)
        .addGroup("dispatcher", 1003)
        .addGroup("operators", 2000)
        .addGroup("duty-shift", 2001)
        .addGroup("ldap-staff", 5000, false);
    return names;
}

}  // namespace ov::editor::testing
