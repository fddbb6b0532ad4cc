/*
 * Keeps the service's client sessions in one vector guarded by m_mutex, each session holding the
 * ids of the connections that act under it. Every lookup by connection goes through session_of,
 * which scans the sessions and their connection lists with the lock held. register_or_refresh
 * opens or refreshes a session and returns its id, join adds a further connection of the same uid
 * and principal, and check_caller refreshes the last activity. remove_connection drops a session
 * with its last connection, and user_list writes the whole list out, little-endian, for
 * getActiveUsers.
 */
#include "service/client_sessions.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "platform/cp1251.h"
#include "rpc/accounts.h"

namespace ov::service {
namespace {

// Seconds since the epoch, used only when no clock was injected.
int64_t system_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Least significant byte first: 0x01020304 goes out as 04 03 02 01.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_i64(std::vector<uint8_t>& out, int64_t v) {
    // Converted to unsigned before shifting, so a negative time is written as its two's
    // complement: -1 gives eight 0xFF bytes.
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void put_text(std::vector<uint8_t>& out, std::string_view utf8) {
    const std::string text = ov::platform::utf8_to_cp1251(utf8);
    // The count is of the code page 1251 bytes, not of the UTF-8 input: a Cyrillic letter, two
    // bytes in UTF-8, counts as one.
    put_u32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void take_account(client_session& s, const rpc::CallerContext& caller) {
    s.uid = caller.uid;
    // An account without a name is shown by its numeric uid, so uid 1000 becomes "1000".
    s.account_name = caller.userName.empty() ? std::to_string(caller.uid) : caller.userName;
    s.domain = rpc::localHostName();
    // The principal and uid set here are what join compares against the session it is asked to
    // enter.
    s.principal = caller.local ? std::string("unix") : "tls:" + caller.host;
}

}  // namespace

client_list::client_list(Clock clock) : m_clock(clock) {}

int64_t client_list::now() const {
    return m_clock ? m_clock() : system_seconds();
}

std::vector<client_session>::iterator client_list::session_of(uint32_t connection_id) {
    return std::find_if(m_sessions.begin(), m_sessions.end(), [&](const client_session& s) {
        return std::find(s.connections.begin(), s.connections.end(), connection_id) !=
               s.connections.end();
    });
}

uint32_t client_list::register_or_refresh(const rpc::CallerContext& caller,
                                          const std::string& computer_name,
                                          int16_t application_type) {
    // The time is read before m_mutex is taken, so the clock is never called under the lock.
    const int64_t time = now();
    std::lock_guard lock(m_mutex);
    auto it = session_of(caller.connectionId);
    if (it == m_sessions.end()) {
        client_session s;
        // A new session takes the opening connection's id as its own: connection 7 opens session
        // 7.
        s.user_id = caller.connectionId;
        s.connections.push_back(caller.connectionId);
        s.connect_time = time;
        m_sessions.push_back(std::move(s));
        it = std::prev(m_sessions.end());
    }
    // These fields are overwritten on every call, so a repeated GetConfig refreshes them while the
    // session id and connect time stay.
    take_account(*it, caller);
    it->computer_name = computer_name;
    it->application_type = application_type;
    it->last_activity = time;
    return it->user_id;
}

uint32_t client_list::check_caller(uint32_t connection_id) {
    // Connection 0 never acts under a session and is answered without taking the lock.
    if (connection_id == 0)
        return 0;
    const int64_t time = now();
    std::lock_guard lock(m_mutex);
    const auto it = session_of(connection_id);
    if (it == m_sessions.end())
        return 0;
    it->last_activity = time;
    return it->user_id;
}

bool client_list::join(const rpc::CallerContext& caller, uint32_t user_id) {
    if (user_id == 0 || caller.connectionId == 0)
        return false;
    client_session account;
    take_account(account, caller);
    const int64_t time = now();
    std::lock_guard lock(m_mutex);
    // A connection already acting under any session, even the one named, cannot join again.
    if (session_of(caller.connectionId) != m_sessions.end())
        return false;
    const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                 [&](const client_session& s) { return s.user_id == user_id; });
    // Both uid and principal must match: the same uid reaching the service over TLS rather than
    // the local socket is refused.
    if (it == m_sessions.end() || it->uid != account.uid || it->principal != account.principal)
        return false;
    it->connections.push_back(caller.connectionId);
    it->last_activity = time;
    return true;
}

void client_list::remove_connection(uint32_t connection_id) {
    std::lock_guard lock(m_mutex);
    const auto it = session_of(connection_id);
    if (it == m_sessions.end())
        return;
    // The session lasts while any connection remains, keeping its user_id even when the opening
    // connection is the one removed.
    std::erase(it->connections, connection_id);
    if (it->connections.empty())
        m_sessions.erase(it);
}

std::vector<uint32_t> client_list::connections_of(uint32_t user_id) const {
    // The connection list is returned by value, so it stays valid after the lock is released.
    std::lock_guard lock(m_mutex);
    for (const auto& s : m_sessions)
        if (s.user_id == user_id)
            return s.connections;
    return {};
}

size_t client_list::size() const {
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

std::vector<client_session> client_list::sessions() const {
    std::lock_guard lock(m_mutex);
    return m_sessions;
}

std::vector<uint8_t> client_list::user_list() const {
    std::vector<uint8_t> out;
    std::lock_guard lock(m_mutex);
    for (const auto& s : m_sessions) {
        put_text(out, s.principal);
        put_text(out, s.domain);
        put_text(out, s.computer_name);
        put_text(out, s.account_name);
        put_u32(out, s.user_id);
        // Sign-extended through int32: an application type of -1 goes out as FF FF FF FF.
        put_u32(out, static_cast<uint32_t>(static_cast<int32_t>(s.application_type)));
        // Each time is preceded by its size, always 8.
        put_u32(out, 8);
        put_i64(out, s.connect_time);
        put_u32(out, 8);
        put_i64(out, s.last_activity);
    }
    return out;
}

}  // namespace ov::service
